// `compress` and `decompress`.
//
// The compressed format is a complete zlib stream (deflate at level 6, a
// 15-bit window, memory level 8, the default strategy) followed by the
// number of uncompressed bytes as 32 bits, little-endian.  `decompress`
// inflates with our own inflater (codec/inflate.h), which checks neither
// the Adler-32 nor that trailer.
#pragma once
#include <cstddef>

namespace vanto {

// Output room zlib needs at most for n input bytes in one finishing call.
std::size_t compress_bound(std::size_t n);

void register_compress_natives();

}  // namespace vanto
