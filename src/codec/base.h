// Base 2, 16 and 64 text of bytes.
//
// The encoders write into room the caller has already reserved, so mold can
// put the text straight into its output series and `enbase` into a fresh
// string without an intermediate copy.  Base 16 uses upper-case digits,
// base 2 writes the most significant bit first, base 64 uses the standard
// alphabet with `=` padding and never breaks lines.
#pragma once
#include <cstddef>
#include <cstdint>

namespace vanto {

// 2 and 16 select those bases; every other number selects base 64.
int base_normalize(int base);

// Characters the text of n bytes takes in the (normalized) base.
std::size_t base_text_length(int base, std::size_t n);

// Writes the text of n bytes at out, which must have room for
// base_text_length(base, n) characters; returns the end of the text.
char* base_encode(int base, const uint8_t* bytes, std::size_t n, char* out);

}  // namespace vanto
