#include "core/function.h"

#include <cstring>
#include <utility>
#include <vector>

#include "core/alloc.h"
#include "core/context.h"
#include "core/error.h"
#include "core/eval.h"
#include "core/kernel.h"
#include "core/native.h"
#include "core/plan.h"
#include "core/series.h"
#include "core/services.h"
#include "core/symbol.h"

namespace vanto {

FunctionRecord* g_current_native = nullptr;

static FunctionRecord* new_record() {
    FunctionRecord* f = mem_new<FunctionRecord>();
    f->refcount = 1;
    f->native_index = -1;
    f->spec = make_block(1);
    f->body = make_none();
    return f;
}

void parse_spec(FunctionRecord* f, const Value& spec) {
    SpecParam args[MAX_ARGS];
    SpecRefinement refs[MAX_REFINEMENTS];
    SpecParam ref_args[MAX_REFINEMENT_ARGS];
    uint32_t locals[MAX_LOCALS];
    int nargs = 0, nrefs = 0, nref_args = 0, nlocals = 0;

    static const uint32_t local_sym = intern("local");
    enum { PLAIN, REFINEMENT, LOCALS } state = PLAIN;
    bool dropping = false;  // inside a refinement beyond the limit: its words are ignored

    if (has_series(spec.type) && holds_cells(spec.type)) {
        Series* s = spec.series;
        for (int32_t i = 0; i < s->tail; i++) {
            const Value& v = series_cells(s)[i];
            if (v.type == T_REFINEMENT) {
                if (same_word(v.word.sym, local_sym)) {
                    state = LOCALS;
                } else if (nrefs < MAX_REFINEMENTS) {
                    refs[nrefs++] = SpecRefinement{v.word.sym, static_cast<int16_t>(nref_args), 0, 0};
                    state = REFINEMENT;
                    dropping = false;
                } else {
                    state = REFINEMENT;
                    dropping = true;
                }
                continue;
            }
            if (v.type != T_WORD && v.type != T_LIT_WORD && v.type != T_GET_WORD) continue;
            uint8_t kind = v.type == T_WORD ? ARG_EVALUATED : v.type == T_LIT_WORD ? ARG_QUOTED : ARG_RAW;
            if (state == LOCALS) {
                if (nlocals < MAX_LOCALS) locals[nlocals++] = v.word.sym;
            } else if (state == PLAIN) {
                if (nargs < MAX_ARGS) args[nargs++] = SpecParam{v.word.sym, kind};
            } else if (!dropping && nref_args < MAX_REFINEMENT_ARGS) {
                ref_args[nref_args++] = SpecParam{v.word.sym, kind};
                refs[nrefs - 1].arg_count++;
            }
        }
    }

    int slot = nargs;
    for (int k = 0; k < nrefs; k++) {
        refs[k].slot = static_cast<int16_t>(slot);
        slot += 1 + refs[k].arg_count;
    }

    f->arg_count = static_cast<int16_t>(nargs);
    f->refinement_count = static_cast<int16_t>(nrefs);
    f->ref_arg_total = static_cast<int16_t>(nref_args);
    f->local_count = static_cast<int16_t>(nlocals);
    f->slot_count = static_cast<int16_t>(slot);
    f->handler_slots = f->slot_count;
    f->args = static_cast<SpecParam*>(mem_alloc_atomic(sizeof(SpecParam) * (nargs ? nargs : 1)));
    f->refinements = static_cast<SpecRefinement*>(mem_alloc_atomic(sizeof(SpecRefinement) * (nrefs ? nrefs : 1)));
    f->ref_args = static_cast<SpecParam*>(mem_alloc_atomic(sizeof(SpecParam) * (nref_args ? nref_args : 1)));
    f->locals = static_cast<uint32_t*>(mem_alloc_atomic(sizeof(uint32_t) * (nlocals ? nlocals : 1)));
    std::memcpy(f->args, args, sizeof(SpecParam) * nargs);
    std::memcpy(f->refinements, refs, sizeof(SpecRefinement) * nrefs);
    std::memcpy(f->ref_args, ref_args, sizeof(SpecParam) * nref_args);
    std::memcpy(f->locals, locals, sizeof(uint32_t) * nlocals);
}

// A function record over a body the record may bind: the caller's own copy.
static FunctionRecord* function_record_over(const Value& spec, const Value& body) {
    FunctionRecord* f = new_record();
    f->spec = spec;
    f->body = body;
    parse_spec(f, spec);
    if (f->slot_count > MAX_SLOTS) raise_error("invalid-arg", "spec");

    Context* parent = nullptr;
    if (holds_cells(body.type)) parent = defining_context(body.series);
    if (!parent && holds_cells(spec.type)) parent = defining_context(spec.series);
    if (!parent) parent = g_current;
    f->parent = parent;

    // The context holds the slots in slot order, then the locals, so a call
    // can copy its argument array straight into it.
    Context* ctx = context_new(parent, f->slot_count + f->local_count + 1);
    for (int i = 0; i < f->arg_count; i++) context_append(ctx, f->args[i].name, make_none());
    for (int k = 0; k < f->refinement_count; k++) {
        const SpecRefinement& r = f->refinements[k];
        context_append(ctx, r.name, make_none());
        for (int j = 0; j < r.arg_count; j++) context_append(ctx, f->ref_args[r.first_arg + j].name, make_none());
    }
    for (int i = 0; i < f->local_count; i++) context_append(ctx, f->locals[i], make_none());
    f->context = ctx;
    if (holds_cells(body.type)) bind_block(body.series, ctx, false);
    return f;
}

FunctionRecord* make_function_record(const Value& spec, const Value& body) {
    // Each function binds a body of its own.  Binding the block it was given
    // in place would make two functions made from one literal body (a
    // function returned by another, say) share their words, so calling the
    // first would read the second one's arguments.
    Value own = body;
    if (holds_cells(body.type)) own.series = series_copy_deep(body.series, 0);
    return function_record_over(spec, own);
}

// The most slots any record of a table row has laid out: the table's spec
// and the library's declaration of it are what its handler was written
// for.  A record with fewer gets the rest as none, never memory past them.
static void note_row_layout(FunctionRecord* f) {
    if (f->native_index < 0 || f->native_index >= NATIVE_ROW_COUNT) return;
    static std::vector<int16_t> row_slots(NATIVE_ROW_COUNT, 0);
    int16_t& most = row_slots[f->native_index];
    if (f->slot_count > most) most = f->slot_count;
    f->handler_slots = most;
}

FunctionRecord* make_native_record(const char* name, const char* spec_text) {
    FunctionRecord* f = new_record();
    f->is_native = true;
    f->name = intern(name);
    f->native_index = native_row_index(name);
    f->handler = native_handler(f->native_index);
    f->spec = load_text(spec_text);
    parse_spec(f, f->spec);
    note_row_layout(f);
    return f;
}

FunctionRecord* make_declared_native(const Value& spec) {
    FunctionRecord* f = new_record();
    f->is_native = true;
    f->spec = spec;
    parse_spec(f, spec);
    if (f->slot_count > MAX_SLOTS) raise_error("invalid-arg", "spec");
    return f;
}

void resolve_native_by_name(FunctionRecord* f, uint32_t name) {
    if (f->native_index != -1) return;
    f->native_index = native_row_index(symbol_text(name));
    f->handler = native_handler(f->native_index);
    f->name = name;
    note_row_layout(f);
}

Value make_function_value(FunctionRecord* f) {
    Value v = make_typed(f->routine ? T_ROUTINE : f->is_native ? T_NATIVE : T_FUNCTION);
    v.func = f;
    return v;
}

// Deep copy of a method's body for the new object.  Words bound to the
// prototype move to the new object.  Words bound to the old function's own
// context are unbound: creating the new function binds its arguments and
// locals again, and must not see the old context when it picks a parent.
// Each series is copied once, so shared and cyclic blocks keep their shape.
namespace {

class BodyCopier {
public:
    BodyCopier(Context* from, Context* to, Context* old_function)
        : from_(from), to_(to), old_function_(old_function) {}

