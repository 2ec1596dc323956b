// SPDX-License-Identifier: MIT
// The DLL as a host's loader and compiler see it: six plain-named exports at ordinals 1 to 6
// (on both the 32-bit and the 64-bit DLL), stdcall on the 32-bit one, each removing its own
// arguments from the stack.
#include <gtest/gtest.h>

#if defined(_WIN32)

#include <cstdint>
#include <string>
#include <vector>

#include "bmp_builder.h"
#include "kqbitmapio.h"
#include "read_host.h"
#include "test_files.h"

namespace {

struct ExportEntry {
    const char* name;
    WORD ordinal;
    uint32_t argumentBytes;
};
constexpr ExportEntry kExports[] = {
    {"GetImageInf", 1, 12}, {"GetImageInfW", 2, 12}, {"ReadImage", 3, 24},
    {"ReadImageW", 4, 24},  {"KqReadImageA", 5, 24}, {"KqReadImageW", 6, 24},
};

class DllExports : public ::testing::Test {
  protected:
    void SetUp() override {
        module_ = LoadLibraryA("kqbitmapio.dll");
        ASSERT_NE(module_, nullptr);
    }
    void TearDown() override { FreeLibrary(module_); }

    HMODULE module_ = nullptr;
};

TEST_F(DllExports, SixPlainNamesAtTheirOrdinals) {
    for (const ExportEntry& e : kExports) {
        const FARPROC byName = GetProcAddress(module_, e.name);
        const FARPROC byOrdinal = GetProcAddress(module_, MAKEINTRESOURCEA(e.ordinal));
        ASSERT_NE(byName, nullptr) << e.name;
        EXPECT_EQ(byName, byOrdinal) << e.name;
        const std::string decorated = std::string(e.name) + "@" + std::to_string(e.argumentBytes);
        EXPECT_EQ(GetProcAddress(module_, decorated.c_str()), nullptr) << decorated;
        EXPECT_EQ(GetProcAddress(module_, ("_" + decorated).c_str()), nullptr) << decorated;
    }
    EXPECT_EQ(GetProcAddress(module_, MAKEINTRESOURCEA(7)), nullptr);
}

TEST_F(DllExports, CarriesTheHeadersVersion) {
    char path[MAX_PATH];
    ASSERT_GT(GetModuleFileNameA(module_, path, MAX_PATH), 0u);
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(path, &ignored);
    ASSERT_GT(size, 0u);
    std::vector<char> data(size);
    ASSERT_TRUE(GetFileVersionInfoA(path, 0, size, data.data()));
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueA(data.data(), "\\", reinterpret_cast<void**>(&fixed), &length));
    EXPECT_EQ(HIWORD(fixed->dwFileVersionMS), KQBITMAPIO_VERSION_MAJOR);
    EXPECT_EQ(LOWORD(fixed->dwFileVersionMS), KQBITMAPIO_VERSION_MINOR);
    EXPECT_EQ(HIWORD(fixed->dwFileVersionLS), KQBITMAPIO_VERSION_PATCH);
    EXPECT_EQ(KQBITMAPIO_VERSION, KQBITMAPIO_VERSION_MAJOR * 10000 +
                                      KQBITMAPIO_VERSION_MINOR * 100 + KQBITMAPIO_VERSION_PATCH);
}

#if defined(__i386__)

// Pushes `count` 32-bit arguments right to left, calls `function`, and returns how many bytes
// of them are still on the stack afterwards (0 for a stdcall function); the stack pointer is
// then put back. `*returned` receives EAX.
uint32_t BytesLeftOnStack(FARPROC function, const uint32_t* arguments, uint32_t count,
                          uint32_t* returned) {
    uint32_t left = 0;
    uint32_t eax = 0;
    uint32_t counter = count;
    __asm__ volatile(
        "movl %%esp, %%esi\n\t"
        "1:\n\t"
        "pushl -4(%[args],%%ecx,4)\n\t"
        "loop 1b\n\t"
        "call *%[fn]\n\t"
        "movl %%esi, %%edx\n\t"
        "subl %%esp, %%edx\n\t"
        "movl %%esi, %%esp\n\t"
        : "=&d"(left), "=a"(eax), "+c"(counter)
        : [fn] "b"(function), [args] "D"(arguments)
        : "esi", "memory", "cc");
    *returned = eax;
    return left;
}

