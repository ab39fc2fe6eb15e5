#include "types/compare.h"

#include <cstring>
#include <functional>
#include <unordered_set>
#include <vector>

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

namespace {

// Equality of two values that are not both blocks or parens to be entered:
// everything but the element-by-element walk, which blocks_equal() does.
// Two blocks come back as equal here when their remainders have the same
// length; the walk compares their elements.
bool equal_shallow(const Value& a, const Value& b, bool strict) {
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
            return remaining(a) == remaining(b);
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

// Two blocks whose elements still have to be compared.
inline bool must_enter(const Value& a, const Value& b) {
    return (a.type == T_BLOCK || a.type == T_PAREN) && a.type == b.type && remaining(a) > 0 &&
           !(a.series == b.series && a.index == b.index);
}

// The two element sequences of a pair of blocks being compared.
struct Walk {
    const Value* x;
    const Value* y;
    int32_t left;
};

// One pair of blocks on the walk, as a key: which series and from where.
struct PairKey {
    const Series* a;
    const Series* b;
    int32_t ia, ib;
    bool operator==(const PairKey&) const = default;
};
struct PairHash {
    std::size_t operator()(const PairKey& k) const {
        std::size_t h = std::hash<const void*>()(k.a) * 31 + std::hash<const void*>()(k.b);
        return h * 31 + (static_cast<std::size_t>(static_cast<uint32_t>(k.ia)) << 20 ^ static_cast<uint32_t>(k.ib));
    }
};

// Walks nested blocks with a stack of its own, not the native one, so any
// depth compares correctly.  Past a few levels the pairs of blocks on the
// walk are remembered: meeting a pair again means the structures are cyclic
// there, and that pair counts as equal as far as this path goes (it is
// still being compared further up), so cycles end instead of looping.
// Nothing here allocates collected memory or evaluates, so the cells the
// walk points into stay where they are, and no second comparison can start
// while one runs: the stacks are kept from one call to the next and only
// emptied, so comparing blocks allocates nothing once they have grown.
bool blocks_equal(const Value& a, const Value& b, bool strict) {
    constexpr std::size_t REMEMBER_FROM = 32;
    static std::vector<Walk> walk;
    static std::vector<PairKey> keys;  // of walk[REMEMBER_FROM ...]
    static std::unordered_set<PairKey, PairHash> on_walk;
    walk.clear();
    keys.clear();
    if (!on_walk.empty()) on_walk.clear();
    auto enter = [&](const Value& x, const Value& y) {
        if (walk.size() >= REMEMBER_FROM) {
            PairKey key{x.series, y.series, x.index, y.index};
            if (!on_walk.insert(key).second) return;  // a cycle: equal so far
            keys.push_back(key);
        }
        walk.push_back(Walk{series_cells(x.series) + x.index, series_cells(y.series) + y.index, remaining(x)});
    };
    enter(a, b);
    while (!walk.empty()) {
        Walk& top = walk.back();
        if (top.left == 0) {
            if (walk.size() > REMEMBER_FROM) {
                on_walk.erase(keys.back());
                keys.pop_back();
            }
            walk.pop_back();
            continue;
        }
        const Value& x = *top.x++;
        const Value& y = *top.y++;
        top.left--;
        if (!equal_shallow(x, y, strict)) return false;
        if (must_enter(x, y)) enter(x, y);  // may move `top`
    }
    return true;
}

}  // namespace

bool value_equal_general(const Value& a, const Value& b, bool strict) {
    if (!equal_shallow(a, b, strict)) return false;
    return !must_enter(a, b) || blocks_equal(a, b, strict);
}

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
