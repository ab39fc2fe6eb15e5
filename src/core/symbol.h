// The symbol table: every word spelling is interned once.
//
// A symbol id names one exact spelling ("Print" and "print" are two symbols,
// and mold shows the spelling as written).  Each symbol also carries a
// canonical id shared by all spellings that are equal ignoring ASCII case, so
// the case-insensitive comparison of word lookup is one integer compare.
// Symbols are never removed.  Their texts live outside the collected heap
// for the life of the process.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vanto {

uint32_t intern(std::string_view text);
inline uint32_t intern(const char* text) { return intern(std::string_view(text)); }

const char* symbol_text(uint32_t sym);     // zero-terminated spelling
std::size_t symbol_length(uint32_t sym);
// Case-folded identity, read on every uncached word lookup: kept inline.
extern const uint32_t* g_symbol_canons;
inline uint32_t symbol_canon(uint32_t sym) { return g_symbol_canons[sym]; }
std::size_t symbol_count();

// True when two symbols name the same word ignoring case.
inline bool same_word(uint32_t a, uint32_t b) { return a == b || symbol_canon(a) == symbol_canon(b); }

}  // namespace vanto
