// SPDX-License-Identifier: MIT
// Work items done on a pool of threads and finished in their order on the calling thread, with
// at most as many items alive (being done, or done and waiting their turn) as there are
// threads: a command whose items are pages holds that many pages at most. What a worker
// writes to standard output or standard error is held (HeldText) and written when its item is
// finished, so the text comes out as one thread doing the items in order would write it.
#ifndef KQBMP_ORDERED_WORK_H
#define KQBMP_ORDERED_WORK_H

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "system/held_text.h"

namespace kqbmp {

// The threads a command uses when it is not told: one a core.
size_t MachineCores();

// On Windows, puts the calling thread in the multithreaded COM apartment for the rest of the
// process, so that the apartment, and what the codecs made in it from any thread, outlives the
// workers. Nothing elsewhere.
void KeepProcessApartment();

// A worker thread's share of the system's per-thread set-up: on Windows, the multithreaded COM
// apartment that the imaging codecs are used from. Nothing elsewhere.
class ThreadApartment {
  public:
    ThreadApartment();
    ~ThreadApartment();
    ThreadApartment(const ThreadApartment&) = delete;
    ThreadApartment& operator=(const ThreadApartment&) = delete;

  private:
    [[maybe_unused]] bool entered_ = false;
};

// Does work(i) for i from 0 to count - 1 on `threads` threads and finish(i, result) for each
// in order on this thread, until a finish returns false: the items after it are then not
// finished, and their text is dropped. One thread does each item and finishes it straight
// away, with its text written as it comes.
template <typename Result>
void DoInOrder(size_t count, size_t threads, const std::function<Result(size_t)>& work,
               const std::function<bool(size_t, Result&)>& finish) {
    if (threads <= 1 || count <= 1) {
        for (size_t i = 0; i < count; ++i) {
            Result result = work(i);
            if (!finish(i, result)) return;
        }
        return;
    }
    struct Slot {
        std::optional<Result> result;
        std::exception_ptr error;  // what the work threw (memory running out), thrown again here
        HeldText text;
    };
    const size_t window = threads;
    std::vector<Slot> slots(window);
    std::mutex mutex;
    std::condition_variable changed;
    size_t next = 0;      // the next item to start
    size_t finished = 0;  // items finished on this thread
    const auto worker = [&] {
        ThreadApartment apartment;
        for (;;) {
            std::unique_lock<std::mutex> lock(mutex);
            changed.wait(lock, [&] { return next >= count || next < finished + window; });
            if (next >= count) return;  // every item is taken, or the work has stopped
            const size_t item = next++;
            lock.unlock();
            Slot& slot = slots[item % window];
            std::optional<Result> result;
            std::exception_ptr error;
            try {
                const HeldText::Holding holding(&slot.text);
                result.emplace(work(item));
            } catch (...) {
                error = std::current_exception();
            }
            lock.lock();
            slot.error = error;
            slot.result = std::move(result);
            if (error != nullptr) next = count;  // no more work: the error ends the command
            changed.notify_all();
        }
    };
    KeepProcessApartment();
    std::vector<std::thread> pool;
    for (size_t t = 0; t < threads && t < count; ++t) pool.emplace_back(worker);
    for (size_t item = 0; item < count; ++item) {
        Slot& slot = slots[item % window];
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return slot.result.has_value() || slot.error != nullptr; });
        if (slot.error != nullptr) {
            // As on one thread: the items before it are finished, then the error goes on up.
            next = count;
            changed.notify_all();
            lock.unlock();
            for (std::thread& thread : pool) thread.join();
            slot.text.WriteOut();
            std::rethrow_exception(slot.error);
        }
        lock.unlock();
        slot.text.WriteOut();
        const bool goOn = finish(item, *slot.result);
        lock.lock();
        slot.result.reset();
        ++finished;
        if (!goOn) next = count;
        changed.notify_all();
        if (!goOn) break;
    }
    for (std::thread& thread : pool) thread.join();
}

}  // namespace kqbmp

#endif  // KQBMP_ORDERED_WORK_H
