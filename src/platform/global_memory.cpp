// Global memory blocks with Windows' movable-block rules.
//
// A movable block's handle is a token from a table, never its address: code that uses a handle
// as a pointer breaks here as it would on Windows. Locks nest and are counted; a released handle
// stays invalid for good (tokens are never reused), so GlobalFlags can tell a released block from
// a live one. A movable block of size 0 is allocated "discarded": it has a handle but cannot be
// locked. Fixed blocks are their own address, as on Windows. All calls are thread-safe.
//
// Large blocks are mapped from the system directly, aligned to 2 MiB and marked for huge pages:
// a page image is written once, front to back, and its cost is mostly the first touch of fresh
// memory, which huge pages make several times cheaper. Mapped memory comes zeroed, so
// GMEM_ZEROINIT costs nothing there: a large zero-filled block is never touched here. The last
// two large blocks released are kept mapped and handed out again for a block of the same
// mapped size (a reader that reads page after page asks for the same sizes again), so that
// their pages are not faulted in anew; for a zero-filled block their pages are given back
// first. A block that finds none releases them, so a read never holds more than the blocks it
// asked for. Under AddressSanitizer every block stays on the heap, where overruns
// are caught.
#include <sys/mman.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "kqwin32.h"
#include "kqwin32_testing.h"

namespace {

struct Block {
    unsigned char* data = nullptr;
    SIZE_T size = 0;
    UINT lockCount = 0;
    bool movable = false;
    bool mapped = false;  // data is a mapping of MappedBytes(size) bytes
};

class BlockTable {
  public:
    std::mutex mutex;
    std::unordered_map<uintptr_t, Block> blocks;
    uintptr_t nextToken = 0x10000;
    int allocFailureCountdown = -1;
    int lockFailureCountdown = -1;
    int uninitialisedFill = -1;
    SIZE_T allocationLimit = 0;                                    // 0: none
    std::vector<std::pair<unsigned char*, SIZE_T>> spareMappings;  // released, kept for reuse

    // Called with the mutex held: true when this call is the one a test asked to fail.
    static bool TakeInjectedFailure(int& countdown) {
        if (countdown < 0) return false;
        return countdown-- == 0;
    }
};

BlockTable& Table() {
    static BlockTable table;
    return table;
}

Block* Find(BlockTable& table, HGLOBAL handle) {
    auto found = table.blocks.find(reinterpret_cast<uintptr_t>(handle));
    return found == table.blocks.end() ? nullptr : &found->second;
}

#if defined(__SANITIZE_ADDRESS__)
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

// Whole 4 KiB pages: the kernel backs every 2 MiB extent of the mapping with a huge page and
// the tail with small ones, so a block costs no more memory than its pages.
constexpr SIZE_T kSmallPage = 4096;

SIZE_T MappedBytes(SIZE_T bytes) {
    return (bytes + kSmallPage - 1) / kSmallPage * kSmallPage;
}

// A mapping of MappedBytes(bytes), starting on a 2 MiB boundary so that its extents can be
// huge pages; null when there is none.
unsigned char* MapBlock(SIZE_T bytes) {
    const SIZE_T length = MappedBytes(bytes);
    if (length < bytes) return nullptr;
    void* whole = mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (whole == MAP_FAILED) return nullptr;
    const uintptr_t start = reinterpret_cast<uintptr_t>(whole);
    const uintptr_t aligned = (start + kHugePage - 1) / kHugePage * kHugePage;
    if (aligned > start) munmap(whole, aligned - start);
    const SIZE_T tail = kHugePage - (aligned - start);
    if (tail > 0) munmap(reinterpret_cast<void*>(aligned + length), tail);
    madvise(reinterpret_cast<void*>(aligned), length, MADV_HUGEPAGE);
    return reinterpret_cast<unsigned char*>(aligned);
}

constexpr size_t kSpareMappings = 2;

void ReleaseSpareMappings(BlockTable& table) {
    for (const auto& [data, length] : table.spareMappings) munmap(data, length);
    table.spareMappings.clear();
}

// A kept mapping of `length` bytes, or a new one (the kept ones released first). A kept mapping
// serves a zero-filled block once its pages are given back to the system, which hands out
// zeroed pages on their next touch: the block is zeroed without a page of it being touched.
unsigned char* MapOrReuse(BlockTable& table, SIZE_T bytes, bool zeroFill) {
    const SIZE_T length = MappedBytes(bytes);
    auto& spare = table.spareMappings;
    for (auto it = spare.begin(); it != spare.end(); ++it) {
        if (it->second != length) continue;
        unsigned char* data = it->first;
        if (zeroFill && madvise(data, length, MADV_DONTNEED) != 0) continue;
        spare.erase(it);
        return data;
    }
    ReleaseSpareMappings(table);
    return MapBlock(bytes);
}

bool AllocateBytes(BlockTable& table, Block* block, bool zeroFill, int uninitialisedFill) {
    const SIZE_T storage = block->size == 0 ? 1 : block->size;
    block->mapped = kMapLargeBlocks && storage >= kMappedFrom;
    void* data = block->mapped ? MapOrReuse(table, storage, zeroFill)
                 : zeroFill    ? std::calloc(storage, 1)
                               : std::malloc(storage);
    if (data != nullptr && !zeroFill && uninitialisedFill >= 0) {
        std::memset(data, uninitialisedFill, storage);
    }
    block->data = static_cast<unsigned char*>(data);
    return data != nullptr;
}

void ReleaseBytes(BlockTable& table, const Block& block) {
    if (!block.mapped) {
        std::free(block.data);
        return;
    }
    auto& spare = table.spareMappings;
    spare.emplace_back(block.data, MappedBytes(block.size));
    if (spare.size() > kSpareMappings) {
        munmap(spare.front().first, spare.front().second);
        spare.erase(spare.begin());
    }
}

}  // namespace

