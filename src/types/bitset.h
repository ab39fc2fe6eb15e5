// Bitsets: sets of the 256 byte values, used as character classes by parse,
// find and the set natives.
//
// A bitset! value refers to a raw byte series of exactly 32 bytes; byte value
// n is a member when bit (n mod 8) of byte (n / 8) is set, bit 0 being the
// least significant.  Nothing ever grows or shrinks that series.  The helpers
// below never read or write past the series' tail, so a malformed bitset
// behaves as if the missing bytes were zero.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/value.h"

namespace vanto {

constexpr int BITSET_BYTES = 32;

// A new bitset with no members.
Value make_bitset();
// A new bitset whose members are the n given bytes.
Value make_bitset_of(const char* bytes, std::size_t n);

bool bitset_has(const Value& bitset, uint8_t byte);
// Adds a member in place (every value sharing the series sees it).
void bitset_add(const Value& bitset, uint8_t byte);

// `charset`: a block names the members (chars, strings below 128, binaries,
// other bitsets, and ranges written `a - z`); any other value gives an empty
// bitset.
Value bitset_from_charset_spec(const Value& spec);
// `make bitset!`: a string adds its bytes below 128 from its position, a block
// is read as by `charset`, anything else gives an empty bitset.
Value bitset_from_spec(const Value& spec);
// `to bitset!`: a bitset is given back itself, anything else as by `charset`.
Value bitset_to(const Value& spec);
// A new bitset holding exactly the byte values the given one lacks.
Value bitset_complement(const Value& bitset);

}  // namespace vanto
