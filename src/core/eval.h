// The evaluator: a direct interpreter of the cells the scanner produces.
//
// Three nested operations: evaluate a term (one value, no infix), evaluate an
// expression (a term followed by infix operators, left to right, without
// precedence) and evaluate a block (expressions until the tail or until a
// break/return sets the exit state).  Positions are indexes into the block's
// series and are re-read after every step, because evaluation may change the
// block it walks.
#pragma once
#include <cstdint>

#include "core/value.h"

namespace vanto {

struct FunctionRecord;

// ---- exit state ----------------------------------------------------------

enum ExitState : int { EXIT_NONE = 0, EXIT_BREAK = 1, EXIT_RETURN = 2 };
extern int g_exit_state;
extern Value g_return_value;   // the value given to `return` (none for `exit`)

// A body left by `return`: its value becomes the call's result, and the
// exit state is consumed by the call.
inline void take_return(Value* out) {
    if (g_exit_state == EXIT_RETURN) {
        *out = g_return_value;
        g_exit_state = EXIT_NONE;
    }
}

// The block and position of the term being evaluated, for diagnostics.
extern Series* g_eval_series;
extern int32_t g_eval_pos;

// ---- evaluation ----------------------------------------------------------

// Evaluate a whole block from the head of its series in ctx (the value's own
// index is not used); restores the current context afterwards.
Value eval_block(const Value& block, Context* ctx);
// Evaluate a block in the current context.
Value do_block(const Value& block);
// Evaluate expressions of a series from `pos` to its tail.
Value eval_series(Series* s, int32_t pos);
Value eval_expression(Series* s, int32_t& pos);
Value eval_term(Series* s, int32_t& pos);
// Wrap a value in a one-element block and evaluate one expression of it.
Value eval_single(const Value& v);
// Evaluate every expression of a block or paren from its index into a new block.
Value reduce_value(const Value& v);
// The value of a value without calling anything.
Value simple_value(const Value& v);

// Gather a callee's arguments from a block at pos, then call it.  `pending`
// holds refinement names a path carried.
Value gather_and_call(FunctionRecord* f, Series* s, int32_t& pos,
                      const uint32_t* pending = nullptr, int pending_count = 0);

// `do` and `make` take as many arguments as the values they get ask for:
// the evaluator gathers theirs itself, never by their spec.
enum SpecialGathering { GATHER_BY_SPEC, GATHER_DO, GATHER_MAKE };
SpecialGathering special_gathering(const FunctionRecord* f);

// The pieces of gather_and_call that compiled plans share: one plain
// argument of the given kind; the refinements after the plain arguments
// (slots has room for the whole spec) and the call itself.
Value gather_one(uint8_t kind, Series* s, int32_t& pos);
Value finish_call(FunctionRecord* f, Value* slots, Series* s, int32_t& pos,
                  const uint32_t* pending = nullptr, int pending_count = 0);
// The infix operators that follow a term whose value is `result`.
void continue_infix(Value& result, Series* s, int32_t& pos);
// The rest of a `make` call once its first argument is known: how many
// more arguments it takes depends on that value.
Value make_with_first(FunctionRecord* f, const Value& first, Series* s, int32_t& pos);
// Assign the value of a set-word found at `at` (a copy of that cell),
// printing the V2_SETTRACE line first when that is on.
extern bool g_set_trace;
void assign_set_word(Series* s, int32_t at, const Value& word, const Value& v);

// Write " <mold>" for each element around pos on standard error.
void write_near(Series* s, int32_t pos);
// With V2_TRACE set, the line naming an error and the expressions around
// the place it was raised, written before it unwinds.
void trace_error(const char* id, const char* arg1, const char* arg2);

// Raise "not-defined" for a word, printing the diagnostic line first when
// `diagnose` is set.
[[noreturn]] void raise_not_defined(const Value& word, bool diagnose);

// Raise "stack-overflow" when the native stack is close to its limit.  The
// first call (at start-up) records where the stack starts.
extern char* g_stack_limit;
[[noreturn]] void raise_stack_overflow();
void init_stack_guard(char* base);
inline void check_stack() {
    char here;
    if (&here < g_stack_limit) raise_stack_overflow();
    if (!g_stack_limit) init_stack_guard(&here);
}

// ---- paths -----------------------------------------------------------------

Value eval_path(const Value& path, Series* s, int32_t& pos);
Value eval_set_path(const Value& path, Series* s, int32_t& pos);
// The assignment of a set-path once its value is known; gives the value.
Value set_path_value(const Value& path, const Value& v);
Value eval_get_path(const Value& path);

}  // namespace vanto
