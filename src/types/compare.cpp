#include "types/compare.h"

#include <cstring>

#include "core/series.h"
#include "core/symbol.h"

namespace vanto {

int64_t date_absolute_seconds(const Value& d) {
    // Wrapping arithmetic: day numbers far from today must not overflow
    // into undefined behaviour.
    uint64_t s = static_cast<uint64_t>(d.date.day) * 86400u + static_cast<uint64_t>(d.date.secs) -
                 static_cast<uint64_t>(static_cast<int64_t>(d.date.zone) * 60);
    return static_cast<int64_t>(s);
}

static int32_t remaining(const Value& v) {
    int32_t n = v.series->tail - v.index;
    return n > 0 ? n : 0;
}

static const uint8_t* bytes_from(const Value& v) {
    return series_bytes(v.series) + (v.index < v.series->tail ? v.index : v.series->tail);
}

static bool block_equal(const Value& a, const Value& b, bool strict, int depth);

static bool equal_at(const Value& a, const Value& b, bool strict, int depth) {
    if (a.type != b.type) {
        if (strict) return false;
        if (a.type == T_INTEGER && b.type == T_DECIMAL) return static_cast<double>(a.integer) == b.decimal;
        if (a.type == T_DECIMAL && b.type == T_INTEGER) return a.decimal == static_cast<double>(b.integer);
        return false;
    }
    switch (a.type) {
        case T_NONE:
        case T_UNSET:
            return true;
        case T_INTEGER:
        case T_MONEY:
            return a.integer == b.integer;
        case T_DECIMAL:
            return a.decimal == b.decimal;
        case T_CHAR:
            return a.chr == b.chr;
        case T_TUPLE:
            return a.tuple_len == b.tuple_len && std::memcmp(a.tuple, b.tuple, a.tuple_len) == 0;
        case T_PAIR:
            return a.pair.x == b.pair.x && a.pair.y == b.pair.y;
        case T_STRING: case T_BINARY: case T_FILE: case T_URL: case T_EMAIL: case T_ISSUE: case T_TAG: {
            int32_t n = remaining(a);
            return n == remaining(b) && std::memcmp(bytes_from(a), bytes_from(b), static_cast<std::size_t>(n)) == 0;
        }
        case T_BLOCK:
        case T_PAREN:
            return block_equal(a, b, strict, depth);
        case T_WORD: case T_SET_WORD: case T_GET_WORD: case T_LIT_WORD: case T_REFINEMENT:
            return same_word(a.word.sym, b.word.sym);
        case T_TIME:
            return a.time.seconds == b.time.seconds && a.time.nanos == b.time.nanos;
        case T_DATE:
            return date_absolute_seconds(a) == date_absolute_seconds(b);
        case T_LOGIC:
            return a.logic == b.logic;
        case T_DATATYPE:
            return a.datatype == b.datatype;
        default:
            // Identity of the record or series the payload refers to.
            return a.handle == b.handle;
    }
}

static bool block_equal(const Value& a, const Value& b, bool strict, int depth) {
    int32_t n = remaining(a);
    if (n != remaining(b)) return false;
    if (n == 0 || (a.series == b.series && a.index == b.index)) return true;
    // A block that contains itself would recurse without end; past this
    // depth two structures are taken as different.
    if (depth > 512) return false;
    const Value* x = series_cells(a.series) + a.index;
    const Value* y = series_cells(b.series) + b.index;
    for (int32_t i = 0; i < n; i++)
        if (!equal_at(x[i], y[i], strict, depth + 1)) return false;
    return true;
}

bool value_equal_general(const Value& a, const Value& b, bool strict) { return equal_at(a, b, strict, 0); }

template <typename T>
static int three_way(T x, T y) {
    return x < y ? -1 : (y < x ? 1 : 0);
}

static int compare_words(uint32_t a, uint32_t b) {
    const char* x = symbol_text(a);
    const char* y = symbol_text(b);
    for (;; x++, y++) {
        int cx = (*x >= 'A' && *x <= 'Z') ? *x + 32 : static_cast<unsigned char>(*x);
        int cy = (*y >= 'A' && *y <= 'Z') ? *y + 32 : static_cast<unsigned char>(*y);
        if (cx != cy) return cx < cy ? -1 : 1;
        if (cx == 0) return 0;
    }
}

int value_compare(const Value& a, const Value& b) {
    // Mixed integer and decimal go through floating point; a not-a-number
    // compares as 0 with everything because both tests fail.
    if (a.type == T_DECIMAL || b.type == T_DECIMAL) {
        auto as_double = [](const Value& v, bool& ok) {
            ok = true;
            if (v.type == T_DECIMAL) return v.decimal;
            if (v.type == T_INTEGER) return static_cast<double>(v.integer);
            ok = false;
            return 0.0;
        };
        bool oka, okb;
        double x = as_double(a, oka), y = as_double(b, okb);
        if (!oka || !okb) return 0;  // not comparable with other datatypes
        return three_way(x, y);
    }
    if (is_any_word(a.type) && is_any_word(b.type)) return compare_words(a.word.sym, b.word.sym);
    if (a.type != b.type) return 0;
    switch (a.type) {
        case T_INTEGER:
        case T_MONEY:
            return three_way(a.integer, b.integer);
        case T_CHAR:
            return three_way(a.chr, b.chr);
        case T_PAIR:
            return a.pair.x != b.pair.x ? three_way(a.pair.x, b.pair.x) : three_way(a.pair.y, b.pair.y);
        case T_TUPLE: {
            int n = a.tuple_len > b.tuple_len ? a.tuple_len : b.tuple_len;
            if (n > MAX_TUPLE) n = MAX_TUPLE;
            for (int i = 0; i < n; i++)
                if (a.tuple[i] != b.tuple[i]) return a.tuple[i] < b.tuple[i] ? -1 : 1;
            return 0;
        }
        case T_DATE:
            return three_way(date_absolute_seconds(a), date_absolute_seconds(b));
        case T_TIME:
            return three_way(static_cast<double>(a.time.seconds) + a.time.nanos / 1e9,
                             static_cast<double>(b.time.seconds) + b.time.nanos / 1e9);
        case T_STRING: {
            int32_t na = remaining(a), nb = remaining(b);
            int c = std::memcmp(bytes_from(a), bytes_from(b), static_cast<std::size_t>(na < nb ? na : nb));
            if (c != 0) return c < 0 ? -1 : 1;
            return three_way(na, nb);
        }
        default:
            return 0;
    }
}

}  // namespace vanto
