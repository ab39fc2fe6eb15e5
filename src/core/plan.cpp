#include "core/plan.h"

#include <iterator>
#include <vector>

#include "core/alloc.h"
#include "core/context.h"
#include "core/eval.h"
#include "core/function.h"
#include "core/native.h"
#include "types/arith.h"
#include "types/compare.h"

namespace vanto {

namespace {

enum NodeKind : uint8_t {
    N_LITERAL,    // a cell that evaluates to itself
    N_WORD,       // a word whose value was not a function
    N_CALL,       // a word naming `func`; args[i] for each plain argument
    N_SET_WORD,   // args[0] is the expression assigned
    N_PAREN,
    N_OTHER,      // paths, get-words and the rest: evaluated the ordinary way
};

// Natives a node runs without calling their handler.  Each does exactly what
// the handler would; the records are the ones made at start-up, checked by
// identity, so a script that redefines `+` or `if` gets its own function.
enum Intrinsic : uint8_t {
    X_NONE, X_ADD, X_SUBTRACT, X_MULTIPLY, X_DIVIDE, X_REMAINDER,
    X_EQUAL, X_NOT_EQUAL, X_LESSER, X_GREATER, X_LESSER_EQUAL, X_GREATER_EQUAL,
    X_IF, X_EITHER, X_UNLESS,
};

struct InfixStep {
    int32_t pos;          // the operator word
    uint32_t sym;
    FunctionRecord* op;
    uint8_t intrinsic;
    PlanNode* rhs;        // the term after the operator
};

}  // namespace

struct PlanNode {
    uint8_t kind;         // NodeKind
    uint8_t type;         // the type of the cell at pos when planned
    uint8_t intrinsic;    // Intrinsic of a call
    int32_t pos;
    uint32_t sym;         // the word's spelling (words, calls, set-words)
    FunctionRecord* func; // N_CALL
    PlanNode** args;
    int32_t step_count;   // infix operators after the term, for an expression
    InfixStep* steps;
};

namespace {

bool is_callable(int type) { return type == T_FUNCTION || type == T_NATIVE || type == T_ROUTINE; }

// ---- which natives are intrinsics ----------------------------------------------

struct IntrinsicRow {
    const char* name;
    Intrinsic intrinsic;
};

const IntrinsicRow INTRINSIC_ROWS[] = {
    {"add", X_ADD},          {"subtract", X_SUBTRACT},      {"multiply", X_MULTIPLY},
    {"divide", X_DIVIDE},    {"remainder", X_REMAINDER},    {"equal?", X_EQUAL},
    {"not-equal?", X_NOT_EQUAL}, {"lesser?", X_LESSER},     {"greater?", X_GREATER},
    {"lesser-or-equal?", X_LESSER_EQUAL}, {"greater-or-equal?", X_GREATER_EQUAL},
    {"if", X_IF},            {"either", X_EITHER},          {"unless", X_UNLESS},
};

// The records start-up made for those rows: only they are run inline.
Intrinsic intrinsic_of(const FunctionRecord* f) {
    if (!f->is_native || f->routine) return X_NONE;
    for (const auto& row : INTRINSIC_ROWS) {
        int index = native_row_index(row.name);
        if (index >= 0 && f->native_index == index && f->handler == native_handler(index)) return row.intrinsic;
    }
    return X_NONE;
}

// ---- planning --------------------------------------------------------------------

// Nesting deeper than this is left to the ordinary evaluator.
constexpr int MAX_PLAN_DEPTH = 64;

class Planner {
public:
    explicit Planner(Series* s) : s_(s), tail_(s->tail) {}

    Plan* plan() {
        std::vector<PlanNode*> exprs;
        int32_t pos = 0;
        while (pos < tail_) {
            int32_t end = pos;
            exprs.push_back(expression(pos, end, 0));
            pos = end > pos ? end : pos + 1;
        }
        Plan* p = mem_new<Plan>();
        p->tail = tail_;
        p->count = static_cast<int32_t>(exprs.size());
        p->exprs = static_cast<PlanNode**>(mem_alloc(sizeof(PlanNode*) * (exprs.size() + 1)));
        for (std::size_t i = 0; i < exprs.size(); i++) p->exprs[i] = exprs[i];
        return p;
    }

private:
    Value& cell(int32_t pos) { return series_cells(s_)[pos]; }

