// The descriptor's pixel-block rules.
#include "pixel_blocks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "kqbitmapio.h"
#if !defined(_WIN32)
#include "kqwin32_testing.h"
#endif

namespace {

bool IsReleased(HGLOBAL block) {
    return GlobalFlags(block) == GMEM_INVALID_HANDLE;
}
UINT LockCount(HGLOBAL block) {
    return GlobalFlags(block) & GMEM_LOCKCOUNT;
}

ImageDesc FreshDescriptor() {
    ImageDesc descriptor;
    std::memset(&descriptor, 0, sizeof descriptor);
    return descriptor;
}

TEST(BilevelBlockRule, NewDescriptorGetsNeededPlusOneAndRecordsNeeded) {
    ImageDesc descriptor = FreshDescriptor();
    descriptor.hBits = reinterpret_cast<HGLOBAL>(0x1230);  // junk: dwBitsSize 0 means no block
    kq::BilevelBlock block;
    ASSERT_TRUE(kq::PrepareBilevelBlock(&descriptor, 12, &block));
    EXPECT_EQ(GlobalSize(block.handle), 13u);
    EXPECT_EQ(LockCount(block.handle), 0u);
    kq::CommitBilevelBlock(&descriptor, 12, &block);
    EXPECT_EQ(descriptor.hBits, block.handle);
    EXPECT_EQ(descriptor.dwBitsSize, 12u);
    GlobalFree(descriptor.hBits);
}

TEST(BilevelBlockRule, ReusedOnlyWhenTheRecordedSizeIsStrictlyLarger) {
    struct Case {
        DWORD recorded;
        bool reused;
    };
    for (const Case c : {Case{12, false}, Case{13, true}, Case{500, true}, Case{11, false}}) {
        ImageDesc descriptor = FreshDescriptor();
        HGLOBAL hostBlock = GlobalAlloc(GMEM_MOVEABLE, 600);
        descriptor.hBits = hostBlock;
        descriptor.dwBitsSize = c.recorded;
        kq::BilevelBlock block;
        ASSERT_TRUE(kq::PrepareBilevelBlock(&descriptor, 12, &block));
        EXPECT_EQ(block.allocated.Get() == nullptr, c.reused) << c.recorded;
        if (c.reused) {
            EXPECT_EQ(block.handle, hostBlock);
            EXPECT_EQ(GlobalSize(hostBlock), 600u);  // not resized
        } else {
            // Windows may hand the released handle out again for the new block.
            EXPECT_TRUE(IsReleased(hostBlock) || block.handle == hostBlock) << c.recorded;
            EXPECT_EQ(GlobalSize(block.handle), 13u);
        }
        kq::CommitBilevelBlock(&descriptor, 12, &block);
        EXPECT_EQ(descriptor.dwBitsSize, 12u);
        GlobalFree(descriptor.hBits);
    }
}

TEST(BilevelBlockRule, EmptyPageLeavesNoBlockBehind) {
    for (DWORD recorded : {0u, 1u, 40u}) {
        ImageDesc descriptor = FreshDescriptor();
        HGLOBAL hostBlock = recorded ? GlobalAlloc(GMEM_MOVEABLE, recorded) : nullptr;
        descriptor.hBits = hostBlock;
        descriptor.dwBitsSize = recorded;
        kq::BilevelBlock block;
        ASSERT_TRUE(kq::PrepareBilevelBlock(&descriptor, 0, &block));
        kq::CommitBilevelBlock(&descriptor, 0, &block);
        EXPECT_EQ(descriptor.hBits, nullptr);
        EXPECT_EQ(descriptor.dwBitsSize, 0u);
        if (hostBlock != nullptr) {
            EXPECT_TRUE(IsReleased(hostBlock));
        }
    }
}

TEST(BilevelBlockRule, UncommittedNewBlockIsReleased) {
    ImageDesc descriptor = FreshDescriptor();
    HGLOBAL created = nullptr;
    {
        kq::BilevelBlock block;
        ASSERT_TRUE(kq::PrepareBilevelBlock(&descriptor, 100, &block));
        created = block.handle;
    }
    EXPECT_TRUE(IsReleased(created));
    EXPECT_EQ(descriptor.hBits, nullptr);
}

#if !defined(_WIN32)
TEST(BilevelBlockRule, FailedAllocationHasReleasedTheOldBlockAndRecordsNoSize) {
    ImageDesc descriptor = FreshDescriptor();
    HGLOBAL hostBlock = GlobalAlloc(GMEM_MOVEABLE, 4);
    descriptor.hBits = hostBlock;
    descriptor.dwBitsSize = 4;
    KqwFailGlobalAllocAfter(0);
    kq::BilevelBlock block;
    EXPECT_FALSE(kq::PrepareBilevelBlock(&descriptor, 12, &block));
    EXPECT_TRUE(IsReleased(hostBlock));
    EXPECT_EQ(descriptor.dwBitsSize, 0u);
}
#endif

TEST(DibBlockRule, PreviousDibIsAlwaysReleasedAndForgotten) {
    ImageDesc descriptor = FreshDescriptor();
    HGLOBAL bits = GlobalAlloc(GMEM_MOVEABLE, 8);
    HGLOBAL oldDib = GlobalAlloc(GMEM_MOVEABLE, 100000);
    descriptor.hBits = bits;
    descriptor.dwBitsSize = 8;
    descriptor.hDib = oldDib;
    kq::ReleasePreviousDib(&descriptor);
    EXPECT_TRUE(IsReleased(oldDib));
    EXPECT_EQ(descriptor.hDib, nullptr);
    EXPECT_EQ(descriptor.hBits, bits);  // the other form is left alone
    EXPECT_EQ(descriptor.dwBitsSize, 8u);
    kq::ReleasePreviousDib(&descriptor);  // nothing to release: no fault
    GlobalFree(bits);
}

TEST(DibBlockRule, NewDibHasOneSpareByteAndIsZeroedWhenAsked) {
#if !defined(_WIN32)
    KqwFillUninitialisedBlocksWith(0xCD);  // what a block not zero-filled may hold
#endif
    for (const bool zeroed : {false, true}) {
        HGLOBAL dib = kq::AllocateDibBlock(88, zeroed);
        ASSERT_NE(dib, nullptr);
        EXPECT_EQ(GlobalSize(dib), 89u);
        EXPECT_EQ(GlobalFlags(dib), 0u);
        if (zeroed) {
            const auto* bytes = static_cast<const uint8_t*>(GlobalLock(dib));
            EXPECT_EQ(std::count(bytes, bytes + 89, 0), 89);
            GlobalUnlock(dib);
        }
        GlobalFree(dib);
        EXPECT_EQ(kq::AllocateDibBlock(UINT32_MAX, zeroed), nullptr);  // size + 1 would wrap
    }
#if !defined(_WIN32)
    KqwFillUninitialisedBlocksWith(-1);
#endif
}

TEST(GlobalLockGuard, UndoesItsLockOnEveryPath) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 4);
    {
        kq::GlobalLockGuard outer(block);
        kq::GlobalLockGuard inner(block);
        EXPECT_EQ(LockCount(block), 2u);
        inner.Unlock();
        EXPECT_EQ(LockCount(block), 1u);
    }
    EXPECT_EQ(LockCount(block), 0u);
    GlobalFree(block);
}

}  // namespace
