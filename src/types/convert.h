// Conversions between datatypes: the rules behind `to` (convert an existing
// value) and `make` (construct a new one), which other natives reuse.
//
// The two are separate rule sets and often disagree on purpose: `to
// integer! "12"` reads the digits while `make integer! "12"` gives 0.
// Neither reports an unsupported combination as an error; each falls back to
// a fixed default or hands an argument back unchanged.  The few errors they
// raise are "invalid-arg" (a string without digits to integer!, a block that
// names no date), "out-of-range" (a tuple of more than ten elements) and the
// routine!/struct! argument checks.
#pragma once
#include <cstdint>

#include "core/value.h"

namespace vanto {

// `to type spec` for a datatype id; ids without a rule give spec itself.
Value convert_to(int type, const Value& spec);

// `make` with its gathered arguments: args[0] is a datatype or a prototype,
// args[1] the spec, and function! and routine! take the arguments after it
// (count is 2 to 4).
Value make_value(const Value* args, int count);

// A new object: copies of the prototype's fields when proto is an object,
// then `self`, then the spec's set-words as fields; a block spec is bound to
// the object and evaluated with the object as the current context.  proto
// may be null.
Value make_object_from(const Value* proto, const Value& spec);

// Integer as it is, decimal rounded half away from zero (saturating at the
// 64-bit limits, NaN gives 0), char its code, anything else 0.
int64_t number_to_integer(const Value& v);

}  // namespace vanto
