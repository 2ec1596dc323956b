// SPDX-License-Identifier: MIT
// Movable global memory as the library relies on it. These run against kqwin32 on Linux and
// against the real API on Windows (under wine), so both are held to the same rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "kqbitmapio.h"
#include "resident_pages.h"
#if !defined(_WIN32)
#include <valgrind/valgrind.h>

#include "kqwin32_memory_hints.h"
#include "kqwin32_testing.h"
#endif

namespace {

TEST(GlobalMemory, MovableHandleIsNotTheAddressAndLocksNest) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 100);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(GlobalSize(block), 100u);
    EXPECT_EQ(GlobalFlags(block) & GMEM_LOCKCOUNT, 0u);

    void* first = GlobalLock(block);
    void* second = GlobalLock(block);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_NE(first, static_cast<void*>(block));
    EXPECT_EQ(GlobalFlags(block) & GMEM_LOCKCOUNT, 2u);

    EXPECT_TRUE(GlobalUnlock(block));  // still locked once
    SetLastError(12345);
    EXPECT_FALSE(GlobalUnlock(block));  // now unlocked
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(NO_ERROR));
    EXPECT_EQ(GlobalFlags(block) & GMEM_LOCKCOUNT, 0u);

    EXPECT_EQ(GlobalFree(block), nullptr);
}

// Writes a block of `size` bytes all over and releases it, so that the allocator may hand its
// memory out again.
bool ReleaseAWrittenBlock(SIZE_T size) {
    HGLOBAL written = GlobalAlloc(GMEM_MOVEABLE, size);
    if (written == nullptr) return false;
    std::memset(GlobalLock(written), 0xAB, size);
    GlobalUnlock(written);
    return GlobalFree(written) == nullptr;
}

// A zero-filled block is zero even where a released block of the same size or a larger one,
// whose memory the allocator may hand out again, held other bytes: small blocks and large ones.
TEST(GlobalMemory, ZeroInitFillsAndReleasedHandleIsInvalid) {
    struct Case {
        SIZE_T released;
        SIZE_T size;
    };
    for (const Case c : {Case{64, 64}, Case{SIZE_T{3} << 20, SIZE_T{3} << 20},
                         Case{SIZE_T{9} << 20, (SIZE_T{3} << 20) + 5}}) {
        const SIZE_T size = c.size;
        ASSERT_TRUE(ReleaseAWrittenBlock(c.released));

        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
        ASSERT_NE(block, nullptr);
        auto* bytes = static_cast<unsigned char*>(GlobalLock(block));
        ASSERT_NE(bytes, nullptr);
        EXPECT_EQ(std::count(bytes, bytes + size, 0), static_cast<std::ptrdiff_t>(size)) << size;
        GlobalUnlock(block);
        EXPECT_EQ(GlobalFree(block), nullptr);
        EXPECT_EQ(GlobalFlags(block), static_cast<UINT>(GMEM_INVALID_HANDLE));
    }
}

#if KQ_TEST_LARGE_BLOCKS_MAPPED
// A large zero-filled block costs nothing until it is touched: fresh, and when it takes the
// memory of a released block of its size that had been written all over.
TEST(GlobalMemory, LargeZeroFilledBlocksAreNotTouched) {
    const SIZE_T size = SIZE_T{64} << 20;
    for (const bool afterAWrittenBlock : {false, true}) {
        if (afterAWrittenBlock) {
            ASSERT_TRUE(ReleaseAWrittenBlock(size));
        }
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
        ASSERT_NE(block, nullptr);
        const void* bytes = GlobalLock(block);
        ASSERT_NE(bytes, nullptr);
        EXPECT_LT(kqtest::ResidentBytes(bytes, size), size_t{4} << 20) << afterAWrittenBlock;
        GlobalUnlock(block);
        GlobalFree(block);
    }
}
#endif

TEST(GlobalMemory, LockedBlockCanBeFreed) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 8);
    ASSERT_NE(GlobalLock(block), nullptr);
    EXPECT_EQ(GlobalFree(block), nullptr);
}

TEST(GlobalMemory, UnlockingAnUnlockedBlockReportsNotLocked) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 8);
    SetLastError(0);
    EXPECT_FALSE(GlobalUnlock(block));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_LOCKED));
    GlobalFree(block);
}

TEST(GlobalMemory, FixedBlockIsItsOwnAddress) {
    HGLOBAL block = GlobalAlloc(GMEM_FIXED, 16);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(GlobalLock(block), static_cast<void*>(block));
    GlobalUnlock(block);
    EXPECT_EQ(GlobalFree(block), nullptr);
}

