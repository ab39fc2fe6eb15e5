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

// Value of a hexadecimal digit of either case, or -1 for any other character.
int hex_digit_value(unsigned char c);

// Decoding is lenient, so malformed text never fails: base 16 takes the
// characters in pairs (an odd last one is dropped) and counts any non-digit
// as 0; base 2 and base 64 skip every character outside their alphabet
// (spaces, line breaks and "=" included) and drop the bits left over at the
// end.

// Bytes the decoding of n characters in the (normalized) base can give at most.
std::size_t base_decoded_bound(int base, std::size_t n);

// Decodes n characters at text into out, which must have room for
// base_decoded_bound(base, n) bytes; returns the end of the bytes.
uint8_t* base_decode(int base, const char* text, std::size_t n, uint8_t* out);

}  // namespace vanto
