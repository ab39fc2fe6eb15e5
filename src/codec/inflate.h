// The inflater behind `decompress`: RFC 1951 deflate data inside an
// RFC 1950 zlib wrapper.
//
// It accepts a little more than zlib does and checks less: the first byte
// must be 0x78, the second is not looked at, and whatever follows the final
// block (the Adler-32, the length trailer of `compress`) is neither read nor
// checked.  Within the deflate data every fault fails the whole call:
// over-subscribed code lengths, a code with no match, a length or distance
// symbol outside the tables, a distance reaching before the first byte, a
// stored block whose NLEN is not the complement of LEN or whose bytes are
// missing, block type 3, and data that ends before the final block does.
// Incomplete code-length sets are accepted (only a code that is actually
// missing fails).
//
// Decoding is table driven (a 10-bit first-level table for literals and
// lengths, 8 bits for distances, with second-level tables for longer codes)
// and never reads outside the input or writes outside the output.
#pragma once
#include <cstddef>
#include <cstdint>

namespace vanto {

// A growable malloc'd byte buffer owned by its holder.  It holds no
// interpreter pointers, so the collector need not see it.
class ByteBuffer {
public:
    ByteBuffer() = default;
    ByteBuffer(const ByteBuffer&) = delete;
    ByteBuffer& operator=(const ByteBuffer&) = delete;
    ~ByteBuffer();

    uint8_t* data() { return data_; }
    const uint8_t* data() const { return data_; }
    std::size_t size() const { return size_; }
    std::size_t capacity() const { return capacity_; }
    // Room for at least n bytes; false when memory runs out.
    bool reserve(std::size_t n);
    void set_size(std::size_t n) { size_ = n; }

private:
    uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

// Inflates the zlib stream of n bytes at in into out (replacing what it
// held).  Output beyond max_out bytes counts as a failure.  Returns false on
// any fault; out's contents are then unspecified.
bool inflate_zlib(const uint8_t* in, std::size_t n, ByteBuffer& out, std::size_t max_out);

}  // namespace vanto
