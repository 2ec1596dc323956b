// Movable global memory as the library relies on it. These run against kqwin32 on Linux and
// against the real API on Windows (under wine), so both are held to the same rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "kqbitmapio.h"
#include "resident_pages.h"
#if !defined(_WIN32)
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

// A zero-filled block is zero even where a released block of the same size, whose memory the
// allocator may hand out again, held other bytes: small blocks and large ones.
TEST(GlobalMemory, ZeroInitFillsAndReleasedHandleIsInvalid) {
    for (const SIZE_T size : {SIZE_T{64}, SIZE_T{3} << 20}) {
        ASSERT_TRUE(ReleaseAWrittenBlock(size));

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

#if !defined(_WIN32)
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
#endif

}  // namespace
