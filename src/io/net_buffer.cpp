#include "io/net_buffer.h"

#include <sys/mman.h>

#include <cstring>

namespace vanto {

namespace {

constexpr std::size_t HUGE_PAGE = std::size_t{2} << 20;

std::size_t round_up(std::size_t n) { return (n + HUGE_PAGE - 1) / HUGE_PAGE * HUGE_PAGE; }

}  // namespace

NetBuffer::~NetBuffer() {
    if (data_) munmap(data_, capacity_);
}

bool NetBuffer::reserve(std::size_t n) {
    if (n <= capacity_) return true;
    if (n > limit) return false;
    std::size_t cap = capacity_ * 2 > n ? capacity_ * 2 : n;
    if (cap > limit) cap = limit;
    cap = round_up(cap);
    void* fresh = data_ ? mremap(data_, capacity_, cap, MREMAP_MAYMOVE)
                        : mmap(nullptr, cap, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (fresh == MAP_FAILED) return false;
    // Only a hint, and only for big bodies: without transparent huge pages
    // it changes nothing, with them a small reply would cost 2 MB.
    if (cap >= 4 * HUGE_PAGE) madvise(fresh, cap, MADV_HUGEPAGE);
    data_ = static_cast<char*>(fresh);
    capacity_ = cap;
    return true;
}

bool NetBuffer::append(const void* bytes, std::size_t n) {
    if (n == 0) return true;
    if (size_ + n < size_ || !reserve(size_ + n)) return false;
    std::memcpy(data_ + size_, bytes, n);
    size_ += n;
    return true;
}

}  // namespace vanto