TEST(GlobalMemory, EmptyMovableBlockCannotBeLocked) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 0);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(GlobalLock(block), nullptr);
    EXPECT_NE(GlobalFlags(block) & GMEM_DISCARDED, 0u);
    EXPECT_EQ(GlobalFree(block), nullptr);
}

// Sizes at the top of SIZE_T, where rounding to pages or adding room for alignment would wrap:
// none can be had, so every one gives null with the last error set, as on Windows, and the
// blocks already there are left whole (a wrapped mapping length once unmapped other blocks).
TEST(GlobalMemory, SizesThatCannotBeHadGiveNullAndLeaveOtherBlocksWhole) {
    constexpr SIZE_T kTop = ~SIZE_T{0};
    const SIZE_T sizes[] = {kTop,
                            kTop - 1,
                            kTop - 4095,
                            kTop - (SIZE_T{1} << 20) + 1,
                            kTop - (SIZE_T{2} << 20) + 1,
                            kTop / 2 + 1};
    const UINT flagSets[] = {GMEM_MOVEABLE, GMEM_FIXED, GMEM_MOVEABLE | GMEM_ZEROINIT,
                             GMEM_FIXED | GMEM_ZEROINIT};
    const SIZE_T keptSize = SIZE_T{3} << 20;  // a block of its own mapping, where they are mapped
    HGLOBAL kept = GlobalAlloc(GMEM_MOVEABLE, keptSize);
    ASSERT_NE(kept, nullptr);
    std::memset(GlobalLock(kept), 0x5A, keptSize);
    GlobalUnlock(kept);

    for (const SIZE_T size : sizes) {
        for (const UINT flags : flagSets) {
            SetLastError(NO_ERROR);
            EXPECT_EQ(GlobalAlloc(flags, size), nullptr) << size << " flags " << flags;
#if defined(_WIN32)
            EXPECT_NE(GetLastError(), static_cast<DWORD>(NO_ERROR)) << size << " flags " << flags;
#else
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY))
                << size << " flags " << flags;
#endif
        }
    }
    const auto* bytes = static_cast<const unsigned char*>(GlobalLock(kept));
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(std::count(bytes, bytes + keptSize, 0x5A), static_cast<std::ptrdiff_t>(keptSize));
    GlobalUnlock(kept);
    EXPECT_EQ(GlobalFree(kept), nullptr);
}

// Movable handles and fixed blocks side by side, many of each, all live at once: no handle is
// the address of a fixed block, none is given twice, and each names its own block.
TEST(GlobalMemory, HandlesAndFixedBlocksNeverCoincide) {
    constexpr int kEach = 20000;
    std::vector<HGLOBAL> movable;
    std::vector<HGLOBAL> fixed;
    for (int i = 0; i < kEach; ++i) {
        movable.push_back(GlobalAlloc(GMEM_MOVEABLE, 64));
        fixed.push_back(GlobalAlloc(GMEM_FIXED, 64));
        ASSERT_NE(movable.back(), nullptr);
        ASSERT_NE(fixed.back(), nullptr);
    }
    std::set<HGLOBAL> seen(fixed.begin(), fixed.end());
    for (const HGLOBAL handle : movable) EXPECT_TRUE(seen.insert(handle).second) << handle;
    EXPECT_EQ(seen.size(), size_t{2} * kEach);
    for (HGLOBAL block : movable) EXPECT_EQ(GlobalFree(block), nullptr);
    for (HGLOBAL block : fixed) {
        EXPECT_EQ(GlobalSize(block), 64u);
        EXPECT_EQ(GlobalFree(block), nullptr);
    }
}

#if !defined(_WIN32)
// Whether `address` lies in a mapping of this process that cannot be read, written or run.
bool InInaccessibleMapping(const void* address) {
    const auto at = reinterpret_cast<uintptr_t>(address);
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        std::istringstream fields(line);
        uintptr_t begin = 0;
        uintptr_t end = 0;
        char dash = 0;
        std::string permissions;
        fields >> std::hex >> begin >> dash >> end >> permissions;
        if (at >= begin && at < end) return permissions.compare(0, 3, "---") == 0;
    }
    return false;
}

// The construction that keeps handles apart from every block: each lies in address space
// reserved without access, where nothing can be allocated.
TEST(GlobalMemoryLayer, MovableHandlesLieInReservedAddressSpace) {
    for (const SIZE_T size : {SIZE_T{0}, SIZE_T{1}, SIZE_T{64}, SIZE_T{3} << 20}) {
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
        ASSERT_NE(block, nullptr);
        EXPECT_TRUE(InInaccessibleMapping(block)) << size;
        EXPECT_EQ(GlobalFree(block), nullptr);
    }
}

