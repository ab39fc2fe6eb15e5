#include "core/alloc.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#ifndef VANTO_PLAIN_MALLOC
#include <gc/gc.h>
#include <sys/mman.h>

#include <cstdint>
#endif

namespace vanto {

[[noreturn]] static void out_of_memory(std::size_t bytes) {
    std::fprintf(stderr, "** out of memory (%zu bytes)\n", bytes);
    std::fflush(stderr);
    std::_Exit(1);
}

#ifdef VANTO_PLAIN_MALLOC

static std::vector<void*>* g_allocations = new std::vector<void*>();

void mem_init() {}

void* mem_alloc(std::size_t bytes) {
    void* p = std::calloc(1, bytes ? bytes : 1);
    if (!p) out_of_memory(bytes);
    g_allocations->push_back(p);
    return p;
}

void mem_release_all() {
    for (void* p : *g_allocations) std::free(p);
    g_allocations->clear();
}

void* mem_alloc_atomic(std::size_t bytes) { return mem_alloc(bytes); }

void* mem_alloc_bytes(std::size_t bytes) { return mem_alloc(bytes); }

void mem_collect() {}

std::size_t mem_heap_size() { return 0; }

#else

// The collector starts with a heap of this size instead of growing from a
// few pages: scripts that build many values then run a handful of
// collections instead of dozens.  Pages the heap never uses are never
// touched, so an idle interpreter stays as small as before.
constexpr std::size_t INITIAL_HEAP = std::size_t{32} << 20;

void mem_init() {
    GC_INIT();
    // GC_INITIAL_HEAP_SIZE in the environment still has the last word.
    if (!std::getenv("GC_INITIAL_HEAP_SIZE") && GC_get_heap_size() < INITIAL_HEAP)
        GC_expand_hp(INITIAL_HEAP - GC_get_heap_size());
}

void mem_release_all() {}

void* mem_alloc(std::size_t bytes) {
    void* p = GC_MALLOC(bytes ? bytes : 1);
    if (!p) out_of_memory(bytes);
    return p;
}

// Large blocks (a file read whole, a big binary) are touched page by page;
// asking for huge pages spares most of those page faults.
static void advise_huge_pages(void* p, std::size_t bytes) {
    constexpr uintptr_t HUGE_PAGE = uintptr_t{2} << 20;
    if (bytes < 2 * HUGE_PAGE) return;
    uintptr_t start = (reinterpret_cast<uintptr_t>(p) + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
    uintptr_t end = (reinterpret_cast<uintptr_t>(p) + bytes) & ~(HUGE_PAGE - 1);
    if (end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
}

void* mem_alloc_bytes(std::size_t bytes) {
    void* p = GC_MALLOC_ATOMIC(bytes ? bytes : 1);
    if (!p) out_of_memory(bytes);
    advise_huge_pages(p, bytes);
    return p;
}

void* mem_alloc_atomic(std::size_t bytes) {
    // Atomic memory is not cleared by the collector.
    void* p = mem_alloc_bytes(bytes);
    std::memset(p, 0, bytes ? bytes : 1);
    return p;
}

void mem_collect() { GC_gcollect(); }

std::size_t mem_heap_size() { return GC_get_heap_size(); }

#endif

}  // namespace vanto
