// Control flow: conditionals, loops and the block builders reduce, compose,
// collect and keep.
//
// Every loop looks at the exit state after each body evaluation: a break is
// consumed and ends the loop; a return ends it and stays pending for the
// function that will consume it.
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "core/context.h"
#include "core/error.h"
#include "core/eval.h"
#include "core/fast_paths.h"
#include "core/function.h"
#include "core/kernel.h"
#include "core/native.h"
#include "core/native_registry.h"
#include "core/plan.h"
#include "core/series.h"
#include "core/symbol.h"
#include "types/compare.h"

namespace vanto {

namespace {

// ---- shared mechanisms -----------------------------------------------------------

// A body run once or each turn of a loop.  Bodies are expected to be
// blocks, run as do_block would without its layers; any other value is
// evaluated as a single expression.  The stack is as deep at every turn as
// at the first, so the check of it at the first turn serves them all.
//
// The turns of a counted or conditional loop run a block of plain
// arithmetic as a kernel: checked once, then trusted for as long as only
// kernels run -- this body's and its partner's (the condition of `while`),
// with the loop writing nothing but numbers to its word.
class LoopBody {
public:
    enum Turns { ONCE, KERNEL_TURNS };
    explicit LoopBody(const Value& body, Turns turns = ONCE)
        : body_(body), block_(is_any_block(body.type) ? body.series : nullptr),
          kernel_tries_(turns == KERNEL_TURNS ? 0 : MAX_KERNEL_TRIES) {}
    // The other body run in the same turns, whose kernel this one's trust
    // depends on.
    void pair_with(const LoopBody& partner) { partner_ = &partner; }
    // The turns run kernels that trust each other: nothing but the loop
    // itself can change a context or a word's meaning between them.
    bool trusted() const {
        if (!kernel_ || !partner_) return kernel_ != nullptr;
        if (!partner_->kernel_) return false;
        // The pair's agreement is worked out once per pair of kernels.
        if (agreed_[0] != kernel_ || agreed_[1] != partner_->kernel_) {
            agreed_[0] = kernel_;
            agreed_[1] = partner_->kernel_;
            agree_ = kernels_agree(kernel_, partner_->kernel_);
        }
        return agree_;
    }
    // The loop wrote a value into `cell` (null: into a cell it had to make)
    // before the next turn: a kernel that no longer holds for it is checked
    // again then.
    void wrote(const Value* cell) {
        if (!kernel_) return;
        if (!cell) {
            kernel_ = nullptr;
            return;
        }
        switch (demand_on(cell)) {
            case DEMAND_NONE: return;
            case DEMAND_NO_FUNCTION:
                if (is_callable(cell->type)) kernel_ = nullptr;
                return;
            default:
                if (!kernel_allows(kernel_, cell)) kernel_ = nullptr;
        }
    }
    // The turns first to last of a trusted body without a partner, in the
    // kernel: see run_kernel_turns.
    void run_turns(Value* counter, int64_t first, int64_t last, Value* out) {
        run_kernel_turns(kernel_, counter, first, last, out);
    }

    void run(Value* out) {
        if (kernel_) {
            if (trusted()) return run_kernel(kernel_, out);
            // The partner ran the general way, which may change anything.
            kernel_ = nullptr;
        }
        if (!block_) {
            *out = eval_single(body_);
            return;
        }
        if (!checked_) {
            check_stack();
            checked_ = true;
        }
        if (kernel_tries_ < MAX_KERNEL_TRIES) {
            if ((kernel_ = kernel_ready(block_))) return run_kernel(kernel_, out);
            // Until the block is planned (its second run) there is nothing to ask.
            if (block_->plan) kernel_tries_++;
        }
        run_block_into(block_, out);
    }

private:
    static constexpr int MAX_KERNEL_TRIES = 2;
    static constexpr int DEMAND_CACHE = 4;