// A released handle's place is taken again, so that the address space handles take follows
// the blocks live at once rather than every block ever allocated (scripts/global_memory_soak.sh
// shows it over 100 million); but the handle stays refused, by every call, long after: here
// while 200,000 blocks are allocated and released after it.
TEST(GlobalMemoryLayer, ReleasedHandlesStayRefused) {
    constexpr int kCycles = 200000;
    HGLOBAL first = GlobalAlloc(GMEM_MOVEABLE, 8);
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(GlobalFree(first), nullptr);
    std::deque<HGLOBAL> recent{first};
    for (int cycle = 0; cycle < kCycles; ++cycle) {
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 8);
        ASSERT_NE(block, nullptr);
        ASSERT_NE(block, first) << "cycle " << cycle;
        for (HGLOBAL old : recent) ASSERT_NE(block, old) << "cycle " << cycle;
        ASSERT_EQ(GlobalFree(block), nullptr);
        recent.push_back(block);
        if (recent.size() > 16) recent.pop_front();
    }
    recent.push_back(first);
    for (HGLOBAL old : recent) {
        EXPECT_EQ(GlobalFlags(old), static_cast<UINT>(GMEM_INVALID_HANDLE));
        EXPECT_EQ(GlobalLock(old), nullptr);
        EXPECT_EQ(GlobalSize(old), 0u);
        EXPECT_EQ(GlobalFree(old), old);
    }
}

TEST(GlobalMemoryHooks, CountLiveBlocksAndFailOnDemand) {
    const size_t before = KqwLiveGlobalBlocks();
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 4);
    EXPECT_EQ(KqwLiveGlobalBlocks(), before + 1);

    KqwFailGlobalLockAfter(1);
    EXPECT_NE(GlobalLock(block), nullptr);
    EXPECT_EQ(GlobalLock(block), nullptr);
    EXPECT_NE(GlobalLock(block), nullptr);  // the failure happens once
    GlobalUnlock(block);
    GlobalUnlock(block);

    KqwFailGlobalAllocAfter(0);
    EXPECT_EQ(GlobalAlloc(GMEM_MOVEABLE, 4), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));

    GlobalFree(block);
    EXPECT_EQ(KqwLiveGlobalBlocks(), before);
}

// The hint that a block is about to be written whole changes nothing a caller can see: what was
// written stays, a zero-filled block stays zero, and size, flags and the last error are as
// they were; for handles that name no memory it does nothing.
TEST(GlobalMemoryHints, BackingForWritingChangesNothingVisible) {
    struct Case {
        UINT flags;
        SIZE_T size;
    };
    const Case cases[] = {
        {GMEM_MOVEABLE, 64},
        {GMEM_MOVEABLE | GMEM_ZEROINIT, 64},
        {GMEM_MOVEABLE, SIZE_T{3} << 19},
        {GMEM_MOVEABLE | GMEM_ZEROINIT, SIZE_T{3} << 19},
        {GMEM_MOVEABLE | GMEM_ZEROINIT, (SIZE_T{3} << 20) + 12345},
        {GMEM_FIXED | GMEM_ZEROINIT, SIZE_T{3} << 19},
    };
    for (const Case& c : cases) {
        HGLOBAL block = GlobalAlloc(c.flags, c.size);
        ASSERT_NE(block, nullptr);
        auto* bytes = static_cast<unsigned char*>(GlobalLock(block));
        ASSERT_NE(bytes, nullptr);
        const bool zeroFilled = (c.flags & GMEM_ZEROINIT) != 0;
        if (!zeroFilled) {
            bytes[0] = 0x5A;
            bytes[c.size - 1] = 0xA5;
        }
        const UINT flags = GlobalFlags(block);
        SetLastError(12345);
        KqwBackGlobalBlockForWriting(block);
        EXPECT_EQ(GetLastError(), 12345u) << c.size;
        EXPECT_EQ(GlobalSize(block), c.size);
        EXPECT_EQ(GlobalFlags(block), flags);
        if (zeroFilled) {
            EXPECT_EQ(std::count(bytes, bytes + c.size, 0), static_cast<std::ptrdiff_t>(c.size))
                << c.size;
        } else {
            EXPECT_EQ(bytes[0], 0x5A) << c.size;
            EXPECT_EQ(bytes[c.size - 1], 0xA5) << c.size;
        }
        GlobalUnlock(block);
        EXPECT_EQ(GlobalFree(block), nullptr);
        KqwBackGlobalBlockForWriting(block);  // released: nothing to back
    }
    HGLOBAL discarded = GlobalAlloc(GMEM_MOVEABLE, 0);
    SetLastError(12345);
    KqwBackGlobalBlockForWriting(discarded);
    KqwBackGlobalBlockForWriting(nullptr);
    EXPECT_EQ(GetLastError(), 12345u);
    EXPECT_EQ(GlobalFlags(discarded), static_cast<UINT>(GMEM_DISCARDED));
    GlobalFree(discarded);
}

