// Mold and form: values back to text.
//
// Mold writes a value so the scanner can read it back where that is possible
// (quoted strings, `#` issues and chars, `%` files, bracketed blocks); form
// writes it for people (strings raw, blocks without brackets).  Both append
// to a text series.  A nested value is written with its container's flag.
#pragma once
#include "core/services.h"
#include "core/value.h"

namespace vanto {

// Append the molded (mold = true) or formed text of v to the text series.
void mold_into(Series* out, const Value& v, bool mold);

// mold_value, form_value and form_to_text are declared in core/services.h,
// since the evaluator uses them too.

}  // namespace vanto