    Series* copy(Series* s) {
        for (const auto& done : done_)
            if (done.first == s) return done.second;
        check_stack();
        Series* c = series_make(SER_CELLS, s->tail);
        done_.emplace_back(s, c);
        for (int32_t i = 0; i < s->tail; i++) {
            Value v = series_cells(s)[i];
            if (v.type == T_WORD || v.type == T_SET_WORD || v.type == T_GET_WORD) {
                if (v.word.binding == from_) v.word.binding = to_;
                else if (v.word.binding == old_function_) v.word.binding = nullptr;
            } else if (holds_cells(v.type)) {
                v.series = copy(v.series);
            }
            series_append_cell(c, v);
        }
        c->tail_newline = s->tail_newline;
        return c;
    }

private:
    Context* from_;
    Context* to_;
    Context* old_function_;
    // Original and copy; every pointer here is also held by the prototype or
    // by the copy under construction, so the collector keeps both alive.
    std::vector<std::pair<Series*, Series*>> done_;
};

}  // namespace

Value copy_function_for_object(const Value& method, Context* from, Context* to) {
    if (method.type != T_FUNCTION) return method;
    const FunctionRecord* old = method.func;
    Value body = old->body;
    if (holds_cells(body.type)) body.series = BodyCopier(from, to, old->context).copy(body.series);
    FunctionRecord* f = function_record_over(old->spec, body);
    f->name = old->name;
    // A method of the prototype had the prototype as its parent; its copy
    // has the new object.  The new context has never been searched, so
    // changing its parent cannot invalidate a cached lookup.
    Context* parent = old->parent == from ? to : old->parent;
    if (parent && f->parent != parent) {
        f->parent = parent;
        f->context->parent = parent;
    }
    return make_function_value(f);
}

int refinement_slot(const FunctionRecord* f, const char* name) {
    for (int k = 0; k < f->refinement_count; k++)
        if (std::strcmp(symbol_text(f->refinements[k].name), name) == 0) return f->refinements[k].slot;
    return -1;
}

namespace {

// Copies the cells of a call.  One or two (most small functions) are moved
// inline, where a library call would cost more than the copy; more go to
// memcpy, which moves them in wide chunks.
inline void copy_cells(Value* to, const Value* from, int32_t n) {
    if (n <= 2) {
        for (int32_t i = 0; i < n; i++) to[i] = from[i];
        return;
    }
    std::memcpy(static_cast<void*>(to), from, sizeof(Value) * static_cast<std::size_t>(n));
}

// Puts a function's context back as the call found it, on every way out of
// the body: normal end, error and throw alike.  (Leaving the interrupted
// call's values behind would let an outer activation of a recursive function
// read the inner activation's arguments after a caught error.)
struct ContextRestore {
    Context* ctx;
    Context* previous_current;
    Value* saved;
    int32_t saved_count;
    int32_t copied;

