// The comparison natives: equal?, lesser? and the rest of the family,
// same?, minimum and maximum, minimum-of and maximum-of.  They are thin
// layers over value_equal and value_compare.
#include "core/error.h"
#include "core/native.h"
#include "core/native_registry.h"
#include "core/series.h"
#include "types/compare.h"

namespace vanto {

namespace {

void native_equal(Value* result, Value* args, int) { *result = make_logic(value_equal(args[0], args[1])); }
void native_not_equal(Value* result, Value* args, int) { *result = make_logic(!value_equal(args[0], args[1])); }

// Strict equality refuses values of different datatypes outright.
void native_strict_equal(Value* result, Value* args, int) {
    *result = make_logic(value_equal(args[0], args[1], true));
}
void native_strict_not_equal(Value* result, Value* args, int) {
    *result = make_logic(!value_equal(args[0], args[1], true));
}

// Series values are the same only when they are one series seen from one
// position; everything else falls back to strict equality.
bool identity_compared(int t) { return is_series_type(t) && t != T_IMAGE; }

void native_same(Value* result, Value* args, int) {
    const Value& a = args[0];
    const Value& b = args[1];
    if (identity_compared(a.type) && identity_compared(b.type))
        *result = make_logic(a.series == b.series && a.index == b.index);
    else
        *result = make_logic(value_equal(a, b, true));
}

template <bool (*Holds)(int)>
void ordering(Value* result, Value* args, int) {
    *result = make_logic(Holds(value_compare(args[0], args[1])));
}

bool below(int c) { return c < 0; }
bool above(int c) { return c > 0; }
bool at_most(int c) { return c <= 0; }
bool at_least(int c) { return c >= 0; }

// Pairs and tuples take the extreme of each component; other values are
// chosen whole by the ordering, the first one winning ties and values that
// cannot be ordered.
Value extreme(const Value& a, const Value& b, bool want_max) {
    if (a.type == T_PAIR && b.type == T_PAIR) {
        auto pick = [want_max](int64_t x, int64_t y) { return (want_max ? x < y : y < x) ? y : x; };
        return make_pair(pick(a.pair.x, b.pair.x), pick(a.pair.y, b.pair.y));
    }
    if (a.type == T_TUPLE && b.type == T_TUPLE) {
        int n = a.tuple_len > b.tuple_len ? a.tuple_len : b.tuple_len;
        if (n > MAX_TUPLE) n = MAX_TUPLE;
        uint8_t out[MAX_TUPLE] = {};
        for (int i = 0; i < n; i++) {
            uint8_t x = a.tuple[i], y = b.tuple[i];
            out[i] = (want_max ? x < y : y < x) ? y : x;
        }
        return make_tuple_bytes(out, n);
    }
    int c = value_compare(a, b);
    if (want_max) return c < 0 ? b : a;
    return c <= 0 ? a : b;
}

void native_maximum(Value* result, Value* args, int) { *result = extreme(args[0], args[1], true); }
void native_minimum(Value* result, Value* args, int) { *result = extreme(args[0], args[1], false); }

// Element i of a series from its head: a cell of a block, a char of a text,
// an integer of a binary.
Value element_at(const Value& s, int32_t i) {
    if (holds_cells(s.type)) return series_cells(s.series)[i];
    uint8_t byte = series_bytes(s.series)[i];
    return s.type == T_BINARY ? make_integer(byte) : make_char(byte);
}

// The whole series is scanned, whatever its position; the result is a new
// block of the extreme element and its 1-based index from the head.
void extreme_of(Value* result, const Value& s, const char* native, bool want_max) {
    if (!is_series_type(s.type) || s.type == T_IMAGE) raise_expect_arg(native, "series", "series!");
    int32_t n = s.series->tail;
    Value out = make_block(2);
    if (n > 0) {
        int32_t best = 0;
        Value best_value = element_at(s, 0);
        for (int32_t i = 1; i < n; i++) {
            Value candidate = element_at(s, i);
            int c = value_compare(candidate, best_value);
            if (want_max ? c > 0 : c < 0) {
                best = i;
                best_value = candidate;
            }
        }
        series_append_cell(out.series, best_value);
        series_append_cell(out.series, make_integer(int64_t{best} + 1));
    }
    *result = out;
}

void native_maximum_of(Value* result, Value* args, int) { extreme_of(result, args[0], "maximum-of", true); }
void native_minimum_of(Value* result, Value* args, int) { extreme_of(result, args[0], "minimum-of", false); }

const NativeBinding COMPARE_NATIVES[] = {
    {"equal?", native_equal},
    {"not-equal?", native_not_equal},
    {"strict-equal?", native_strict_equal},
    {"strict-not-equal?", native_strict_not_equal},
    {"same?", native_same},
    {"lesser?", ordering<below>},
    {"greater?", ordering<above>},
    {"lesser-or-equal?", ordering<at_most>},
    {"greater-or-equal?", ordering<at_least>},
    {"maximum", native_maximum},
    {"minimum", native_minimum},
    {"maximum-of", native_maximum_of},
    {"minimum-of", native_minimum_of},
};

}  // namespace

void register_compare_natives() { register_natives(COMPARE_NATIVES); }

}  // namespace vanto
