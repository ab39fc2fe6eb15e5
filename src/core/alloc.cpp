#include "core/alloc.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#ifndef VANTO_PLAIN_MALLOC
#include <gc/gc.h>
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

void mem_collect() {}

std::size_t mem_heap_size() { return 0; }

#else

void mem_init() { GC_INIT(); }

void mem_release_all() {}

void* mem_alloc(std::size_t bytes) {
    void* p = GC_MALLOC(bytes ? bytes : 1);
    if (!p) out_of_memory(bytes);
    return p;
}

void* mem_alloc_atomic(std::size_t bytes) {
    // Atomic memory is not cleared by the collector; callers rely on zeroed
    // memory for terminators and fresh bitsets, so clear it here.
    void* p = GC_MALLOC_ATOMIC(bytes ? bytes : 1);
    if (!p) out_of_memory(bytes);
    std::memset(p, 0, bytes ? bytes : 1);
    return p;
}

void mem_collect() { GC_gcollect(); }

std::size_t mem_heap_size() { return GC_get_heap_size(); }

#endif

}  // namespace vanto
