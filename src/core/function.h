// Function records and native handlers.
//
// One record describes every callable value: native! (a handler of the
// native table, infix operators included), function! (a spec and a body
// evaluated in the function's own context) and routine! (a native-library
// function).  Several cells may share one record, which is how `+` and `add`
// carry the same infix flag.
//
// Argument slots.  A call passes one array of cells laid out by the spec:
// slot i < arg_count holds plain argument i; then, for each refinement in
// spec order, one slot holds its flag (true when used, none when not)
// followed by one slot per argument of that refinement.  Handlers of natives
// read their arguments by slot; the layout of a native is the spec of the
// record it was called through.
#pragma once
#include <cstdint>

#include "core/value.h"

namespace vanto {

// Spec limits; longer specs are cut at the limit.
constexpr int MAX_ARGS = 255;
constexpr int MAX_REFINEMENTS = 64;
constexpr int MAX_REFINEMENT_ARGS = 256;
constexpr int MAX_LOCALS = 255;
// A spec needing more slots than this cannot be called; make refuses it.
constexpr int MAX_SLOTS = 500;

enum ArgKind : uint8_t { ARG_EVALUATED = 0, ARG_QUOTED = 1, ARG_RAW = 2 };

using NativeHandler = void (*)(Value* result, Value* args, int count);

struct SpecParam {
    uint32_t name;      // symbol, case as written
    uint8_t kind;       // ArgKind
};

struct SpecRefinement {
    uint32_t name;      // without the slash, case as written
    int16_t first_arg;  // index of its first argument in FunctionRecord::ref_args
    int16_t arg_count;
    int16_t slot;       // slot of its flag in the argument array
};

struct FunctionRecord {
    int32_t refcount;         // 1 when made
    uint32_t name;            // symbol it was first assigned to, 0 when none
    Context* parent;          // parent of the function's context
    Context* context;         // the function's own context, null for natives
    Value spec;               // the spec block as written
    Value body;               // body block (function! only)
    bool is_native;           // natives, and the results of native/action/op/routine
    bool infix;               // used as an infix operator after a term
    bool routine;             // a native-library function
    int32_t native_index;     // row of the native table, -1 while unresolved
    NativeHandler handler;    // that row's handler, null while none
    void* routine_data;       // the library call description of a routine
    int16_t arg_count;
    int16_t refinement_count;
    int16_t ref_arg_total;
    int16_t local_count;
    int16_t slot_count;       // total argument slots the spec lays out
    // Slots a native's handler may read: its own spec's, or more when the
    // declaration its table row was written for lays out more (a script's
    // `multiply: native [a]` still gets a handler that reads two).
    int16_t handler_slots;
    SpecParam* args;          // [arg_count]
    SpecRefinement* refinements;  // [refinement_count]
    SpecParam* ref_args;      // [ref_arg_total]
    uint32_t* locals;         // [local_count]
    // A body that only hands its own arguments to a native (see
    // function.cpp): worked out at the first call, null when it is not one.
    struct Forwarding* forwarding;
    bool forwarding_known;    // the first call has looked
};

// Fill the argument, refinement and local arrays from a spec block.
void parse_spec(FunctionRecord* f, const Value& spec);
// A function! record from a spec and a body (func, does, make function!).
FunctionRecord* make_function_record(const Value& spec, const Value& body);
// A native record for a table row name and spec text (start-up registration).
FunctionRecord* make_native_record(const char* name, const char* spec_text);
// A native record with no table row yet (native, action, op, routine).
FunctionRecord* make_declared_native(const Value& spec);
// When a declared native is assigned through a set-word, bind it to the row
// named exactly like the set-word.
void resolve_native_by_name(FunctionRecord* f, uint32_t name);

Value make_function_value(FunctionRecord* f);   // function!, native! or routine!

// A method of the object `from` copied for the object `to` made from it: the
// body is copied deeply and its words bound to `from` now refer to `to`, so
// the new object gets methods of its own.  Other values are returned as they
// are.
Value copy_function_for_object(const Value& method, Context* from, Context* to);

// When f's body only hands its own arguments to a native (known from its
// first call): that native, and for each of the native's arguments the slot
// of f it reads.  False otherwise.
bool forwarded_native(const FunctionRecord* f, FunctionRecord** native, const int32_t** slots, int32_t* count);

// Slot of a refinement's flag by exact name, or -1.
int refinement_slot(const FunctionRecord* f, const char* name);

// The native record currently running (handlers consult it for their
// refinements by name).
extern FunctionRecord* g_current_native;

// Call a record with gathered slots (count = the slots supplied).
Value call_function_general(FunctionRecord* f, Value* args, int count);
// The same for a function! record (neither native nor routine), its result
// into *out: `out` must be the caller's own cell, which nothing the body
// runs can reach.
void call_function_body(FunctionRecord* f, Value* args, int count, Value* out);
// A native's handler with `count` slots, at least as many as it may read.
inline Value call_handler(FunctionRecord* f, Value* args, int count) {
    struct CurrentNative {
        FunctionRecord* saved = g_current_native;
        ~CurrentNative() { g_current_native = saved; }
    } restore;
    g_current_native = f;
    Value result = make_none();
    f->handler(&result, args, count);
    return result;
}
inline Value call_function(FunctionRecord* f, Value* args, int count) {
    // The common case, a native given all its slots, goes straight to the
    // handler.
    if (f->handler && count >= f->handler_slots) return call_handler(f, args, count);
    return call_function_general(f, args, count);
}

}  // namespace vanto
