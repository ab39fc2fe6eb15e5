#include "core/plan.h"

#include <bit>
#include <cstring>
#include <vector>

#include "core/alloc.h"
#include "core/context.h"
#include "core/eval.h"
#include "core/function.h"
#include "core/intrinsic.h"
#include "core/kernel.h"
#include "core/native.h"
#include "core/small_call.h"

namespace vanto {

namespace {

// Where a plan is running: the block and the position reached.
struct Frame {
    Series* s;
    Plan* plan;
    int32_t pos;
};

using RunNode = void (*)(const PlanNode* n, Frame& f, Value* out);

}  // namespace

// The cell a planned word found the last time it was looked up, and the
// lookup epoch and start context that answer holds for: while both are
// unchanged, a word of the same spelling from the same start finds the same
// cell (the answer the word's own cache would give, for fewer loads).
// Only found cells are remembered.
struct LookupMemo {
    uint64_t epoch = 0;
    Context* start = nullptr;
    Value* cell = nullptr;
};

// One infix operator of a chain: the word, the record it names and the term
// after it.
struct OperatorStep {
    int32_t pos;          // the operator word's cell
    uint32_t sym;
    uint8_t intrinsic;    // Intrinsic of the record
    FunctionRecord* func;
    PlanNode* right;      // the term after the word
    uint8_t right_kind;   // how it is read in place: see term_kind
    mutable LookupMemo lookup;  // of the operator word
};

// A term (a literal, a word, a call ...), or a chain of infix operators
// applied left to right to the term before them and the terms after them.
struct PlanNode {
    RunNode run;
    int32_t pos;          // the term's cell; for a chain, its first operator word
    int32_t start;        // the first cell of the whole expression
    uint8_t type;         // the type of that cell when planned
    uint8_t intrinsic;    // Intrinsic of a call
    uint8_t left_kind;    // chain: how its first term is read in place, see term_kind
    bool plain_branches;  // if/either/unless: the blocks are literals with no refinement after them
    uint32_t sym;         // the word's spelling
    FunctionRecord* func; // the record a call was planned for
    FunctionRecord* target; // `do` of a function value: the function done
    PlanNode* left;       // chain: the term before the operators; set-word: its value
    PlanNode** args;      // call: a node per plain argument, or null
    OperatorStep* steps;  // chain: the operators in order
    int32_t step_count;
    int32_t branches_at;  // plain branches: the cells of the blocks, planned
    int32_t branches_end;
    mutable LookupMemo lookup;  // of the word of a variable or a call
};

namespace {

// ---- running -------------------------------------------------------------------

inline Value* cells_of(Frame& f) { return series_cells(f.s); }

// The cell `word` (a word of the planned spelling) names, looking from
// `start`: through the memo while it holds, else the ordinary lookup.
inline Value* planned_lookup(LookupMemo& memo, Value& word, Context* start) {
    if (memo.epoch == g_lookup_epoch && memo.start == start) {
        if (!memo.cell) __builtin_unreachable();  // only found cells are remembered
        return memo.cell;
    }
    Value* cell = word_resolve(word, start);
    if (cell) memo = LookupMemo{g_lookup_epoch, start, cell};
    return cell;
}

// The node describes what evaluation meets now: it starts here, and the
// block (which evaluation may have cut short) still reaches here.
inline bool planned_here(const PlanNode* n, const Frame& f) {
    return n && n->start == f.pos && f.pos < f.s->tail;
}

// The term being evaluated, for the error trace: every runner of a term
// records it, as the evaluator does for each term it evaluates.
inline void mark_term(const Frame& f) {
    g_eval_series = f.s;
    g_eval_pos = f.pos;
}

// Misses a plan may have before it is made again.
constexpr int32_t MAX_MISSES = 8;

// Evaluation left the plan at f.pos.  A plan that keeps missing is dropped,
// to be made again from the block as it is then; the runs under way keep
// the plan they hold.  Counted where it happens, so the runs that meet no
// miss do no bookkeeping for it.
void note_miss(Frame& f) {
    if (++f.plan->misses > MAX_MISSES && f.s->plan == f.plan) {
        f.s->plan = nullptr;
        f.s->evals = 0;
    }
}

// Leave the plan for one term and evaluate it the ordinary way.
[[gnu::noinline]] void off_plan(Frame& f, Value* out) {
    note_miss(f);
    *out = eval_term(f.s, f.pos);
}

// The cell is a word naming an infix operator now, looked up as the
// evaluator looks operators up: from the current context.
inline bool infix_word(Value& cell) {
    if (cell.type != T_WORD) return false;
    const Value* found = word_resolve(cell, g_current);
    return found && found->type == T_NATIVE && found->func->infix;
}

// The check that an expression really ends where it was planned to: any
// operator the plan did not foresee continues it the ordinary way.
// Gives true when it did continue.
inline bool end_expression(Frame& f, Value* out) {
    // Usually a word after the expression starts the next one: only an
    // infix operator continues this one.
    if (f.pos >= f.s->tail || !infix_word(cells_of(f)[f.pos])) return false;
    continue_infix(*out, f.s, f.pos);
    return true;
}

// An expression: its node, then the check of its end.
inline void run_expression(const PlanNode* n, Frame& f, Value* out) {
    n->run(n, f, out);
    end_expression(f, out);
}

// The expressions of a block from f.pos: the planned ones where evaluation
// meets them, the ordinary way between.  Stops early, giving true, at the
// first value `stop` accepts.
template <typename Stop>
inline bool walk_expressions(Frame& f, PlanNode** next, PlanNode** end, Value* result, Stop stop) {
    while (f.pos < f.s->tail && g_exit_state == EXIT_NONE) {
        while (next < end && (*next)->start < f.pos) next++;
        if (next < end && planned_here(*next, f)) {
            run_expression(*next++, f, result);
        } else {
            note_miss(f);
            *result = eval_expression(f.s, f.pos);
        }
        if (stop(*result)) return true;
    }
    return false;
}

// The rest of a block after evaluation left the plan.
[[gnu::noinline]] void run_rest(Frame& f, PlanNode** next, PlanNode** end, Value* result) {
    walk_expressions(f, next, end, result, [](const Value&) { return false; });
}

// A block planned as one expression whose expression ended before the
// block's tail: an operator the plan did not foresee, then whatever the
// block holds after it now.
[[gnu::noinline]] void finish_single(Frame& f, Value* out) {
    end_expression(f, out);
    PlanNode** rest = f.plan->exprs + 1;
    if (f.pos < f.s->tail && g_exit_state == EXIT_NONE) run_rest(f, rest, rest, out);
}

// A block planned as one expression from its head (most branches, parens
// and loop bodies): that expression, then whatever the block holds after it
// now.
inline void run_single(Plan* plan, Series* s, Value* out) {
    Frame f{s, plan, 0};
    const PlanNode* n = plan->exprs[0];
    n->run(n, f, out);
    // Usually the expression ends the block.
    if (f.pos < s->tail) finish_single(f, out);
}

// A planned block of several expressions (or one after a break or return
// is pending): its expressions in order, the ordinary way from the first
// one evaluation meets off the plan.
[[gnu::noinline]] void run_plan_into(Plan* plan, Series* s, Value* out) {
    if (plan->single && g_exit_state == EXIT_NONE) return run_single(plan, s, out);
    *out = make_unset();
    Frame f{s, plan, 0};
    PlanNode** next = plan->exprs;
    PlanNode** end = next + plan->count;
    for (; next < end && g_exit_state == EXIT_NONE; next++) {
        if (!planned_here(*next, f)) break;
        run_expression(*next, f, out);
    }
    if (f.pos < s->tail && g_exit_state == EXIT_NONE) run_rest(f, next, end, out);
}

// A whole block into *out: a block planned as one expression runs it here.
inline void run_block_inline(Series* s, Value* out) {
    Plan* plan = s->plan;
    if (plan && plan->single_tail == s->tail && g_exit_state == EXIT_NONE) run_single(plan, s, out);
    else if (!plan || plan->tail != s->tail) *out = run_block_unplanned(s);
    else run_plan_into(plan, s, out);
}

// A block evaluated in the current context from inside a plan (a branch,
// a paren): run from the runner that meets it, one call less per level.
inline void run_nested(Series* s, Value* out) {
    check_stack();
    run_block_inline(s, out);
}

}  // namespace

void run_block_into(Series* s, Value* out) { run_block_inline(s, out); }

namespace {

void run_static_chain(const PlanNode* n, Frame& f, Value* out);
inline bool static_chain_here(const PlanNode* n, Frame& f, Value* out);

// A chain of literals and variables where a runner needs its value (a
// set-word's value, a condition: the usual shapes there) runs in that
// runner, without a call of its own.  False when the node is another kind
// or evaluation is not where the plan expects it.  `in_place` tells whether
// the value came from the cells alone, nothing run (so the block is as it
// was): then it is a number or a logic.
[[gnu::always_inline]] inline bool static_chain_value(const PlanNode* n, Frame& f, Value* out,
                                                      bool* in_place = nullptr) {
    if (!planned_here(n, f) || n->run != run_static_chain) return false;
    bool read = static_chain_here(n, f, out);
    bool continued = end_expression(f, out);
    if (in_place) *in_place = read && !continued;
    return true;
}

// A whole expression at f.pos (a set-word's value, an argument of `make`):
// through its node when evaluation is where the plan expects it.
inline void run_whole_expression(const PlanNode* n, Frame& f, Value* out) {
    if (planned_here(n, f)) run_expression(n, f, out);
    else *out = eval_expression(f.s, f.pos);
}

void run_literal(const PlanNode* n, Frame& f, Value* out);

// One plain argument, through its node when evaluation is where the plan
// expects it.
inline void run_argument(const PlanNode* arg, uint8_t kind, Frame& f, Value* out) {
    if (!planned_here(arg, f)) {
        *out = gather_one(kind, f.s, f.pos);
        return;
    }
    if (arg->run == run_literal) {
        // A literal with no word after it is taken as it stands, as the
        // ordinary gathering does.
        const Value* at = cells_of(f) + f.pos;
        if (at->type == arg->type && (f.pos + 1 >= f.s->tail || at[1].type != T_WORD)) {
            mark_term(f);
            *out = *at;
            f.pos++;
            return;
        }
    }
    run_expression(arg, f, out);
}

// The word of a call still names the record planned for it.
inline bool call_still_planned(const PlanNode* n, Frame& f) {
    Value* at = cells_of(f) + f.pos;
    if (at->type != T_WORD || at->word.sym != n->sym) return false;
    Value* cell = planned_lookup(n->lookup, *at, at->word.binding ? at->word.binding : g_current);
    return cell && cell->func == n->func && is_callable(cell->type);
}

void run_literal(const PlanNode* n, Frame& f, Value* out) {
    mark_term(f);
    const Value* at = cells_of(f) + f.pos;
    if (at->type != n->type) return off_plan(f, out);
    *out = *at;
    f.pos++;
}

// The cell a planned word reads, or null when the word at `at` is no longer
// the planned variable (another word, or it names a function now).
inline const Value* variable_cell(const PlanNode* n, Value* at) {
    if (at->type != T_WORD || at->word.sym != n->sym) return nullptr;
    Value* cell = planned_lookup(n->lookup, *at, at->word.binding ? at->word.binding : g_current);
    if (!cell || is_callable(cell->type)) return nullptr;
    return cell;
}

void run_word(const PlanNode* n, Frame& f, Value* out) {
    mark_term(f);
    const Value* cell = variable_cell(n, cells_of(f) + f.pos);
    if (!cell) return off_plan(f, out);
    *out = *cell;
    f.pos++;
}

void run_other(const PlanNode*, Frame& f, Value* out) { *out = eval_term(f.s, f.pos); }

// A get-word: the word's value, whatever it is, without calling it.
void run_get_word(const PlanNode* n, Frame& f, Value* out) {
    mark_term(f);
    Value* at = cells_of(f) + f.pos;
    if (at->type != T_GET_WORD || at->word.sym != n->sym) return off_plan(f, out);
    Value* cell = word_lookup(*at);
    if (!cell) return off_plan(f, out);  // the ordinary way raises the error
    *out = *cell;
    f.pos++;
}

[[gnu::always_inline]] inline void paren_here(const PlanNode* n, Frame& f, Value* out) {
    mark_term(f);
    const Value* at = cells_of(f) + f.pos;
    if (at->type != n->type) return off_plan(f, out);
    Series* paren = at->series;
    f.pos++;
    run_nested(paren, out);
}

void run_paren(const PlanNode* n, Frame& f, Value* out) { paren_here(n, f, out); }

void run_set_word(const PlanNode* n, Frame& f, Value* out) {
    mark_term(f);
    Value* at = cells_of(f) + f.pos;
    if (at->type != T_SET_WORD || at->word.sym != n->sym) return off_plan(f, out);
    Value word = *at;
    int32_t where = f.pos++;
    bool in_place = false;
    if (!static_chain_value(n->left, f, out, &in_place)) run_whole_expression(n->left, f, out);
    if (in_place && !g_set_trace) {
        // Nothing ran: the set-word is where it was checked, the value
        // names no function.
        word_assign(*at, *out);
        return;
    }
    // The common case -- the block still holds the word, the value names no
    // new function -- assigns through the cell at once.
    at = cells_of(f) + where;
    if (where < f.s->tail && at->type == T_SET_WORD && at->word.sym == word.word.sym &&
        at->word.binding == word.word.binding && out->type != T_NATIVE && out->type != T_FUNCTION &&
        !g_set_trace)
        word_assign(*at, *out);
    else
        assign_set_word(f.s, where, word, *out);
}

// A set-path: its value through the plan, then the assignment.
void run_set_path(const PlanNode* n, Frame& f, Value* out) {
    mark_term(f);
    const Value* at = cells_of(f) + f.pos;
    if (at->type != T_SET_PATH) return off_plan(f, out);
    // The path as it stands now: the value may change the block.
    Value path = *at;
    f.pos++;
    run_whole_expression(n->left, f, out);
    *out = set_path_value(path, *out);
}

// The arguments of `fn` gathered at f.pos into slots (room for its whole
// spec), then the call.
inline void call_with_slots(const PlanNode* n, FunctionRecord* fn, Frame& f, Value* out, Value* slots) {
    for (int i = 0; i < fn->arg_count; i++) run_argument(n->args[i], fn->args[i].kind, f, slots + i);
    if (fn->refinement_count) *out = finish_call(fn, slots, f.s, f.pos);
    else if (fn->is_native || fn->routine) *out = call_function(fn, slots, fn->slot_count);
    else call_function_body(fn, slots, fn->slot_count, out);
}

// Specs with many slots, kept apart so the common call has a small frame.
[[gnu::noinline]] void call_with_many_slots(const PlanNode* n, FunctionRecord* fn, Frame& f, Value* out) {
    constexpr int MANY_SLOTS = 32;
    Value inline_slots[MANY_SLOTS];
    Value* slots = fn->slot_count <= MANY_SLOTS ? inline_slots
                                                : static_cast<Value*>(mem_alloc(sizeof(Value) * fn->slot_count));
    call_with_slots(n, fn, f, out, slots);
}

// Calls with up to this many slots gather their arguments on the stack.
constexpr int FEW_SLOTS = 8;

// The arguments of `fn` gathered at f.pos, then the call.
inline void call_with_arguments(const PlanNode* n, FunctionRecord* fn, Frame& f, Value* out) {
    if (fn->slot_count > FEW_SLOTS) return call_with_many_slots(n, fn, f, out);
    Value slots[FEW_SLOTS];
    call_with_slots(n, fn, f, out, slots);
}

void run_call(const PlanNode* n, Frame& f, Value* out) {
    mark_term(f);
    if (!call_still_planned(n, f)) return off_plan(f, out);
    f.pos++;
    check_stack();
    call_with_arguments(n, n->func, f, out);
}

// The body of a function whose context holds at most FEW_CELLS cells and
// whose body is a block that does not forward to a native (most small
// functions, once the first call has looked): what call_function_body does
// for it, in the runner of the call, with the body run as its kernel or as
// a planned block.
[[gnu::always_inline]] inline void run_small_body(FunctionRecord* fn, Context* ctx, const Value* slots, Value* out) {
    check_stack();
    SmallContextRestore restore(ctx);
    restore.enter(fn, slots);
    run_function_body(fn->body.series, out);
    take_return(out);
}

// A call of a function! with no refinements and few arguments (most calls
// of a script's own functions; the record checked is the one planned, so
// its spec is too): the arguments, a chain of literals and variables run
// here, then the body.
void run_function_call(const PlanNode* n, Frame& f, Value* out) {
    mark_term(f);
    if (!call_still_planned(n, f)) return off_plan(f, out);
    f.pos++;
    // The body call checks the stack, as deep as a check here would.
    FunctionRecord* fn = n->func;
    Value slots[FEW_SLOTS];
    const int arg_count = fn->arg_count;
    PlanNode** args = n->args;
    for (int i = 0; i < arg_count; i++) {
        if (!static_chain_value(args[i], f, slots + i)) run_argument(args[i], fn->args[i].kind, f, slots + i);
    }
    Context* ctx = fn->context;
    if (ctx && ctx->count <= FEW_CELLS && fn->forwarding_known && !fn->forwarding && holds_cells(fn->body.type))
        run_small_body(fn, ctx, slots, out);
    else
        call_function_body(fn, slots, fn->slot_count, out);
}

// make: its first argument, then as many more as that value asks for --
// one, the usual case, straight from the plan.
void run_make(const PlanNode* n, Frame& f, Value* out) {
    mark_term(f);
    if (!call_still_planned(n, f)) return off_plan(f, out);
    f.pos++;
    Value args[2];
    run_whole_expression(n->args[0], f, args);
    bool more = args[0].type == T_DATATYPE &&
                (args[0].datatype == T_FUNCTION || args[0].datatype == T_ROUTINE || args[0].datatype == T_STRUCT);
    if (more) {
        *out = make_with_first(n->func, args[0], f.s, f.pos);
        return;
    }
    run_whole_expression(n->args[1], f, args + 1);
    *out = call_function(n->func, args, 2);
}

// `do` of a function value written into the block (a library function's
// way to call a native it redefines): the function is called with the
// arguments that follow, as `do` itself would.
void run_do_call(const PlanNode* n, Frame& f, Value* out) {
    mark_term(f);
    if (!call_still_planned(n, f)) return off_plan(f, out);
    int32_t at = f.pos + 1;
    const Value* literal = cells_of(f) + at;
    if (at >= f.s->tail || literal->type != n->type || literal->func != n->target) return off_plan(f, out);
    check_stack();
    g_eval_pos = at;  // the value done is a term of its own
    f.pos = at + 1;
    Value v = *literal;
    if (f.pos < f.s->tail && cells_of(f)[f.pos].type == T_WORD) continue_infix(v, f.s, f.pos);
    if (f.pos == at + 1 && v.type == n->type && v.func == n->target) return call_with_arguments(n, n->target, f, out);
    // An operator after the value: what `do` does with the result.
    if (v.type == T_FUNCTION || v.type == T_NATIVE) *out = gather_and_call(v.func, f.s, f.pos);
    else *out = call_function(n->func, &v, 1);
}

// What `if`, `either` and `unless` do with the block they pick: a block runs
// in the current context.
inline void run_body(const Value& body, Value* out) {
    if (is_any_block(body.type)) run_nested(body.series, out);
    else *out = eval_single(body);
}

// The branch blocks of if, either and unless when they are the literal
// blocks planned (the usual case): the chosen one runs without gathering
// either into an argument slot.  False when the cells differ from the plan.
inline bool run_plain_branches(const PlanNode* n, bool condition, Frame& f, Value* out) {
    int32_t at = f.pos;
    int32_t end = n->branches_end;
    if (at != n->branches_at || end > f.s->tail) return false;
    const Value* cells = cells_of(f);
    if (cells[at].type != T_BLOCK || cells[end - 1].type != T_BLOCK) return false;
    // An operator after the last block would take it, a refinement could
    // be one of the native's own: both the general way.  Any other word
    // starts the next expression, as it usually does.
    if (end < f.s->tail && (cells[end].type == T_REFINEMENT || infix_word(cells_of(f)[end]))) return false;
    // The branch blocks are arguments taken as they stand: the last one is
    // the term evaluated last.
    g_eval_series = f.s;
    g_eval_pos = end - 1;
    f.pos = end;
    Series* chosen = nullptr;
    switch (n->intrinsic) {
        case X_IF: if (condition) chosen = cells[at].series; break;
        case X_EITHER: chosen = cells[condition ? at : at + 1].series; break;
        default: if (!condition) chosen = cells[at].series; break;
    }
    if (!chosen) {
        *out = make_none();
        return true;
    }
    // A branch of one variable (`[n]`, a usual end of a recursion) is read
    // here, as run_single would read it, without entering the block.
    Plan* plan;
    if (chosen->tail == 1 && (plan = chosen->plan) && plan->single_tail == 1 && g_exit_state == EXIT_NONE &&
        plan->exprs[0]->run == run_word) {
        const PlanNode* word = plan->exprs[0];
        Value* cell0 = series_cells(chosen);
        g_eval_series = chosen;
        g_eval_pos = 0;
        if (const Value* cell = variable_cell(word, cell0)) {
            *out = *cell;
            return true;
        }
    }
    run_nested(chosen, out);
    return true;
}

// if, either and unless once the condition is known, the general way: the
// branch arguments gathered, a refinement after them, then the chosen
// value.  Kept out of line so the usual case runs in a small frame.
[[gnu::noinline]] void run_conditional_general(const PlanNode* n, Frame& f, const Value& condition, Value* out) {
    FunctionRecord* fn = n->func;
    Value slots[4];
    slots[0] = condition;
    int count = n->intrinsic == X_EITHER ? 3 : 2;
    for (int i = 1; i < count; i++) run_argument(n->args[i], ARG_EVALUATED, f, slots + i);
    if (f.pos < f.s->tail && cells_of(f)[f.pos].type == T_REFINEMENT && fn->refinement_count) {
        // A refinement after the arguments: the native takes it from here.
        *out = finish_call(fn, slots, f.s, f.pos);
        return;
    }
    switch (n->intrinsic) {
        case X_IF:
            if (is_truthy(slots[0])) run_body(slots[1], out);
            else *out = make_none();
            break;
        case X_EITHER: run_body(is_truthy(slots[0]) ? slots[1] : slots[2], out); break;
        default:
            if (is_truthy(slots[0])) *out = make_none();
            else run_body(slots[1], out);
            break;
    }
}

// if, either and unless: the condition and the blocks, then the chosen block.
void run_conditional(const PlanNode* n, Frame& f, Value* out) {
    mark_term(f);
    if (!call_still_planned(n, f)) return off_plan(f, out);
    f.pos++;
    Value condition;
    if (!static_chain_value(n->args[0], f, &condition)) run_argument(n->args[0], ARG_EVALUATED, f, &condition);
    if (n->plain_branches && run_plain_branches(n, is_truthy(condition), f, out)) return;
    run_conditional_general(n, f, condition, out);
}

// any and all: the expressions of the block, up to the first that is true
// (any) or false (all).
void run_any_all(const PlanNode* n, Frame& f, Value* out) {
    mark_term(f);
    if (!call_still_planned(n, f)) return off_plan(f, out);
    f.pos++;
    Value block;
    run_argument(n->args[0], ARG_EVALUATED, f, &block);
    *out = any_or_all(block, n->intrinsic == X_ANY);
}

// How a term of a chain is read where it stands, worked out at planning so
// a step need not look at the term's node: a literal by its type, a
// variable as T_WORD (no literal has that type), anything else not at all.
constexpr uint8_t NOT_IN_PLACE = 0xff;
uint8_t term_kind(const PlanNode* t) {
    if (t->run == run_literal) return t->type;
    return t->run == run_word ? uint8_t{T_WORD} : NOT_IN_PLACE;
}

// A literal or a variable term read where it stands: the cell holding its
// value, or null when the term is another kind or its cell is no longer
// what was planned.
inline const Value* term_in_place(uint8_t kind, const PlanNode* t, Value* at) {
    if (kind == T_WORD) return variable_cell(t, at);
    if (kind == NOT_IN_PLACE) return nullptr;
    return at->type == kind ? at : nullptr;
}

// The operator word of a step still names the planned record.
inline bool operator_still_planned(const OperatorStep* op, Value* word) {
    if (word->type != T_WORD || word->word.sym != op->sym) return false;
    Value* cell = planned_lookup(op->lookup, *word, g_current);
    return cell && cell->type == T_NATIVE && cell->func == op->func;
}

// `*out op b` for one step: inline for numbers, else the native itself.
[[gnu::always_inline]] inline void apply_step(const OperatorStep* op, Value* out, const Value& b) {
    if (!apply_intrinsic(op->intrinsic, *out, b)) {
        Value args[2] = {*out, b};
        *out = call_function(op->func, args, 2);
    }
}

// The operators from `op` on, left to right, onto the value in *out.
// Anything unforeseen at an operator (another word there, the word naming
// another function, the block cut short or grown) ends the chain there;
// run_expression's check then goes on the ordinary way.
[[gnu::always_inline]] inline void steps_from(const PlanNode* n, const OperatorStep* op, Frame& f, Value* out) {
    const OperatorStep* end = n->steps + n->step_count;
    for (; op < end; op++) {
        Series* s = f.s;
        int32_t pos = f.pos;
        if (pos != op->pos || pos + 1 >= s->tail) return;
        Value* word = series_cells(s) + pos;
        if (!operator_still_planned(op, word)) return;
        // The term after the word: a literal or a variable is read where it
        // stands, since nothing runs before the operator uses it.
        const Value* b = term_in_place(op->right_kind, op->right, word + 1);
        Value scratch;
        if (b) {
            g_eval_series = s;
            g_eval_pos = pos + 1;
            f.pos = pos + 2;
        } else {
            f.pos = pos + 1;
            if (op->right->run == run_paren) paren_here(op->right, f, &scratch);
            else op->right->run(op->right, f, &scratch);
            b = &scratch;
        }
        apply_step(op, out, *b);
    }
}

// The steps where a static chain leaves them to the general way.
[[gnu::noinline]] void run_steps(const PlanNode* n, const OperatorStep* op, Frame& f, Value* out) {
    steps_from(n, op, f, out);
}

// Terms and operators left to right.
void run_chain(const PlanNode* n, Frame& f, Value* out) {
    // A paren first (`(f x) + ...`) runs here, one call less.
    const PlanNode* left = n->left;
    if (left->run == run_paren) paren_here(left, f, out);
    else left->run(left, f, out);
    steps_from(n, n->steps, f, out);
}

// A chain of literals and variables joined by operators the plan does
// itself (`i * 3 // 7 + n`): nothing runs between its terms, so the block
// is checked to reach its last term once, the cells are read where they
// stand, and the error trace is pointed at the last term read only when
// something could look at it.  At the first cell that is not as planned,
// or an operator the native must do, the general steps take over from
// there, with the state they would have had.
//
// Gives true when the cells alone gave the value, nothing run.
[[gnu::always_inline]] inline bool static_chain_here(const PlanNode* n, Frame& f, Value* out) {
    Series* s = f.s;
    int32_t start = f.pos;
    if (start + 2 * n->step_count >= s->tail) {
        run_chain(n, f, out);
        return false;
    }
    Value* cells = series_cells(s) + start;
    const Value* a = term_in_place(n->left_kind, n->left, cells);
    if (!a) {
        run_chain(n, f, out);
        return false;
    }
    *out = *a;
    const OperatorStep* op = n->steps;
    const OperatorStep* end = op + n->step_count;
    Value* word = cells + 1;
    for (; op < end; op++, word += 2) {
        const Value* b = operator_still_planned(op, word) ? term_in_place(op->right_kind, op->right, word + 1) : nullptr;
        if (!b || !apply_intrinsic(op->intrinsic, *out, *b)) break;
    }
    // The last term read is the one being evaluated.
    int32_t at = static_cast<int32_t>(word - series_cells(s));
    g_eval_series = s;
    g_eval_pos = at - 1;
    f.pos = at;
    if (op == end) return true;
    run_steps(n, op, f, out);
    return false;
}

void run_static_chain(const PlanNode* n, Frame& f, Value* out) { static_chain_here(n, f, out); }

// ---- planning ----------------------------------------------------------------------

// Deeper nesting, and longer chains of operators, are left to the ordinary
// evaluator (which the plan reaches through run_expression's check).
constexpr int MAX_PLAN_DEPTH = 64;
constexpr int MAX_OPERATOR_CHAIN = 32;

class Planner {
public:
    explicit Planner(Series* s) : s_(s), tail_(s->tail) {}

