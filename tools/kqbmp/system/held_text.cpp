// SPDX-License-Identifier: MIT
#include "system/held_text.h"

#include "system/system_names.h"

namespace kqbmp {
namespace {

thread_local HeldText* t_held = nullptr;

}  // namespace

// Keeping the previous pointer lets Holdings nest: the inner one's end brings back the outer one.
HeldText::Holding::Holding(HeldText* held) : previous_(t_held) {
    t_held = held;
}

HeldText::Holding::~Holding() {
    t_held = previous_;
}

HeldText* HeldText::Current() {
    return t_held;
}

// No Holding of this same object may be live here, or WriteText would append to pieces_ during the
// loop.
void HeldText::WriteOut() {
    for (const auto& piece : pieces_) WriteText(piece.first, piece.second);
    pieces_.clear();
}

}  // namespace kqbmp
