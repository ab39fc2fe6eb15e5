// Native libraries: library!, routine! and struct! values.
//
// A library! cell points at a LibraryRecord (the handle dlopen gave and the
// name it was opened by).  A routine! cell is an ordinary function cell whose
// record has its routine flag set and a RoutineRecord as routine data: the
// entry point, the argument and result kinds, and the libffi call
// description prepared once when the routine is made.  A struct! cell points
// at a StructRecord: a packed field layout over a byte block of its own.
//
// Layout on 64-bit Linux.  Fields follow one another with no alignment
// padding, so a spec describes exactly the bytes a C library declared with
// packing expects.  Integers and logic values take 4 bytes, chars 1, decimals
// and pairs 8; a string or struct pointer field takes 8, since an address no
// longer fits in 4.  A routine passes each argument as its natural C type:
// integer and logic as a 32-bit int, char as a byte, decimal as a double,
// string and struct as pointers.
//
// Memory.  The data block holds no pointer the collector reads; what a
// pointer field refers to (the owned copy of a string field's text, the
// struct a struct field points at) is also held in the record's owned
// slots, which the collector scans, so it lives as long as the struct.
#pragma once
#include <cstdint>

#include "core/services.h"
#include "core/value.h"

namespace vanto {

// Field and argument kinds.  KIND_UNKNOWN is what a routine gets for a type
// name it does not know (it passes 0); a struct field of such a type is an
// integer.
enum NativeKind : uint8_t {
    KIND_UNKNOWN = 0,
    KIND_INTEGER,
    KIND_CHAR,
    KIND_LOGIC,
    KIND_STRING,
    KIND_DECIMAL,
    KIND_PAIR,
    KIND_NESTED,   // a struct laid out inline; read and written as an integer
    KIND_STRUCT,   // the address of another struct's data
};

// The kind a type name stands for ("int", "char!", "c-string" ...), ignoring
// case; KIND_UNKNOWN when it names none.
NativeKind kind_of_type_name(const char* name);
// The type name a spec gives in the block after a field or argument word: a
// string's text, a word's spelling, a datatype's name, "struct!" for a
// struct value; null when the block is empty or starts with something else.
const char* type_name_of_spec(const Value& type_block);

struct LibraryRecord {
    void* handle;       // dlopen's handle; null once freed
    const char* name;   // the name it was loaded by (collected copy)
};

struct StructField {
    uint32_t name;          // symbol of the field word
    const char* type_name;  // as written in the spec, "integer!" when none
    NativeKind kind;
    int32_t offset;         // bytes from the start of the data
    int32_t size;
};

struct StructRecord {
    int32_t field_count;
    int32_t size;           // sum of the field sizes
    StructField* fields;    // [field_count]
    uint8_t* data;          // [max(size, 1)], zero-filled when made
    // One slot per field: the owned text (a zero-terminated collected copy)
    // of a string field, the StructRecord of a struct field, else null.
    void** owned;
};

// Making and reading structs (struct_layout.cpp).
StructRecord* struct_from_spec(const Value& spec);
Value make_struct_value(StructRecord* s);
// make struct! spec values: values is a block, a binary of exactly the
// struct's size, or anything else (data left zero).
Value make_struct(const Value& spec, const Value& values);
// struct_get_field and struct_set_field (paths) are declared in
// core/services.h, since the evaluator uses them.
// first, second, third: field names, field values, a copy of the data.
Value struct_ordinal(const Value& s, int64_t n);
// "make struct! [x [int] ...] [1 ...]".
Value struct_description(const Value& s);

// Libraries and routines (native_library.cpp).
// load/library: raises "cannot-open" with the name when it cannot be loaded.
Value load_native_library(const Value& name);
// free of a library! value: unloads it; its routines then refuse calls.
void free_native_library(const Value& lib);
// make routine! spec library name.
Value make_routine(const Value& spec, const Value& library, const Value& name);
// call_routine is declared in core/services.h.

}  // namespace vanto
