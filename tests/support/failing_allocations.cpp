// SPDX-License-Identifier: MIT
#include "failing_allocations.h"

#if defined(_WIN32)
#include <windows.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstring>
#elif defined(KQ_FAILING_HEAP)
// libkq_failing_heap's.
extern "C" void KqtArmHeapFailures(long failFrom, int persistent);
extern "C" long KqtDisarmHeapFailures(void);
#endif

namespace kqtest {

#if defined(_WIN32)
namespace {

// Publishes the two plain fields below: they are written before the release store and read only
// after an acquire load has seen true. Disarm before arming again, so that no thread reads them
// during the write.
std::atomic<bool> g_armed{false};
std::atomic<long> g_counted{0};
long g_failFrom = 0;
bool g_persistent = false;

bool Refused() {
    if (!g_armed.load(std::memory_order_acquire)) return false;
    // The index is the count before this call, and refused calls count too. With skip 2, calls 0
    // and 1 succeed and call 2 fails; call 3 fails only when persistent.
    const long index = g_counted.fetch_add(1, std::memory_order_relaxed);
    return index == g_failFrom || (index > g_failFrom && g_persistent);
}

using Malloc = void*(__cdecl*)(size_t);
using Calloc = void*(__cdecl*)(size_t, size_t);
using Realloc = void*(__cdecl*)(void*, size_t);
using GlobalAllocation = HGLOBAL(WINAPI*)(UINT, SIZE_T);
Malloc g_malloc = nullptr;
Calloc g_calloc = nullptr;
Realloc g_realloc = nullptr;
GlobalAllocation g_globalAlloc = nullptr;

void* __cdecl CountedMalloc(size_t bytes) {
    if (!Refused()) return g_malloc(bytes);
    errno = ENOMEM;
    return nullptr;
}
void* __cdecl CountedCalloc(size_t count, size_t bytes) {
    if (!Refused()) return g_calloc(count, bytes);
    errno = ENOMEM;
    return nullptr;
}
void* __cdecl CountedRealloc(void* block, size_t bytes) {
    if (!Refused()) return g_realloc(block, bytes);
    // As with a real realloc failure, the old block stays allocated and still belongs to the
    // caller.
    errno = ENOMEM;
    return nullptr;
}
HGLOBAL WINAPI CountedGlobalAlloc(UINT flags, SIZE_T bytes) {
    if (!Refused()) return g_globalAlloc(flags, bytes);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
}

// Points one import slot at its stand-in, keeping the function it named.
template <typename Function>
void Redirect(ULONG_PTR* slot, Function standIn, Function* original) {
    if (*original == nullptr) *original = reinterpret_cast<Function>(*slot);
    DWORD protection = 0;
    // Import slots may sit on a read-only page once the module is loaded, so the write needs the
    // protection lifted for a moment.
    VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &protection);
    *slot = reinterpret_cast<ULONG_PTR>(standIn);
    VirtualProtect(slot, sizeof *slot, protection, &protection);
}

void RedirectByName(const char* name, ULONG_PTR* slot) {
    if (std::strcmp(name, "malloc") == 0) Redirect(slot, &CountedMalloc, &g_malloc);
    if (std::strcmp(name, "calloc") == 0) Redirect(slot, &CountedCalloc, &g_calloc);
    if (std::strcmp(name, "realloc") == 0) Redirect(slot, &CountedRealloc, &g_realloc);
    if (std::strcmp(name, "GlobalAlloc") == 0) {
        Redirect(slot, &CountedGlobalAlloc, &g_globalAlloc);
    }
}

// Walks the module's import tables and redirects the allocators it imports by name.
void RedirectImports(const char* moduleName) {
    auto* base = reinterpret_cast<BYTE*>(GetModuleHandleA(moduleName));
    // GetModuleHandleA does not load anything, so a module that is not in the process yet is
    // skipped.
    if (base == nullptr) return;
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports =
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    auto* library = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
    // The descriptor table has no count; an entry with a zero Name ends it.
    for (; library->Name != 0; ++library) {
        // Loading overwrites FirstThunk with function addresses, so the names are read from
        // OriginalFirstThunk where there is one. Both arrays run in parallel: name n belongs to
        // slot n.
        const DWORD namesAt =
            library->OriginalFirstThunk != 0 ? library->OriginalFirstThunk : library->FirstThunk;
        auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + namesAt);
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + library->FirstThunk);
        for (; names->u1.AddressOfData != 0; ++names, ++slots) {
            // An import by ordinal holds a number instead of the offset of a name.
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            const auto* byName =
                reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            RedirectByName(reinterpret_cast<const char*>(byName->Name),
                           reinterpret_cast<ULONG_PTR*>(&slots->u1.Function));
        }
    }
}

bool Redirected() {
    // Runs once and keeps its answer, so the DLLs must be loaded before the first call. Only
    // malloc and GlobalAlloc decide the result; calloc and realloc may be absent from the imports.
    static const bool done = (RedirectImports("kqbitmapio.dll"), RedirectImports("kqfindings.dll"),
                              g_malloc != nullptr && g_globalAlloc != nullptr);
    return done;
}

}  // namespace

bool CanFailHeapAllocations() {
    return Redirected();
}

void FailAllocationsAfter(long skip, bool persistent) {
    Redirected();
    // Count and limits are set before arming, so the first counted call already sees the new
    // values.
    g_counted.store(0, std::memory_order_relaxed);
    g_failFrom = skip;
    g_persistent = persistent;
    g_armed.store(true, std::memory_order_release);
}

long StopFailingAllocations() {
    g_armed.store(false, std::memory_order_release);
    // The count outlives disarming and is reset by the next FailAllocationsAfter.
    return g_counted.load(std::memory_order_relaxed);
}

#elif defined(KQ_FAILING_HEAP)

bool CanFailHeapAllocations() {
    return true;
}

void FailAllocationsAfter(long skip, bool persistent) {
    KqtArmHeapFailures(skip, persistent ? 1 : 0);
}

long StopFailingAllocations() {
    return KqtDisarmHeapFailures();
}

#else

bool CanFailHeapAllocations() {
    return false;
}

// Nothing is armed in this build and the count stays 0, so a test has to ask
// CanFailHeapAllocations before it expects a failure.
void FailAllocationsAfter(long, bool) {}

long StopFailingAllocations() {
    return 0;
}

#endif

}  // namespace kqtest
