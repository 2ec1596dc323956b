// SPDX-License-Identifier: MIT
// fopen_s and _wfopen_s as the library opens files.
#include <gtest/gtest.h>

#include "kqbitmapio.h"
#include "test_files.h"

namespace {

using kqtest::TempFolder;

// Opens files through fopen_s and _wfopen_s and checks both things a call gives back, the error
// code and the stream pointer. The files are made in a TempFolder, and their paths are turned into
// the narrow or wide form the function takes. Outside Windows it also checks that malformed UTF-16
// is refused and that readers and a writer of one file exclude each other until they are closed.
TEST(SecureOpen, OpensAFileAndRefusesMissingFilesAndFolders) {
    TempFolder folder;
    const auto file = folder.Write("plain.bin", {1, 2, 3});
    FILE* stream = nullptr;
    ASSERT_EQ(fopen_s(&stream, kqtest::NarrowPath(file).c_str(), "rb"), 0);
    ASSERT_NE(stream, nullptr);
    unsigned char bytes[4] = {};
    // Asks for four bytes of a three-byte file, so a count of 3 shows that the read stopped at the
    // end of the file.
    EXPECT_EQ(fread(bytes, 1, 4, stream), 3u);
    fclose(stream);

    // A non-null start value shows that the failed open itself sets the pointer to null.
    stream = reinterpret_cast<FILE*>(1);
    EXPECT_NE(fopen_s(&stream, kqtest::NarrowPath(folder.Path() / "missing").c_str(), "rb"), 0);
    EXPECT_EQ(stream, nullptr);
    EXPECT_NE(fopen_s(&stream, kqtest::NarrowPath(folder.Path()).c_str(), "rb"), 0);
    EXPECT_EQ(stream, nullptr);
    EXPECT_NE(fopen_s(&stream, "", "rb"), 0);
}

TEST(SecureOpen, WideOpenTakesUtf16NamesBeyondTheAnsiCodePage) {
    TempFolder folder;
    const std::u16string name = u"\u0441\u0442\u0440\u0430\u043d\u0438\u0446\u0430-\u9801.bin";
    const auto file = folder.Write(std::filesystem::path(name), {9});
    FILE* stream = nullptr;
    ASSERT_EQ(_wfopen_s(&stream, kqtest::AsWide(kqtest::WidePath(file)), kqtest::AsWide(u"rb")), 0);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(fgetc(stream), 9);
    fclose(stream);
}

#if !defined(_WIN32)
TEST(SecureOpen, UnpairedSurrogateDoesNotOpen) {
    // 0xD800 is a high surrogate and needs a low one after it; the x that follows leaves the name
    // without a valid UTF-8 form.
    const char16_t broken[] = {u'/', u't', u'm', u'p', u'/', 0xD800, u'x', 0};
    FILE* stream = nullptr;
    EXPECT_NE(_wfopen_s(&stream, broken, u"rb"), 0);
    EXPECT_EQ(stream, nullptr);
}

TEST(SecureOpen, ReadersShareButAWriterExcludesThem) {
    TempFolder folder;
    const auto file = kqtest::NarrowPath(folder.Write("shared.bin", {1}));
    FILE* firstReader = nullptr;
    FILE* secondReader = nullptr;
    ASSERT_EQ(fopen_s(&firstReader, file.c_str(), "rb"), 0);
    ASSERT_EQ(fopen_s(&secondReader, file.c_str(), "rb"), 0);
    FILE* writer = nullptr;
    EXPECT_NE(fopen_s(&writer, file.c_str(), "r+b"), 0);  // readers deny writing
    fclose(firstReader);
    fclose(secondReader);

    // The same mode was refused above; it succeeds once both readers are closed.
    ASSERT_EQ(fopen_s(&writer, file.c_str(), "r+b"), 0);
    FILE* reader = nullptr;
    EXPECT_NE(fopen_s(&reader, file.c_str(), "rb"), 0);  // a writer keeps readers out
    EXPECT_EQ(reader, nullptr);
    fclose(writer);
}
#endif

}  // namespace
