// Objects: make object!, make with an object prototype, construct.
//
// A new object's context has the current context as its parent.  Its fields
// are, in order: `self` (or, from a prototype, copies of the prototype's
// fields, `self` among them and then overwritten), followed by every
// top-level set-word of the spec that is not a field yet, holding none.  The
// spec is then bound to the object and evaluated with the object as the
// current context, so its set-words fill the fields, and a spec that
// assigns `self` replaces it.
#include <utility>
#include <vector>

#include "core/context.h"
#include "core/eval.h"
#include "core/function.h"
#include "core/series.h"
#include "core/symbol.h"
#include "types/convert.h"
#include "types/convert_util.h"

namespace vanto {

namespace {

// Top-level set-words collected from a spec; more are left unbound.
constexpr int MAX_COLLECTED = 512;

// A shallow copy of a series value from its current position.
Value copy_from_position(const Value& v) {
    if (!holds_cells(v.type)) {
        TextSpan t = text_at(v);
        if (v.type == T_BINARY) return make_binary(reinterpret_cast<const uint8_t*>(t.p), t.n);
        return new_text(static_cast<Type>(v.type), t);
    }
    Series* s = v.series;
    int32_t from = v.index < 0 ? 0 : v.index > s->tail ? s->tail : v.index;
    Value out = make_series_value(static_cast<Type>(v.type), series_make(SER_CELLS, s->tail - from));
    for (int32_t i = from; i < s->tail; i++) series_append_cell(out.series, series_cells(s)[i]);
    return out;
}

// Deep copy of a method's body for the new object.  Words bound to the
// prototype move to the new object.  Words bound to the old function's own
// context are unbound: creating the new function binds its arguments and
// locals again, and must not see the old context when it picks a parent.
// Each series is copied once, so shared and cyclic blocks keep their shape.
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

// A function field rebuilt so that its body refers to the new object.
Value rebuild_method(const Value& method, Context* from, Context* to) {
    const FunctionRecord* old = method.func;
    Value body = old->body;
    if (holds_cells(body.type)) body.series = BodyCopier(from, to, old->context).copy(body.series);
    FunctionRecord* f = make_function_record(old->spec, body);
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

// A prototype's field as the new object receives it: series copied,
// methods rebuilt, everything else shared.
Value copy_field(const Value& v, Context* from, Context* to) {
    switch (v.type) {
        case T_STRING:
        case T_BINARY:
        case T_BLOCK:
        case T_PAREN: return copy_from_position(v);
        case T_FUNCTION: return rebuild_method(v, from, to);
        default: return v;
    }
}

}  // namespace

Value make_object_from(const Value* proto, const Value& spec) {
    static const uint32_t self_sym = intern("self");
    uint32_t names[MAX_COLLECTED];
    int n = spec.type == T_BLOCK ? collect_set_words(spec.series, names, MAX_COLLECTED) : 0;
    // Room for what the object will hold, so the many small objects a
    // script makes stay small.
    int room = 1 + n + (proto && proto->type == T_OBJECT ? proto->context->count : 0);
    Context* ctx = context_new(g_current, room);
    Value object = make_object(ctx);
    if (proto && proto->type == T_OBJECT) {
        Context* from = proto->context;
        for (int32_t i = 0; i < from->count; i++)
            context_append(ctx, from->names[i], copy_field(from->values[i], from, ctx));
        context_set(ctx, self_sym, object);
    } else {
        context_append(ctx, self_sym, object);
    }
    if (spec.type != T_BLOCK) return object;

    for (int i = 0; i < n; i++)
        if (context_find_index(ctx, names[i]) < 0) context_append(ctx, names[i], make_none());
    bind_block_for_object(spec.series, ctx, names, n);
    eval_block(spec, ctx);
    return object;
}

}  // namespace vanto