    static PlanNode* node(NodeKind kind, const Value& v, int32_t pos) {
        PlanNode* n = mem_new<PlanNode>();
        n->kind = kind;
        n->type = v.type;
        n->pos = pos;
        if (is_any_word(v.type)) n->sym = v.word.sym;
        return n;
    }

    // The expression at pos; `end` is where it is expected to stop.  Where
    // the shape cannot be known (the argument count of `do`, a function
    // reached through a path) the guess is the common case: a node is only
    // used when evaluation reaches its position, so a wrong guess costs
    // speed, never correctness.
    PlanNode* expression(int32_t pos, int32_t& end, int depth) {
        PlanNode* first = term(pos, end, depth);
        std::vector<InfixStep> steps;
        while (end < tail_ && cell(end).type == T_WORD) {
            Value* v = word_resolve(cell(end), g_current);
            if (!v || v->type != T_NATIVE || !v->func->infix) break;
            InfixStep step{end, cell(end).word.sym, v->func, static_cast<uint8_t>(intrinsic_of(v->func)), nullptr};
            int32_t after = end + 1;
            if (after < tail_) step.rhs = term(after, end, depth);
            else end = after;
            steps.push_back(step);
        }
        if (!steps.empty()) {
            first->step_count = static_cast<int32_t>(steps.size());
            first->steps = static_cast<InfixStep*>(mem_alloc(sizeof(InfixStep) * steps.size()));
            for (std::size_t i = 0; i < steps.size(); i++) first->steps[i] = steps[i];
        }
        return first;
    }

    PlanNode* term(int32_t pos, int32_t& end, int depth) {
        Value& v = cell(pos);
        end = pos + 1;
        switch (v.type) {
            case T_WORD: {
                Value* value = word_resolve(v, v.word.binding ? v.word.binding : g_current);
                if (!value || !is_callable(value->type)) return node(N_WORD, v, pos);
                return call(v, value->func, pos, end, depth);
            }
            case T_SET_WORD: {
                PlanNode* n = node(N_SET_WORD, v, pos);
                n->args = static_cast<PlanNode**>(mem_alloc(sizeof(PlanNode*)));
                if (end < tail_ && depth < MAX_PLAN_DEPTH) n->args[0] = expression(end, end, depth + 1);
                return n;
            }
            case T_PAREN:
                return node(N_PAREN, v, pos);
            case T_GET_WORD: case T_LIT_WORD: case T_PATH: case T_GET_PATH:
                return node(N_OTHER, v, pos);
            case T_SET_PATH: {
                // Planned for the position after it; the path itself is set
                // the ordinary way.
                if (end < tail_ && depth < MAX_PLAN_DEPTH) expression(end, end, depth + 1);
                return node(N_OTHER, v, pos);
            }
            default:
                return node(N_LITERAL, v, pos);
        }
    }

    PlanNode* call(const Value& word, FunctionRecord* f, int32_t pos, int32_t& end, int depth) {
        static const int do_row = native_row_index("do");
        static const int make_row = native_row_index("make");
        // do and make take a number of arguments known only when they run.
        bool special = f->is_native && (f->native_index == do_row || f->native_index == make_row);
        PlanNode* n = node(special ? N_OTHER : N_CALL, word, pos);
        n->func = f;
        n->intrinsic = static_cast<uint8_t>(intrinsic_of(f));
        int count = special ? (f->native_index == do_row ? 1 : 2) : f->arg_count;
        n->args = static_cast<PlanNode**>(mem_alloc(sizeof(PlanNode*) * (count + 1)));
        for (int i = 0; i < count && end < tail_; i++) {
            bool evaluated = special || f->args[i].kind == ARG_EVALUATED;
            if (evaluated && depth < MAX_PLAN_DEPTH) n->args[i] = expression(end, end, depth + 1);
            else end++;
        }
        return n;
    }

