// Mold and form: values back to text.
//
// Mold writes a value so the scanner can read it back where that is possible
// (quoted strings, `#` issues and chars, `%` files, bracketed blocks); form
// writes it for people (strings raw, blocks without brackets).  Both append
// to a text series.  A nested value is written with its container's flag.
#pragma once
#include "core/value.h"

namespace vanto {

// Append the molded (mold = true) or formed text of v to the text series.
void mold_into(Series* out, const Value& v, bool mold);

// A new string! holding the molded or formed text.
Value mold_value(const Value& v);
Value form_value(const Value& v);

// Form into a zero-terminated text, valid until the next conversion changes
// the series it lives in (it is a fresh series each time).
const char* form_to_text(const Value& v);

}  // namespace vanto
