// SPDX-License-Identifier: MIT
// The descriptor's pixel-block rules.
#include "pixel_blocks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "kqbitmapio.h"
#if !defined(_WIN32)
#include "kqwin32_testing.h"
#endif

namespace {

// Checks who owns the pixel memory of an ImageDesc and what its bytes hold. For bilevel pages the
// order is PrepareBilevelBlock, which picks the host's block or a new one, then the rows written
// under a lock, ZeroRowsNotPlaced, and CommitBilevelBlock, which hands the block to the
// descriptor. An old DIB is released instead of reused. The tests see releases and leftover locks
// through GlobalFlags, and outside Windows they use hooks that dirty fresh memory or make an
// allocation fail.
bool IsReleased(HGLOBAL block) {
    return GlobalFlags(block) == GMEM_INVALID_HANDLE;
}
// The mask drops the other flag bits. A released handle also gives 0 here, since
// GMEM_INVALID_HANDLE lies outside the mask, so a count of 0 does not show that the block is
// alive.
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
    ASSERT_TRUE(kq::PrepareBilevelBlock(&descriptor, 12, true, &block));
    EXPECT_EQ(GlobalSize(block.handle), 13u);
    EXPECT_EQ(LockCount(block.handle), 0u);
    kq::CommitBilevelBlock(&descriptor, 12, &block);
    EXPECT_EQ(descriptor.hBits, block.handle);
    EXPECT_EQ(descriptor.dwBitsSize, 12u);
    // The commit passed ownership to the descriptor, so the block is freed through it and must not
    // be released again when `block` goes out of scope.
    GlobalFree(descriptor.hBits);
}

TEST(BilevelBlockRule, ReusedOnlyWhenTheRecordedSizeIsStrictlyLarger) {
    struct Case {
        DWORD recorded;
        bool reused;
    };
    for (const Case c : {Case{12, false}, Case{13, true}, Case{500, true}, Case{11, false}}) {
        ImageDesc descriptor = FreshDescriptor();
        // The block really has 600 bytes in each case, so only the recorded size can decide.
        // Twelve needed bytes plus the spare one make 13 the smallest record that is reused.
        HGLOBAL hostBlock = GlobalAlloc(GMEM_MOVEABLE, 600);
        descriptor.hBits = hostBlock;
        descriptor.dwBitsSize = c.recorded;
        kq::BilevelBlock block;
        ASSERT_TRUE(kq::PrepareBilevelBlock(&descriptor, 12, true, &block));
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
        // The record drops to 12 even for the reused 600-byte block, so a further page needing 12
        // bytes would have it replaced, as in the first case.
        EXPECT_EQ(descriptor.dwBitsSize, 12u);
        GlobalFree(descriptor.hBits);
    }
}

TEST(BilevelBlockRule, EmptyPageLeavesNoBlockBehind) {
    // A record of 1 or 40 is larger than the 0 bytes needed and would pass the reuse rule, yet an
    // empty page must still release the block.
    for (DWORD recorded : {0u, 1u, 40u}) {
        ImageDesc descriptor = FreshDescriptor();
        HGLOBAL hostBlock = recorded ? GlobalAlloc(GMEM_MOVEABLE, recorded) : nullptr;
        descriptor.hBits = hostBlock;
        descriptor.dwBitsSize = recorded;
        kq::BilevelBlock block;
        ASSERT_TRUE(kq::PrepareBilevelBlock(&descriptor, 0, true, &block));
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
        ASSERT_TRUE(kq::PrepareBilevelBlock(&descriptor, 100, true, &block));
        // The handle is copied out because `block` is destroyed at the end of this scope, and that
        // destruction is what must free the memory.
        created = block.handle;
    }
    EXPECT_TRUE(IsReleased(created));
    EXPECT_EQ(descriptor.hBits, nullptr);
}

