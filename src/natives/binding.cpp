// Words, objects and binding: get, set, unset, use, in, bind, unbind,
// bound?, alias, infix, apply, with and the reflection natives.
#include "core/context.h"
#include "core/error.h"
#include "core/eval.h"
#include "core/function.h"
#include "core/native.h"
#include "core/native_registry.h"
#include "core/series.h"
#include "core/symbol.h"

namespace vanto {

namespace {

// Assign where the word resolves; a word no context of its chain holds goes
// to the context it is bound to, or to the global context.
void assign_word(const Value& word, const Value& v) {
    // An unbound word starts its lookup in the current context. A cell found along the chain is
    // overwritten in place; only when none is found is a new entry appended.
    Context* start = word.word.binding ? word.word.binding : g_current;
    if (Value* cell = resolve_cached(start, word.word.sym))
        *cell = v;
    else
        context_append(word.word.binding ? word.word.binding : g_global, word.word.sym, v);
}

void native_get(Value* result, Value* args, int) {
    *result = make_none();
    // A non-word argument gives none, and so does a word that resolves to no cell.
    if (!is_any_word(args[0].type)) return;
    Value w = args[0];
    if (Value* cell = word_lookup(w)) *result = *cell;
}

void native_set(Value* result, Value* args, int) {
    const Value& words = args[0];
    const Value& v = args[1];
    *result = v;
    if (is_any_word(words.type)) {
        assign_word(words, v);
    } else if (words.type == T_BLOCK && v.type == T_BLOCK) {
        // Words and values are paired from their own indexes and stop at the shorter block, so
        // `set [a b c] [1 2]` leaves c alone. A non-word in the words block is skipped but still
        // uses up its value.
        int32_t n = words.series->tail - words.index;
        int32_t m = v.series->tail - v.index;
        for (int32_t i = 0; i < n && i < m; i++) {
            Value w = series_cells(words.series)[words.index + i];
            if (is_any_word(w.type)) assign_word(w, series_cells(v.series)[v.index + i]);
        }
    }
}

void unset_word(const Value& word) {
    Value w = word;
    // A word with no cell is left as it is; no cell is made for it.
    if (Value* cell = word_lookup(w)) *cell = make_unset();
}

void native_unset(Value* result, Value* args, int) {
    const Value& target = args[0];
    if (is_any_word(target.type)) {
        unset_word(target);
    } else if (target.type == T_BLOCK) {
        // Non-words in the block are ignored. The result is always unset.
        for (int32_t i = target.index; i < target.series->tail; i++) {
            const Value& w = series_cells(target.series)[i];
            if (is_any_word(w.type)) unset_word(w);
        }
    }
    *result = make_unset();
}

void native_use(Value* result, Value* args, int) {
    const Value& words = args[0];
    // The new context's parent is the current one, so the body still sees outer words. Only plain
    // words in the block become locals, each starting unset. With any other argument the body
    // still runs, in an empty context.
    Context* ctx = context_new(g_current);
    if (words.type == T_BLOCK) {
        for (int32_t i = words.index; i < words.series->tail; i++) {
            const Value& w = series_cells(words.series)[i];
            if (w.type == T_WORD) context_append(ctx, w.word.sym, make_unset());
        }
    } else if (words.type == T_WORD) {
        context_append(ctx, words.word.sym, make_unset());
    }
    *result = eval_block(args[1], ctx);
}

void native_in(Value* result, Value* args, int) {
    if (args[0].type != T_OBJECT || args[1].type != T_WORD) {
        *result = make_none();
        return;
    }
    Value w = args[1];
    // The word is rebound to the object's context without checking that the object holds it.
    w.word.binding = args[0].context;
    *result = w;
}

void bind_object_values(Context* obj, Context* target, int depth);

// Blocks and function bodies are bound in place. An object nested as a value is descended into one
// level deeper.
void bind_value(Value& v, Context* target, int depth) {
    if (holds_cells(v.type)) bind_block(v.series, target, true);
    else if (v.type == T_FUNCTION && holds_cells(v.func->body.type)) bind_block(v.func->body.series, target, true);
    else if (v.type == T_OBJECT) bind_object_values(v.context, target, depth + 1);
}

void bind_object_values(Context* obj, Context* target, int depth) {
    // Objects that hold each other would be visited without end.
    if (depth > 64) return;
    for (int32_t i = 0; i < obj->count; i++) {
        // A field holding its own object, as `self` does, is skipped, so that loop is not walked
        // down to the depth limit.
        if (obj->values[i].type == T_OBJECT && obj->values[i].context == obj) continue;
        bind_value(obj->values[i], target, depth);
    }
}

void native_bind(Value* result, Value* args, int) {
    const Value& words = args[0];
    const Value& known = args[1];
    *result = words;
    // The target is an object's context or the context a word is bound to. An unbound word or any
    // other type leaves `words` untouched.
    Context* target = known.type == T_OBJECT ? known.context : is_any_word(known.type) ? known.word.binding : nullptr;
    if (!target) return;
    if (is_any_block(words.type)) bind_block(words.series, target, true);
    else if (words.type == T_OBJECT) bind_object_values(words.context, target, 0);
}

// Serves unbind and alias, which return their argument as given. bound? always answers true.
void native_first_arg(Value* result, Value* args, int) { *result = args[0]; }
void native_true(Value* result, Value*, int) { *result = make_logic(true); }

void native_infix(Value* result, Value* args, int) {
    *result = make_none();
    const Value& op = args[0];
    Value fn = args[1];
    if (op.type != T_STRING) return;
    if (is_any_word(fn.type)) {
        Value* cell = word_lookup(fn);
        if (!cell) return;
        fn = *cell;
    }
    if (fn.type != T_FUNCTION && fn.type != T_NATIVE) return;
    // A string at its tail names the operator with the empty string.
    const char* text = op.index < op.series->tail ? series_chars(op.series) + op.index : "";
    // The flag is set through the function pointer, so it holds for the native under every name
    // that refers to it.
    if (fn.type == T_NATIVE) fn.func->infix = true;
    // The operator's name is bound in the current context to the function value.
    context_set(g_current, intern(text), fn);
}

// Block elements past this count are dropped. The others are passed as they stand, without
// evaluation.
constexpr int MAX_APPLY_ARGS = 64;

void native_apply(Value* result, Value* args, int) {
    const Value& fn = args[0];
    const Value& block = args[1];
    *result = make_none();
    if ((fn.type != T_FUNCTION && fn.type != T_NATIVE) || block.type != T_BLOCK) return;
    Value cells[MAX_APPLY_ARGS];
    int n = 0;
    for (int32_t i = block.index; i < block.series->tail && n < MAX_APPLY_ARGS; i++)
        cells[n++] = series_cells(block.series)[i];
    *result = call_function(fn.func, cells, n);
}

void native_with(Value* result, Value* args, int) {
    const Value& proto = args[0];
    const Value& spec = args[1];
    if (proto.type != T_OBJECT || spec.type != T_BLOCK) {
        *result = proto;
        return;
    }
    Context* src = proto.context;
    // The capacity is one above the prototype's size to leave room for `self`. Functions are
    // copied only after every field is in place, so each copy can be tied to the new object's
    // fields.
    Context* obj = context_new(g_current, src->count + 1);
    for (int32_t i = 0; i < src->count; i++) context_append(obj, src->names[i], src->values[i]);
    for (int32_t i = 0; i < obj->count; i++) obj->values[i] = copy_function_for_object(obj->values[i], src, obj);
    context_set(obj, intern("self"), make_object(obj));

    // Set-words in the spec become fields of the new object before evaluation, up to 512 of them,
    // so their values bind to it.
    uint32_t names[512];
    int n = collect_set_words(spec.series, names, 512);
    bind_block_for_object(spec.series, obj, names, n);

    Context* saved = g_current;
    // The destructor puts g_current back even when evaluating the spec raises an error.
    struct Restore {
        Context* saved;
        ~Restore() { g_current = saved; }
    } restore{saved};
    g_current = obj;
    Series* s = spec.series;
    int32_t pos = spec.index;
    while (pos < s->tail) {
        Value element = series_cells(s)[pos++];
        // A set-word takes the next evaluated expression. A bare word takes the next value
        // literally, with a paren evaluated, and a word at the end gets none. Every other element
        // is skipped.
        if (element.type == T_SET_WORD) {
            Value v = eval_expression(s, pos);
            context_set(obj, element.word.sym, v);
        } else if (element.type == T_WORD) {
            Value v = make_none();
            if (pos < s->tail) {
                v = series_cells(s)[pos++];
                if (v.type == T_PAREN) v = do_block(v);
            }
            context_set(obj, element.word.sym, v);
        }
    }
    *result = make_object(obj);
}

// ---- reflection ----------------------------------------------------------------------

enum Reflect { R_WORDS, R_VALUES, R_BODY, R_SPEC };

// For objects, `self` is left out. R_BODY gives set-word and value pairs, and R_SPEC gives an
// empty block. For functions, words-of and spec-of both give the spec block. Every other type
// gives an empty block.
void reflect(Value* result, const Value& v, Reflect what) {
    Value out = make_block(8);
    if (v.type == T_OBJECT && what != R_SPEC) {
        // The `self` symbol is interned once, on the first reflection of an object.
        static const uint32_t self_sym = intern("self");
        Context* c = v.context;
        for (int32_t i = 0; i < c->count; i++) {
            if (same_word(c->names[i], self_sym)) continue;
            if (what == R_WORDS) {
                Value w = make_word_sym(T_WORD, c->names[i]);
                w.word.binding = c;
                series_append_cell(out.series, w);
            } else if (what == R_VALUES) {
                series_append_cell(out.series, c->values[i]);
            } else {
                Value w = make_word_sym(T_SET_WORD, c->names[i]);
                w.word.binding = c;
                series_append_cell(out.series, w);
                series_append_cell(out.series, c->values[i]);
            }
        }
    } else if (v.type == T_FUNCTION) {
        if (what == R_WORDS || what == R_SPEC) out = v.func->spec;
        else if (what == R_BODY) out = v.func->body;
    }
    *result = out;
}

void native_words_of(Value* result, Value* args, int) { reflect(result, args[0], R_WORDS); }
void native_values_of(Value* result, Value* args, int) { reflect(result, args[0], R_VALUES); }
void native_body_of(Value* result, Value* args, int) { reflect(result, args[0], R_BODY); }
void native_spec_of(Value* result, Value* args, int) { reflect(result, args[0], R_SPEC); }

const NativeBinding BINDING_NATIVES[] = {
    {"get", native_get},           {"set", native_set},           {"unset", native_unset},
    {"use", native_use},           {"in", native_in},             {"bind", native_bind},
    {"unbind", native_first_arg},  {"bound?", native_true},       {"alias", native_first_arg},
    {"infix", native_infix},       {"apply", native_apply},       {"with", native_with},
    {"words-of", native_words_of}, {"values-of", native_values_of}, {"body-of", native_body_of},
    {"spec-of", native_spec_of},
};

}  // namespace

// Registers every binding native with its handler as listed in the table.
void register_binding_natives() { register_natives(BINDING_NATIVES); }

}  // namespace vanto
