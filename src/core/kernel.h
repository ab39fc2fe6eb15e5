// Kernels: blocks of plain arithmetic, compiled for the loops that run them.
//
// A loop body such as `[either even? i [s: s + i] [p/n: p/n - 1]]` holds
// only set-words, variables, literals, parens, the built-in operators, the
// conditionals with literal branch blocks, `switch` with a literal block of
// cases, object fields read and set through two-word paths, calls of
// natives that work on their arguments alone (even?, pick, poke ...) or of
// functions that only hand their arguments to one (append), and calls of
// small functions whose bodies are such blocks themselves.  Running such a
// block can change nothing but the values of the variables and fields it
// sets and the series its natives are handed, never one of its own blocks;
// it sets no cell it reads to a function: no block, binding, context or
// meaning of a word can change while it runs.  So once a check has found
// everything it rests on as it was compiled -- the cells of its blocks, the
// lookup epoch and current context, what its words name -- it can be run
// again and again without a check, for as long as nothing else runs in
// between: the turns of a loop whose every block is such a kernel, with
// only the loop's own writes of its words between them (checked against
// what the kernel asks of those cells).
//
// A kernel does exactly what the evaluator does with the same cells: the
// same values, the same assignments, the natives called for every operand
// its fast paths do not cover, and the term being evaluated recorded for
// the error trace as the evaluator records it.
#pragma once
#include <cstdint>

#include "core/series.h"
#include "core/value.h"

namespace vanto {

struct Kernel;

// The kernel of block s, checked and ready to run now; null when s is not a
// block of plain arithmetic (or has not run often enough to be planned), or
// when its blocks hold more than max_cells cells in all.
Kernel* kernel_ready(Series* s, int32_t max_cells = INT32_MAX);

// One run of the whole block into *out.  Valid only while everything the
// check of kernel_ready looked at is unchanged: right after the check, or
// after turns in which only kernels (and a loop's own writes of numbers to
// its word) ran.
void run_kernel(const Kernel* k, Value* out);

// After a loop wrote `cell` between two turns (the next element of
// foreach): whether the kernel still holds as checked, as far as that cell
// goes.  A cell it reads as a variable may take any value but a function.
bool kernel_allows(const Kernel* k, const Value* cell);

// What kernel_allows asks of a cell, worked out once for loops that write
// the same cells turn after turn.
enum KernelDemand : uint8_t {
    DEMAND_NONE,         // nothing: the kernel does not look at the cell
    DEMAND_NO_FUNCTION,  // it reads the cell as a variable only
    DEMAND_CHECK,        // more: ask kernel_allows
};
KernelDemand kernel_demand(const Kernel* k, const Value* cell);

// Where `switch` finds the body it runs for a value: the position in the
// cases block of that block, or -1 when no case matches.  The control
// natives, which know how values compare, install it; kernels run `switch`
// through it.
using SwitchBody = int32_t (*)(const Value& value, const Series* cases);
void set_switch_body(SwitchBody find);

// Two kernels run in turn without a check between them (the condition and
// body of `while`) can trust each other only when neither assigns to a cell
// the other reads as an operator, conditional or function: a number stored
// there changes what the other runs.
bool kernels_agree(const Kernel* a, const Kernel* b);

// The turns first to last of a loop whose body is the kernel (trusted as
// for run_kernel), each turn's number written to `counter` before it when
// that is not null; *out gets the last turn's value.  A kernel sets no
// exit state, so no turn can end the loop early.
void run_kernel_turns(const Kernel* k, Value* counter, int64_t first, int64_t last, Value* out);

// A function's body block, its context current: through the body's kernel
// when it has one ready (the calls it makes then run in the kernel too),
// else as a planned block.
void run_function_body(Series* body, Value* out);

}  // namespace vanto