    ~ContextRestore() {
        if (ctx->count != saved_count) context_truncate(ctx, saved_count);
        copy_cells(ctx->values, saved, copied);
        g_current = previous_current;
    }
};

// Cells saved per call live in this buffer on the native stack when they fit,
// so an ordinary call allocates nothing.
constexpr int INLINE_SAVE = 16;

}  // namespace

static Value call_native(FunctionRecord* f, Value* args, int count);

// Handlers read every slot their row's layout has; a call that supplied
// fewer (do of a function value, a native declared again with a shorter
// spec) gets unset arguments and none for the rest, as cleared slots would
// hold.  The handler is told the count the record's own spec lays out.
// Kept out of line so ordinary calls do not carry the large buffer in their
// frame.
[[gnu::noinline]] static Value call_native_padded(FunctionRecord* f, Value* args, int count) {
    Value padded[MAX_SLOTS];
    for (int i = 0; i < f->handler_slots; i++)
        padded[i] = i < count ? args[i] : i < f->arg_count ? make_unset() : make_none();
    return call_handler(f, padded, count > f->slot_count ? count : f->slot_count);
}

static Value call_native(FunctionRecord* f, Value* args, int count) {
    NativeHandler handler = f->handler;
    if (!handler) raise_error("native-not-implemented", f->name ? symbol_text(f->name) : "?");
    if (count < f->handler_slots) return call_native_padded(f, args, count);
    return call_handler(f, args, count);
}

// ---- bodies that forward their arguments ------------------------------------

// A function whose body is the single expression `do <native> :a :b ...`,
// each get-word one of its own arguments (the library's wrappers of natives
// are written so), is called by handing those argument cells to the native
// directly.  The call still enters the function's context as usual, so the
// native sees what it would see from the body; only the walk of the body's
// cells is skipped.  Each call checks that the body still has that shape and
// that `do` still names the native `do`; when not, the body runs as usual.
constexpr int MAX_FORWARDED = 8;

struct Forwarding {
    FunctionRecord* native;          // the native done
    uint8_t native_type;             // its cell type (native! or routine!)
    uint32_t do_sym;                 // the spelling of `do` in the body
    int32_t count;                   // arguments handed on
    uint32_t syms[MAX_FORWARDED];    // the get-words, in order
    int32_t slots[MAX_FORWARDED];    // the context cells they read
};

static bool is_do_native(const FunctionRecord* f) {
    static const int do_row = native_row_index("do");
    static const NativeHandler do_handler = native_handler(do_row);
    return f->is_native && f->native_index == do_row && f->handler == do_handler;
}

static Forwarding* describe_forwarding(const FunctionRecord* f) {
    Series* body = f->body.series;
    int32_t count = body->tail - 2;
    if (count < 0 || count > MAX_FORWARDED) return nullptr;
    const Value* cells = series_cells(body);
    static const uint32_t do_sym = intern("do");
    if (cells[0].type != T_WORD || !same_word(cells[0].word.sym, do_sym)) return nullptr;
    if (cells[1].type != T_NATIVE && cells[1].type != T_ROUTINE) return nullptr;
    const FunctionRecord* native = cells[1].func;
    // The native takes exactly these arguments, each evaluated.
    if (native->arg_count != count || native->slot_count != count) return nullptr;
    for (int i = 0; i < count; i++)
        if (native->args[i].kind != ARG_EVALUATED) return nullptr;
    Forwarding* fw = mem_new<Forwarding>();
    fw->native = cells[1].func;
    fw->native_type = cells[1].type;
    fw->do_sym = cells[0].word.sym;
    fw->count = count;
    for (int i = 0; i < count; i++) {
        const Value& w = cells[2 + i];
        if (w.type != T_GET_WORD || w.word.binding != f->context) return nullptr;
        int slot = context_find_index(f->context, w.word.sym);
        if (slot < 0 || slot >= f->slot_count) return nullptr;
        fw->syms[i] = w.word.sym;
        fw->slots[i] = slot;
    }
    return fw;
}

// The body is still the forwarding one described, and its `do` still names
// the do native, looking from ctx.
static bool forwarding_holds(const FunctionRecord* f, const Forwarding* fw, Context* ctx) {
    Series* body = f->body.series;
    if (body->tail != fw->count + 2) return false;
    Value* cells = series_cells(body);
    if (cells[0].type != T_WORD || cells[0].word.sym != fw->do_sym) return false;
    const Value* done = word_resolve(cells[0], cells[0].word.binding ? cells[0].word.binding : ctx);
    if (!done || done->type != T_NATIVE || !is_do_native(done->func)) return false;
    if (cells[1].type != fw->native_type || cells[1].func != fw->native) return false;
    for (int i = 0; i < fw->count; i++) {
        const Value& w = cells[2 + i];
        if (w.type != T_GET_WORD || w.word.sym != fw->syms[i] || w.word.binding != ctx) return false;
    }
    return true;
}

bool forwarded_native(const FunctionRecord* f, FunctionRecord** native, const int32_t** slots, int32_t* count) {
    if (!FAST_PATHS || !f->forwarding_known || !f->forwarding || !holds_cells(f->body.type) || !f->context ||
        !forwarding_holds(f, f->forwarding, f->context))
        return false;
    *native = f->forwarding->native;
    *slots = f->forwarding->slots;
    *count = f->forwarding->count;
    return true;
}

// Runs a forwarding body into `out`; false when the body is not (or no
// longer) one, and must be run as usual.
static bool run_forwarding(FunctionRecord* f, Context* ctx, Value* out) {
    if (!FAST_PATHS) return false;
    if (!f->forwarding_known) {
        f->forwarding_known = true;
        f->forwarding = describe_forwarding(f);
    }
    const Forwarding* fw = f->forwarding;
    if (!fw || !forwarding_holds(f, fw, ctx)) return false;
    Series* body = f->body.series;
    Value args[MAX_FORWARDED];
    for (int i = 0; i < fw->count; i++) args[i] = ctx->values[fw->slots[i]];
    // The term an error would be reported near: the last one the body's
    // evaluation reads.
    g_eval_series = body;
    g_eval_pos = fw->count ? body->tail - 1 : 1;
    *out = call_function(fw->native, args, fw->count);
    return true;
}

Value call_function_general(FunctionRecord* f, Value* args, int count) {
    if (f->routine) return call_routine(f, args, count);
    if (f->is_native) return call_native(f, args, count);
    Value result;
    call_function_body(f, args, count, &result);
    return result;
}

void call_function_body(FunctionRecord* f, Value* args, int count, Value* out) {
    check_stack();

    Context* ctx = f->context;
    if (!ctx) ctx = f->context = context_new(g_current);

    Value inline_save[INLINE_SAVE];
    int32_t saved_count = ctx->count;
    Value* saved = saved_count <= INLINE_SAVE
                       ? inline_save
                       : static_cast<Value*>(mem_alloc(sizeof(Value) * saved_count));
    copy_cells(saved, ctx->values, saved_count);
    ContextRestore restore{ctx, g_current, saved, saved_count, saved_count};

    int n = count < f->slot_count ? count : f->slot_count;
    if (n > ctx->count) n = ctx->count;
    copy_cells(ctx->values, args, n);

    // The restore above puts the caller's context back, so the body runs
    // without a scope of its own.
    if (holds_cells(f->body.type)) {
        g_current = ctx;
        if (!run_forwarding(f, ctx, out)) run_function_body(f->body.series, out);
    } else {
        *out = f->body;
    }
    take_return(out);
}

}  // namespace vanto
