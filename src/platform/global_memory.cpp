// Global memory blocks with Windows' movable-block rules.
//
// A movable block's handle is a token from a table, never its address: code that uses a handle
// as a pointer breaks here as it would on Windows. Locks nest and are counted; a released handle
// stays invalid for good (tokens are never reused), so GlobalFlags can tell a released block from
// a live one. A movable block of size 0 is allocated "discarded": it has a handle but cannot be
// locked. Fixed blocks are their own address, as on Windows. All calls are thread-safe.
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "kqwin32.h"
#include "kqwin32_testing.h"

namespace {

struct Block {
    unsigned char* data = nullptr;
    SIZE_T size = 0;
    UINT lockCount = 0;
    bool movable = false;
};

class BlockTable {
  public:
    std::mutex mutex;
    std::unordered_map<uintptr_t, Block> blocks;
    uintptr_t nextToken = 0x10000;
    int allocFailureCountdown = -1;
    int lockFailureCountdown = -1;
    int uninitialisedFill = -1;
    SIZE_T allocationLimit = 0;  // 0: none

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

unsigned char* AllocateBytes(SIZE_T bytes, bool zeroFill, int uninitialisedFill) {
    const SIZE_T storage = bytes == 0 ? 1 : bytes;
    void* data = zeroFill ? std::calloc(storage, 1) : std::malloc(storage);
    if (data != nullptr && !zeroFill && uninitialisedFill >= 0) {
        std::memset(data, uninitialisedFill, storage);
    }
    return static_cast<unsigned char*>(data);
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
        block.data = AllocateBytes(bytes, (flags & GMEM_ZEROINIT) != 0, table.uninitialisedFill);
        if (block.data == nullptr) {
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
    std::free(found->second.data);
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