    Series* s_;
    int32_t tail_;
};

// ---- running -----------------------------------------------------------------------

Value run_expression(Plan* plan, PlanNode* n, Series* s, int32_t& pos);

// Leave the plan for one term: evaluate it the ordinary way.
[[gnu::noinline]] Value off_plan_term(Plan* plan, Series* s, int32_t& pos) {
    plan->misses++;
    return eval_term(s, pos);
}

inline Value expression_at(Plan* plan, PlanNode* n, Series* s, int32_t& pos) {
    if (n && n->pos == pos) return run_expression(plan, n, s, pos);
    return eval_expression(s, pos);
}

Value logic(bool b) { return make_logic(b); }

// An infix operator applied to two values, inline where the operands are
// plain numbers; every other case goes to the native itself.
inline Value apply_infix(const InfixStep& step, Value* args) {
    const Value& a = args[0];
    const Value& b = args[1];
    if (a.type == T_INTEGER && b.type == T_INTEGER) {
        int64_t x = a.integer, y = b.integer;
        switch (step.intrinsic) {
            case X_ADD: return make_integer(wrap_add(x, y));
            case X_SUBTRACT: return make_integer(wrap_sub(x, y));
            case X_MULTIPLY: return make_integer(wrap_mul(x, y));
            case X_REMAINDER:
                if (y != 0 && y != -1) return make_integer(x % y);
                break;
            case X_EQUAL: return logic(x == y);
            case X_NOT_EQUAL: return logic(x != y);
            case X_LESSER: return logic(x < y);
            case X_GREATER: return logic(x > y);
            case X_LESSER_EQUAL: return logic(x <= y);
            case X_GREATER_EQUAL: return logic(x >= y);
            default: break;
        }
    } else if (is_number(a) && is_number(b)) {
        switch (step.intrinsic) {
            case X_ADD: return arith_op(ARITH_ADD, a, b);
            case X_SUBTRACT: return arith_op(ARITH_SUBTRACT, a, b);
            case X_MULTIPLY: return arith_op(ARITH_MULTIPLY, a, b);
            case X_DIVIDE: return arith_op(ARITH_DIVIDE, a, b);
            default: break;
        }
    }
    return call_function(step.op, args, 2);
}

// What `if`, `either` and `unless` do with the block they pick: a block runs
// in the current context, through its plan.
inline Value run_body_value(const Value& body) {
    if (!is_any_block(body.type)) return eval_single(body);
    check_stack();
    return run_block(body.series);
}

[[gnu::noinline]] Value run_call(Plan* plan, PlanNode* n, Series* s, int32_t& pos) {
    Value* at = series_cells(s) + pos;
    if (at->word.sym != n->sym) return off_plan_term(plan, s, pos);
    Value* cell = word_resolve(*at, at->word.binding ? at->word.binding : g_current);
    if (!cell || !is_callable(cell->type) || cell->func != n->func) return off_plan_term(plan, s, pos);
    g_eval_series = s;
    g_eval_pos = pos;
    pos++;
    check_stack();
    FunctionRecord* f = n->func;
    constexpr int INLINE_SLOTS = 16;
    Value inline_slots[INLINE_SLOTS];
    int total = f->slot_count;
    Value* slots = total <= INLINE_SLOTS ? inline_slots : static_cast<Value*>(mem_alloc(sizeof(Value) * total));
    for (int i = 0; i < f->arg_count; i++) {
        PlanNode* arg = n->args[i];
        slots[i] = arg && arg->pos == pos ? run_expression(plan, arg, s, pos) : gather_one(f->args[i].kind, s, pos);
    }
    if (n->intrinsic >= X_IF && !(pos < s->tail && series_cells(s)[pos].type == T_REFINEMENT)) {
        switch (n->intrinsic) {
            case X_IF: return is_truthy(slots[0]) ? run_body_value(slots[1]) : make_none();
            case X_EITHER: return run_body_value(is_truthy(slots[0]) ? slots[1] : slots[2]);
            default: return is_truthy(slots[0]) ? make_none() : run_body_value(slots[1]);
        }
    }
    return finish_call(f, slots, s, pos);
}

[[gnu::noinline]] Value run_paren(Series* s, int32_t& pos) {
    Value paren = series_cells(s)[pos++];
    return do_block(paren);
}

inline Value run_term(Plan* plan, PlanNode* n, Series* s, int32_t& pos) {
    Value* at = series_cells(s) + pos;
    if (at->type == n->type) {
        switch (n->kind) {
            case N_LITERAL:
                pos++;
                return *at;
            case N_WORD: {
                if (at->word.sym != n->sym) break;
                Value* cell = word_resolve(*at, at->word.binding ? at->word.binding : g_current);
                if (!cell || is_callable(cell->type)) break;
                pos++;
                return *cell;
            }
            case N_CALL:
                return run_call(plan, n, s, pos);
            case N_SET_WORD: {
                if (at->word.sym != n->sym) break;
                Value word = *at;
                int32_t where = pos++;
                PlanNode* value = n->args[0];
                Value v = value && value->pos == pos ? run_expression(plan, value, s, pos) : eval_expression(s, pos);
                return assign_set_word(s, where, word, v);
            }
            case N_PAREN:
                return run_paren(s, pos);
            default:
                return eval_term(s, pos);
        }
    }
    return off_plan_term(plan, s, pos);
}

// The infix operators the plan foresaw after the first term.
[[gnu::noinline]] void run_steps(Plan* plan, PlanNode* n, Series* s, int32_t& pos, Value& result) {
    for (int32_t k = 0; k < n->step_count; k++) {
        const InfixStep& step = n->steps[k];
        if (pos != step.pos) return;
        Value& word = series_cells(s)[pos];
        if (word.type != T_WORD || word.word.sym != step.sym) return;
        Value* cell = word_resolve(word, g_current);
        if (!cell || cell->type != T_NATIVE || cell->func != step.op) return;
        pos++;
        Value args[2];
        args[0] = result;
        if (pos >= s->tail) args[1] = make_unset();
        else if (step.rhs && step.rhs->pos == pos) args[1] = run_term(plan, step.rhs, s, pos);
        else args[1] = eval_term(s, pos);
        result = apply_infix(step, args);
    }
}

Value run_expression(Plan* plan, PlanNode* n, Series* s, int32_t& pos) {
    Value result = run_term(plan, n, s, pos);
    if (n->step_count) run_steps(plan, n, s, pos, result);
    // Operators the plan did not foresee, if any: the check that the
    // expression really ends here.
    if (pos < s->tail && series_cells(s)[pos].type == T_WORD) continue_infix(result, s, pos);
    return result;
}

// Plans that keep missing are dropped and made again from the block as it
// is then.
constexpr int32_t MAX_MISSES = 8;

}  // namespace

Value run_plan(Plan* plan, Series* s) {
    int32_t misses = plan->misses;
    Value result = make_unset();
    int32_t pos = 0;
    int32_t k = 0;
    while (pos < s->tail && g_exit_state == EXIT_NONE) {
        while (k < plan->count && plan->exprs[k]->pos < pos) k++;
        if (k < plan->count && plan->exprs[k]->pos == pos) {
            result = run_expression(plan, plan->exprs[k++], s, pos);
        } else {
            plan->misses++;
            result = eval_expression(s, pos);
        }
    }
    if (plan->misses != misses && plan->misses > MAX_MISSES && s->plan == plan) {
        s->plan = nullptr;
        s->evals = 0;
    }
    return result;
}

Value run_block_unplanned(Series* s) {
    if (s->plan) {
        // The block changed length since it was planned.
        s->plan = nullptr;
        s->evals = 0;
    }
    if (s->evals < UINT16_MAX) s->evals++;
    if (s->evals >= 2 && s->tail > 0) {
        Plan* plan = Planner(s).plan();
        s->plan = plan;
        return run_plan(plan, s);
    }
    return eval_series(s, 0);
}

}  // namespace vanto
