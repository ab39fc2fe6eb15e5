// Growable memory for bodies received from the network.
//
// Kept outside the collector's heap, so a libcurl callback can fill it
// without allocating interpreter memory (which may raise) and without
// holding a pointer the collector must know about.  Large buffers are
// mapped directly and grown in place by the kernel: a 50 MB download is
// neither copied on each doubling nor faulted in 4 KB page by page.
#pragma once
#include <cstddef>

namespace vanto {

class NetBuffer {
public:
    NetBuffer() = default;
    NetBuffer(const NetBuffer&) = delete;
    NetBuffer& operator=(const NetBuffer&) = delete;
    ~NetBuffer();

    // Room for at least n bytes in all; false when n passes the limit
    // given at construction or memory runs out (the contents stay).
    bool reserve(std::size_t n);
    // Appends; false as for reserve.
    bool append(const void* bytes, std::size_t n);

    char* data() { return data_; }
    const char* data() const { return data_; }
    std::size_t size() const { return size_; }
    std::size_t capacity() const { return capacity_; }
    // Marks n more bytes, written at data() + size() by the caller, as used.
    void grow(std::size_t n) { size_ += n; }

    std::size_t limit = static_cast<std::size_t>(-1);

private:
    char* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

}  // namespace vanto