    // The nodes made so far are reachable only from the lists that gather
    // them until the plan holds them, and making more nodes can run a
    // collection: the lists live in collected memory.
    Plan* plan() {
        CollectedList<PlanNode*> exprs;
        int32_t pos = 0;
        while (pos < tail_) {
            int32_t end = pos;
            exprs.push_back(expression(pos, end, 0));
            pos = end > pos ? end : pos + 1;
        }
        Plan* p = mem_new<Plan>();
        p->tail = tail_;
        p->count = static_cast<int32_t>(exprs.size());
        p->single = exprs.size() == 1 && exprs[0]->start == 0;
        p->single_tail = p->single ? tail_ : -1;
        p->exprs = exprs.copy_out();
        return p;
    }

private:
    Value& cell(int32_t pos) { return series_cells(s_)[pos]; }

    static PlanNode* node(RunNode run, const Value& v, int32_t pos) {
        PlanNode* n = mem_new<PlanNode>();
        n->run = run;
        n->type = v.type;
        n->pos = pos;
        n->start = pos;
        if (is_any_word(v.type)) n->sym = v.word.sym;
        return n;
    }

    // The expression at pos; `end` is where it is expected to stop.  Where
    // the shape cannot be known (the arguments of `do`, a function reached
    // through a path) the guess is the common case: a node is used only when
    // evaluation reaches its position, so a wrong guess costs speed, never
    // correctness.
    PlanNode* expression(int32_t pos, int32_t& end, int depth) {
        PlanNode* first = term(pos, end, depth);
        CollectedList<OperatorStep> steps;
        while (static_cast<int>(steps.size()) < MAX_OPERATOR_CHAIN && end < tail_ && cell(end).type == T_WORD) {
            Value* v = word_resolve(cell(end), g_current);
            if (!v || v->type != T_NATIVE || !v->func->infix) break;
            OperatorStep op{};
            op.pos = end;
            op.sym = cell(end).word.sym;
            op.func = v->func;
            op.intrinsic = static_cast<uint8_t>(intrinsic_of(v->func));
            int32_t after = end + 1;
            if (after >= tail_) {
                // An operator with nothing after it: the ordinary way
                // reports that, from the check after the chain.
                end = after;
                break;
            }
            op.right = term(after, end, depth);
            op.right_kind = term_kind(op.right);
            steps.push_back(op);
        }
        if (steps.empty()) return first;
        PlanNode* chain = node(static_chain(first, steps) ? run_static_chain : run_chain, cell(steps[0].pos),
                               steps[0].pos);
        chain->start = first->start;
        chain->left = first;
        chain->left_kind = term_kind(first);
        chain->step_count = static_cast<int32_t>(steps.size());
        chain->steps = steps.copy_out();
        return chain;
    }