extern "C" HGLOBAL WINAPI GlobalAlloc(UINT flags, SIZE_T bytes) {
    BlockTable& table = Table();
    std::lock_guard<std::mutex> guard(table.mutex);
    if (BlockTable::TakeInjectedFailure(table.allocFailureCountdown) ||
        (table.allocationLimit != 0 && bytes > table.allocationLimit)) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    Block block;
    block.movable = (flags & GMEM_MOVEABLE) != 0;
    block.size = bytes;
    if (!(block.movable && bytes == 0)) {
        if (!AllocateBytes(table, &block, (flags & GMEM_ZEROINIT) != 0, table.uninitialisedFill)) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
    }
    uintptr_t key = reinterpret_cast<uintptr_t>(block.data);
    if (block.movable) {
        key = table.nextToken;
        table.nextToken += 0x10;
    }
    table.blocks.emplace(key, block);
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
    if (block->data == nullptr || BlockTable::TakeInjectedFailure(table.lockFailureCountdown)) {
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

extern "C" size_t KqwLiveGlobalBlocks(void) {
    BlockTable& table = Table();
    std::lock_guard<std::mutex> guard(table.mutex);
    return table.blocks.size();
}

extern "C" void KqwFailGlobalAllocAfter(int skip) {
    BlockTable& table = Table();
    std::lock_guard<std::mutex> guard(table.mutex);
    table.allocFailureCountdown = skip;
}

extern "C" void KqwFailGlobalLockAfter(int skip) {
    BlockTable& table = Table();
    std::lock_guard<std::mutex> guard(table.mutex);
    table.lockFailureCountdown = skip;
}

extern "C" void KqwFillUninitialisedBlocksWith(int byte) {
    BlockTable& table = Table();
    std::lock_guard<std::mutex> guard(table.mutex);
    table.uninitialisedFill = byte < 0 ? -1 : (byte & 0xFF);
}

extern "C" void KqwLimitGlobalAlloc(size_t bytes) {
    BlockTable& table = Table();
    std::lock_guard<std::mutex> guard(table.mutex);
    table.allocationLimit = bytes;
}
