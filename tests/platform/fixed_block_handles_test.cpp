// SPDX-License-Identifier: MIT
// A host built without position-independent code, as Debian's /usr/bin/python3 is: its heap
// lies above the program, at low addresses that a counter of handles reaches after some
// million blocks (43.7 million in one such host). This program is built so (-no-pie) and run
// without address randomisation (setarch -R), which puts the heap just above it, and runs the
// allocation pattern of such a host until a handle counted up from a low start would have
// reached a live fixed block.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "kqwin32.h"

namespace {

// Handles were once counted from here, 16 apart, in the table that also keys fixed blocks by
// their address.
constexpr uintptr_t kOldFirstHandle = 0x10000;
constexpr uintptr_t kOldHandleStep = 0x10;
// Enough for a heap anywhere in the first 256 MiB; beyond that the test proves less.
constexpr uintptr_t kMostCycles = uintptr_t{1} << 24;

TEST(FixedBlockHandles, MovableHandleNeverTakesALiveFixedBlocksAddress) {
    HGLOBAL fixed = GlobalAlloc(GMEM_FIXED, 64);
    ASSERT_NE(fixed, nullptr);
    std::memset(fixed, 0x6F, 64);
    const auto address = reinterpret_cast<uintptr_t>(fixed);
    ASSERT_GT(address, kOldFirstHandle);
    const uintptr_t reachedAfter = (address - kOldFirstHandle) / kOldHandleStep;
    if (reachedAfter >= kMostCycles) {
        GlobalFree(fixed);
        FAIL() << "the heap lies too high to be reached: run without PIE and under setarch -R";
    }
    const uintptr_t cycles = reachedAfter + 1024;

    for (uintptr_t i = 0; i < cycles; ++i) {
        HGLOBAL movable = GlobalAlloc(GMEM_MOVEABLE, 64);
        ASSERT_NE(movable, nullptr) << "cycle " << i;
        ASSERT_NE(movable, fixed) << "cycle " << i;
        ASSERT_EQ(GlobalFree(movable), nullptr) << "cycle " << i;
    }
    EXPECT_EQ(GlobalSize(fixed), 64u);
    const auto* bytes = static_cast<const unsigned char*>(fixed);
    EXPECT_EQ(std::count(bytes, bytes + 64, 0x6F), 64);
    EXPECT_EQ(GlobalFree(fixed), nullptr);
}

}  // namespace