    // Literals and variables, one cell each, joined by operators a node
    // does itself.
    static bool static_chain(const PlanNode* first, const CollectedList<OperatorStep>& steps) {
        auto in_place = [](const PlanNode* t) { return t->run == run_literal || t->run == run_word; };
        if (!in_place(first)) return false;
        for (std::size_t i = 0; i < steps.size(); i++) {
            const OperatorStep& op = steps[i];
            if (!in_place(op.right) || op.intrinsic == X_NONE) return false;
            if (op.pos != first->pos + 1 + 2 * static_cast<int32_t>(i)) return false;
        }
        return true;
    }

    PlanNode* term(int32_t pos, int32_t& end, int depth) {
        Value& v = cell(pos);
        end = pos + 1;
        switch (v.type) {
            case T_WORD: {
                Value* value = word_resolve(v, v.word.binding ? v.word.binding : g_current);
                if (!value || !is_callable(value->type)) return node(run_word, v, pos);
                return call(v, value->func, pos, end, depth);
            }
            case T_SET_WORD:
            case T_SET_PATH: {
                PlanNode* n = node(v.type == T_SET_WORD ? run_set_word : run_set_path, v, pos);
                if (end < tail_ && depth < MAX_PLAN_DEPTH) n->left = expression(end, end, depth + 1);
                return n;
            }
            case T_PAREN:
                return node(run_paren, v, pos);
            case T_GET_WORD:
                return node(run_get_word, v, pos);
            case T_LIT_WORD: case T_PATH: case T_GET_PATH:
                return node(run_other, v, pos);
            default:
                return node(run_literal, v, pos);
        }
    }

