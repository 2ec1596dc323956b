// SPDX-License-Identifier: MIT
// A C host sees the same exports and records as a C++ one.
#include <gtest/gtest.h>

#include "bmp_builder.h"
#include "kqbitmapio.h"
#include "test_files.h"

extern "C" BOOL CHostQuery(const char* path, ImageInf* information, WORD* result);
extern "C" size_t CHostDescriptorSize(void);

TEST(CHost, QueriesThroughTheSameExportsAndRecords) {
    EXPECT_EQ(CHostDescriptorSize(), sizeof(ImageDesc));
    kqtest::TempFolder folder;
    kqtest::BmpFile file;
    file.info.width = 9;
    file.info.height = 7;
    const auto path = folder.Write("c.bmp", file.Build());
    ImageInf info{};
    WORD result = 0;
    ASSERT_TRUE(CHostQuery(kqtest::NarrowPath(path).c_str(), &info, &result));
    EXPECT_EQ(info.wWidth, 9);
    EXPECT_EQ(info.wHeight, 7);
}
