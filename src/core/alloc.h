// The one allocation layer of the interpreter.
//
// Every heap record the interpreter makes (series and their data, contexts,
// function records, symbol texts are the exception: see symbol.cpp) comes from
// here.  The normal build hands memory to the Boehm collector, so data a script
// abandons is reclaimed.  The sanitizer build (VANTO_PLAIN_MALLOC) swaps the
// collector for plain calloc that never frees: AddressSanitizer then sees every
// series buffer as its own allocation and catches overruns that would be
// invisible inside the collector's heap.
//
// Both builds keep the heap under a ceiling: a request that would take it past
// the ceiling, or that the system refuses, raises the script error
// "no-memory", which `try` and `attempt` catch like any other, instead of
// letting the machine run out of memory and the kernel end the process.  The
// ceiling is half the memory the machine (or the control group the process
// runs in) has, unless V2_HEAP_LIMIT names another: a byte count with an
// optional K, M, G or T suffix (powers of 1024); 0 removes the ceiling.
#pragma once
#include <cstddef>
#include <cstring>

namespace vanto {

// Reads the ceiling and starts the collector.  Until it runs there is no
// ceiling (unit tests allocate without it).
void mem_init();
// The ceiling in bytes, 0 when there is none.
std::size_t mem_heap_limit();
// The catchable error every allocation failure becomes.
[[noreturn]] void raise_no_memory();
// Memory the collector scans for pointers (cells, contexts, records).
void* mem_alloc(std::size_t bytes);
// Memory that never holds pointers (bytes of strings and binaries), zeroed.
void* mem_alloc_atomic(std::size_t bytes);
// The same, not zeroed: for series data whose elements beyond the tail are
// never read before they are written.
void* mem_alloc_bytes(std::size_t bytes);
// Runs a full collection (the `recycle` native).
void mem_collect();
// Bytes currently in the collected heap (0 in the sanitizer build).
std::size_t mem_heap_size();
// Sanitizer build only: free everything allocated so far.  Fuzz targets call
// it between inputs, when no value survives; elsewhere it does nothing.
void mem_release_all();

template <typename T>
T* mem_new() {
    return static_cast<T*>(mem_alloc(sizeof(T)));
}

// A growable list in collected memory, for C++ code that gathers heap
// pointers while it keeps allocating: a std::vector's storage is invisible
// to the collector, so what only it holds could be reclaimed by a collection
// that an allocation in between runs.  Trivially copyable elements only.
template <typename T>
class CollectedList {
public:
    void push_back(const T& v) {
        if (count_ == capacity_) grow();
        items_[count_++] = v;
    }
    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    T& operator[](std::size_t i) { return items_[i]; }
    const T& operator[](std::size_t i) const { return items_[i]; }
    // The items in an array of their own in collected memory, with one
    // spare slot, for the record that keeps them.
    T* copy_out() const {
        T* out = static_cast<T*>(mem_alloc(sizeof(T) * (count_ + 1)));
        if (count_) std::memcpy(static_cast<void*>(out), items_, sizeof(T) * count_);
        return out;
    }

private:
    void grow() {
        std::size_t capacity = capacity_ ? capacity_ * 2 : 16;
        T* fresh = static_cast<T*>(mem_alloc(sizeof(T) * capacity));
        if (count_) std::memcpy(static_cast<void*>(fresh), items_, sizeof(T) * count_);
        items_ = fresh;
        capacity_ = capacity;
    }

    T* items_ = nullptr;
    std::size_t count_ = 0;
    std::size_t capacity_ = 0;
};

}  // namespace vanto