    static bool plain_function(const FunctionRecord* f) {
        return !f->is_native && !f->routine && f->refinement_count == 0 && f->slot_count <= FEW_SLOTS;
    }

    PlanNode* call(const Value& word, FunctionRecord* f, int32_t pos, int32_t& end, int depth) {
        // do and make take a number of arguments known only when they run.
        const SpecialGathering special = special_gathering(f);
        // `do` of a function value calls it with the arguments its spec
        // asks for -- unless it is `do` or `make` again.
        if (special == GATHER_DO && end < tail_ && depth < MAX_PLAN_DEPTH) {
            Value& done = cell(end);
            if ((done.type == T_FUNCTION || done.type == T_NATIVE) && special_gathering(done.func) == GATHER_BY_SPEC)
                return do_call(word, f, done, pos, end, depth);
        }
        Intrinsic intrinsic = intrinsic_of(f);
        // The control intrinsics come last in their enumeration: the
        // conditionals, then any and all.
        RunNode run = special == GATHER_MAKE   ? run_make
                      : special == GATHER_DO   ? run_other
                      : intrinsic >= X_ANY      ? run_any_all
                      : intrinsic >= X_IF       ? run_conditional
                      : plain_function(f)       ? run_function_call
                                                : run_call;
        PlanNode* n = node(run, word, pos);
        n->func = f;
        n->intrinsic = static_cast<uint8_t>(intrinsic);
        int count = special == GATHER_DO ? 1 : special == GATHER_MAKE ? 2 : f->arg_count;
        n->args = static_cast<PlanNode**>(mem_alloc(sizeof(PlanNode*) * (count + 1)));
        for (int i = 0; i < count && end < tail_; i++) {
            bool evaluated = special != GATHER_BY_SPEC || f->args[i].kind == ARG_EVALUATED;
            if (evaluated && depth < MAX_PLAN_DEPTH) n->args[i] = expression(end, end, depth + 1);
            else end++;
        }
        if (run == run_conditional && plain_branches(n, count, end)) {
            n->plain_branches = true;
            n->branches_at = n->args[1]->start;
            n->branches_end = end;
        }
        return n;
    }

