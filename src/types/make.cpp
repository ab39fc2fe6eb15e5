// `make`: constructing a new value of a datatype, or a new value shaped like
// a prototype value.  Objects are made in make_object.cpp.
#include <cstdint>

#include "core/error.h"
#include "core/function.h"
#include "core/series.h"
#include "gfx/image.h"
#include "io/native_library.h"
#include "text/mold.h"
#include "types/bitset.h"
#include "types/convert.h"
#include "types/convert_util.h"

namespace vanto {

namespace {

// An integer spec asks for an initial capacity.  It is only a hint, since
// series grow on demand, so absurd requests are cut instead of allocated.
constexpr int64_t MAX_INITIAL_CAPACITY = int64_t{1} << 20;

int64_t requested_capacity(const Value& spec) {
    if (spec.type != T_INTEGER || spec.integer < 1) return 1;
    return spec.integer > MAX_INITIAL_CAPACITY ? MAX_INITIAL_CAPACITY : spec.integer;
}

Value empty_series(Type t, const Value& spec) {
    SeriesKind kind = holds_cells(t) ? SER_CELLS : t == T_BINARY ? SER_BYTES : SER_TEXT;
    return make_series_value(t, series_make(kind, requested_capacity(spec)));
}

// Hours, minutes and seconds from a block; a fourth element, when present,
// counts nanoseconds (kept within one second).
Value make_time_value(const Value& spec) {
    if (spec.type == T_TIME) return spec;
    if (spec.type != T_BLOCK) return make_time(0);
    int64_t n = int64_t{spec.series->tail} - spec.index;
    if (n < 3) return make_time(0);
    const Value* e = series_cells(spec.series) + spec.index;
    int64_t seconds = add_saturate(add_saturate(mul_saturate(number_to_integer(e[0]), 3600),
                                                mul_saturate(number_to_integer(e[1]), 60)),
                                   number_to_integer(e[2]));
    int64_t nanos = n >= 4 ? number_to_integer(e[3]) : 0;
    if (nanos < 0) nanos = 0;
    if (nanos > 999999999) nanos = 999999999;
    // The fraction carries the sign of the seconds.
    if (seconds < 0) nanos = -nanos;
    return make_time(seconds, static_cast<int32_t>(nanos));
}

Value make_binary_value(const Value& spec) {
    if (spec.type == T_BINARY) return spec;
    if (spec.type != T_STRING) return make_binary(nullptr, 0);
    TextSpan t = text_at(spec);
    return make_binary(reinterpret_cast<const uint8_t*>(t.p), t.n);
}

Value make_block_value(const Value& spec) {
    if (spec.type == T_BLOCK) return spec;
    if (spec.type == T_INTEGER) return empty_series(T_BLOCK, spec);
    Value block = make_block(1);
    series_append_cell(block.series, spec);
    return block;
}

// args holds `make`'s four argument cells, unset past those supplied.
Value make_of_datatype(const Value* args) {
    const int type = args[0].datatype;
    const Value& spec = args[1];
    switch (type) {
        case T_INTEGER: return spec.type == T_INTEGER ? spec : make_integer(0);
        case T_DECIMAL: return spec.type == T_DECIMAL ? spec : make_decimal(0.0);
        case T_TUPLE:
        case T_PAIR:
        case T_WORD:
        case T_SET_WORD:
        case T_GET_WORD:
        case T_LIT_WORD:
        case T_REFINEMENT: return convert_to(type, spec);
        case T_STRING: return spec.type == T_INTEGER ? empty_series(T_STRING, spec) : form_value(spec);
        case T_BINARY: return make_binary_value(spec);
        case T_BLOCK: return make_block_value(spec);
        case T_FILE: return spec.type == T_STRING ? new_text(T_FILE, text_at(spec)) : formed_as(T_FILE, spec);
        case T_OBJECT: return make_object_from(nullptr, spec);
        case T_FUNCTION: return make_function_value(make_function_record(spec, args[2]));
        case T_TIME: return make_time_value(spec);
        case T_DATE: return is_any_block(spec.type) || spec.type == T_DATE ? convert_to(T_DATE, spec) : make_date(0);
        case T_BITSET: return bitset_from_spec(spec);
        case T_ROUTINE: return make_routine(spec, args[2], args[3]);
        case T_STRUCT: return make_struct(spec, args[2]);
        case T_IMAGE: return make_image_from_spec(spec);
        default: return args[0];
    }
}

Value make_of_prototype(const Value& proto, const Value& spec) {
    switch (proto.type) {
        case T_OBJECT: return make_object_from(&proto, spec);
        case T_STRING:
        case T_BINARY:
        case T_BLOCK:
        case T_PAREN: return empty_series(static_cast<Type>(proto.type), spec);
        default: return proto;
    }
}

}  // namespace

Value make_value(const Value* args, int count) {
    Value all[4] = {make_unset(), make_unset(), make_unset(), make_unset()};
    for (int i = 0; i < count && i < 4; i++) all[i] = args[i];
    if (all[0].type == T_DATATYPE) return make_of_datatype(all);
    return make_of_prototype(all[0], all[1]);
}

}  // namespace vanto