uint32_t Slot(const void* pointer) {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pointer));
}

// ReadImage called with page and mode as whole 32-bit stack slots, upper bits set as the caller
// left them; the export must still remove exactly its 24 bytes.
uint32_t ReadImageWithWideWords(FARPROC readImage, const char* path, HGLOBAL holder, uint32_t page,
                                uint32_t mode, WORD* result) {
    const uint32_t arguments[6] = {Slot(path), Slot(holder), page, 0, mode, Slot(result)};
    uint32_t returned = 0;
    EXPECT_EQ(BytesLeftOnStack(readImage, arguments, 6, &returned), 0u);
    return returned;
}

TEST_F(DllExports, EachExportRemovesItsOwnArguments) {
    kqtest::TempFolder folder;
    const auto path =
        folder.Write("page.bmp", kqtest::BilevelPage(16, 1, kqtest::Bytes{1, 2, 0, 0}).Build());
    const std::string narrow = kqtest::NarrowPath(path);
    const std::u16string wide = kqtest::WidePath(path);
    kqtest::ReadHost host;
    ImageInf info{};
    WORD result = 0;
    for (const ExportEntry& e : kExports) {
        const bool widePath = e.ordinal % 2 == 0;
        const uint32_t pathSlot = widePath ? Slot(wide.c_str()) : Slot(narrow.c_str());
        uint32_t arguments[6];
        if (e.argumentBytes == 12) {
            const uint32_t info3[3] = {pathSlot, Slot(&info), Slot(&result)};
            std::copy(info3, info3 + 3, arguments);
        } else {
            const uint32_t read6[6] = {pathSlot, Slot(host.Holder()), 1,
                                       0,        MODE_BILEVEL,        Slot(&result)};
            std::copy(read6, read6 + 6, arguments);
        }
        uint32_t returned = 0;
        EXPECT_EQ(BytesLeftOnStack(GetProcAddress(module_, e.name), arguments, e.argumentBytes / 4,
                                   &returned),
                  0u)
            << e.name;
        EXPECT_EQ(returned, 1u) << e.name << " result " << result;
    }
}

#else

// ReadImage called with page and mode in whole 64-bit registers, upper bits set as the caller
// left them: the x64 convention passes a WORD in a register whose upper bits the callee ignores.
using ReadImageWide = BOOL(WINAPI*)(LPCSTR, HGLOBAL, ULONG_PTR, HWND, ULONG_PTR, WORD*);
uint32_t ReadImageWithWideWords(FARPROC readImage, const char* path, HGLOBAL holder, uint32_t page,
                                uint32_t mode, WORD* result) {
    // Through void(*)(), the one function type a cast may pass without a warning.
    const auto call = reinterpret_cast<ReadImageWide>(reinterpret_cast<void (*)()>(readImage));
    const ULONG_PTR garbage = ~ULONG_PTR{0xffffffffu};
    return static_cast<uint32_t>(
        call(path, holder, garbage | page, nullptr, garbage | mode, result));
}

#endif

TEST_F(DllExports, OnlyTheLow16BitsOfPageAndModeCount) {
    kqtest::TempFolder folder;
    const kqtest::Bytes colour = [] {
        kqtest::BmpFile file;
        file.info.bitCount = 24;
        file.pixels.assign(4, 0x11);
        return file.Build();
    }();
    const kqtest::Bytes bilevel = kqtest::BilevelPage(16, 1, kqtest::Bytes{1, 2, 0, 0}).Build();
    const std::string path = kqtest::NarrowPath(folder.Write(
        "pages.container", kqtest::Container(std::vector<kqtest::Bytes>{colour, bilevel})));
    kqtest::ReadHost host;
    WORD result = 0;
    const FARPROC readImage = GetProcAddress(module_, "ReadImage");
    // Page 0x10001 is page 1 (no probe: the bilevel reader refuses the colour page); mode
    // 0x10001 is MODE_DIB.
    EXPECT_EQ(ReadImageWithWideWords(readImage, path.c_str(), host.Holder(), 0x10001u, 0u, &result),
              0u);
    EXPECT_EQ(result, RC_UNSUPPORTED);
    EXPECT_EQ(
        ReadImageWithWideWords(readImage, path.c_str(), host.Holder(), 0x10001u, 0x10001u, &result),
        1u);
    EXPECT_EQ(host.Descriptor().wForm, FORM_DIB);
}

}  // namespace

#endif