    // The branches of a conditional are literal blocks with no refinement
    // after the last one (an operator there is checked for as it runs).
    bool plain_branches(const PlanNode* n, int count, int32_t end) {
        for (int i = 1; i < count; i++)
            if (!n->args[i] || n->args[i]->run != run_literal || n->args[i]->type != T_BLOCK) return false;
        return end >= tail_ || cell(end).type != T_REFINEMENT;
    }

    PlanNode* do_call(const Value& word, FunctionRecord* do_record, const Value& done, int32_t pos, int32_t& end,
                      int depth) {
        PlanNode* n = node(run_do_call, word, pos);
        n->type = done.type;
        n->func = do_record;
        n->target = done.func;
        end++;
        arguments(n, done.func, end, depth);
        return n;
    }

    void arguments(PlanNode* n, FunctionRecord* f, int32_t& end, int depth) {
        n->args = static_cast<PlanNode**>(mem_alloc(sizeof(PlanNode*) * (f->arg_count + 1)));
        for (int i = 0; i < f->arg_count && end < tail_; i++) {
            if (f->args[i].kind == ARG_EVALUATED && depth < MAX_PLAN_DEPTH) n->args[i] = expression(end, end, depth + 1);
            else end++;
        }
    }

    Series* s_;
    int32_t tail_;
};


}  // namespace

Value run_plan(Plan* plan, Series* s) {
    Value result;
    run_plan_into(plan, s, &result);
    return result;
}

namespace {

// The block's plan: the one it has, or a new one from its second run on.
Plan* plan_for(Series* s) {
    if (!FAST_PATHS) return nullptr;
    Plan* plan = s->plan;
    if (plan && plan->tail == s->tail) return plan;
    if (plan) {
        // The block changed length since it was planned.
        s->plan = nullptr;
        s->evals = 0;
    }
    if (s->evals < UINT16_MAX) s->evals++;
    if (s->evals < 2 || s->tail == 0) return nullptr;
    s->plan = Planner(s).plan();
    return s->plan;
}

}  // namespace

Value run_block_unplanned(Series* s) {
    Plan* plan = plan_for(s);
    return plan ? run_plan(plan, s) : eval_series(s, 0);
}

ExpressionWalk::ExpressionWalk(Series* s) : s_(s), plan_(plan_for(s)), next_(plan_ ? plan_->exprs : nullptr) {}

Value ExpressionWalk::next(int32_t& pos) {
    if (plan_ && plan_->tail == s_->tail) {
        PlanNode** end = plan_->exprs + plan_->count;
        while (next_ < end && (*next_)->start < pos) next_++;
        if (next_ < end && (*next_)->start == pos && pos < s_->tail) {
            Frame f{s_, plan_, pos};
            Value result;
            run_expression(*next_++, f, &result);
            pos = f.pos;
            return result;
        }
    }
    return eval_expression(s_, pos);
}

Value any_or_all(const Value& v, bool any) {
    if (!is_any_block(v.type)) return v;
    Series* s = v.series;
    Value last = make_none();
    Plan* plan = plan_for(s);
    if (!plan) {
        for (int32_t pos = 0; pos < s->tail && g_exit_state == EXIT_NONE;) {
            last = eval_expression(s, pos);
            if (is_truthy(last) == any) return any ? last : make_none();
        }
        return any ? make_none() : last;
    }
    Frame f{s, plan, 0};
    bool decided = walk_expressions(f, plan->exprs, plan->exprs + plan->count, &last,
                                    [any](const Value& value) { return is_truthy(value) == any; });
    if (decided) return any ? last : make_none();
    return any ? make_none() : last;
}

}  // namespace vanto
