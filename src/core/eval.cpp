#include "core/eval.h"

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/alloc.h"
#include "core/context.h"
#include "core/error.h"
#include "core/function.h"
#include "core/native.h"
#include "core/plan.h"
#include "core/series.h"
#include "core/services.h"
#include "core/symbol.h"

namespace vanto {

int g_exit_state = EXIT_NONE;
Value g_return_value;
Series* g_eval_series = nullptr;
int32_t g_eval_pos = 0;

// ---- native stack guard ------------------------------------------------------

// Deep recursion of scripts (or of blocks nested in blocks) recurses on the
// native stack; stop with an error well before the operating system's limit
// instead of crashing.
char* g_stack_limit = nullptr;

void init_stack_guard(char* base) {
    struct rlimit rl;
    std::size_t limit = 8u << 20;
    if (getrlimit(RLIMIT_STACK, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY) limit = rl.rlim_cur;
    if (limit > (1u << 30)) limit = 1u << 30;
    // Leave a margin for the frames between two checks and for error handling.
    std::size_t room = limit > (1u << 20) ? limit - (512u << 10) : limit / 2;
    g_stack_limit = base - room;
}

void raise_stack_overflow() { raise_error("stack-overflow"); }

// ---- diagnostics ---------------------------------------------------------------

void write_near(Series* s, int32_t pos) {
    int32_t from = pos - 6 < 0 ? 0 : pos - 6;
    for (int32_t i = from; i <= pos + 5 && i < s->tail; i++) {
        Value text = mold_value(series_cells(s)[i]);
        std::fputc(' ', stderr);
        std::fwrite(series_bytes(text.series), 1, static_cast<std::size_t>(text.series->tail), stderr);
    }
}

void trace_error(const char* id, const char* arg1, const char* arg2) {
    static const bool enabled = std::getenv("V2_TRACE") != nullptr;
    if (!enabled || !g_eval_series || g_eval_series->tail == 0) return;
    std::fflush(stdout);
    std::fprintf(stderr, "** error '%s %s %s' near:", id ? id : "", arg1 ? arg1 : "", arg2 ? arg2 : "");
    write_near(g_eval_series, g_eval_pos);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

void raise_not_defined(const Value& word, bool diagnose) {
    const char* name = symbol_text(word.word.sym);
    if (diagnose && g_eval_series) {
        std::fflush(stdout);
        std::fprintf(stderr, "** not-defined '%s' idx=%d len=%d root?=%d near:", name, g_eval_pos + 1,
                     g_eval_series->tail, context_find(g_global, word.word.sym) ? 1 : 0);
        write_near(g_eval_series, g_eval_pos + 1);
        std::fputc('\n', stderr);
        std::fflush(stderr);
    }
    raise_error("not-defined", name);
}

// ---- blocks --------------------------------------------------------------------

namespace {

struct CurrentContextScope {
    Context* saved;
    explicit CurrentContextScope(Context* ctx) : saved(g_current) { g_current = ctx; }
    ~CurrentContextScope() { g_current = saved; }
};

}  // namespace

Value eval_series(Series* s, int32_t pos) {
    Value result = make_unset();
    while (pos < s->tail && g_exit_state == EXIT_NONE) result = eval_expression(s, pos);
    return result;
}

Value eval_block(const Value& block, Context* ctx) {
    if (!holds_cells(block.type)) return block;
    check_stack();
    if (ctx == g_current) return run_block(block.series);
    CurrentContextScope scope(ctx);
    return run_block(block.series);
}

Value do_block(const Value& block) { return eval_block(block, g_current); }

Value eval_single(const Value& v) {
    Value block = make_block(1);
    series_append_cell(block.series, v);
    int32_t pos = 0;
    return eval_expression(block.series, pos);
}

Value reduce_value(const Value& v) {
    if (!is_any_block(v.type)) return v;
    Value out = make_block(8);
    Series* s = v.series;
    int32_t pos = v.index;
    ExpressionWalk walk(s);
    while (pos < s->tail && g_exit_state == EXIT_NONE) series_append_cell(out.series, walk.next(pos));
    return out;
}

Value simple_value(const Value& v) {
    switch (v.type) {
        case T_WORD:
        case T_GET_WORD: {
            Value w = v;
            Value* cell = word_lookup(w);
            if (!cell) raise_not_defined(v, false);
            return *cell;
        }
        case T_LIT_WORD: {
            Value w = v;
            w.type = T_WORD;
            return w;
        }
        case T_PAREN:
            return do_block(v);
        default:
            return v;
    }
}

// ---- terms and expressions ---------------------------------------------------------

bool g_set_trace = std::getenv("V2_SETTRACE") != nullptr;

// With V2_SETTRACE set, assignments to a few names used to follow the view
// system print a line first.
static void trace_set(const Value& word) {
    if (!g_set_trace) return;
    const char* name = symbol_text(word.word.sym);
    if (std::strcmp(name, "facet-words") && std::strcmp(name, "vid-words") && std::strcmp(name, "track")) return;
    std::fprintf(stderr, "SET %s wc=%p Current=%p Root=%p\n", name, static_cast<void*>(word.word.binding),
                 static_cast<void*>(g_current), static_cast<void*>(g_global));
}

void assign_set_word(Series* s, int32_t at, const Value& word, const Value& v) {
    // The right-hand side may have changed the block; assign through the
    // cell (keeping its lookup cache) only when it still holds this word.
    Value copy = word;
    Value* cell = &copy;
    if (at < s->tail) {
        Value* now = cell_at(s, at);
        if (now->type == T_SET_WORD && now->word.sym == word.word.sym && now->word.binding == word.word.binding)
            cell = now;
    }
    if (v.type == T_NATIVE && v.func->native_index == -1) resolve_native_by_name(v.func, cell->word.sym);
    if (v.type == T_FUNCTION && v.func->name == 0) v.func->name = cell->word.sym;
    trace_set(*cell);
    word_assign(*cell, v);
}

static Value eval_set_word(Series* s, int32_t at, int32_t& pos) {
    // A set-word's value may start with another set-word: a long chain of
    // them nests this deep.
    check_stack();
    Value word = series_cells(s)[at];
    Value v = eval_expression(s, pos);
    assign_set_word(s, at, word, v);
    return v;
}

// The term types other than words and literals, kept out of line so the
// common cases run in a small frame.
[[gnu::noinline]] static Value eval_other_term(Value* at, Series* s, int32_t& pos) {
    Value v = *at;
    switch (v.type) {
        case T_GET_WORD: {
            Value* cell = word_lookup(*at);
            if (!cell) raise_not_defined(v, false);
            return *cell;
        }
        case T_LIT_WORD:
            v.type = T_WORD;
            return v;
        case T_PAREN:
            return do_block(v);
        case T_PATH:
            return eval_path(v, s, pos);
        case T_SET_PATH:
            return eval_set_path(v, s, pos);
        case T_GET_PATH:
            return eval_get_path(v);
        default:
            return v;
    }
}

[[gnu::noinline]] static Value undefined_word(Value* at) { raise_not_defined(*at, true); }

// The body of a term, inlined into the expression loop that runs it most.
[[gnu::always_inline]] static inline Value term_at(Series* s, int32_t& pos) {
    if (pos >= s->tail) return make_unset();
    g_eval_series = s;
    g_eval_pos = pos;
    Value* at = cell_at(s, pos++);
    if (at->type == T_WORD) {
        Value* cell = word_resolve(*at, at->word.binding ? at->word.binding : g_current);
        if (!cell) return undefined_word(at);
        if (is_callable(cell->type)) return gather_and_call(cell->func, s, pos);
        return *cell;
    }
    switch (at->type) {
        case T_SET_WORD:
            return eval_set_word(s, pos - 1, pos);
        case T_GET_WORD: case T_LIT_WORD: case T_PAREN:
        case T_PATH: case T_SET_PATH: case T_GET_PATH:
            return eval_other_term(at, s, pos);
        default:
            return *at;
    }
}

Value eval_term(Series* s, int32_t& pos) { return term_at(s, pos); }

// The infix operator at pos, if the next cell is a word that resolves (from
// the current context, ignoring the word's own binding) to an infix native.
static FunctionRecord* infix_at(Series* s, int32_t pos) {
    if (pos >= s->tail) return nullptr;
    Value& next = series_cells(s)[pos];
    if (next.type != T_WORD) return nullptr;
    Value* cell = word_resolve(next, g_current);
    if (!cell || cell->type != T_NATIVE || !cell->func->infix) return nullptr;
    return cell->func;
}

Value eval_expression(Series* s, int32_t& pos) {
    Value result = term_at(s, pos);
    continue_infix(result, s, pos);
    return result;
}

void continue_infix(Value& result, Series* s, int32_t& pos) {
    while (FunctionRecord* op = infix_at(s, pos)) {
        pos++;
        Value args[2];
        args[0] = result;
        args[1] = term_at(s, pos);
        result = call_function(op, args, 2);
    }
}

// ---- gathering arguments ------------------------------------------------------------

Value gather_one(uint8_t kind, Series* s, int32_t& pos) {
    if (pos >= s->tail) return make_unset();
    if (kind == ARG_EVALUATED) {
        // A literal argument (a block, a number) not followed by a word that
        // could be an operator is taken as it stands -- still recorded as
        // the term evaluated, as evaluating it would.
        const Value* at = series_cells(s) + pos;
        if (is_inert(at->type) && (pos + 1 >= s->tail || at[1].type != T_WORD)) {
            g_eval_series = s;
            g_eval_pos = pos++;
            return *at;
        }
        return eval_expression(s, pos);
    }
    Value v = series_cells(s)[pos++];
    if (kind == ARG_QUOTED) {
        if (v.type == T_WORD || v.type == T_SET_WORD || v.type == T_LIT_WORD) {
            v.type = T_WORD;
        } else if (v.type == T_GET_WORD) {
            Value* cell = word_lookup(v);
            v = cell ? *cell : make_unset();
        }
    }
    return v;
}

static Value gather_make(FunctionRecord* f, Series* s, int32_t& pos) {
    Value first = eval_expression(s, pos);
    return make_with_first(f, first, s, pos);
}

Value make_with_first(FunctionRecord* f, const Value& first, Series* s, int32_t& pos) {
    Value args[4] = {make_unset(), make_unset(), make_unset(), make_unset()};
    int n = 0;
    args[n++] = first;
    int more = 1;
    if (args[0].type == T_DATATYPE) {
        switch (args[0].datatype) {
            case T_FUNCTION: {
                more = 2;
                break;
            }
            case T_ROUTINE:
                more = 3;
                break;
            default:
                more = 1;
        }
    }
    for (int i = 0; i < more; i++) args[n++] = eval_expression(s, pos);
    if (args[0].type == T_DATATYPE) {
        static const uint32_t make_sym = intern("make");
        const bool function_maker = args[0].datatype == T_FUNCTION;
        const bool struct_maker = args[0].datatype == T_STRUCT;
        if (function_maker && pos < s->tail) {
            const Value& next = series_cells(s)[pos];
            if ((next.type == T_WORD && same_word(next.word.sym, make_sym)) || next.type == T_PAREN)
                args[n++] = eval_expression(s, pos);
        } else if (struct_maker && pos < s->tail) {
            args[n++] = eval_expression(s, pos);
        }
    }
    return call_function(f, args, n);
}

// Rows whose argument gathering is special, looked up once.
static const int g_do_row = native_row_index("do");
static const int g_make_row = native_row_index("make");

static inline SpecialGathering gathering_of(const FunctionRecord* f) {
    if (!f->is_native) return GATHER_BY_SPEC;
    return f->native_index == g_do_row ? GATHER_DO : f->native_index == g_make_row ? GATHER_MAKE : GATHER_BY_SPEC;
}

SpecialGathering special_gathering(const FunctionRecord* f) { return gathering_of(f); }

Value gather_and_call(FunctionRecord* f, Series* s, int32_t& pos, const uint32_t* pending, int pending_count) {
    // Each argument may be another call (`negate negate ... 1`): nesting
    // written into a block recurses here with no block or body between.
    check_stack();
    switch (gathering_of(f)) {
        case GATHER_DO: {
            Value v = eval_expression(s, pos);
            if (v.type == T_FUNCTION || v.type == T_NATIVE) return gather_and_call(v.func, s, pos);
            return call_function(f, &v, 1);
        }
        case GATHER_MAKE:
            return gather_make(f, s, pos);
        case GATHER_BY_SPEC:
            break;
    }

    // Slots live on the native stack for ordinary specs, so a call allocates
    // nothing per argument.
    constexpr int INLINE_SLOTS = 16;
    Value inline_slots[INLINE_SLOTS];
    int total = f->slot_count;
    Value* slots = total <= INLINE_SLOTS ? inline_slots : static_cast<Value*>(mem_alloc(sizeof(Value) * total));
    for (int i = 0; i < f->arg_count; i++) slots[i] = gather_one(f->args[i].kind, s, pos);
    return finish_call(f, slots, s, pos, pending, pending_count);
}

Value finish_call(FunctionRecord* f, Value* slots, Series* s, int32_t& pos, const uint32_t* pending,
                  int pending_count) {
    int total = f->slot_count;
    // Refinement slots start as none; the ones used are filled below.  A
    // none cell is all zero bytes, so many (find has a dozen on every call)
    // are cleared at once; a few are quicker stored one by one.
    static_assert(T_NONE == 0, "a cleared cell is none");
    int unfilled = total - f->arg_count;
    if (unfilled > 4) {
        std::memset(static_cast<void*>(slots + f->arg_count), 0, sizeof(Value) * static_cast<std::size_t>(unfilled));
    } else {
        for (int i = f->arg_count; i < total; i++) slots[i] = make_none();
    }
    bool refinement_follows = pos < s->tail && series_cells(s)[pos].type == T_REFINEMENT;
    if (f->refinement_count == 0 || (pending_count == 0 && !refinement_follows))
        return call_function(f, slots, total);

    uint64_t used[MAX_REFINEMENTS / 64] = {0};
    auto use_refinement = [&](int k) {
        used[k / 64] |= uint64_t{1} << (k % 64);
        const SpecRefinement& r = f->refinements[k];
        slots[r.slot] = make_logic(true);
        for (int j = 0; j < r.arg_count; j++)
            slots[r.slot + 1 + j] = gather_one(f->ref_args[r.first_arg + j].kind, s, pos);
    };
    auto is_used = [&](int k) { return (used[k / 64] >> (k % 64)) & 1; };
    // Refinement names match exactly, case included.
    auto find_refinement = [&](uint32_t name) {
        for (int k = 0; k < f->refinement_count; k++)
            if (f->refinements[k].name == name) return k;
        return -1;
    };

    for (int i = 0; i < pending_count; i++) {
        int k = find_refinement(pending[i]);
        if (k >= 0 && !is_used(k)) use_refinement(k);
    }
    while (pos < s->tail) {
        const Value& next = series_cells(s)[pos];
        if (next.type != T_REFINEMENT) break;
        int k = find_refinement(next.word.sym);
        if (k < 0 || is_used(k)) break;
        pos++;
        use_refinement(k);
    }
    return call_function(f, slots, total);
}

}  // namespace vanto
