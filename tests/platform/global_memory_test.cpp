// Movable global memory as the library relies on it. These run against kqwin32 on Linux and
// against the real API on Windows (under wine), so both are held to the same rules.
#include <gtest/gtest.h>

#include <cstring>

#include "kqbitmapio.h"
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

TEST(GlobalMemory, ZeroInitFillsAndReleasedHandleIsInvalid) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 64);
    ASSERT_NE(block, nullptr);
    auto* bytes = static_cast<unsigned char*>(GlobalLock(block));
    ASSERT_NE(bytes, nullptr);
    unsigned char zeros[64] = {};
    EXPECT_EQ(std::memcmp(bytes, zeros, sizeof zeros), 0);
    GlobalUnlock(block);
    EXPECT_EQ(GlobalFree(block), nullptr);
    EXPECT_EQ(GlobalFlags(block), static_cast<UINT>(GMEM_INVALID_HANDLE));
}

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