// The bytes of a block, locked for the copy.
std::vector<uint8_t> Contents(HGLOBAL block, size_t count) {
    // The pointer is good only while the lock is held. `count` must not exceed the block's size.
    const auto* bytes = static_cast<const uint8_t*>(GlobalLock(block));
    std::vector<uint8_t> out(bytes, bytes + count);
    GlobalUnlock(block);
    return out;
}

// What the file does not reach is 0 in every block a bilevel read hands over: a new block the
// file does not fill comes zero-filled, and in a block it fills (new or the host's) the rows
// left out and a new block's spare byte are zeroed after the read, the placed rows untouched.
TEST(BilevelBlockRule, BytesTheRowsDoNotReachAreZero) {
    constexpr uint32_t kNeeded = 12;
    constexpr uint8_t kOld = 0xCD;  // what an allocator or an earlier page left
    struct Case {
        const char* label;
        bool hostBlock;  // the host's 16-byte block is reused
        bool fileFillsRows;
        kq::PlacedBytes placed;
    };
    const Case cases[] = {
        {"new, filled", false, true, {0, 12}},
        {"new, top rows placed", false, true, {0, 4}},
        {"new, bottom rows placed", false, true, {8, 12}},
        {"new, none placed", false, true, {12, 12}},
        {"new, zero-filled", false, false, {0, 4}},
        {"host's, bottom rows placed", true, true, {6, 12}},
    };
    for (const Case& c : cases) {
        ImageDesc descriptor = FreshDescriptor();
        if (c.hostBlock) {
            descriptor.hBits = GlobalAlloc(GMEM_MOVEABLE, 16);
            std::memset(GlobalLock(descriptor.hBits), kOld, 16);
            GlobalUnlock(descriptor.hBits);
            descriptor.dwBitsSize = 16;
        }
#if !defined(_WIN32)
        // The fill is set just around the preparation, so a new block that was not requested
        // zero-filled shows up as 0xCD bytes.
        KqwFillUninitialisedBlocksWith(kOld);
#endif
        kq::BilevelBlock block;
        ASSERT_TRUE(kq::PrepareBilevelBlock(&descriptor, kNeeded, c.fileFillsRows, &block));
#if !defined(_WIN32)
        KqwFillUninitialisedBlocksWith(-1);
#endif
        // The read writes its rows (0x11) and nothing else.
        auto* bytes = static_cast<uint8_t*>(GlobalLock(block.handle));
        // Dirties a new block on Windows too, where the fill hook is not used. The zero-filled
        // case is left as it came, since its zeros must come from the preparation.
        if (!c.hostBlock && c.fileFillsRows) std::memset(bytes, kOld, kNeeded + 1);
        std::memset(bytes + c.placed.begin, 0x11, c.placed.end - c.placed.begin);
        GlobalUnlock(block.handle);
        ASSERT_TRUE(kq::ZeroRowsNotPlaced(block, kNeeded, c.placed)) << c.label;

        const std::vector<uint8_t> got = Contents(block.handle, c.hostBlock ? 16 : kNeeded + 1);
        for (uint32_t i = 0; i < got.size(); ++i) {
            const bool placed = i >= c.placed.begin && i < c.placed.end;
            // For the host's block with placed bytes {6, 12}, bytes 0 to 5 must be 0, 6 to 11 hold
            // 0x11, and 12 to 15 keep 0xCD because they lie past the page. A new block ends at its
            // spare byte 12, which must be 0.
            const int want = placed ? 0x11 : i >= kNeeded + (c.hostBlock ? 0 : 1) ? kOld : 0;
            EXPECT_EQ(got[i], want) << c.label << " byte " << i;
        }
        EXPECT_EQ(LockCount(block.handle), 0u) << c.label;
        kq::CommitBilevelBlock(&descriptor, kNeeded, &block);
        GlobalFree(descriptor.hBits);
    }
}

