// What the core uses from the subsystems built on it.
//
// The evaluator molds values for its diagnostics, loads the spec texts of
// natives, compares path keys and reaches into dates through paths; the
// work itself belongs to text/ and types/.  The functions are declared
// here and defined there, and those subsystems' own headers include this
// one, so the core depends on no header above it while the calls stay
// direct calls (and value_equal's integer case stays inline).
#pragma once
#include <cstdint>

#include "core/value.h"

namespace vanto {

// ---- text: mold and form (text/mold.cpp) --------------------------------------

// A new string! holding the molded or formed text.
Value mold_value(const Value& v);
Value form_value(const Value& v);

// Form into a zero-terminated text, valid until the next conversion changes
// the series it lives in (it is a fresh series each time).
const char* form_to_text(const Value& v);

// ---- text: loading (text/load.cpp) --------------------------------------------

// Load a zero-terminated text into a new block, header removed.  When
// header_out is given it receives the header block, or none.
Value load_text(const char* text, Value* header_out = nullptr);

// ---- equality (types/compare.cpp) ---------------------------------------------

// Equality with a strictness switch: strict refuses integer against decimal,
// also inside blocks.
bool value_equal_general(const Value& a, const Value& b, bool strict);
inline bool value_equal(const Value& a, const Value& b, bool strict = false) {
    // Two integers, the most frequent comparison, need no dispatch.
    if (a.type == T_INTEGER && b.type == T_INTEGER) return a.integer == b.integer;
    return value_equal_general(a, b, strict);
}

// ---- parts of dates and times through paths (types/datetime.cpp) --------------
//
// d/year, d/time: 10:00, t/minute.

// The part of a date named by word; false when the word names no part (the
// caller then handles it like any unknown path word).
bool date_part(const Value& date, uint32_t word, Value* out);
// Change the part of a date in place; raises "invalid-arg" with "date",
// "zone" or "time" for a value of the wrong type and "no-field" for a word
// that names no part.
void set_date_part(Value& date, uint32_t word, const Value& v);
// hour, minute, second of a time; raises "no-field" for other words.
Value time_part(const Value& time, uint32_t word);

// ---- native libraries (io/native_library.cpp, io/struct_layout.cpp) ------------

// Calls a routine! record with its argument slots (missing ones are none).
Value call_routine(FunctionRecord* f, const Value* args, int count);
// s/field and s/field: value of a struct!; an unknown name raises "no-field".
Value struct_get_field(const Value& s, const Value& key);
void struct_set_field(const Value& s, const Value& key, const Value& v);

}  // namespace vanto