#if KQ_TEST_LARGE_BLOCKS_MAPPED
// A block whose memory the test has written whole, released or kept.
HGLOBAL WrittenBlock(SIZE_T size) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
    void* bytes = block != nullptr ? GlobalLock(block) : nullptr;
    if (bytes == nullptr) return nullptr;
    std::memset(bytes, 0x5A, size);
    GlobalUnlock(block);
    return block;
}

// Memory stays bounded by the live blocks and the mappings kept for reuse: a small block that
// a large block's kept mapping serves holds only its own pages, and a released block too large
// to keep goes back to the system at once. Each round writes a large block whole and releases
// it, then writes a small one and keeps it, as a host that keeps each small page does.
TEST(GlobalMemoryLayer, SmallBlocksHoldNoMoreThanTheirOwnMemory) {
    if (RUNNING_ON_VALGRIND || KQ_TEST_UNDER_TSAN) {
        GTEST_SKIP() << "the tool's own memory counts in the process's";
    }
    struct Case {
        SIZE_T large;
        SIZE_T small;
    };
    constexpr SIZE_T kMiB = SIZE_T{1} << 20;
    constexpr int kRounds = 4;
    // Kept mappings' pages, huge-page rounding and the test's own: what may be resident beyond
    // the small blocks.
    constexpr size_t kSlack = 8 * kMiB;
    for (const Case c :
         {Case{64 * kMiB, kMiB + 4096}, Case{160 * kMiB, kMiB + 4096}, Case{160 * kMiB, 100000}}) {
        const size_t before = kqtest::ProcessResidentBytes();
        std::vector<HGLOBAL> kept;
        for (int round = 0; round < kRounds; ++round) {
            HGLOBAL large = WrittenBlock(c.large);
            ASSERT_NE(large, nullptr);
            ASSERT_EQ(GlobalFree(large), nullptr);
            kept.push_back(WrittenBlock(c.small));
            ASSERT_NE(kept.back(), nullptr);
        }
        const size_t after = kqtest::ProcessResidentBytes();
        EXPECT_LE(after, before + kRounds * c.small + kSlack)
            << (after - before) / kMiB << " MiB more resident, behind " << kRounds << " blocks of "
            << c.small << " bytes (large blocks of " << c.large / kMiB << " MiB)";
        for (HGLOBAL block : kept) GlobalFree(block);
    }
}

// Where the kernel backs a range on request, the hint backs the part of a fresh mapped block
// that lies on 4 KiB pages, and leaves its whole 2 MiB extents to fault in as huge pages.
TEST(GlobalMemoryHints, BackingForWritingBacksOnlyTheSmallPages) {
    void* probe = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(probe, MAP_FAILED);
    const bool populates = madvise(probe, 4096, MADV_POPULATE_WRITE) == 0;
    munmap(probe, 4096);
    if (!populates) GTEST_SKIP() << "the kernel backs no range on request";

    const SIZE_T huge = SIZE_T{2} << 20;
    for (const SIZE_T size : {SIZE_T{3} << 19, huge + (SIZE_T{3} << 19)}) {
        // Zero-filled, so that a kept mapping serving it has given its pages back first.
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
        ASSERT_NE(block, nullptr);
        const auto* bytes = static_cast<const unsigned char*>(GlobalLock(block));
        ASSERT_NE(bytes, nullptr);
        ASSERT_EQ(kqtest::ResidentBytes(bytes, size), 0u) << size;
        KqwBackGlobalBlockForWriting(block);
        const SIZE_T extents = size / huge * huge;
        EXPECT_EQ(kqtest::ResidentBytes(bytes + extents, size - extents), size - extents) << size;
        if (extents > 0) {
            EXPECT_EQ(kqtest::ResidentBytes(bytes, extents), 0u) << size;
        }
        GlobalUnlock(block);
        GlobalFree(block);
    }
}
#endif
#endif

}  // namespace
