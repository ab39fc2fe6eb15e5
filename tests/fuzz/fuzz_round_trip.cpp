// Fuzz target for mold and load together: values built from the fuzz bytes
// (nested blocks and parens, strings and binaries of any bytes, numbers with
// their edge values, money, times, dates, pairs, tuples, chars, words of each
// kind, paths, files, urls, emails, issues, tags) are molded, loaded back and
// must come back the same: same datatypes, same spellings, same fields.  A
// mismatch aborts with both texts, so the fuzzer reports it.
//
// Only values whose text form can carry them are built.  Mold writes some
// values in forms the scanner reads as something else by design, and those
// are left out: none, logic, datatypes and unset (read back as words),
// objects, functions, bitsets and images, decimals that need more than 15
// digits (mold writes 15), infinities and not-a-number, money finer than a
// cent, tuples of fewer than three components, paths holding other than
// words and integers, and file, url, email, issue, tag and word spellings
// holding characters that end the token or that mold escapes (those forms
// have no escapes when read).
//
// Some inputs build one chain of blocks and parens nested nearly as deep as
// the scanner reads instead.  Others build a block that refers to itself;
// that is only molded (which must end) and compared with one built the same
// way (which must be equal).
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

#include "core/alloc.h"
#include "core/context.h"
#include "core/error.h"
#include "core/eval.h"
#include "core/series.h"
#include "core/symbol.h"
#include "text/load.h"
#include "text/mold.h"
#include "types/compare.h"

#include "fuzz_bytes.h"

using namespace vanto;

