/*
 * Builds the cells that need more than one payload word or a heap object: tuples, times, dates,
 * words, series-backed values and objects, plus the datatype name table. Each maker starts from
 * make_typed, which clears the whole cell, and then sets only the payload fields its type uses.
 * Series-backed makers allocate a fresh series through series_make, copy the given bytes into it
 * and wrap it in a cell at index 0.
 */
#include "core/value.h"

#include <cstring>

#include "core/context.h"
#include "core/series.h"
#include "core/symbol.h"

namespace vanto {

// Indexed by Type id, so the order of these names must follow enum Type exactly.
static const char* const TYPE_NAMES[TYPE_COUNT] = {
    "none!",      "unset!",     "logic!",    "integer!",  "decimal!",   "char!",     "tuple!",
    "pair!",      "string!",    "binary!",   "block!",    "word!",      "set-word!", "get-word!",
    "lit-word!",  "refinement!", "paren!",   "path!",     "file!",      "url!",      "email!",
    "issue!",     "tag!",       "object!",   "function!", "native!",    "op!",       "datatype!",
    "error!",     "time!",      "date!",     "money!",    "image!",     "vector!",   "bitset!",
    "set-path!",  "get-path!",  "lit-path!", "library!",  "routine!",   "struct!",   "port!",
};

const char* type_name(int id) {
    // An id outside 0..TYPE_COUNT-1 gives "?" rather than reading past the table.
    return (id >= 0 && id < TYPE_COUNT) ? TYPE_NAMES[id] : "?";
}

Value make_tuple(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    Value v = make_typed(T_TUPLE);
    v.tuple[0] = r;
    v.tuple[1] = g;
    v.tuple[2] = b;
    v.tuple[3] = a;
    // Opaque alpha makes a 3-tuple: make_tuple(1, 2, 3) is 1.2.3 with length 3, while an alpha of
    // 128 gives the 4-tuple 1.2.3.128.
    v.tuple_len = a == 255 ? 3 : 4;
    return v;
}

Value make_tuple_bytes(const uint8_t* bytes, int n) {
    // Out-of-range counts are clamped to 0..MAX_TUPLE, so n = 12 copies only 10 bytes.
    if (n < 0) n = 0;
    if (n > MAX_TUPLE) n = MAX_TUPLE;
    Value v = make_typed(T_TUPLE);
    std::memcpy(v.tuple, bytes, static_cast<std::size_t>(n));
    // Keeps the rule that a tuple of three or fewer components reads 255 in byte 3.
    if (n <= 3) v.tuple[3] = 255;
    v.tuple_len = static_cast<uint8_t>(n);
    return v;
}

Value make_time(int64_t seconds, int32_t nanos) {
    Value v = make_typed(T_TIME);
    v.time.seconds = seconds;
    v.time.nanos = nanos;
    return v;
}

Value make_date(int64_t day) {
    Value v = make_typed(T_DATE);
    v.date.day = day;
    return v;
}

Value make_date_time(int64_t day, int64_t secs, int32_t nanos, int32_t zone_minutes) {
    Value v = make_date(day);
    v.date.secs = secs;
    v.date.nanos = nanos;
    v.date.zone = zone_minutes;
    // Only this maker sets the has-time flag; make_date alone leaves it clear.
    v.flags |= FLAG_HAS_TIME;
    return v;
}

Value make_word_sym(Type t, uint32_t sym) {
    Value v = make_typed(t);
    v.word.sym = sym;
    return v;
}

Value make_word(Type t, const char* name, std::size_t len) {
    // Interning with an explicit length lets the name be a slice of a larger buffer.
    return make_word_sym(t, intern(std::string_view(name, len)));
}

Value make_word(Type t, const char* name) { return make_word(t, name, std::strlen(name)); }

Value make_series_value(Type t, Series* s, int32_t index) {
    Value v = make_typed(t);
    v.series = s;
    v.index = index;
    return v;
}

Value make_text(Type t, const char* bytes, std::size_t n) {
    // The capacity is one byte larger than the text.
    Series* s = series_make(SER_TEXT, static_cast<int64_t>(n) + 1);
    series_append_bytes(s, bytes, n);
    return make_series_value(t, s);
}

Value make_string(const char* bytes, std::size_t n) { return make_text(T_STRING, bytes, n); }
Value make_string(const char* text) { return make_string(text, std::strlen(text)); }
Value make_file(const char* text) { return make_text(T_FILE, text, std::strlen(text)); }

Value make_binary(const uint8_t* bytes, std::size_t n) {
    // A binary's capacity is exactly n bytes.
    Series* s = series_make(SER_BYTES, static_cast<int64_t>(n));
    series_append_bytes(s, bytes, n);
    return make_series_value(T_BINARY, s);
}

Value make_block(int capacity) {
    return make_series_value(T_BLOCK, series_make(SER_CELLS, capacity));
}

Value make_object(Context* ctx) {
    Value v = make_typed(T_OBJECT);
    v.context = ctx;
    return v;
}

}  // namespace vanto
