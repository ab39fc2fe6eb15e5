// Navigation and element access: head tail next back skip at, the position
// queries, length?, the ordinals first .. tenth, last, pick and poke.
//
// Navigation never touches the series: it returns a copy of the argument
// cell with another position, clamped to the storage.  Only poke writes.  The
// evaluator does not check argument types, so every handler has a result for
// every datatype; values without a position come back unchanged (navigation)
// or give a fixed default (queries and access).
#include <cstdint>

#include "core/context.h"
#include "core/error.h"
#include "core/function.h"
#include "core/native.h"
#include "core/native_registry.h"
#include "core/series.h"
#include "core/symbol.h"
#include "gfx/image.h"
#include "io/native_library.h"
#include "natives/series_util.h"
#include "types/calendar.h"

namespace vanto {

namespace {

// ---- positions --------------------------------------------------------------

// v moved to position q, clamped to the storage.  Other datatypes stay as
// they are.
Value moved_to(const Value& v, int64_t q) {
    if (!is_series_type(v.type)) return v;
    int64_t len = storage_length(v);
    Value out = v;
    out.index = static_cast<int32_t>(q < 0 ? 0 : q > len ? len : q);
    return out;
}

// An offset of skip or at, held in the 32-bit range: a position never gets
// further than that, so a larger offset reaches the same end.  Keeping only
// the low 32 bits instead would turn 2^32 into 0 and leave a loop that steps
// by it standing still.  Decimals are truncated.  False for any other value.
bool offset_arg(const Value& v, int64_t* out) {
    int64_t n;
    if (!integer_arg(v, &n)) return false;
    *out = n < INT32_MIN ? INT32_MIN : n > INT32_MAX ? INT32_MAX : n;
    return true;
}

// An index of pick or poke: logic true is 1 and false 2, numbers as integers.
bool pick_index(const Value& v, int64_t* out) {
    if (v.type == T_LOGIC) {
        *out = v.logic ? 1 : 2;
        return true;
    }
    return integer_arg(v, out);
}

void native_head(Value* result, Value* args, int) { *result = moved_to(args[0], 0); }

void native_tail(Value* result, Value* args, int) { *result = moved_to(args[0], storage_length(args[0])); }

void native_next(Value* result, Value* args, int) {
    const Value& v = args[0];
    *result = is_series_type(v.type) && v.index < storage_length(v) ? moved_to(v, int64_t{v.index} + 1) : v;
}

void native_back(Value* result, Value* args, int) {
    const Value& v = args[0];
    *result = is_series_type(v.type) && v.index > 0 ? moved_to(v, int64_t{v.index} - 1) : v;
}

void native_skip(Value* result, Value* args, int) {
    int64_t offset;
    *result = offset_arg(args[1], &offset) ? moved_to(args[0], int64_t{args[0].index} + offset) : args[0];
}

// The index counts from the head, whatever the current position.
void native_at(Value* result, Value* args, int) {
    int64_t index;
    *result = offset_arg(args[1], &index) ? moved_to(args[0], index - 1) : args[0];
}

void native_index_of(Value* result, Value* args, int) {
    const Value& v = args[0];
    *result = make_integer(is_series_type(v.type) ? int64_t{v.index} + 1 : 1);
}

void native_head_q(Value* result, Value* args, int) {
    *result = make_logic(is_series_type(args[0].type) && args[0].index == 0);
}

void native_tail_q(Value* result, Value* args, int) {
    const Value& v = args[0];
    *result = make_logic(!is_series_type(v.type) || v.index >= storage_length(v));
}

// Empty means no elements at all, whatever the position.
void native_empty_q(Value* result, Value* args, int) {
    const Value& v = args[0];
    *result = make_logic(is_series_type(v.type) ? storage_length(v) == 0 : v.type == T_NONE);
}

void native_length_of(Value* result, Value* args, int) {
    const Value& v = args[0];
    int64_t n = 1;
    switch (v.type) {
        case T_TUPLE: n = v.tuple_len; break;
        case T_IMAGE: n = storage_length(v); break;
        case T_OBJECT: n = v.context ? v.context->count : 0; break;
        case T_FUNCTION:
        case T_NATIVE:
        case T_OP: n = 2; break;
        default:
            if (is_series_type(v.type)) n = remaining(v);
            break;
    }
    *result = make_integer(n);
}

// ---- elements ---------------------------------------------------------------

// Pixel i (0-based) of an image as a tuple of its four bytes in storage
// order; a fully opaque pixel reads as a three-component tuple.
Value pixel_tuple(const ImageRecord* img, int64_t i) {
    uint32_t p = img->pixels[i];
    return make_tuple(static_cast<uint8_t>(p), static_cast<uint8_t>(p >> 8), static_cast<uint8_t>(p >> 16),
                      static_cast<uint8_t>(p >> 24));
}

// Pixel n (1-based) counted from pixel `from`, or none.
Value image_pixel(const Value& v, int64_t from, int64_t n) {
    int64_t len = storage_length(v);
    if (n < 1 || n > len - from) return make_none();
    return pixel_tuple(v.image, from + n - 1);
}

// Element n (1-based) from the position of a series value, or none past the
// tail: a char of text, an integer of a binary, a cell of a block.
Value series_element(const Value& v, int64_t n) {
    if (v.type == T_IMAGE) return image_pixel(v, clamped_index(v), n);
    if (n < 1 || n > remaining(v)) return make_none();
    int64_t at = clamped_index(v) + n - 1;
    if (holds_cells(v.type)) return series_cells(v.series)[at];
    uint8_t byte = series_bytes(v.series)[at];
    return v.type == T_BINARY ? make_integer(byte) : make_char(byte);
}

// The words, the values, or the set-words and values of an object, `self`
// left out of the listing (words and values put it first).
Value object_part(const Value& obj, int64_t n) {
    if (n < 1 || n > 3) return make_none();
    static const uint32_t self_sym = intern("self");
    Context* ctx = obj.context;
    Value out = make_block(ctx ? ctx->count * (n == 3 ? 2 : 1) : 1);
    Series* s = out.series;
    auto word = [ctx](Type t, uint32_t sym) {
        Value w = make_word_sym(t, sym);
        w.word.binding = ctx;
        return w;
    };
    if (n == 1) series_append_cell(s, word(T_WORD, self_sym));
    if (n == 2) series_append_cell(s, obj);
    for (int i = 0; ctx && i < ctx->count; i++) {
        if (same_word(ctx->names[i], self_sym)) continue;
        if (n == 1) series_append_cell(s, word(T_WORD, ctx->names[i]));
        if (n == 3) series_append_cell(s, word(T_SET_WORD, ctx->names[i]));
        if (n >= 2) series_append_cell(s, ctx->values[i]);
    }
    return out;
}

// Spec (1 and 3) or body (2) of a function record.
Value function_part(const Value& f, int64_t n) {
    if (!f.func) return make_none();
    if (n == 1 || n == 3) return f.func->spec;
    if (n == 2) return f.func->body;
    return make_none();
}

// Component n of a value made of components (tuple, pair, time, date), or none.
Value component(const Value& v, int64_t n) {
    switch (v.type) {
        case T_TUPLE:
            return n >= 1 && n <= v.tuple_len ? make_integer(v.tuple[n - 1]) : make_none();
        case T_PAIR:
            return n == 1 ? make_integer(v.pair.x) : n == 2 ? make_integer(v.pair.y) : make_none();
        case T_TIME: {
            int64_t s = v.time.seconds;
            if (n == 1) return make_integer(s / 3600);
            if (n == 2) return make_integer(s % 3600 / 60);
            if (n == 3) return make_decimal(static_cast<double>(s % 60) + v.time.nanos / 1e9);
            return make_none();
        }
        case T_DATE: {
            CivilDate c = civil_from_day(v.date.day);
            if (n == 1) return make_integer(c.year);
            if (n == 2) return make_integer(c.month);
            if (n == 3) return make_integer(c.day);
            return make_none();
        }
        default:
            return make_none();
    }
}

// The datatypes the ordinals give a datatype-specific result for.
bool has_ordinals(int t) {
    switch (t) {
        case T_TUPLE: case T_PAIR: case T_TIME: case T_DATE: case T_OBJECT: case T_FUNCTION:
        case T_NATIVE: case T_OP: case T_ROUTINE: case T_STRUCT:
            return true;
        default:
            return is_series_type(t);
    }
}

// Ordinal n (1 = first) of any value.
Value ordinal(const Value& v, int64_t n) {
    switch (v.type) {
        case T_OBJECT: return object_part(v, n);
        case T_FUNCTION:
        case T_NATIVE:
        case T_OP:
        case T_ROUTINE: return function_part(v, n);
        case T_STRUCT: return struct_ordinal(v, n);
        default:
            return is_series_type(v.type) ? series_element(v, n) : component(v, n);
    }
}

template <int N>
void native_ordinal(Value* result, Value* args, int) {
    *result = ordinal(args[0], N);
}

// `first` raises past-end at the tail of a series and gives back the values
// it has nothing to take from, natives and structs among them.
void native_first(Value* result, Value* args, int) {
    const Value& v = args[0];
    if (is_series_type(v.type) && v.type != T_IMAGE && remaining(v) == 0) raise_error("past-end");
    bool itself = !has_ordinals(v.type) || v.type == T_NATIVE || v.type == T_OP || v.type == T_ROUTINE ||
                  v.type == T_STRUCT;
    *result = itself ? v : ordinal(v, 1);
}

// The last element of the whole series, as long as the position is not at
// the tail.
void native_last(Value* result, Value* args, int) {
    const Value& v = args[0];
    *result = make_none();
    if (v.type == T_TUPLE) {
        if (v.tuple_len > 0) *result = make_integer(v.tuple[v.tuple_len - 1]);
    } else if (is_series_type(v.type) && v.type != T_IMAGE && remaining(v) > 0) {
        Value from_last = v;
        from_last.index = v.series->tail - 1;
        *result = series_element(from_last, 1);
    }
}

// What pick reads at index i of any value but an object.
Value picked(const Value& v, int64_t i) {
    switch (v.type) {
        case T_IMAGE: return image_pixel(v, 0, i);  // counted from the first pixel
        case T_TUPLE:
        case T_PAIR: return component(v, i);
        case T_TIME:
        case T_DATE: return i <= 3 ? component(v, i) : make_none();
        default: return is_series_type(v.type) ? series_element(v, i) : make_none();
    }
}

void native_pick(Value* result, Value* args, int) {
    const Value& v = args[0];
    const Value& key = args[1];
    *result = make_none();
    int64_t i;
    if (v.type == T_OBJECT) {
        if (key.type != T_WORD) return;
        if (Value* field = context_find(v.context, key.word.sym)) *result = *field;
    } else if (pick_index(key, &i)) {
        *result = picked(v, i);
    }
}

// A pixel from a tuple (a missing fourth component is 0) or an integer (its
// low byte in the three colour bytes); false for other values.
bool pixel_from(const Value& v, uint32_t* out) {
    if (v.type == T_TUPLE) {
        uint8_t alpha = v.tuple_len >= 4 ? v.tuple[3] : 0;
        *out = uint32_t{v.tuple[0]} | uint32_t{v.tuple[1]} << 8 | uint32_t{v.tuple[2]} << 16 | uint32_t{alpha} << 24;
        return true;
    }
    if (v.type == T_INTEGER) {
        uint32_t b = static_cast<uint8_t>(v.integer);
        *out = b | b << 8 | b << 16;
        return true;
    }
    return false;
}

// Stores into the element pick would read and gives the new value; none when
// the index is out of range or nothing can be stored.  Values without shared
// storage (pair, tuple, time, date) cannot change: they give the component.
void native_poke(Value* result, Value* args, int) {
    const Value& v = args[0];
    const Value& key = args[1];
    const Value& fresh = args[2];
    *result = make_none();
    int64_t i;
    // In text a false index stores nothing, unlike pick's "second".
    if (is_any_string(v.type) && key.type == T_LOGIC && !key.logic) return;
    if (!pick_index(key, &i)) return;
    switch (v.type) {
        case T_TUPLE:
        case T_PAIR:
        case T_TIME:
        case T_DATE: *result = picked(v, i); return;
        case T_IMAGE: {
            uint32_t pixel;
            if (i < 1 || i > storage_length(v) || !pixel_from(fresh, &pixel)) return;
            v.image->pixels[i - 1] = pixel;
            *result = fresh;
            return;
        }
        default: break;
    }
    if (!is_series_type(v.type) || i < 1 || i > remaining(v)) return;
    int64_t at = clamped_index(v) + i - 1;
    if (holds_cells(v.type)) {
        *cell_at(v.series, at) = fresh;
    } else {
        // A byte takes a character code; the payload of any other value is
        // no character, so nothing is stored for it.
        if (fresh.type != T_CHAR && fresh.type != T_INTEGER) return;
        series_bytes(v.series)[at] = fresh.type == T_CHAR ? fresh.chr : static_cast<uint8_t>(fresh.integer);
    }
    *result = fresh;
}

const NativeBinding NAVIGATE_NATIVES[] = {
    {"head", native_head},
    {"tail", native_tail},
    {"next", native_next},
    {"back", native_back},
    {"skip", native_skip},
    {"at", native_at},
    {"index?", native_index_of},
    {"head?", native_head_q},
    {"tail?", native_tail_q},
    {"empty?", native_empty_q},
    {"length?", native_length_of},
    {"first", native_first},
    {"second", native_ordinal<2>},
    {"third", native_ordinal<3>},
    {"fourth", native_ordinal<4>},
    {"fifth", native_ordinal<5>},
    {"sixth", native_ordinal<6>},
    {"seventh", native_ordinal<7>},
    {"eighth", native_ordinal<8>},
    {"ninth", native_ordinal<9>},
    {"tenth", native_ordinal<10>},
    {"last", native_last},
    {"pick", native_pick},
    {"poke", native_poke},
};

}  // namespace

void register_navigate_natives() { register_natives(NAVIGATE_NATIVES); }

}  // namespace vanto