namespace {

using Bytes = FuzzBytes;

// Integers that sit on the edges of the 64-bit range and of the double's
// 53 bits, or any 64 bits.
int64_t some_integer(Bytes& in) {
    static const int64_t EDGES[] = {0, 1, -1, INT64_MAX, INT64_MIN, INT64_MIN + 1, (int64_t{1} << 53) + 1,
                                    -(int64_t{1} << 53) - 1, 999999999999999999, 10, -10};
    unsigned pick = in.below(16);
    if (pick < std::size(EDGES)) return EDGES[pick];
    return in.i64() >> in.below(64);
}

// A decimal of at most 15 significant digits, the precision mold writes.
double some_decimal(Bytes& in) {
    switch (in.below(8)) {
        case 0: return 0.0;
        case 1: return -0.0;
        default: break;
    }
    std::string text = in.below(2) ? "-" : "";
    int digits = 1 + static_cast<int>(in.below(15));
    for (int i = 0; i < digits; i++) {
        text += static_cast<char>('0' + in.below(10));
        if (i == 0) text += '.';
    }
    text += "e" + std::to_string(static_cast<int>(in.below(581)) - 290);
    return std::strtod(text.c_str(), nullptr);
}

// Characters a word may hold after its first: none that end a token, start
// another form or that the scanner reads specially inside one.
const char WORD_REST[] = "abcxyzABCXYZ0123456789-?!*+._=&|~',";
const char WORD_FIRST[] = "abcxyzABCXYZ?!*=&|~_";

std::string some_word_name(Bytes& in) {
    // Few distinct spellings: the symbol table is not freed between inputs.
    std::string name(1, WORD_FIRST[in.below(sizeof WORD_FIRST - 1)]);
    int n = static_cast<int>(in.below(4));
    for (int i = 0; i < n; i++) name += WORD_REST[in.below(sizeof WORD_REST - 1)];
    // "|" alone and names ending in "'" are fine; a name that reads as a
    // number or url is impossible with these characters.
    return name;
}

// Token characters mold writes as they are and the scanner keeps: no
// delimiters, no '^' or control bytes (escaped by mold), no '<' or '>'.
std::string some_token_text(Bytes& in, std::size_t max, const char* extra = "") {
    static const char SAFE[] = "abcdefXYZ0123456789-._!?*&+=~',@:/#%$\x80\xe9\xff";
    std::string alphabet = std::string(SAFE) + extra;
    std::size_t n = in.below(static_cast<unsigned>(max + 1));
    std::string s;
    for (std::size_t i = 0; i < n; i++) s += alphabet[in.below(static_cast<unsigned>(alphabet.size()))];
    return s;
}

std::string without(std::string s, const char* drop) {
    std::string out;
    for (char c : s)
        if (!std::strchr(drop, c)) out += c;
    return out;
}

bool all_hex(const std::string& s) {
    for (char c : s)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

Value some_bytes(Bytes& in, Type type) {
    std::size_t n = in.below(4) == 0 ? 40 + in.below(40) : in.below(12);
    std::string s;
    for (std::size_t i = 0; i < n; i++) s += static_cast<char>(in.byte());
    Value v = type == T_BINARY ? make_binary(reinterpret_cast<const uint8_t*>(s.data()), s.size())
                               : make_string(s.data(), s.size());
    // Sometimes from a later position: mold writes from there.
    if (n > 0 && in.below(4) == 0) v.index = static_cast<int32_t>(in.below(static_cast<unsigned>(n + 1)));
    return v;
}

Value some_time(Bytes& in) {
    int64_t seconds = in.below(2) ? some_integer(in) : static_cast<int64_t>(in.below(200)) - 100;
    int32_t nanos = in.below(2) ? static_cast<int32_t>(in.u64() % 1000000000) : 0;
    // The fraction has the sign of the seconds (or of the time, when the
    // seconds are zero).
    if (seconds < 0 || (seconds == 0 && in.below(2))) nanos = -nanos;
    return make_time(seconds, nanos);
}

Value some_date(Bytes& in) {
    // Years from about -9000 to 110000.
    int64_t day = static_cast<int64_t>(in.u64() % 44000000) - 4000000;
    if (in.below(3) == 0) return make_date(day);
    int64_t secs = static_cast<int64_t>(in.u64() % 86400);
    int32_t nanos = in.below(2) ? static_cast<int32_t>(in.u64() % 1000000000) : 0;
    int32_t zone = in.below(2) ? static_cast<int32_t>(in.u64() % 200001) - 100000 : 0;
    return make_date_time(day, secs, nanos, zone);
}

Value some_path(Bytes& in) {
    static const Type TYPES[] = {T_PATH, T_SET_PATH, T_GET_PATH, T_LIT_PATH};
    int n = 2 + static_cast<int>(in.below(3));
    Series* s = series_make(SER_CELLS, n);
    for (int i = 0; i < n; i++) {
        if (i > 0 && in.below(3) == 0) {
            series_append_cell(s, make_integer(in.below(2) ? some_integer(in) : in.below(100)));
        } else {
            std::string name = some_word_name(in);
            series_append_cell(s, make_word(T_WORD, name.data(), name.size()));
        }
    }
    return make_series_value(TYPES[in.below(4)], s);
}

Value some_value(Bytes& in, int depth);

// A chain of nested blocks close to the deepest the scanner reads, ending
// in some value.
Value deep_chain(Bytes& in) {
    int levels = 1500 + static_cast<int>(in.below(250)) * 2;
    uint8_t parens = in.byte();  // which levels of each eight are parens
    Value outer = make_block(1);
    Series* inner = outer.series;
    for (int i = 0; i < levels; i++) {
        Series* next = series_make(SER_CELLS, 1);
        series_append_cell(inner, make_series_value(parens >> (i % 8) & 1 ? T_PAREN : T_BLOCK, next));
        inner = next;
    }
    series_append_cell(inner, some_value(in, 0));
    return outer;
}

Value some_list(Bytes& in, int depth) {
    Type type = in.below(4) == 0 ? T_PAREN : T_BLOCK;
    Series* s = series_make(SER_CELLS, 4);
    int n = static_cast<int>(in.below(6));
    for (int i = 0; i < n && !in.empty(); i++) series_append_cell(s, some_value(in, depth + 1));
    Value v = make_series_value(type, s);
    if (n > 0 && in.below(5) == 0) v.index = static_cast<int32_t>(in.below(static_cast<unsigned>(n + 1)));
    return v;
}

Value some_value(Bytes& in, int depth) {
    switch (in.below(depth < 8 ? 24 : 22)) {
        case 0: return make_integer(some_integer(in));
        case 1: return make_decimal(some_decimal(in));
        case 2: return make_char(in.byte());
        case 3:
        case 4: return some_bytes(in, T_STRING);
        case 5: return some_bytes(in, T_BINARY);
        case 6: {
            // Whole cents, any amount that leaves room for them.
            int64_t cents = some_integer(in) / 100;
            return make_money(cents * 100);
        }
        case 7:
        case 8: return some_time(in);
        case 9: return some_date(in);
        case 10: return make_pair(some_integer(in), some_integer(in));
        case 11: {
            uint8_t bytes[MAX_TUPLE];
            int n = 3 + static_cast<int>(in.below(MAX_TUPLE - 2));
            for (int i = 0; i < n; i++) bytes[i] = in.byte();
            return make_tuple_bytes(bytes, n);
        }
        case 12:
        case 13: {
            static const Type KINDS[] = {T_WORD, T_SET_WORD, T_GET_WORD, T_LIT_WORD, T_REFINEMENT};
            Type kind = KINDS[in.below(5)];
            std::string name = some_word_name(in);
            // A refinement's name starts with a letter or '_'.
            if (kind == T_REFINEMENT && !std::isalpha(static_cast<unsigned char>(name[0]))) name[0] = '_';
            return make_word(kind, name.data(), name.size());
        }
        case 14: return some_path(in);
        case 15: {
            std::string text = some_token_text(in, 20);
            return make_text(T_FILE, text.data(), text.size());
        }
        case 16: {
            std::string text = "ab://" + some_token_text(in, 20);
            return make_text(T_URL, text.data(), text.size());
        }
        case 17: {
            std::string text = "a" + without(some_token_text(in, 8), "/:") + "@" + without(some_token_text(in, 8), "/");
            return make_text(T_EMAIL, text.data(), text.size());
        }
        case 18: {
            // Exactly six hex digits read as a colour tuple instead.
            std::string text = some_token_text(in, 60);
            if (text.size() == 6 && all_hex(text)) text += 'g';
            if (text.size() > 60) text.resize(60);
            return make_text(T_ISSUE, text.data(), text.size());
        }
        case 19: {
            // Any bytes up to the first '>', but not white space, '=' or '>'
            // first (that is a word), and nothing mold escapes.
            std::string text = "t" + some_token_text(in, 12, " \"[](){};");
            return make_text(T_TAG, text.data(), text.size());
        }
        case 20:
        case 21: return make_integer(static_cast<int64_t>(in.below(1000)) - 500);
        default: return some_list(in, depth);
    }
}

// ---- comparison ---------------------------------------------------------------

// Same datatype and the same fields as mold writes them; stricter than
// strict-equal?, which ignores a date's zone and fraction and a word's case.
bool same(const Value& a, const Value& b);

bool same_cells(const Value& a, const Value& b) {
    int32_t na = a.series->tail - a.index, nb = b.series->tail - b.index;
    if (na != nb) return false;
    for (int32_t i = 0; i < na; i++)
        if (!same(series_cells(a.series)[a.index + i], series_cells(b.series)[b.index + i])) return false;
    return true;
}

bool same_bytes(const Value& a, const Value& b) {
    int32_t na = a.series->tail - a.index, nb = b.series->tail - b.index;
    return na == nb && std::memcmp(series_bytes(a.series) + a.index, series_bytes(b.series) + b.index,
                                   static_cast<std::size_t>(na)) == 0;
}

bool same(const Value& a, const Value& b) {
    if (a.type != b.type) return false;
    switch (a.type) {
        case T_INTEGER:
        case T_MONEY: return a.integer == b.integer;
        case T_DECIMAL: return std::memcmp(&a.decimal, &b.decimal, sizeof a.decimal) == 0;
        case T_CHAR: return a.chr == b.chr;
        case T_PAIR: return a.pair.x == b.pair.x && a.pair.y == b.pair.y;
        case T_TUPLE: return a.tuple_len == b.tuple_len && std::memcmp(a.tuple, b.tuple, a.tuple_len) == 0;
        case T_TIME: return a.time.seconds == b.time.seconds && a.time.nanos == b.time.nanos;
        case T_DATE:
            return a.date.day == b.date.day && date_has_time(a) == date_has_time(b) && a.date.secs == b.date.secs &&
                   a.date.nanos == b.date.nanos && a.date.zone == b.date.zone;
        case T_WORD: case T_SET_WORD: case T_GET_WORD: case T_LIT_WORD: case T_REFINEMENT:
            return std::strcmp(symbol_text(a.word.sym), symbol_text(b.word.sym)) == 0;
        case T_BLOCK: case T_PAREN: case T_PATH: case T_SET_PATH: case T_GET_PATH: case T_LIT_PATH:
            return same_cells(a, b);
        default: return same_bytes(a, b);  // the any-string types and binary!
    }
}

std::string text_of(const Value& v) {
    Value t = mold_value(v);
    return std::string(series_chars(t.series), static_cast<std::size_t>(t.series->tail));
}

[[noreturn]] void mismatch(const char* what, const Value& v, const std::string& text, const Value& back) {
    std::fprintf(stderr, "round trip failed: %s\n  molded: %.2000s\n  loaded: %.2000s\n", what, text.c_str(),
                 text_of(back).c_str());
    std::abort();
}

// The loaded form of a molded text: the one value in it.
Value load_one(const std::string& text, const Value& original) {
    Value block;
    try {
        block = load_text(text.c_str());
    } catch (const ScriptError& e) {
        std::fprintf(stderr, "load raised %s %s %s\n  text: %.2000s\n", e.id.c_str(), e.arg1.c_str(),
                     e.arg2.c_str(), text.c_str());
        std::abort();
    }
    if (block.series->tail != 1) mismatch("not one value", original, text, block);
    return series_cells(block.series)[0];
}

// Paths compare by identity, so a loaded copy is never equal? to them.
bool holds_path(const Value& v) {
    if (is_any_path(v.type)) return true;
    if (v.type != T_BLOCK && v.type != T_PAREN) return false;
    for (int32_t i = v.index; i < v.series->tail; i++)
        if (holds_path(series_cells(v.series)[i])) return true;
    return false;
}

void check_round_trip(const Value& v) {
    std::string text = text_of(v);
    Value back = load_one(text, v);
    if (!same(v, back)) mismatch("different value", v, text, back);
    // Equality must agree: the strict comparison, and the loose one.
    if (!holds_path(v) && (!value_equal(v, back, true) || !value_equal(back, v, false)))
        mismatch("equal? disagrees", v, text, back);
    // Molding what was loaded gives the same text again.
    if (text_of(back) != text) mismatch("second mold differs", v, text, back);
}

// A block that holds itself, at some depth, among other values: mold must
// end, and equality with one built the same way must be true.
Value cyclic(Bytes in, int& seen) {
    Series* outer = series_make(SER_CELLS, 4);
    Series* inner = outer;
    int depth = static_cast<int>(in.below(40));
    for (int i = 0; i < depth; i++) {
        Series* next = series_make(SER_CELLS, 2);
        series_append_cell(inner, make_integer(i));
        series_append_cell(inner, make_series_value(T_BLOCK, next));
        inner = next;
    }
    series_append_cell(inner, make_series_value(T_BLOCK, outer));
    seen = depth;
    return make_series_value(T_BLOCK, outer);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    static const bool started = [] {
        mem_init();
        check_stack();  // the stack guard measures from here
        return true;
    }();
    (void)started;
    // A fresh global context each time: mem_release_all() frees the last.
    g_global = context_new(nullptr, 16);
    g_current = g_global;

    Bytes in(data, size);
    unsigned mode = in.below(16);
    if (mode == 1) {
        check_round_trip(deep_chain(in));
    } else if (mode == 0) {
        int depth;
        Value a = cyclic(in, depth);
        Value b = cyclic(in, depth);
        text_of(a);
        if (!value_equal(a, b, true)) {
            std::fprintf(stderr, "two cyclic blocks built alike (depth %d) are not equal\n", depth);
            std::abort();
        }
    } else {
        // Each value alone, and all of them as the elements of one block
        // (which is how save writes a block).
        Value top = make_block(8);
        while (!in.empty()) {
            Value v = some_value(in, 0);
            check_round_trip(v);
            series_append_cell(top.series, v);
        }
        check_round_trip(top);
    }

    mem_release_all();
    g_global = g_current = nullptr;
    return 0;
}
