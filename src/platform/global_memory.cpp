// SPDX-License-Identifier: MIT
// Global memory blocks with Windows' movable-block rules.
//
// A movable block's handle is never its address: code that uses a handle as a pointer breaks
// here as it would on Windows. Handles are addresses inside ranges this layer reserves without
// access and never backs, so no block, fixed or mapped, ours or anyone's, can lie there: a handle
// can never equal a fixed block's address, which is the block's own key in the same table. Locks
// nest and are counted. A released handle's place is reused, so that a host that allocates
// without end holds no more address space than its live blocks need, but under a new
// generation: the released handle stays invalid until its place has served many blocks since
// (see HandleSlots), so GlobalFlags can tell a released block from a live one. A movable block
// of size 0 is allocated "discarded": it has a handle but cannot be locked. Fixed blocks are
// their own address, as on Windows. All calls are thread-safe.
//
// A size that cannot be had (more than half the address space, or one whose mapping would wrap)
// gives null with ERROR_NOT_ENOUGH_MEMORY, as on Windows, before anything is asked of the system.
//
// Large blocks are mapped from the system directly, aligned to 2 MiB and marked for huge pages:
// a page image is written once, front to back, and its cost is mostly the first touch of fresh
// memory, which huge pages make several times cheaper. Mapped memory comes zeroed, so
// GMEM_ZEROINIT costs nothing there: a large zero-filled block is never touched here. The last
// two large blocks released are kept mapped, up to 128 MiB between them, and handed out again,
// the smallest that is large enough, for a block of their mapped size or less (a reader that
// reads page after page asks for the same sizes again, or smaller ones), so that their pages
// are not faulted in anew; the pages past the block's size are given back first, and for a
// zero-filled block its own pages too. A block that finds none releases them, and so does one
// served by a larger mapping: a host cycling over pages of several sizes ends up with the
// largest one's mapping serving them all, as a reader with one buffer of that size would, but
// holding in memory only what each block uses. So memory stays bounded by the live blocks and
// the kept mappings. Under AddressSanitizer every block stays on the heap, where overruns are
// caught.
//
// A reader about to write a whole block at once may say so (KqwBackGlobalBlockForWriting): the
// part of a fresh mapping on 4 KiB pages is then backed in one request to the system, where
// each page would otherwise cost a fault of its own as the read reaches it.
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>
#include <unordered_map>
#include <utility>
#include <vector>

#include "kqwin32.h"
#include "kqwin32_memory_hints.h"

namespace {

struct Block {
    unsigned char* data = nullptr;
    SIZE_T size = 0;
    UINT lockCount = 0;
    bool movable = false;
    uint32_t slot = 0;        // a movable block's handle slot
    SIZE_T mappedBytes = 0;   // data is a mapping of this many bytes; 0: from the heap
    bool freshPages = false;  // a mapping whose pages the system has not backed yet
};

// Movable handles, in slots of ranges reserved with no access. A released handle's slot is
// handed out again, but late and under a new handle: released slots wait in line, oldest
// first, and one is taken only while more than kWaitingSlots wait (else a new slot is made);
// each use of a slot takes the next of its kGenerations handles, 16 bytes apart. So a released
// handle is refused until its slot has come round kGenerations times, each time behind
// kWaitingSlots handles released after it: 16 Mi released handles on 64-bit systems, 256 Ki on
// 32-bit ones. The address space reserved follows the most movable blocks live at once, plus
// the waiting slots, not the blocks ever allocated.
class HandleSlots {
  public:
    // False, with nothing taken, when no slot can be had (the address space is full, or the
    // slot table cannot grow).
    bool Take(uintptr_t* handle, uint32_t* slot) {
        // Where no new slot can be had, a waiting one serves however few wait.
        const bool fresh = waiting_ <= kWaitingSlots && NewSlot(slot);
        if (!fresh) {
            if (waiting_ == 0) return false;
            *slot = TakeOldestWaiting();
        }
        Slot& taken = slots_[*slot];
        taken.generation = (taken.generation + 1) % kGenerations;
        *handle = SlotAddress(*slot) + taken.generation * kHandleStep;
        return true;
    }

