// SPDX-License-Identifier: MIT
// The findings open a file as the library opens it: a file someone holds open for writing is
// surveyed no more than it is read, and once it is free both take it again.
#include <gtest/gtest.h>

#include <cerrno>

#include "bmp_builder.h"
#include "kqbitmapio.h"
#include "kqfindings.h"
#include "test_files.h"

namespace {

TEST(SurveyOpen, AFileHeldOpenForWritingOpensForNeither) {
    kqtest::TempFolder folder;
    kqtest::BmpFile page;
    page.info.width = 16;
    page.palette = {kqtest::kBlack, kqtest::kWhite};
    page.pixels.assign(4, 0);
    const auto file = folder.Write("busy.bmp", page.Build());
    const std::string path = kqtest::NarrowPath(file);
    ImageInf info{};
    WORD result = 0;
    int error = 0;
    {
        kqtest::WriterHold writer(file);
        ASSERT_TRUE(writer.IsOpen());
        EXPECT_FALSE(GetImageInf(path.c_str(), &info, &result));
        EXPECT_EQ(result, RC_OPEN_FAILED);
        EXPECT_EQ(KqfSurveyFileA(path.c_str(), &error), nullptr);
        EXPECT_NE(error, 0);
    }
    EXPECT_TRUE(GetImageInf(path.c_str(), &info, &result));
    KqfSurvey* survey = KqfSurveyFileA(path.c_str(), &error);
    ASSERT_NE(survey, nullptr);
    EXPECT_EQ(KqfPagesDescribed(survey), 1u);
    KqfFreeSurvey(survey);
}

TEST(SurveyOpen, AFolderIsNamedAsOne) {
    kqtest::TempFolder folder;
    int error = 0;
    EXPECT_EQ(KqfSurveyFileA(kqtest::NarrowPath(folder.Path()).c_str(), &error), nullptr);
    EXPECT_EQ(error, EISDIR);
}

}  // namespace
