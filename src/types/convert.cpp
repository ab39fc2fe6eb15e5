// `to`: converting a value to another datatype, and the natives `to`,
// `make`, `construct` and the to-* family.  The construction rules of `make`
// live in make.cpp, objects in make_object.cpp.
#include "types/convert.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

#include "core/context.h"
#include "core/error.h"
#include "core/native.h"
#include "core/native_registry.h"
#include "core/series.h"
#include "core/symbol.h"
#include "gfx/face_image.h"
#include "text/load.h"
#include "text/mold.h"
#include "types/bitset.h"
#include "types/calendar.h"
#include "types/convert_util.h"

namespace vanto {

// ---- shared helpers ------------------------------------------------------------

int64_t saturate(double d) {
    // Clamps a double to the signed 64-bit range instead of casting blindly: NaN gives 0, anything
    // from 2^63 up gives INT64_MAX and anything below -2^63 gives INT64_MIN. The test is `>=`
    // because 2^63 itself is a double but has no int64_t, while -2^63 does and falls through to
    // the cast.
    constexpr double TWO_63 = 9223372036854775808.0;
    if (std::isnan(d)) return 0;
    if (d >= TWO_63) return INT64_MAX;
    if (d < -TWO_63) return INT64_MIN;
    return static_cast<int64_t>(d);
}

int64_t add_saturate(int64_t a, int64_t b) {
    int64_t r;
    // Overflow can only happen when both operands have the same sign, so the sign of b alone tells
    // which limit was passed: INT64_MAX + 1 gives INT64_MAX, INT64_MIN + -1 gives INT64_MIN.
    if (__builtin_add_overflow(a, b, &r)) return b > 0 ? INT64_MAX : INT64_MIN;
    return r;
}

int64_t mul_saturate(int64_t a, int64_t b) {
    int64_t r;
    // The true product is negative exactly when the operands' signs differ, which picks the limit;
    // for example INT64_MAX * -2 gives INT64_MIN.
    if (__builtin_mul_overflow(a, b, &r)) return (a < 0) != (b < 0) ? INT64_MIN : INT64_MAX;
    return r;
}

// Decimals are rounded half away from zero and then saturated, so 2.5 gives 3, -2.5 gives -3 and
// 1e300 gives INT64_MAX; a char gives its code and every other datatype gives 0.
int64_t number_to_integer(const Value& v) {
    switch (v.type) {
        case T_INTEGER: return v.integer;
        case T_DECIMAL: return saturate(std::round(v.decimal));
        case T_CHAR: return v.chr;
        default: return 0;
    }
}

TextSpan text_at(const Value& v) {
    const Series* s = v.series;
    // A missing series, a negative position or a position at or past the tail all give an empty
    // span, so callers can read t.n bytes without checking the value first.
    if (!s || v.index < 0 || v.index >= s->tail) return TextSpan{"", 0};
    // The span is not zero-terminated: its length is counted from the position to the tail, and
    // callers that need a C string copy it first.
    return TextSpan{reinterpret_cast<const char*>(series_bytes(s)) + v.index,
                    static_cast<std::size_t>(s->tail - v.index)};
}

Value new_text(Type t, TextSpan text) { return make_text(t, text.p, text.n); }

Value formed_as(Type t, const Value& v) {
    // The formed text is kept as it is and only its datatype is changed, so the new value's bytes
    // are exactly what form produced.
    Value text = form_value(v);
    text.type = t;
    return text;
}

ScannedInteger read_integer(const char* p, const char* end) {
    while (p < end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\v' || *p == '\f')) p++;
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
    // The magnitude saturates at 2^63, enough for either limit.
    constexpr uint64_t LIMIT = uint64_t{1} << 63;
    uint64_t magnitude = 0;
    const char* digits = p;
    for (; p < end && *p >= '0' && *p <= '9'; p++) {
        unsigned d = static_cast<unsigned>(*p - '0');
        // The test checks whether magnitude * 10 + d would pass 2^63 without computing it; once it
        // passes, the magnitude sticks at 2^63. For "-9223372036854775808" the last step reaches
        // exactly 2^63, which the negative branch maps to INT64_MIN without negating an
        // out-of-range value.
        magnitude = magnitude > (LIMIT - d) / 10 ? LIMIT : magnitude * 10 + d;
    }
    // digits is false when no digit followed the sign, and then value stays 0; to_integer raises
    // on that case, while to_tuple and to_pair stop or fall back to 0.
    ScannedInteger r{0, p > digits, p};
    if (negative) r.value = magnitude >= LIMIT ? INT64_MIN : -static_cast<int64_t>(magnitude);
    else r.value = magnitude >= LIMIT ? INT64_MAX : static_cast<int64_t>(magnitude);
    return r;
}

// ---- to -------------------------------------------------------------------------

namespace {

// Out-of-range components stick at the nearest end rather than wrapping: -5 gives 0, 300 gives
// 255.
uint8_t byte_clamp(int64_t n) { return static_cast<uint8_t>(n < 0 ? 0 : n > 255 ? 255 : n); }

// Truncation toward zero; NaN and values outside the 64-bit range give the
// lowest integer, which is what the hardware conversion produces.
int64_t truncate_or_lowest(double d) {
    constexpr double TWO_63 = 9223372036854775808.0;
    // The comparisons are false for NaN, so NaN joins the out-of-range values: 1e19 and NaN both
    // give INT64_MIN. This differs from saturate, which rounds and clamps instead.
    if (d >= -TWO_63 && d < TWO_63) return static_cast<int64_t>(d);
    return INT64_MIN;
}

// The first value loaded from the text of a string, when it has the wanted
// type.
bool load_first(const Value& v, Type wanted, Value* out) {
    TextSpan t = text_at(v);
    // The whole text is loaded, but only the first value is examined; "10:30 junk" still yields
    // the time, while an empty text or a first value of another datatype gives false.
    Value block = load_bytes(t.p, t.n);
    if (block.series->tail == 0 || series_cells(block.series)[0].type != wanted) return false;
    *out = series_cells(block.series)[0];
    return true;
}

Value to_integer(const Value& v) {
    switch (v.type) {
        case T_INTEGER: return v;
        case T_LOGIC: return make_integer(v.logic ? 1 : 0);
        case T_DECIMAL: return make_integer(truncate_or_lowest(v.decimal));
        case T_CHAR: return make_integer(v.chr);
        case T_PAIR: return make_integer(v.pair.x);
        case T_TIME: return make_integer(v.time.seconds);
        // Money is held in ten-thousandths, and integer division truncates toward zero: a payload
        // of 25000 gives 2, and -25000 gives -2.
        case T_MONEY: return make_integer(v.integer / 10000);
        case T_STRING: {
            TextSpan t = text_at(v);
            ScannedInteger r = read_integer(t.p, t.p + t.n);
            // Only text with no digits at all raises; trailing bytes after the digits are ignored,
            // so "  42abc" gives 42, and too many digits saturate at the nearest limit.
            if (!r.digits) raise_error("invalid-arg", "to-integer", std::string(t.p, t.n).c_str());
            return make_integer(r.value);
        }
        default: return make_integer(0);
    }
}

Value to_decimal(const Value& v) {
    switch (v.type) {
        case T_INTEGER: return make_decimal(static_cast<double>(v.integer));
        case T_DECIMAL: return v;
        case T_STRING: {
            // The series may lack a terminator (a binary seen as a string),
            // so the text is copied before strtod reads it.
            TextSpan t = text_at(v);
            // strtod gives 0.0 when the text does not start with a number, so unreadable text
            // becomes 0.0 rather than an error.
            return make_decimal(std::strtod(std::string(t.p, t.n).c_str(), nullptr));
        }
        case T_TIME: return make_decimal(static_cast<double>(v.time.seconds) + v.time.nanos / 1e9);
        case T_MONEY: return make_decimal(static_cast<double>(v.integer) / 10000.0);
        default: return make_decimal(0.0);
    }
}

Value to_char(const Value& v) {
    switch (v.type) {
        case T_CHAR: return v;
        // Only the low byte survives the cast, so 321 gives the char with code 65.
        case T_INTEGER: return make_char(static_cast<uint8_t>(v.integer));
        case T_STRING: {
            TextSpan t = text_at(v);
            // An empty text, or a position at the tail, gives the char with code 0.
            return make_char(t.n ? static_cast<uint8_t>(t.p[0]) : 0);
        }
        default: return make_char(0);
    }
}

// One or two components are padded with zeros to three.
Value padded_tuple(uint8_t* bytes, int n) {
    // Only one or two components are padded; zero components stay an empty tuple, and three or
    // more are passed on unchanged.
    for (; n > 0 && n < 3; n++) bytes[n] = 0;
    return make_tuple_bytes(bytes, n);
}

uint8_t tuple_byte(const Value& e) {
    switch (e.type) {
        case T_INTEGER: return byte_clamp(e.integer);
        case T_DECIMAL: return byte_clamp(saturate(std::round(e.decimal)));
        case T_CHAR: return e.chr;
        default: return 0;
    }
}

Value to_tuple(const Value& v) {
    uint8_t bytes[MAX_TUPLE] = {0};
    switch (v.type) {
        case T_INTEGER:
        case T_DECIMAL:
        case T_CHAR: {
            // The low 32 bits, most significant byte first; a last byte of
            // 255 makes it a three-element tuple.
            uint32_t u = static_cast<uint32_t>(number_to_integer(v));
            // A decimal is rounded and saturated by number_to_integer before its low 32 bits are
            // taken; 16909311 splits into the bytes 1, 2, 3 and 255.
            return make_tuple(static_cast<uint8_t>(u >> 24), static_cast<uint8_t>(u >> 16),
                              static_cast<uint8_t>(u >> 8), static_cast<uint8_t>(u));
        }
        case T_TUPLE: return v;
        case T_PAIR: return make_tuple(static_cast<uint8_t>(v.pair.x), static_cast<uint8_t>(v.pair.y), 0);
        case T_STRING: {
            TextSpan t = text_at(v);
            const char* p = t.p;
            const char* end = t.p + t.n;
            int n = 0;
            // Numbers are read while each one is followed by a dot, up to MAX_TUPLE of them;
            // "1.2.300" gives 1.2.255 and "1.2" gives 1.2.0. A leading sign is accepted by
            // read_integer, so "-5" clamps to 0.
            while (n < MAX_TUPLE) {
                ScannedInteger r = read_integer(p, end);
                if (!r.digits) break;
                bytes[n++] = byte_clamp(r.value);
                p = r.end;
                if (p >= end || *p != '.') break;
                p++;
            }
            return padded_tuple(bytes, n);
        }
        case T_BINARY: {
            TextSpan t = text_at(v);
            const auto* b = reinterpret_cast<const uint8_t*>(t.p);
            // Four or more bytes from the position give their first four as the tuple; shorter
            // binaries are copied into the zeroed buffer, and an empty one becomes three zero
            // components.
            if (t.n >= 4) return make_tuple(b[0], b[1], b[2], b[3]);
            std::memcpy(bytes, b, t.n);
            return padded_tuple(bytes, t.n == 0 ? 3 : static_cast<int>(t.n));
        }
        case T_BLOCK:
        case T_PAREN: {
            int64_t n = int64_t{v.series->tail} - v.index;
            if (n < 0) n = 0;
            // A block longer than a tuple can hold raises instead of being truncated; shorter
            // blocks convert each element with tuple_byte, and non-numbers count as 0.
            if (n > MAX_TUPLE) raise_error("out-of-range", "11");
            for (int i = 0; i < n; i++) bytes[i] = tuple_byte(series_cells(v.series)[v.index + i]);
            return padded_tuple(bytes, static_cast<int>(n));
        }
        // Every datatype with no rule of its own gives four zero components.
        default: return make_tuple_bytes(bytes, 4);
    }
}

Value to_pair(const Value& v) {
    switch (v.type) {
        case T_INTEGER:
        case T_DECIMAL:
        case T_CHAR: {
            int64_t n = number_to_integer(v);
            return make_pair(n, n);
        }
        case T_TUPLE: return make_pair(v.tuple[0], v.tuple[1]);
        case T_PAIR: return v;
        case T_STRING: {
            TextSpan t = text_at(v);
            const char* end = t.p + t.n;
            ScannedInteger x = read_integer(t.p, end);
            if (!x.digits) return make_pair(0, 0);
            // "3x4" gives 3x4 and "5" gives 5x5; "3x" gives 3x0, because the second read finds no
            // digits and its value is 0.
            if (x.end < end && (*x.end == 'x' || *x.end == 'X'))
                return make_pair(x.value, read_integer(x.end + 1, end).value);
            return make_pair(x.value, x.value);
        }
        case T_BLOCK:
        case T_PAREN: {
            int64_t n = int64_t{v.series->tail} - v.index;
            if (n <= 0) return make_pair(0, 0);
            int64_t x = number_to_integer(series_cells(v.series)[v.index]);
            // A block of one number repeats it in both components, and elements after the second
            // are ignored.
            return make_pair(x, n >= 2 ? number_to_integer(series_cells(v.series)[v.index + 1]) : x);
        }
        default: return make_pair(0, 0);
    }
}

Value to_binary(const Value& v) {
    switch (v.type) {
        case T_BINARY: return v;
        case T_STRING: {
            TextSpan t = text_at(v);
            return make_binary(reinterpret_cast<const uint8_t*>(t.p), t.n);
        }
        case T_CHAR: return make_binary(&v.chr, 1);
        case T_TUPLE: return make_binary(v.tuple, v.tuple_len);
        default: {
            // Values with no byte form of their own are encoded through their formed text.
            Value text = form_value(v);
            return make_binary(series_bytes(text.series), static_cast<std::size_t>(text.series->tail));
        }
    }
}

Value to_block(const Value& v) {
    switch (v.type) {
        case T_BLOCK: return v;
        case T_STRING: {
            TextSpan t = text_at(v);
            // The string is loaded from its position, so only the text from there to the tail
            // becomes values.
            return load_bytes(t.p, t.n);
        }
        case T_BINARY: {
            // The whole binary up to its first zero byte, whatever its position.
            const Series* s = v.series;
            const char* bytes = reinterpret_cast<const char*>(series_bytes(s));
            const void* zero = std::memchr(bytes, 0, static_cast<std::size_t>(s->tail));
            std::size_t n = zero ? static_cast<std::size_t>(static_cast<const char*>(zero) - bytes)
                                 : static_cast<std::size_t>(s->tail);
            return load_bytes(bytes, n);
        }
        default: {
            // Any value that is not a block, string or binary becomes the only element of a new
            // block.
            Value block = make_block(1);
            series_append_cell(block.series, v);
            return block;
        }
    }
}

Value to_paren(const Value& v) {
    // A block-like value is not copied: the paren refers to the same series and position, so
    // changes through either value are seen by the other.
    if (is_any_block(v.type)) return make_series_value(T_PAREN, v.series, v.index);
    Value paren = make_series_value(T_PAREN, series_make(SER_CELLS, 1));
    series_append_cell(paren.series, v);
    return paren;
}

// A segment made only of digits is an integer, anything else a word.
Value path_segment(const char* p, std::size_t n) {
    bool digits = true;
    for (std::size_t i = 0; i < n; i++)
        if (p[i] < '0' || p[i] > '9') digits = false;
    // The segment has already been checked to be all digits, so the read cannot fail; a digit run
    // too long for 64 bits saturates to INT64_MAX.
    if (digits) return make_integer(read_integer(p, p + n).value);
    return make_word(T_WORD, p, n);
}

Value to_path(Type t, const Value& v) {
    Value path = make_series_value(t, series_make(SER_CELLS, 4));
    // A path converted to another path type keeps its segments too.
    if (is_any_block(v.type) || is_any_path(v.type)) {
        // Elements are appended one by one into the new path's own series, so later changes to the
        // source do not reach the path.
        for (int32_t i = v.index; i < v.series->tail; i++) series_append_cell(path.series, series_cells(v.series)[i]);
    } else if (v.type == T_STRING) {
        TextSpan text = text_at(v);
        const char* end = text.p + text.n;
        for (const char* p = text.p; p < end;) {
            const char* slash = static_cast<const char*>(std::memchr(p, '/', static_cast<std::size_t>(end - p)));
            const char* stop = slash ? slash : end;
            // Empty segments are dropped by the stop > p test, so "a//b/" gives the two segments a
            // and b; the step past the slash ends the loop once p passes end.
            if (stop > p) series_append_cell(path.series, path_segment(p, static_cast<std::size_t>(stop - p)));
            p = stop + 1;
        }
    } else if (is_any_word(v.type)) {
        // The word keeps its symbol but becomes a plain word, whatever kind of word it was.
        series_append_cell(path.series, make_word_sym(T_WORD, v.word.sym));
    }
    return path;
}

// Looks the text up as a global word holding a datatype, then as a datatype
// name.  The global context is scanned rather than the text interned, so
// converting arbitrary text does not grow the symbol table.
Value to_datatype(const Value& v) {
    if (v.type == T_DATATYPE) return v;
    const char* text = form_to_text(v);
    // The scan runs from the last global to the first and stops at the first name that matches
    // without regard to case. If that name holds something other than a datatype, the search moves
    // on to the datatype names.
    for (int32_t i = g_global->count - 1; i >= 0; i--) {
        if (strcasecmp(symbol_text(g_global->names[i]), text) != 0) continue;
        if (g_global->values[i].type == T_DATATYPE) return g_global->values[i];
        break;
    }
    // Datatype ids are tried from 0 through T_BITSET; text that matches neither a global nor a
    // datatype name gives the none datatype, not an error.
    for (int id = 0; id <= T_BITSET; id++)
        if (strcasecmp(type_name(id), text) == 0) return make_datatype(id);
    return make_datatype(T_NONE);
}

Value to_time(const Value& v) {
    switch (v.type) {
        case T_TIME: return v;
        case T_STRING: {
            Value t;
            return load_first(v, T_TIME, &t) ? t : make_time(0);
        }
        // An integer is taken as a whole number of seconds, while a decimal keeps its fraction as
        // nanoseconds through time_from_seconds.
        case T_INTEGER: return make_time(v.integer);
        case T_DECIMAL: return time_from_seconds(v.decimal);
        default: return make_time(0);
    }
}

Value to_date(const Value& v) {
    switch (v.type) {
        case T_DATE: return v;
        case T_STRING: {
            Value d;
            return load_first(v, T_DATE, &d) ? d : make_date(0);
        }
        // An integer is taken as a day number, counted as in calendar.h.
        case T_INTEGER: return make_date(v.integer);
        case T_BLOCK:
        case T_PAREN: return date_from_block(v);
        default: return make_date(0);
    }
}

Value to_money(const Value& v) {
    switch (v.type) {
        case T_MONEY: return v;
        case T_INTEGER: return make_money(mul_saturate(v.integer, 10000));
        // Whole cents only.
        case T_DECIMAL: return make_money(mul_saturate(saturate(std::round(v.decimal * 100)), 100));
        default: return make_money(0);
    }
}

}  // namespace

Value time_from_seconds(double x) {
    // Infinities saturate to the extreme second counts and NaN becomes zero seconds; neither
    // reaches floor below.
    if (!std::isfinite(x)) return make_time(std::isnan(x) ? 0 : saturate(x));
    // Flooring keeps the fraction non-negative for negative inputs: -1.25 gives -2 seconds plus
    // 750000000 nanoseconds.
    double whole = std::floor(x);
    int64_t seconds = saturate(whole);
    int64_t nanos = saturate(std::round((x - whole) * 1e9));
    // A fraction that rounds up to a whole second carries into the seconds.
    if (nanos >= 1000000000) {
        // For 2.9999999999 the fraction rounds to 1000000000 nanoseconds, which becomes 3 seconds
        // and 0 nanoseconds.
        nanos -= 1000000000;
        seconds = add_saturate(seconds, 1);
    }
    return make_time(seconds, static_cast<int32_t>(nanos));
}

// Three to five elements: day, month and year (or year, month and day when
// the first is above 99), then an optional time of day and an optional zone.
Value date_from_block(const Value& block) {
    int64_t n = int64_t{block.series->tail} - block.index;
    const Value* e = series_cells(block.series) + block.index;
    if (n < 3 || n > 5) raise_error("invalid-arg", "date");
    int64_t e1 = number_to_integer(e[0]);
    int64_t month = number_to_integer(e[1]);
    int64_t e3 = number_to_integer(e[2]);
    if (month < 1 || month > 12) raise_error("invalid-arg", "date");
    // A first element above 99 is read as the year with the third as the day; otherwise the first
    // is the day and the third the year, so a two-digit year is taken literally and never widened.
    int64_t year = e1 > 99 ? e1 : e3;
    int64_t day = e1 > 99 ? e3 : e1;
    if (year < 0 || year > 9999) raise_error("invalid-arg", "date");
    // The day is not checked: it runs on past the month's end or back
    // before its start.
    int64_t number = add_saturate(day_number(year, static_cast<int>(month), 1), add_saturate(day, -1));
    if (n == 3) return make_date(number);
    if (e[3].type != T_TIME || (n == 5 && e[4].type != T_TIME)) raise_error("invalid-arg", "date");
    // The zone element is a time whose whole seconds are turned into minutes; the time of day
    // keeps only its whole seconds, since 0 nanoseconds are passed on.
    int64_t zone = n == 5 ? e[4].time.seconds / 60 : 0;
    // Offsets beyond a few days carry no meaning; clamp so they fit the cell.
    if (zone > 100000) zone = 100000;
    if (zone < -100000) zone = -100000;
    return make_date_time(number, e[3].time.seconds, 0, static_cast<int32_t>(zone));
}

// The new word is unbound; a string gives its text from the current
// position as it stands, anything else its formed text.
Value word_of(Type t, const Value& v) {
    if (is_any_word(v.type)) return make_word_sym(t, v.word.sym);
    if (v.type == T_STRING) {
        TextSpan text = text_at(v);
        // The text from the position is used as it stands, without any check that it spells a
        // valid word.
        return make_word(t, text.p, text.n);
    }
    Value text = form_value(v);
    return make_word(t, series_chars(text.series), static_cast<std::size_t>(text.series->tail));
}

Value convert_to(int type, const Value& v) {
    switch (type) {
        // A logic is returned as it is; every other value becomes true or false by is_truthy.
        case T_LOGIC: return v.type == T_LOGIC ? v : make_logic(is_truthy(v));
        case T_INTEGER: return to_integer(v);
        case T_DECIMAL: return to_decimal(v);
        case T_CHAR: return to_char(v);
        case T_TUPLE: return to_tuple(v);
        case T_PAIR: return to_pair(v);
        case T_STRING:
            if (v.type == T_STRING) return v;
            // A binary's bytes are the text, so to string! undoes to binary!.
            if (v.type == T_BINARY) return new_text(T_STRING, text_at(v));
            return form_value(v);
        case T_BINARY: return to_binary(v);
        case T_BLOCK: return to_block(v);
        case T_WORD:
        case T_SET_WORD:
        case T_GET_WORD:
        case T_LIT_WORD:
        case T_REFINEMENT: return word_of(static_cast<Type>(type), v);
        case T_PAREN: return to_paren(v);
        case T_PATH:
        case T_SET_PATH:
        case T_GET_PATH:
        case T_LIT_PATH: return to_path(static_cast<Type>(type), v);
        case T_FILE:
            if (v.type == T_FILE) return v;
            // A string's text from its position is copied as it stands; any other value goes
            // through form.
            return v.type == T_STRING ? new_text(T_FILE, text_at(v)) : formed_as(T_FILE, v);
        case T_URL:
        case T_EMAIL: return v.type == type ? v : formed_as(static_cast<Type>(type), v);
        case T_ISSUE:
        // Issues and tags are always rebuilt from formed text, even when the value already has the
        // target datatype.
        case T_TAG: return formed_as(static_cast<Type>(type), v);
        case T_OBJECT: {
            // Only a block is used as the object's spec; any other value gives an object built
            // from an empty block, and neither has a parent.
            if (v.type == T_BLOCK) return make_object_from(nullptr, v);
            return make_object_from(nullptr, make_block(1));
        }
        case T_DATATYPE: return to_datatype(v);
        case T_TIME: return to_time(v);
        case T_DATE: return to_date(v);
        case T_MONEY: return to_money(v);
        // An object is painted as a face; any other spec stays as it is.
        case T_IMAGE: return v.type == T_OBJECT ? face_to_image(v) : v;
        case T_BITSET: return bitset_to(v);
        // Target datatypes with no rule here give the value back unchanged.
        default: return v;
    }
}

// ---- natives ----------------------------------------------------------------------

namespace {

void native_to(Value* result, Value* args, int) {
    *result = args[0].type == T_DATATYPE ? convert_to(args[0].datatype, args[1]) : args[1];
}

// Each to-* native is this template with its target datatype fixed, so all of them share
// convert_to's rules.
template <Type T>
void native_to_type(Value* result, Value* args, int) {
    *result = convert_to(T, args[0]);
}

// make passes its full argument list and count on to make_value, whose rules are in make.cpp.
void native_make(Value* result, Value* args, int count) { *result = make_value(args, count); }

// construct builds an object from its one argument with no parent object, as to object! does for a
// block.
void native_construct(Value* result, Value* args, int) { *result = make_object_from(nullptr, args[0]); }

// to-hash, to-list, to-map and to-typeset are all bound to the block conversion, so each gives a
// block.
const NativeBinding CONVERT_NATIVES[] = {
    {"to", native_to},
    {"make", native_make},
    {"construct", native_construct},
    {"to-integer", native_to_type<T_INTEGER>},
    {"to-decimal", native_to_type<T_DECIMAL>},
    {"to-string", native_to_type<T_STRING>},
    {"to-block", native_to_type<T_BLOCK>},
    {"to-binary", native_to_type<T_BINARY>},
    {"to-char", native_to_type<T_CHAR>},
    {"to-logic", native_to_type<T_LOGIC>},
    {"to-word", native_to_type<T_WORD>},
    {"to-lit-word", native_to_type<T_LIT_WORD>},
    {"to-set-word", native_to_type<T_SET_WORD>},
    {"to-get-word", native_to_type<T_GET_WORD>},
    {"to-refinement", native_to_type<T_REFINEMENT>},
    {"to-file", native_to_type<T_FILE>},
    {"to-tuple", native_to_type<T_TUPLE>},
    {"to-pair", native_to_type<T_PAIR>},
    {"to-hash", native_to_type<T_BLOCK>},
    {"to-list", native_to_type<T_BLOCK>},
    {"to-map", native_to_type<T_BLOCK>},
    {"to-typeset", native_to_type<T_BLOCK>},
    {"to-path", native_to_type<T_PATH>},
    {"to-set-path", native_to_type<T_SET_PATH>},
    {"to-get-path", native_to_type<T_GET_PATH>},
    {"to-lit-path", native_to_type<T_LIT_PATH>},
    {"to-datatype", native_to_type<T_DATATYPE>},
    {"to-date", native_to_type<T_DATE>},
    {"to-time", native_to_type<T_TIME>},
    {"to-money", native_to_type<T_MONEY>},
    {"to-email", native_to_type<T_EMAIL>},
    {"to-url", native_to_type<T_URL>},
    {"to-tag", native_to_type<T_TAG>},
    {"to-issue", native_to_type<T_ISSUE>},
    {"to-object", native_to_type<T_OBJECT>},
    {"to-paren", native_to_type<T_PAREN>},
    {"to-bitset", native_to_type<T_BITSET>},
};

}  // namespace

// Puts every entry of CONVERT_NATIVES in the native registry through the shared register_natives.
void register_convert_natives() { register_natives(CONVERT_NATIVES); }

}  // namespace vanto
