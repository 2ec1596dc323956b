// SPDX-License-Identifier: MIT
#include "system/temporary_files.h"

#include <atomic>
#include <csignal>
#include <cstring>
#include <map>
#include <mutex>

#include "system/system_names.h"

#if defined(_WIN32)
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace kqbmp {
namespace {

#if defined(_WIN32)
using SystemChar = wchar_t;
#else
using SystemChar = char;
#endif

// A signal handler may only touch lock-free atomics and plain memory, so the names it removes
// sit in fixed slots: a slot is claimed (kFilling), its name written, and then armed. A name
// too long for a slot, or one more file than the slots hold, is still removed by its guard on
// every ordinary end; only a signal could miss it.
constexpr int kSlots = 256;
constexpr size_t kSlotCharacters = 4096;
constexpr int kFree = 0;
constexpr int kFilling = 1;
constexpr int kArmed = 2;

struct Slot {
    std::atomic<int> state{kFree};
    SystemChar name[kSlotCharacters];
};

Slot g_slots[kSlots];

static_assert(std::atomic<int>::is_always_lock_free, "the signal handler reads the slots");

int ClaimSlot(const std::string& name) {
    const auto path = SystemPath(name).native();
    if (path.size() >= kSlotCharacters) return -1;
    for (int i = 0; i < kSlots; ++i) {
        int expected = kFree;
        if (!g_slots[i].state.compare_exchange_strong(expected, kFilling)) continue;
        std::memcpy(g_slots[i].name, path.c_str(), (path.size() + 1) * sizeof(SystemChar));
        g_slots[i].state.store(kArmed);
        return i;
    }
    return -1;
}

extern "C" void RemoveAndRaise(int signal) {
    for (Slot& slot : g_slots) {
        if (slot.state.load() != kArmed) continue;
#if defined(_WIN32)
        _wunlink(slot.name);
#else
        unlink(slot.name);
#endif
    }
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// What messages call each copy; written when a copy is made, read when a message names it.
std::mutex g_shownMutex;
// Never destroyed: the copies of standard input are removed by a static destructor, which may
// run after this one's would.
std::map<std::string, std::string>& ShownNames() {
    static auto* names = new std::map<std::string, std::string>;
    return *names;
}

}  // namespace

void RemoveTemporaryFilesOnSignals() {
    const int signals[] = {
        SIGINT,
        SIGTERM,
        SIGABRT,
#if !defined(_WIN32)
        SIGHUP,
        SIGPIPE,
#endif
    };
    for (const int signal : signals) std::signal(signal, RemoveAndRaise);
}

std::string ShownName(const std::string& name) {
    std::lock_guard<std::mutex> lock(g_shownMutex);
    const auto found = ShownNames().find(name);
    return found == ShownNames().end() ? name : found->second;
}

TemporaryFile::TemporaryFile(std::string name, std::string shownAs)
    : name_(std::move(name)), slot_(ClaimSlot(name_)) {
    if (shownAs.empty()) return;
    std::lock_guard<std::mutex> lock(g_shownMutex);
    ShownNames()[name_] = std::move(shownAs);
}

void TemporaryFile::Release() {
    if (released_) return;
    released_ = true;
    if (slot_ >= 0) g_slots[slot_].state.store(kFree);
    std::lock_guard<std::mutex> lock(g_shownMutex);
    ShownNames().erase(name_);
}

TemporaryFile::~TemporaryFile() {
    if (released_) return;
    // Removed before the slot is given up, so that a signal in between cannot leave it.
    RemoveFile(name_);
    if (slot_ >= 0) g_slots[slot_].state.store(kFree);
    std::lock_guard<std::mutex> lock(g_shownMutex);
    ShownNames().erase(name_);
}

}  // namespace kqbmp
