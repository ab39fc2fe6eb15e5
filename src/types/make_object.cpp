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

// A prototype's field as the new object receives it: series copied,
// methods rebuilt, everything else shared.
Value copy_field(const Value& v, Context* from, Context* to) {
    switch (v.type) {
        case T_STRING:
        case T_BINARY:
        case T_BLOCK:
        case T_PAREN: return copy_from_position(v);
        case T_FUNCTION: return copy_function_for_object(v, from, to);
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

    context_add_missing(ctx, names, n, make_none());
    // Every collected name is a field now, so the binder finds each one by
    // its slot and needs no second list to look through.
    bind_block_for_object(spec.series, ctx, nullptr, 0);
    eval_block(spec, ctx);
    return object;
}

}  // namespace vanto