    // The kernel's demand on a cell the loop writes, remembered for the
    // few cells a loop writes while the kernel stays the same.
    KernelDemand demand_on(const Value* cell) {
        if (demand_kernel_ != kernel_) {
            demand_kernel_ = kernel_;
            demand_count_ = 0;
        }
        for (int i = 0; i < demand_count_; i++)
            if (demand_cells_[i] == cell) return demands_[i];
        KernelDemand d = kernel_demand(kernel_, cell);
        if (demand_count_ < DEMAND_CACHE) {
            demand_cells_[demand_count_] = cell;
            demands_[demand_count_++] = d;
        }
        return d;
    }
    const Value& body_;
    Series* block_;
    const LoopBody* partner_ = nullptr;
    Kernel* kernel_ = nullptr;
    mutable const Kernel* agreed_[2] = {nullptr, nullptr};
    mutable bool agree_ = false;
    int kernel_tries_;
    bool checked_ = false;
    const Kernel* demand_kernel_ = nullptr;
    const Value* demand_cells_[DEMAND_CACHE] = {};
    KernelDemand demands_[DEMAND_CACHE] = {};
    int demand_count_ = 0;
};

Value body_value(const Value& body) {
    Value v;
    LoopBody(body).run(&v);
    return v;
}

// The loop limit of V2_LOOP_LIMIT, read the first time a limited loop starts.
int64_t loop_limit() {
    static const int64_t limit = [] {
        const char* text = std::getenv("V2_LOOP_LIMIT");
        return text ? std::strtoll(text, nullptr, 10) : 0;
    }();
    return limit;
}

// Counts body evaluations against the loop limit.
struct LoopGuard {
    int64_t limit = loop_limit();
    int64_t done = 0;
    bool may_run() const { return limit == 0 || (limit > 0 && done < limit); }
    void ran() { done++; }
    // The last of the turns `next` to `last` the limit lets run, when it
    // lets the first of them run.
    int64_t last_allowed(int64_t next, int64_t last) {
        if (limit > 0 && limit - done < last - next + 1) return next + (limit - done) - 1;
        return last;
    }
    void ran(int64_t turns) { done += turns; }
};

// A counted loop's turns after turn `done` of `count`: once the body is a
// trusted kernel, the rest run in the kernel itself.  Gives false when the
// body is not (yet) one.
bool rest_in_kernel(LoopBody& turn, LoopGuard& guard, Value* counter, int64_t done, int64_t count, Value* out) {
    if (!turn.trusted() || done >= count || !guard.may_run()) return false;
    int64_t last = guard.last_allowed(done + 1, count);
    turn.run_turns(counter, done + 1, last, out);
    guard.ran(last - done);
    return true;
}

// After a body evaluation: true when the loop must end.  A break is consumed
// here; a return stays pending.
bool loop_ends() {
    if (g_exit_state == EXIT_NONE) return false;
    if (g_exit_state == EXIT_BREAK) g_exit_state = EXIT_NONE;
    return true;
}

// Loop words are set where they resolve; a word no context holds is added
// to the context it is bound to, or to the current one.
// The word argument of a loop must be a word: anything else has no name to set.
void require_word(const Value& word, const char* native) {
    if (!is_any_word(word.type)) raise_expect_arg(native, "word", "word!");
}

// The loop keeps its own copy of the word, whose lookup cache then serves
// every round.
Context* loop_word_start(const Value& word) { return word.word.binding ? word.word.binding : g_current; }

Value* loop_word_cell(Value& word) { return word_resolve(word, loop_word_start(word)); }

// The cell written, or null when the word had none and one was made.
Value* set_loop_word(Value& word, const Value& v) {
    Value* cell = loop_word_cell(word);
    if (cell)
        *cell = v;
    else
        context_append(loop_word_start(word), word.word.sym, v);
    return cell;
}

Value get_loop_word(Value& word) {
    Value* cell = loop_word_cell(word);
    return cell ? *cell : make_unset();
}

int64_t count_of(const Value& v) {
    if (v.type == T_INTEGER) return v.integer;
    if (v.type == T_DECIMAL) return v.decimal >= 9.2e18 ? INT64_MAX : v.decimal <= -9.2e18 ? INT64_MIN : static_cast<int64_t>(v.decimal);
    return 0;
}

// ---- conditionals -------------------------------------------------------------

void native_if(Value* result, Value* args, int) {
    *result = is_truthy(args[0]) ? body_value(args[1]) : make_none();
}

void native_either(Value* result, Value* args, int) {
    *result = body_value(is_truthy(args[0]) ? args[1] : args[2]);
}

void native_unless(Value* result, Value* args, int) {
    *result = is_truthy(args[0]) ? make_none() : body_value(args[1]);
}

void native_else(Value* result, Value*, int) { *result = make_none(); }

void native_all(Value* result, Value* args, int) { *result = any_or_all(args[0], false); }

void native_any(Value* result, Value* args, int) { *result = any_or_all(args[0], true); }

// A selected case body: blocks are evaluated, other values taken as a single
// expression.
Value case_value(const Value& body) { return body_value(body); }

void native_case(Value* result, Value* args, int) {
    const Value& cases = args[0];
    const bool all = is_truthy(args[1]);
    *result = make_none();
    if (cases.type != T_BLOCK) return;
    Series* s = cases.series;
    int32_t pos = 0;
    while (pos < s->tail && g_exit_state == EXIT_NONE) {
        Value condition = eval_expression(s, pos);
        if (pos >= s->tail) {
            if (is_truthy(condition)) *result = condition;
            return;
        }
        Value body = series_cells(s)[pos++];
        if (!is_truthy(condition)) continue;
        *result = case_value(body);
        if (!all) return;
    }
}

// A datatype matches a word spelled like its name, with or without the "!".
bool datatype_matches_word(const Value& datatype, const Value& word) {
    const char* name = type_name(datatype.datatype);
    const char* text = symbol_text(word.word.sym);
    std::size_t len = std::strlen(name);
    return strcasecmp(name, text) == 0 || (std::strlen(text) == len - 1 && strncasecmp(name, text, len - 1) == 0);
}

bool switch_matches(const Value& value, const Value& element) {
    if (element.type == T_DATATYPE && is_any_word(value.type)) return datatype_matches_word(element, value);
    if (value.type == T_DATATYPE && is_any_word(element.type)) return datatype_matches_word(value, element);
    return value_equal(value, element);
}

// The position of the body `switch` runs for value: the first block after
// the first case that matches; -1 when there is none.
int32_t switch_body(const Value& value, const Series* s) {
    int32_t i = 0;
    if (FAST_PATHS && is_any_word(value.type)) {
        // A word, the usual thing switched on, equals only a case of its own
        // word type spelled alike ignoring case, or names a datatype: its
        // folded spelling is looked up once, not per case.
        const uint32_t canon = symbol_canon(value.word.sym);
        for (; i < s->tail; i++) {
            const Value& element = series_cells(s)[i];
            if (element.type == value.type ? symbol_canon(element.word.sym) == canon
                                           : element.type == T_DATATYPE && datatype_matches_word(element, value))
                break;
        }
    } else {
        for (; i < s->tail; i++) {
            const Value& element = series_cells(s)[i];
            if (!is_any_block(element.type) && switch_matches(value, element)) break;
        }
    }
    // The first block after the matching case is its body.
    for (i++; i < s->tail; i++)
        if (is_any_block(series_cells(s)[i].type)) return i;
    return -1;
}

void native_switch(Value* result, Value* args, int) {
    const Value& cases = args[1];
    const bool has_default = is_truthy(args[2]);
    *result = make_none();
    if (cases.type != T_BLOCK) return;
    int32_t at = switch_body(args[0], cases.series);
    if (at >= 0) {
        Value body = series_cells(cases.series)[at];
        *result = do_block(body);
        return;
    }
    if (has_default) *result = case_value(args[3]);
}

// ---- counted and conditional loops -----------------------------------------------

void native_loop(Value* result, Value* args, int) {
    int64_t count = count_of(args[0]);
    Value body = args[1];
    *result = make_none();
    LoopGuard guard;
    LoopBody turn(body, LoopBody::KERNEL_TURNS);
    for (int64_t i = 0; i < count && guard.may_run(); i++) {
        turn.run(result);
        guard.ran();
        if (loop_ends() || rest_in_kernel(turn, guard, nullptr, i + 1, count, result)) return;
    }
}

void native_while(Value* result, Value* args, int) {
    Value condition = args[0], body = args[1];
    *result = make_none();
    LoopGuard guard;
    LoopBody test(condition, LoopBody::KERNEL_TURNS), turn(body, LoopBody::KERNEL_TURNS);
    test.pair_with(turn);
    turn.pair_with(test);
    for (;;) {
        if (guard.limit < 0) return;
        Value c;
        test.run(&c);
        if (loop_ends() || !is_truthy(c) || !guard.may_run()) return;
        turn.run(result);
        guard.ran();
        if (loop_ends()) return;
    }
}

void native_until(Value* result, Value* args, int) {
    Value body = args[0];
    *result = make_none();
    LoopGuard guard;
    LoopBody turn(body, LoopBody::KERNEL_TURNS);
    while (guard.may_run()) {
        turn.run(result);
        guard.ran();
        if (loop_ends() || is_truthy(*result)) return;
    }
}

void native_forever(Value* result, Value* args, int) {
    Value body = args[0];
    *result = make_none();
    LoopGuard guard;
    LoopBody turn(body, LoopBody::KERNEL_TURNS);
    while (guard.may_run()) {
        turn.run(result);
        guard.ran();
        if (loop_ends()) return;
    }
}

void native_repeat(Value* result, Value* args, int) {
    Value word = args[0], body = args[2];
    require_word(word, "repeat");
    int64_t count = count_of(args[1]);
    *result = make_none();
    LoopGuard guard;
    LoopBody turn(body, LoopBody::KERNEL_TURNS);
    for (int64_t i = 1; i <= count && guard.may_run(); i++) {
        set_loop_word(word, make_integer(i));
        turn.run(result);
        guard.ran();
        if (loop_ends()) return;
        // Once the turns are trusted kernels the word's cell cannot move:
        // the kernel writes the count straight into it.
        if (turn.trusted() && i < count) {
            Value* cell = loop_word_cell(word);
            if (cell && rest_in_kernel(turn, guard, cell, i, count, result)) return;
        }
    }
}

// ---- series loops ------------------------------------------------------------------

constexpr int MAX_FOREACH_WORDS = 32;

void native_foreach(Value* result, Value* args, int) {
    Value spec = args[0], data = args[1], body = args[2];
    *result = make_none();
    Value words[MAX_FOREACH_WORDS];
    int k = 0;
    if (spec.type == T_BLOCK) {
        for (int32_t i = spec.index; i < spec.series->tail; i++) {
            const Value& w = series_cells(spec.series)[i];
            if (!is_any_word(w.type)) continue;
            if (k == MAX_FOREACH_WORDS) raise_error("invalid-arg", "foreach");
            words[k++] = w;
        }
        // An empty word block would never advance.
        if (k == 0) raise_error("invalid-arg", "foreach");
    } else if (is_any_word(spec.type)) {
        words[k++] = spec;
    } else {
        raise_error("invalid-arg", "foreach");
    }

    // The body's turns may run as a kernel: the words' new values between
    // them are all that changes, and the kernel is checked again when one
    // of them changes what it runs.
    LoopGuard guard;
    LoopBody turn(body, LoopBody::KERNEL_TURNS);
    if (data.type == T_STRING) {
        for (int32_t i = data.index; i < data.series->tail && guard.may_run(); i++) {
            turn.wrote(set_loop_word(words[0], make_char(series_bytes(data.series)[i])));
            turn.run(result);
            guard.ran();
            if (loop_ends()) return;
        }
    } else if (is_any_block(data.type)) {
        for (int32_t i = data.index; i < data.series->tail && guard.may_run(); i += k) {
            for (int w = 0; w < k; w++) {
                int64_t at = int64_t{i} + w;
                turn.wrote(set_loop_word(words[w], at < data.series->tail ? series_cells(data.series)[at] : make_none()));
            }
            turn.run(result);
            guard.ran();
            if (loop_ends()) return;
        }
    }
}

bool walkable(const Value& v) { return (v.type == T_STRING || v.type == T_BINARY || v.type == T_BLOCK); }

void walk_series(Value* result, Value word, int64_t step, const Value& body) {
    *result = make_none();
    require_word(word, "forall");
    Value saved = get_loop_word(word);
    if (saved.type == T_UNSET || saved.type == T_NONE) return;
    LoopGuard guard;
    LoopBody turn(body);
    struct Restore {
        Value& word;
        const Value& saved;
        ~Restore() { set_loop_word(word, saved); }
    } restore{word, saved};
    for (;;) {
        Value cur = get_loop_word(word);
        if (!walkable(cur) || cur.index >= cur.series->tail || !guard.may_run()) return;
        turn.run(result);
        guard.ran();
        if (loop_ends()) return;
        cur = get_loop_word(word);
        if (walkable(cur)) {
            int64_t next = int64_t{cur.index} + step;
            cur.index = static_cast<int32_t>(next > cur.series->tail ? cur.series->tail : next);
            set_loop_word(word, cur);
        }
    }
}

void native_forall(Value* result, Value* args, int) { walk_series(result, args[0], 1, args[1]); }

void native_forskip(Value* result, Value* args, int) {
    int64_t step = args[1].type == T_INTEGER && args[1].integer > 0 ? args[1].integer : 1;
    walk_series(result, args[0], step, args[2]);
}

// Generic addition for `for`: the add native's own rules.
Value add_values(const Value& a, const Value& b) {
    static const int add_row = native_row_index("add");
    NativeHandler add = native_handler(add_row);
    if (!add) raise_error("native-not-implemented", "add");
    Value args[2] = {a, b};
    Value out = make_none();
    add(&out, args, 2);
    return out;
}

bool is_zero(const Value& v) {
    return (v.type == T_INTEGER && v.integer == 0) || (v.type == T_DECIMAL && v.decimal == 0.0) ||
           (v.type == T_MONEY && v.integer == 0) || (v.type == T_TIME && v.time.seconds == 0 && v.time.nanos == 0) ||
           (v.type == T_PAIR && v.pair.x == 0 && v.pair.y == 0);
}

// Whether a bump counts up (1) or down (-1): compared with the zero of its
// own datatype, since the ordering finds a money amount or a pair against the
// integer 0 not comparable, and such a loop would never reach its end.
int bump_direction(const Value& bump) {
    switch (bump.type) {
        case T_MONEY: return bump.integer > 0 ? 1 : -1;
        case T_PAIR: return value_compare(bump, make_pair(0, 0));
        case T_TIME: return bump.time.seconds > 0 || bump.time.nanos > 0 ? 1 : -1;
        case T_TUPLE: {
            // The zero of the bump's length; hidden bytes stay, as they take
            // part in the ordering.
            Value zero = bump;
            for (int i = 0; i < bump.tuple_len && i < MAX_TUPLE; i++) zero.tuple[i] = 0;
            return value_compare(bump, zero);
        }
        default: return value_compare(bump, make_integer(0));
    }
}

void native_for(Value* result, Value* args, int) {
    Value word = args[0], current = args[1], end = args[2], bump = args[3], body = args[4];
    require_word(word, "for");
    *result = make_none();
    if (is_zero(bump)) bump = make_integer(1);
    const int direction = bump_direction(bump);
    LoopGuard guard;
    LoopBody turn(body, LoopBody::KERNEL_TURNS);
    const int64_t cap = guard.limit == 0 ? 1000000 : INT64_MAX;
    for (int64_t steps = 0; steps < cap && guard.may_run(); steps++) {
        int c = value_compare(current, end);
        if ((direction > 0 && c > 0) || (direction < 0 && c < 0)) return;
        set_loop_word(word, current);
        turn.run(result);
        guard.ran();
        if (loop_ends()) return;
        // A counter that cannot move toward the end any more is done: one
        // past the largest amount or time (overflow), one that wrapped
        // around past the largest integer, a decimal too large to change.
        // A bump of no known direction runs to the cap as before.
        Value next;
        try {
            next = add_values(current, bump);
        } catch (const ScriptError& e) {
            if (e.id == "overflow") return;
            throw;
        }
        if (direction != 0 && value_compare(next, current) != direction) return;
        current = next;
    }
}

void native_remove_each(Value* result, Value* args, int) {
    Value word = args[0], data = args[1], body = args[2];
    require_word(word, "remove-each");
    if (data.type != T_BLOCK) {
        *result = data;
        return;
    }
    int32_t i = data.index;
    while (i < data.series->tail) {
        set_loop_word(word, series_cells(data.series)[i]);
        // After a break or return the remaining evaluations end at once.
        Value r = g_exit_state == EXIT_NONE ? body_value(body) : make_unset();
        if (g_exit_state == EXIT_NONE && is_truthy(r))
            series_remove(data.series, i, 1);
        else
            i++;
    }
    *result = data;
}

// ---- block builders -------------------------------------------------------------------

void native_reduce(Value* result, Value* args, int) { *result = reduce_value(args[0]); }

void native_compose(Value* result, Value* args, int) {
    const Value& v = args[0];
    if (!is_any_block(v.type)) {
        *result = v;
        return;
    }
    Value out = make_block(v.series->tail);
    for (int32_t i = 0; i < v.series->tail; i++) {
        Value element = series_cells(v.series)[i];
        if (element.type != T_PAREN) {
            series_append_cell(out.series, element);
            continue;
        }
        Value r = do_block(element);
        if (r.type == T_BLOCK && r.series->tail - r.index == 1)
            series_append_cell(out.series, series_cells(r.series)[r.index]);
        else
            series_append_cell(out.series, r);
    }
    *result = out;
}

// The block `keep` appends to while a collect runs.  Static, so the
// collector sees it.
struct CollectState {
    bool collecting;
    Value block;
};
CollectState g_collect = {false, {}};

void native_collect(Value* result, Value* args, int) {
    struct Restore {
        CollectState saved = g_collect;
        ~Restore() { g_collect = saved; }
    } restore;
    g_collect.collecting = true;
    g_collect.block = make_block(8);
    body_value(args[0]);
    *result = g_collect.block;
}

void native_keep(Value* result, Value* args, int) {
    if (g_collect.collecting) series_append_cell(g_collect.block.series, args[0]);
    *result = args[0];
}

const NativeBinding CONTROL_NATIVES[] = {
    {"if", native_if},           {"either", native_either},   {"unless", native_unless},
    {"else", native_else},       {"all", native_all},         {"any", native_any},
    {"case", native_case},       {"switch", native_switch},   {"loop", native_loop},
    {"while", native_while},     {"until", native_until},     {"forever", native_forever},
    {"repeat", native_repeat},   {"foreach", native_foreach}, {"forall", native_forall},
    {"forskip", native_forskip}, {"for", native_for},         {"remove-each", native_remove_each},
    {"reduce", native_reduce},   {"compose", native_compose}, {"collect", native_collect},
    {"keep", native_keep},
};

}  // namespace

void register_control_natives() {
    register_natives(CONTROL_NATIVES);
    set_switch_body(switch_body);
}

}  // namespace vanto