    // The slot's handle has been released.
    void Give(uint32_t slot) {
        slots_[slot].nextFree = kNoSlot;
        if (newestFree_ == kNoSlot) {
            oldestFree_ = slot;
        } else {
            slots_[newestFree_].nextFree = slot;
        }
        newestFree_ = slot;
        ++waiting_;
    }

  private:
    static constexpr uintptr_t kHandleStep = 0x10;
    // 4096 generations a slot on 64-bit systems, 16 on 32-bit ones, where address space is
    // scarce: a slot then takes 256 bytes of it, and the waiting ones 4 MiB.
    static constexpr uint32_t kGenerations = sizeof(void*) >= 8 ? 4096 : 16;
    static constexpr uint32_t kWaitingSlots = sizeof(void*) >= 8 ? 4096 : 16384;
    static constexpr uintptr_t kSlotBytes = kHandleStep * kGenerations;
    // 16 Ki slots a range on 64-bit systems, 64 Ki on 32-bit ones; the pages are never backed.
    // Emscripten backs every mapping from its heap at once, so a range there is 256 slots.
#if defined(__EMSCRIPTEN__)
    static constexpr size_t kRangeBytes = size_t{1} << 16;
#else
    static constexpr size_t kRangeBytes = sizeof(void*) >= 8 ? size_t{1} << 30 : size_t{1} << 24;
#endif
    static constexpr uint32_t kSlotsPerRange = static_cast<uint32_t>(kRangeBytes / kSlotBytes);
    static constexpr uint32_t kNoSlot = UINT32_MAX;

    struct Slot {
        uint32_t generation;
        uint32_t nextFree;
    };

    uintptr_t SlotAddress(uint32_t slot) const {
        return ranges_[slot / kSlotsPerRange] + uintptr_t{slot % kSlotsPerRange} * kSlotBytes;
    }

    // The waiting slot released longest ago, out of the line.
    uint32_t TakeOldestWaiting() {
        const uint32_t slot = oldestFree_;
        oldestFree_ = slots_[slot].nextFree;
        if (oldestFree_ == kNoSlot) newestFree_ = kNoSlot;
        --waiting_;
        return slot;
    }

    // A slot never used, in a new range when the last one is full; false when none can be had.
    bool NewSlot(uint32_t* slot) {
        if (slots_.size() >= kNoSlot - 1) return false;
        if (slots_.size() == ranges_.size() * size_t{kSlotsPerRange} && !NewRange()) return false;
        try {
            // Its first use takes its generation 0.
            slots_.push_back(Slot{kGenerations - 1, kNoSlot});
        } catch (const std::bad_alloc&) {
            return false;
        }
        *slot = static_cast<uint32_t>(slots_.size() - 1);
        return true;
    }

    bool NewRange() {
        void* range = mmap(nullptr, kRangeBytes, PROT_NONE,
                           MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (range == MAP_FAILED) return false;
        try {
            ranges_.push_back(reinterpret_cast<uintptr_t>(range));
        } catch (const std::bad_alloc&) {
            munmap(range, kRangeBytes);
            return false;
        }
        return true;
    }

    std::vector<uintptr_t> ranges_;
    std::vector<Slot> slots_;
    uint32_t oldestFree_ = kNoSlot;
    uint32_t newestFree_ = kNoSlot;
    uint32_t waiting_ = 0;
};

class BlockTable {
  public:
    static constexpr size_t kSpareMappings = 2;
    // What the kept mappings may hold between them: pages up to a 600 dpi colour page stay
    // warm for the next read; what a host stops using beyond that goes back to the system, so
    // that memory stays bounded by the live blocks and this.
    static constexpr SIZE_T kSpareBytes = SIZE_T{128} << 20;

