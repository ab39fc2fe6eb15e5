// Blocks in a prebuilt form: what loading a text gives, written out once as
// bytes and rebuilt later without scanning.
//
// Start-up evaluates the library scripts carried in the executable.  Scanning
// them was the larger part of an empty script's run, so the build scans each
// one and stores the result packed; start-up only rebuilds the cells.  The
// form is private to one build of the interpreter (it copies cells as they
// lie in memory) and is never read from outside.
#pragma once
#include <cstddef>
#include <string>

#include "core/value.h"

namespace vanto {

// The bytes of a loaded block.  A value that loading never produces (an
// object, a function, a bound word) raises an error: such a block cannot be
// rebuilt from bytes.
std::string pack_block(const Value& block);

// The block again, with fresh series and its words interned in this run.
// The bytes must come from pack_block of the same build.
Value unpack_block(const unsigned char* bytes, std::size_t size);

}  // namespace vanto
