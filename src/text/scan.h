// The scanner: source text to values.
//
// A hand-written, single-pass, character-driven reader.  It reads one value
// at a time from a cursor into a zero-terminated text, recursing for blocks
// and parens.  Text that fits no form becomes a word or a partial value, and
// it never reads past the terminating 0.  Words come out unbound.  The one
// error: lists nested deeper than the scanner goes raise "invalid" with
// "block" or "paren" (and stack-overflow when the native stack runs short).
#pragma once
#include "core/value.h"

namespace vanto {

// Skip tabs, line feeds, carriage returns, spaces and `;` comments.
void skip_space(const char*& cursor);

// Scan one value and advance the cursor.  At the end of the text, and at a
// `)` or `]` (which it consumes), it returns unset: the end of a level.
Value scan_value(const char*& cursor);

// The file rule alone (cursor after the `%`): load uses it at the top level.
Value scan_file(const char*& cursor);

// Every value of a text, as load reads it: up to the terminating 0, a stray
// closer or a #[unset], into a new cell series of exactly their number.
Series* scan_text(const char*& cursor);

}  // namespace vanto