    BlockTable() { spareMappings.reserve(kSpareMappings + 1); }

    std::mutex mutex;
    std::unordered_map<uintptr_t, Block> blocks;
    HandleSlots handles;
    // Released mappings kept for reuse; room for one more is reserved, so keeping one never
    // allocates.
    std::vector<std::pair<unsigned char*, SIZE_T>> spareMappings;
};

BlockTable& Table() {
    static BlockTable table;
    return table;
}

Block* Find(BlockTable& table, HGLOBAL handle) {
    auto found = table.blocks.find(reinterpret_cast<uintptr_t>(handle));
    return found == table.blocks.end() ? nullptr : &found->second;
}

// Emscripten's mmap is the heap under another name, and it cannot release part of a mapping
// (the trim to a 2 MiB boundary): blocks stay on the heap there too.
#if defined(__SANITIZE_ADDRESS__) || defined(__EMSCRIPTEN__)
constexpr bool kMapLargeBlocks = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kMapLargeBlocks = false;
#else
constexpr bool kMapLargeBlocks = true;
#endif
#else
constexpr bool kMapLargeBlocks = true;
#endif

constexpr SIZE_T kHugePage = SIZE_T{2} << 20;
constexpr SIZE_T kMappedFrom = SIZE_T{1} << 20;

// Whole small pages (4 KiB on x86, larger on some other systems, where madvise takes only
// whole ones): the kernel backs every 2 MiB extent of the mapping with a huge page and the tail
// with small ones, so a block costs no more memory than its pages.
SIZE_T SmallPage() {
    static const SIZE_T page = [] {
        const long size = sysconf(_SC_PAGESIZE);
        return size > 0 ? static_cast<SIZE_T>(size) : SIZE_T{4096};
    }();
    return page;
}

// No block may be larger than half the address space: differences of its addresses must fit in
// a ptrdiff_t, and no system could hand out more.
constexpr SIZE_T kLargestBlock = static_cast<SIZE_T>(PTRDIFF_MAX);

// The whole pages that hold `bytes`; false when they would wrap.
bool MappedBytes(SIZE_T bytes, SIZE_T* length) {
    SIZE_T padded = 0;
    const SIZE_T page = SmallPage();
    if (__builtin_add_overflow(bytes, page - 1, &padded)) return false;
    *length = padded / page * page;
    return true;
}

// A mapping of `length` bytes (whole pages), starting on a 2 MiB boundary so that its extents
// can be huge pages; null when there is none.
unsigned char* MapBlock(SIZE_T length) {
    SIZE_T withSlack = 0;
    if (__builtin_add_overflow(length, kHugePage, &withSlack)) return nullptr;
    void* whole =
        mmap(nullptr, withSlack, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (whole == MAP_FAILED) return nullptr;
    const uintptr_t start = reinterpret_cast<uintptr_t>(whole);
    const uintptr_t aligned = (start + kHugePage - 1) / kHugePage * kHugePage;
    if (aligned > start) munmap(whole, aligned - start);
    const SIZE_T tail = kHugePage - (aligned - start);
    if (tail > 0) munmap(reinterpret_cast<void*>(aligned + length), tail);
    madvise(reinterpret_cast<void*>(aligned), length, MADV_HUGEPAGE);
    return reinterpret_cast<unsigned char*>(aligned);
}

void ReleaseSpareMappings(BlockTable& table) {
    for (const auto& [data, length] : table.spareMappings) munmap(data, length);
    table.spareMappings.clear();
}

// Before a kept mapping serves a block of `length` bytes, the pages the block will not use go
// back to the system, so that a small block never holds a large one's memory (the mapping
// stays, for the next block it may serve); for a zero-filled block so do its own pages. False
// when the block's own pages cannot go back: the mapping cannot serve it.
bool GiveBackUnused(const std::pair<unsigned char*, SIZE_T>& kept, SIZE_T length, bool zeroFill) {
    const SIZE_T from = zeroFill ? 0 : length;
    if (from == kept.second) return true;
    const int savedErrno = errno;
    const bool givenBack = madvise(kept.first + from, kept.second - from, MADV_DONTNEED) == 0;
    errno = savedErrno;
    return givenBack || !zeroFill;
}

// The smallest kept mapping of at least `length` bytes, or a new one (the kept ones released
// first); `*mapped` is the length of the mapping handed out. A kept mapping serves a zero-filled
// block once the block's pages are given back to the system, which hands out zeroed pages on
// their next touch: the block is zeroed without a page of it being touched. `*fresh` tells
// whether the block's pages are unbacked (a new mapping, or a kept one whose pages went back).
unsigned char* MapOrReuse(BlockTable& table, SIZE_T length, bool zeroFill, SIZE_T* mapped,
                          bool* fresh) {
    auto& spare = table.spareMappings;
    auto best = spare.end();
    for (auto it = spare.begin(); it != spare.end(); ++it) {
        if (it->second >= length && (best == spare.end() || it->second < best->second)) best = it;
    }
    if (best != spare.end() && GiveBackUnused(*best, length, zeroFill)) {
        unsigned char* data = best->first;
        *mapped = best->second;
        *fresh = zeroFill;
        spare.erase(best);
        // A larger mapping stands in for one of the block's size: the others go, so that no
        // more is held than before.
        if (*mapped != length) ReleaseSpareMappings(table);
        return data;
    }
    ReleaseSpareMappings(table);
    *mapped = length;
    *fresh = true;
    return MapBlock(length);
}

// The block's storage; false when it cannot be had. `block->size` is at most kLargestBlock.
bool AllocateBytes(BlockTable& table, Block* block, bool zeroFill) {
    const SIZE_T storage = block->size == 0 ? 1 : block->size;
    const bool mapped = kMapLargeBlocks && storage >= kMappedFrom;
    SIZE_T length = 0;
    if (mapped && !MappedBytes(storage, &length)) return false;
    void* data = mapped
                     ? MapOrReuse(table, length, zeroFill, &block->mappedBytes, &block->freshPages)
                 : zeroFill ? std::calloc(storage, 1)
                            : std::malloc(storage);
    block->data = static_cast<unsigned char*>(data);
    return data != nullptr;
}

// Backs the pages of a fresh mapped block's first `length` bytes (whole pages) that lie past
// its last whole 2 MiB extent: those extents take a huge page each at their first touch, one
// fault for 2 MiB, and backing them ahead of the writes would only zero them further from
// where they are written. MADV_POPULATE_WRITE (Linux 5.14) backs a range as write faults
// would, so the block stays zero where it was; a kernel that refuses it leaves the pages to
// fault in as they are written, as without the hint.
void BackSmallPages(Block* block, SIZE_T length) {
    block->freshPages = false;
#if defined(MADV_POPULATE_WRITE)
    const SIZE_T start = length / kHugePage * kHugePage;
    if (start == length) return;
    const int savedErrno = errno;
    madvise(block->data + start, length - start, MADV_POPULATE_WRITE);
    errno = savedErrno;
#else
    (void)length;
#endif
}

void ReleaseBytes(BlockTable& table, const Block& block) {
    if (block.mappedBytes == 0) {
        std::free(block.data);
        return;
    }
    if (block.mappedBytes > BlockTable::kSpareBytes) {
        munmap(block.data, block.mappedBytes);
        return;
    }
    auto& spare = table.spareMappings;
    spare.emplace_back(block.data, block.mappedBytes);
    SIZE_T kept = 0;
    for (const auto& mapping : spare) kept += mapping.second;
    while (spare.size() > BlockTable::kSpareMappings || kept > BlockTable::kSpareBytes) {
        kept -= spare.front().second;
        munmap(spare.front().first, spare.front().second);
        spare.erase(spare.begin());
    }
}

// Enters the block under `key`; false, with nothing entered, when the table cannot take it.
// A key is never entered twice: fixed blocks' addresses are distinct, and handles lie where no
// block can.
bool Enter(BlockTable& table, uintptr_t key, const Block& block) {
    try {
        return table.blocks.emplace(key, block).second;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

HGLOBAL NoMemory() {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
}

}  // namespace

extern "C" HGLOBAL WINAPI GlobalAlloc(UINT flags, SIZE_T bytes) {
    BlockTable& table = Table();
    std::lock_guard<std::mutex> guard(table.mutex);
    if (bytes > kLargestBlock) return NoMemory();
    Block block;
    block.movable = (flags & GMEM_MOVEABLE) != 0;
    block.size = bytes;
    if (!(block.movable && bytes == 0)) {
        if (!AllocateBytes(table, &block, (flags & GMEM_ZEROINIT) != 0)) {
            return NoMemory();
        }
    }
    uintptr_t key = reinterpret_cast<uintptr_t>(block.data);
    if (block.movable && !table.handles.Take(&key, &block.slot)) {
        if (block.data != nullptr) ReleaseBytes(table, block);
        return NoMemory();
    }
    if (!Enter(table, key, block)) {
        if (block.movable) table.handles.Give(block.slot);
        if (block.data != nullptr) ReleaseBytes(table, block);
        return NoMemory();
    }
    return reinterpret_cast<HGLOBAL>(key);
}

extern "C" LPVOID WINAPI GlobalLock(HGLOBAL handle) {
    BlockTable& table = Table();
    std::lock_guard<std::mutex> guard(table.mutex);
    Block* block = Find(table, handle);
    if (block == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (block->data == nullptr) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    if (block->movable && block->lockCount < GMEM_LOCKCOUNT) ++block->lockCount;
    return block->data;
}

extern "C" BOOL WINAPI GlobalUnlock(HGLOBAL handle) {
    BlockTable& table = Table();
    std::lock_guard<std::mutex> guard(table.mutex);
    Block* block = Find(table, handle);
    if (block == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!block->movable) return TRUE;
    if (block->lockCount == 0) {
        SetLastError(ERROR_NOT_LOCKED);
        return FALSE;
    }
    --block->lockCount;
    if (block->lockCount == 0) {
        SetLastError(NO_ERROR);
        return FALSE;
    }
    return TRUE;
}

// Like Windows, GlobalFree releases a block whatever its lock count.
extern "C" HGLOBAL WINAPI GlobalFree(HGLOBAL handle) {
    if (handle == nullptr) return nullptr;
    BlockTable& table = Table();
    std::lock_guard<std::mutex> guard(table.mutex);
    auto found = table.blocks.find(reinterpret_cast<uintptr_t>(handle));
    if (found == table.blocks.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return handle;
    }
    ReleaseBytes(table, found->second);
    if (found->second.movable) table.handles.Give(found->second.slot);
    table.blocks.erase(found);
    return nullptr;
}

extern "C" SIZE_T WINAPI GlobalSize(HGLOBAL handle) {
    BlockTable& table = Table();
    std::lock_guard<std::mutex> guard(table.mutex);
    Block* block = Find(table, handle);
    if (block == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    return block->size;
}

extern "C" UINT WINAPI GlobalFlags(HGLOBAL handle) {
    BlockTable& table = Table();
    std::lock_guard<std::mutex> guard(table.mutex);
    Block* block = Find(table, handle);
    if (block == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return GMEM_INVALID_HANDLE;
    }
    UINT flags = block->lockCount;
    if (block->data == nullptr) flags |= GMEM_DISCARDED;
    return flags;
}

extern "C" void KqwBackGlobalBlockForWriting(HGLOBAL handle) {
    BlockTable& table = Table();
    std::lock_guard<std::mutex> guard(table.mutex);
    Block* block = Find(table, handle);
    if (block == nullptr || !block->freshPages) return;
    SIZE_T length = 0;
    if (MappedBytes(block->size, &length)) BackSmallPages(block, length);
}
