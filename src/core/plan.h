// Plans: blocks that run often, decoded once.
//
// The evaluator settles the shape of every expression as it walks a block:
// whether a word calls a function and how many arguments follow, whether the
// word after a term is an infix operator.  A block evaluated again and again
// (a loop body, a function body, a branch) gets a plan the second time it is
// run: a tree of nodes recording those decisions together with the function
// records they rest on.
//
// Running a plan repeats each decision only as a check -- the cell is still
// the word or literal it was, the word still names the same record -- and
// from any check that fails the block is evaluated the ordinary way.  A node
// describes the expression (or term) starting at its position, which is the
// same wherever evaluation reaches that position from, so a plan can change
// how fast a block runs but never what it does.  A block whose length changes
// drops its plan and is planned again later.
#pragma once
#include <cstdint>

#include "core/series.h"
#include "core/value.h"

namespace vanto {

struct PlanNode;
struct Kernel;

struct Plan {
    int32_t tail;        // length of the block when it was planned
    int32_t count;       // top-level expressions
    int32_t misses;      // times evaluation left the plan
    bool single;         // one expression from the head: a branch or paren runs it directly
    int32_t single_tail; // tail when single, else -1: both checked at once
    PlanNode** exprs;    // the top-level expressions, in block order
    Kernel* kernel;      // the block compiled for loops (core/kernel.h), or null
    int32_t kernel_compiles;  // compilations asked for; past a limit, none
};

// Evaluate a whole block from its head in the current context, through its
// plan when it has one.
Value run_plan(Plan* plan, Series* s);
Value run_block_unplanned(Series* s);
inline Value run_block(Series* s) {
    Plan* plan = s->plan;
    if (plan && plan->tail == s->tail) return run_plan(plan, s);
    return run_block_unplanned(s);
}
// The same into *out.  A block planned as one expression from its head --
// most loop bodies, branches and function bodies -- runs that expression
// straight from here, without the layers of a whole plan.
void run_block_into(Series* s, Value* out);

// For natives that evaluate a block one expression at a time (any, all,
// reduce): the expressions through the block's plan where it has one.
class ExpressionWalk {
public:
    explicit ExpressionWalk(Series* s);
    // The value of the expression at pos, which moves past it.
    Value next(int32_t& pos);

private:
    Series* s_;
    Plan* plan_;
    PlanNode** next_;
};

// What `any` (any = true) or `all` gives for a value: for a block, its
// expressions from the head up to the first true (any) or false (all) one;
// any other value as it is.
Value any_or_all(const Value& v, bool any);

}  // namespace vanto