// A block whose first bytes are written gets zeros after them at the cost of the smaller part:
// in place, or, for a large rest longer than what was written, by moving the written bytes
// into a new zero-filled block.
TEST(ZeroBlockPast, TheWrittenBytesStayAndTheRestIsZero) {
    constexpr SIZE_T kMiB = SIZE_T{1} << 20;
    struct Case {
        SIZE_T written;
        SIZE_T total;
        bool moves;
    };
    // A rest of 90 bytes is longer than the 10 written but too small to move. With kMiB / 2
    // written of kMiB + 1000, the rest of 525288 bytes exceeds the 524288 written, so it moves; in
    // the last case both parts are equal and the block stays.
    const Case cases[] = {
        {10, 100, false},
        {100, 100, false},
        {0, 3 * kMiB, true},
        {1000, 3 * kMiB, true},
        {2 * kMiB, 3 * kMiB, false},
        {kMiB / 2, kMiB + 1000, true},
        {kMiB - 10, 2 * kMiB - 20, false},
    };
    for (const Case& c : cases) {
        HGLOBAL first = GlobalAlloc(GMEM_MOVEABLE, c.total);
        ASSERT_NE(first, nullptr);
        auto* bytes = static_cast<uint8_t*>(GlobalLock(first));
        std::memset(bytes, 0xCD, c.total);  // what the allocator may have left
        std::memset(bytes, 0x11, c.written);
        GlobalUnlock(first);
        kq::OwnedGlobalBlock block(first);
        // Passed by pointer because a move puts another block into `block`; from here on `first`
        // may be stale and only block.Get() names the memory.
        ASSERT_TRUE(kq::ZeroBlockPast(&block, c.written, c.total)) << c.written << " " << c.total;
        if (c.moves) {
            EXPECT_TRUE(IsReleased(first) || block.Get() == first) << c.written << " " << c.total;
        } else {
            EXPECT_EQ(block.Get(), first) << c.written << " " << c.total;
        }
        ASSERT_EQ(GlobalSize(block.Get()), c.total);
        EXPECT_EQ(LockCount(block.Get()), 0u);
        const std::vector<uint8_t> got = Contents(block.Get(), c.total);
        EXPECT_EQ(std::count(got.begin(), got.begin() + c.written, 0x11),
                  static_cast<std::ptrdiff_t>(c.written));
        EXPECT_EQ(std::count(got.begin() + c.written, got.end(), 0),
                  static_cast<std::ptrdiff_t>(c.total - c.written))
            << c.written << " " << c.total;
    }
}

#if !defined(_WIN32)
TEST(BilevelBlockRule, FailedAllocationHasReleasedTheOldBlockAndRecordsNoSize) {
    ImageDesc descriptor = FreshDescriptor();
    HGLOBAL hostBlock = GlobalAlloc(GMEM_MOVEABLE, 4);
    descriptor.hBits = hostBlock;
    descriptor.dwBitsSize = 4;
    // Set after the host's block exists, so the allocation that fails is the one for the new
    // block.
    KqwFailGlobalAllocAfter(0);
    kq::BilevelBlock block;
    EXPECT_FALSE(kq::PrepareBilevelBlock(&descriptor, 12, true, &block));
    EXPECT_TRUE(IsReleased(hostBlock));
    // The old block is already gone when the new allocation fails, so it cannot be restored. A
    // size of 0 marks the descriptor as having no block, whatever hBits holds.
    EXPECT_EQ(descriptor.dwBitsSize, 0u);
}
#endif

TEST(DibBlockRule, PreviousDibIsAlwaysReleasedAndForgotten) {
    ImageDesc descriptor = FreshDescriptor();
    HGLOBAL bits = GlobalAlloc(GMEM_MOVEABLE, 8);
    // Unlike a bilevel block, an old DIB is not kept for reuse however large it is.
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
        // Locks are counted, so two guards on one block give 2; the early Unlock takes back one,
        // and the end of the scope must bring the count to 0.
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
