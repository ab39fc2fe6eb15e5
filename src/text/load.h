// Loading text into blocks, and script headers.
//
// A loaded block has its tail-newline flag set so that mold ends it with a
// line feed.  A block whose first value is the word `vanto` (any case)
// followed by a block starts with a header; every text load removes it.
#pragma once
#include <string>

#include "core/services.h"
#include "core/value.h"

namespace vanto {

// load_text, for a zero-terminated text, is declared in core/services.h,
// since the evaluator loads the natives' specs with it.

// Load the bytes of a text that may hold 0 bytes or lack a terminator; the
// text ends at the first 0, as it would for any C text.
Value load_bytes(const char* bytes, std::size_t n, Value* header_out = nullptr);

// Read a whole file in binary mode; raises "cannot-open" with the path when
// it cannot be read.
std::string read_whole_file(const char* path);

// Read a file and load it.  A script run as a program may start with a "#!"
// line naming its interpreter: with skip_shebang that line is left out.
Value load_file(const char* path, Value* header_out = nullptr, bool skip_shebang = false);

// The one-value rule: a block of exactly one value gives that value.
Value one_value(const Value& block);

}  // namespace vanto
