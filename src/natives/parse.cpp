// The parse dialect: a recursive-descent matcher of rule blocks against a
// string, binary or block, and the split mode of `parse/all` with a
// delimiter.
//
// Matching is greedy and ordered: an element that matched is never retried
// another way; only the alternatives of a rule block (separated by `|`) give
// a second chance, each starting again from the position the block started
// at.  Every element matcher keeps one invariant: on failure the input
// position is left where it was.  Each matcher also moves the rule index past
// the element and everything it governs, whether it matched or not, so the
// block loop and the repetitions can step over an element that did not match.
//
// Positions are absolute indexes into the input series.  Parens may change
// the input or the rules while a parse runs, so tails and data pointers are
// re-read after anything that can evaluate, and every access is bounded by
// the current tail.
//
// The hot paths avoid per-step work: keywords and `|` are recognised by a
// table indexed by symbol id, words resolve through the lookup cache their
// cell in the rule block carries, repetitions and searches of a single-byte
// class (a char or a bitset, written in place or held by a word) run as tight
// loops over the bytes, and string literals compare with memcmp.
#include <cstring>
#include <string.h>
#include <vector>

#include "core/context.h"
#include "core/error.h"
#include "core/eval.h"
#include "core/native.h"
#include "core/native_registry.h"
#include "core/series.h"
#include "core/symbol.h"
#include "types/bitset.h"
#include "types/compare.h"

namespace vanto {

namespace {

// ---- keywords ------------------------------------------------------------------

enum Keyword : uint8_t {
    KW_NONE_FOUND, KW_END, KW_NONE, KW_SKIP, KW_SOME, KW_ANY, KW_OPT, KW_TO, KW_THRU,
    KW_COPY, KW_SET, KW_NOT, KW_AND, KW_INTO, KW_COUNT
};

const char* const KEYWORD_NAMES[KW_COUNT] = {
    nullptr, "end", "none", "skip", "some", "any", "opt", "to", "thru",
    "copy", "set", "not", "and", "into",
};

// Keywords are spelled exactly (case matters), so one symbol id each.  Rule
// words are classified by a table indexed by symbol id: every element of
// every rule asks whether it is a keyword or a `|`, so the answer must not
// cost a search.  Symbols interned after the table was built are neither.
constexpr uint8_t WORD_BAR = KW_COUNT;  // the class of `|`
const uint8_t* g_word_class;            // by symbol id: a Keyword, WORD_BAR or KW_NONE_FOUND
uint32_t g_word_class_size;

inline uint8_t word_class(const Value& rule) {
    if (rule.type != T_WORD || rule.word.sym >= g_word_class_size) return KW_NONE_FOUND;
    return g_word_class[rule.word.sym];
}

inline Keyword keyword_of(const Value& rule) {
    uint8_t c = word_class(rule);
    return c == WORD_BAR ? KW_NONE_FOUND : static_cast<Keyword>(c);
}

inline bool is_bar(const Value& rule) { return word_class(rule) == WORD_BAR; }

// ---- the matcher's state -------------------------------------------------------

// One input being matched; `into` makes another for the nested series.
struct Parser {
    Series* in;       // the input series
    uint8_t type;     // its datatype, for the values set-words receive
    bool text;        // string! or binary!: matched byte by byte
    bool all;         // /all: no whitespace skipping
    bool cased;       // /case
    bool skip_space;  // text without /all: whitespace is skipped between elements
};

// An exit state (break, return) left by a paren ends the whole parse at once;
// the native catches this and leaves the state pending for its caller.
struct ParseHalt {};

inline uint8_t lower(uint8_t c) { return c >= 'A' && c <= 'Z' ? static_cast<uint8_t>(c + 32) : c; }

bool same_byte(uint8_t a, uint8_t b, bool cased) { return a == b || (!cased && lower(a) == lower(b)); }

bool same_bytes(const uint8_t* a, const uint8_t* b, std::size_t n, bool cased) {
    if (cased) return std::memcmp(a, b, n) == 0;
    for (std::size_t i = 0; i < n; i++)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

inline bool is_space(uint8_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

void skip_space(const Parser& p, int32_t& pos) {
    if (!p.skip_space) return;
    const uint8_t* bytes = series_bytes(p.in);
    while (pos < p.in->tail && is_space(bytes[pos])) pos++;
}

// A series value's position, kept within its series.
int32_t position_of(const Value& v) {
    return v.index < 0 ? 0 : v.index < v.series->tail ? v.index : v.series->tail;
}

// The bytes of a text value from its position (empty when it is past its tail).
const uint8_t* text_from(const Value& v, int32_t& length) {
    int32_t from = position_of(v);
    length = v.series->tail - from;
    return series_bytes(v.series) + from;
}

// ---- words ------------------------------------------------------------------------

// The cell a rule word reads, through the lookup cache the word's cell in
// the rule block carries.
Value* resolve_rule_word(Value& word) {
    return word_resolve(word, word.word.binding ? word.word.binding : g_current);
}

// Words the dialect sets are set where they resolve, or made global.  The
// word is a copy taken before its element ran (a paren may have changed the
// rule block since), so the shared lookup cache serves it.
void set_rule_word(const Value& word, const Value& v) {
    if (Value* cell = resolve_cached(word.word.binding ? word.word.binding : g_current, word.word.sym))
        *cell = v;
    else
        context_append(g_global, word.word.sym, v);
}

// What a rule stands for when it is used as a literal: the rule itself, or,
// for a word that is not a keyword, the char, string or bitset it holds.
// Null when the rule is neither.
const Value* literal_of(Value& rule) {
    const Value* v = &rule;
    if (rule.type == T_WORD && keyword_of(rule) == KW_NONE_FOUND) {
        v = resolve_rule_word(rule);
        if (!v) return nullptr;
    }
    return v->type == T_CHAR || v->type == T_STRING || v->type == T_BITSET ? v : nullptr;
}

// The bytes a rule that matches one byte of text input accepts: a char (in
// both cases unless /case) or a bitset.  A char is kept as the two bytes it
// accepts; a whole bitset is read in place (nothing runs while a class is in
// use, so it cannot change), a short one is copied into a full table.
struct ByteClass {
    const uint8_t* bits;  // 256 membership bits, or null for a char
    uint8_t one, other;   // a char's two cases (the same byte twice under /case)
    uint8_t own[BITSET_BYTES];

    bool has(uint8_t b) const {
        return bits ? (bits[b >> 3] >> (b & 7)) & 1 : b == one || b == other;
    }
    // The first index in [from, to) whose byte the class does not accept, or `to`.
    int32_t span(const uint8_t* in, int32_t from, int32_t to) const {
        if (bits) {
            while (from < to && (bits[in[from] >> 3] >> (in[from] & 7)) & 1) from++;
        } else {
            while (from < to && (in[from] == one || in[from] == other)) from++;
        }
        return from;
    }
};

// The class of a char or bitset value.
void byte_class_from(const Parser& p, const Value& v, ByteClass& out) {
    if (v.type == T_CHAR) {
        uint8_t c = v.chr;
        out.bits = nullptr;
        out.one = c;
        out.other = p.cased ? c : c >= 'a' && c <= 'z' ? static_cast<uint8_t>(c - 32) : lower(c);
        return;
    }
    out.one = out.other = 0;  // unused by a bitset
    if (v.series->tail >= BITSET_BYTES) {
        out.bits = series_bytes(v.series);
        return;
    }
    std::memset(out.own, 0, sizeof out.own);
    std::memcpy(out.own, series_bytes(v.series), static_cast<std::size_t>(v.series->tail));
    out.bits = out.own;
}

// The class of a rule cell when it matches one byte of text input.
bool byte_class_of(const Parser& p, Value& rule, ByteClass& out) {
    if (!p.text) return false;
    const Value* v = literal_of(rule);
    if (!v || v->type == T_STRING) return false;
    byte_class_from(p, *v, out);
    return true;
}

// ---- single-step matches -------------------------------------------------------------

bool match_text_literal(const Parser& p, const Value& v, int32_t& pos) {
    const uint8_t* in = series_bytes(p.in);
    int32_t tail = p.in->tail;
    switch (v.type) {
        case T_CHAR:
            if (pos >= tail || !same_byte(in[pos], v.chr, p.cased)) return false;
            pos++;
            return true;
        case T_BITSET: {
            if (pos >= tail) return false;
            uint8_t b = in[pos];
            if (b / 8 >= v.series->tail || !((series_bytes(v.series)[b / 8] >> (b % 8)) & 1)) return false;
            pos++;
            return true;
        }
        case T_STRING: {
            int32_t n;
            const uint8_t* lit = text_from(v, n);
            if (pos > tail || n > tail - pos || !same_bytes(in + pos, lit, static_cast<std::size_t>(n), p.cased))
                return false;
            pos += n;
            return true;
        }
        default:
            return false;  // binaries, other string types and every other value
    }
}

bool same_text_ignoring_case(const Value& a, const Value& b) {
    int32_t na, nb;
    const uint8_t* ta = text_from(a, na);
    const uint8_t* tb = text_from(b, nb);
    return na == nb && same_bytes(ta, tb, static_cast<std::size_t>(na), false);
}

bool match_block_literal(const Parser& p, const Value& v, int32_t& pos) {
    if (pos >= p.in->tail) return false;
    const Value& e = series_cells(p.in)[pos];
    bool ok;
    if (is_any_word(e.type) && is_any_word(v.type))
        ok = same_word(e.word.sym, v.word.sym);
    else if (!p.cased && e.type == T_STRING && v.type == T_STRING)
        ok = same_text_ignoring_case(e, v);
    else if (!p.cased && e.type == T_CHAR && v.type == T_CHAR)
        ok = lower(e.chr) == lower(v.chr);
    else
        ok = value_equal(e, v);
    if (ok) pos++;
    return ok;
}

bool match_literal(const Parser& p, const Value& v, int32_t& pos) {
    return p.text ? match_text_literal(p, v, pos) : match_block_literal(p, v, pos);
}

bool match_datatype(const Parser& p, int id, int32_t& pos) {
    if (pos >= p.in->tail) return false;
    bool ok = p.text ? (id == T_INTEGER || id == T_CHAR)
                     : (id == T_NONE || series_cells(p.in)[pos].type == id);
    if (ok) pos++;
    return ok;
}

// ---- rule structure ---------------------------------------------------------------

// The rule index just past the element at ri and everything it governs,
// without matching anything.  Agrees with where match_element leaves the
// index.  A governed element that is missing (the block ends, or a `|`
// follows) ends the element there.
int32_t element_end(Series* rules, int32_t ri) {
    for (;;) {
        if (ri >= rules->tail || is_bar(series_cells(rules)[ri])) return ri;
        const Value& rule = series_cells(rules)[ri++];
        if (rule.type == T_INTEGER) continue;
        switch (keyword_of(rule)) {
            case KW_COPY: case KW_SET:
                if (ri >= rules->tail || is_bar(series_cells(rules)[ri])) return ri;
                ri++;
                continue;
            case KW_INTO:
                if (ri >= rules->tail || is_bar(series_cells(rules)[ri])) return ri;
                return ri + 1;
            case KW_TO: case KW_THRU: case KW_SOME: case KW_ANY: case KW_OPT: case KW_NOT: case KW_AND:
                continue;
            default:
                return ri;
        }
    }
}

// The governed cell at ri, or null when the block ends or a `|` stands there.
Value* governed_at(Series* rules, int32_t ri) {
    if (ri >= rules->tail) return nullptr;
    Value* v = series_cells(rules) + ri;
    return is_bar(*v) ? nullptr : v;
}

// ---- the matcher --------------------------------------------------------------------

bool match_element(const Parser& p, Series* rules, int32_t& ri, int32_t& pos);

// A rule block from its head, alternative by alternative.
bool match_rule_block(const Parser& p, Series* rules, int32_t& pos) {
    check_stack();
    const int32_t start = pos;
    int32_t ri = 0;
    for (;;) {
        pos = start;
        bool ok = true;
        while (ri < rules->tail && !is_bar(series_cells(rules)[ri])) {
            skip_space(p, pos);
            if (!match_element(p, rules, ri, pos)) {
                ok = false;
                break;
            }
        }
        if (ok) return true;
        while (ri < rules->tail && !is_bar(series_cells(rules)[ri])) ri++;
        if (ri >= rules->tail) {
            pos = start;
            return false;
        }
        ri++;
    }
}

void run_paren(const Value& paren) {
    do_block(paren);
    if (g_exit_state != EXIT_NONE) throw ParseHalt{};
}

// A word that is not a keyword, in its cell of the rule block: what it holds
// decides how it matches.
bool match_variable(const Parser& p, Value& cell, int32_t& pos) {
    const Value word = cell;  // a paren may change the rule block
    const Value* held = resolve_rule_word(cell);
    if (!held) return match_literal(p, word, pos);
    switch (held->type) {
        case T_BLOCK: {
            Series* block = held->series;  // the word may be reset while the block runs
            return match_rule_block(p, block, pos);
        }
        case T_DATATYPE:
            return match_datatype(p, held->datatype, pos);
        case T_WORD: case T_LIT_WORD: case T_CHAR: case T_STRING: case T_BITSET: {
            Value v = *held;
            return match_literal(p, v, pos);
        }
        default:
            return match_literal(p, word, pos);  // the word itself, literally
    }
}

// `n e`: e n times in a row.  A count below 1 steps over e.  A match that
// consumed nothing would match the same way every remaining time, so it
// meets the count at once, as it ends `any` and `some`: a huge count of an
// empty match does not run for ages.
bool match_count(const Parser& p, int64_t n, Series* rules, int32_t& ri, int32_t& pos) {
    if (n < 1) {
        ri = element_end(rules, ri);
        return true;
    }
    check_stack();
    const int32_t start = pos, first = ri;
    for (int64_t i = 0; i < n; i++) {
        skip_space(p, pos);
        const int32_t at = pos;
        ri = first;
        if (!match_element(p, rules, ri, pos)) {
            pos = start;
            return false;
        }
        if (pos <= at) break;
    }
    return true;
}

// `some`, `any`, `opt`.  The loop ends at the first failure, after one match
// for `opt`, or at a match that consumed nothing, so empty matches end.
bool match_repeat(const Parser& p, Keyword k, Series* rules, int32_t& ri, int32_t& pos) {
    const int32_t first = ri;
    int64_t matches = 0;
    ByteClass cls;
    Value* governed = governed_at(rules, first);
    if (governed && byte_class_of(p, *governed, cls)) {
        const uint8_t* in = series_bytes(p.in);
        const int32_t tail = p.in->tail;
        if (!p.skip_space) {
            int32_t end = cls.span(in, pos, k == KW_OPT && tail - pos > 1 ? pos + 1 : tail);
            matches = end - pos;
            pos = end;
        } else {
            for (;;) {
                int32_t before = pos;
                while (pos < tail && is_space(in[pos])) pos++;
                if (pos >= tail || !cls.has(in[pos])) {
                    pos = before;
                    break;
                }
                pos++;
                matches++;
                if (k == KW_OPT) break;
            }
        }
        ri = first + 1;
        return matches > 0 || k != KW_SOME;
    }
    for (;;) {
        int32_t before = pos;
        skip_space(p, pos);
        int32_t at = pos;
        // A block (the common `any [...]`) runs without match_element's
        // general dispatch; the cell is read afresh for each turn, since a
        // paren may change the rules.
        bool ok;
        if (first < rules->tail && series_cells(rules)[first].type == T_BLOCK) {
            ri = first + 1;
            ok = match_rule_block(p, series_cells(rules)[first].series, pos);
        } else {
            ri = first;
            ok = match_element(p, rules, ri, pos);
        }
        if (!ok) {
            pos = before;
            break;
        }
        matches++;
        if (k == KW_OPT || pos <= at) break;
    }
    return matches > 0 || k != KW_SOME;
}

// First index at or after `from` where `needle` occurs in the text input, or -1.
int32_t find_text(const Parser& p, int32_t from, const uint8_t* needle, int32_t n) {
    const uint8_t* in = series_bytes(p.in);
    const int32_t tail = p.in->tail;
    if (from > tail || n > tail - from) return -1;
    if (n == 0) return from;
    if (p.cased) {
        const void* hit = memmem(in + from, static_cast<std::size_t>(tail - from), needle, static_cast<std::size_t>(n));
        return hit ? static_cast<int32_t>(static_cast<const uint8_t*>(hit) - in) : -1;
    }
    const uint8_t head = lower(needle[0]);
    for (int32_t i = from; i <= tail - n; i++)
        if (lower(in[i]) == head && same_bytes(in + i, needle, static_cast<std::size_t>(n), false)) return i;
    return -1;
}

// Searches of text for a byte class or a string: no matching machinery per
// position.  Returns false when the governed rule is of another kind.
bool search_text_fast(const Parser& p, Value& governed, bool thru, int32_t& pos, bool& found) {
    if (!p.text) return false;
    const Value* lit = literal_of(governed);
    if (!lit) return false;
    found = false;
    if (lit->type == T_STRING) {
        int32_t n;
        const uint8_t* needle = text_from(*lit, n);
        int32_t at = find_text(p, pos, needle, n);
        if (at < 0) return true;
        pos = thru ? at + n : at;
        found = true;
        return true;
    }
    ByteClass cls;
    byte_class_from(p, *lit, cls);
    const uint8_t* in = series_bytes(p.in);
    for (int32_t i = pos; i < p.in->tail; i++)
        if (cls.has(in[i])) {
            pos = thru ? i + 1 : i;
            found = true;
            return true;
        }
    return true;
}

// `to e`, `thru e`: try e at the position and at each following one, up to
// and including the end.
bool match_search(const Parser& p, bool thru, Series* rules, int32_t& ri, int32_t& pos) {
    const int32_t first = ri;
    Value* governed = governed_at(rules, first);
    if (!governed) return false;
    if (keyword_of(*governed) == KW_END) {
        ri = first + 1;
        if (pos < p.in->tail) pos = p.in->tail;
        return true;
    }
    bool found;
    int32_t at = pos;
    if (search_text_fast(p, *governed, thru, at, found)) {
        ri = first + 1;
        if (found) pos = at;
        return found;
    }
    ri = element_end(rules, first);
    for (at = pos; at <= p.in->tail; at++) {
        int32_t r = first, end = at;
        if (match_element(p, rules, r, end)) {
            ri = r;
            pos = thru ? end : at;
            return true;
        }
    }
    return false;
}

Value copy_matched(const Parser& p, int32_t from, int32_t to) {
    if (to > p.in->tail) to = p.in->tail;
    if (to <= from) return make_none();
    int32_t n = to - from;
    if (p.text) {
        const char* bytes = series_chars(p.in) + from;
        if (p.type == T_BINARY) return make_binary(reinterpret_cast<const uint8_t*>(bytes), static_cast<std::size_t>(n));
        return make_string(bytes, static_cast<std::size_t>(n));
    }
    Value block = make_block(n);
    series_ensure(block.series, n);
    std::memcpy(series_cells(block.series), series_cells(p.in) + from, static_cast<std::size_t>(n) * sizeof(Value));
    series_set_tail(block.series, n);
    return block;
}

// `copy word e`, `set word e`.
bool match_capture(const Parser& p, Keyword k, Series* rules, int32_t& ri, int32_t& pos) {
    if (k == KW_SET && p.text) raise_error("invalid-arg", "set");
    const Value* slot = governed_at(rules, ri);
    if (!slot) return false;
    const Value word = *slot;
    ri++;
    if (!is_any_word(word.type)) {
        ri = element_end(rules, ri);
        return false;
    }
    const int32_t start = pos;
    if (!match_element(p, rules, ri, pos)) return false;
    if (k == KW_COPY)
        set_rule_word(word, copy_matched(p, start, pos));
    else
        set_rule_word(word, start < p.in->tail ? series_cells(p.in)[start] : make_none());
    return true;
}

// `into b`: the block element at the position holds a series that b must
// match completely.
bool match_into(const Parser& p, Series* rules, int32_t& ri, int32_t& pos) {
    Value* slot = governed_at(rules, ri);
    if (!slot) return false;
    Value rule = *slot;
    ri++;
    if (rule.type == T_WORD && keyword_of(rule) == KW_NONE_FOUND) {
        const Value* held = resolve_rule_word(*slot);
        if (held) rule = *held;
    }
    if (rule.type != T_BLOCK || p.text || pos >= p.in->tail) return false;
    const Value target = series_cells(p.in)[pos];
    if (target.type != T_STRING && target.type != T_BINARY && !is_any_block(target.type)) return false;
    Parser inner = p;
    inner.in = target.series;
    inner.type = target.type;
    inner.text = !is_any_block(target.type);
    inner.skip_space = inner.text && !p.all;
    int32_t at = position_of(target);
    if (!match_rule_block(inner, rule.series, at) || at < target.series->tail) return false;
    pos++;
    return true;
}

bool match_keyword(const Parser& p, Keyword k, Series* rules, int32_t& ri, int32_t& pos) {
    // Keywords nest (`not not ...`, `copy a copy b ...`) without a block
    // between them, so the depth is checked here as well.
    check_stack();
    switch (k) {
        case KW_END: return pos >= p.in->tail;
        case KW_NONE: return true;
        case KW_SKIP:
            if (pos >= p.in->tail) return false;
            pos++;
            return true;
        case KW_SOME: case KW_ANY: case KW_OPT:
            return match_repeat(p, k, rules, ri, pos);
        case KW_TO: case KW_THRU:
            return match_search(p, k == KW_THRU, rules, ri, pos);
        case KW_COPY: case KW_SET:
            return match_capture(p, k, rules, ri, pos);
        case KW_NOT: case KW_AND: {
            int32_t at = pos;
            bool ok = match_element(p, rules, ri, at);
            return k == KW_NOT ? !ok : ok;
        }
        case KW_INTO:
            return match_into(p, rules, ri, pos);
        default:
            return false;
    }
}

bool match_element(const Parser& p, Series* rules, int32_t& ri, int32_t& pos) {
    Value* at = governed_at(rules, ri);
    if (!at) return false;
    const Value rule = *at;  // a paren may change the rule block
    ri++;
    switch (rule.type) {
        case T_WORD: {
            Keyword k = keyword_of(rule);
            return k != KW_NONE_FOUND ? match_keyword(p, k, rules, ri, pos) : match_variable(p, *at, pos);
        }
        case T_INTEGER:
            return match_count(p, rule.integer, rules, ri, pos);
        case T_BLOCK:
            return match_rule_block(p, rule.series, pos);
        case T_PAREN:
            run_paren(rule);
            return true;
        case T_SET_WORD:
            // A paren may have shortened the input below the position.
            set_rule_word(rule, make_series_value(static_cast<Type>(p.type), p.in, pos < p.in->tail ? pos : p.in->tail));
            return true;
        case T_DATATYPE:
            return match_datatype(p, rule.datatype, pos);
        default:
            return match_literal(p, rule, pos);
    }
}

// ---- split mode ---------------------------------------------------------------------

// Calls each(piece, at) for every delimiter from the head on, in order and
// without overlaps (the piece before it starts at `piece`, the delimiter at
// `at`); returns where the last piece starts.
template <typename Each>
int32_t each_delimiter(const uint8_t* bytes, int32_t length, const uint8_t* delim, int32_t n, Each each) {
    int32_t piece = 0;
    while (length - piece >= n) {
        const void* hit = memmem(bytes + piece, static_cast<std::size_t>(length - piece), delim, static_cast<std::size_t>(n));
        if (!hit) break;
        int32_t at = static_cast<int32_t>(static_cast<const uint8_t*>(hit) - bytes);
        each(piece, at);
        piece = at + n;
    }
    return piece;
}

// The input cut at each occurrence of the delimiter, pieces as strings.
Value split_text(const Value& input, const uint8_t* delim, int32_t n) {
    if (n == 0) {
        Value out = make_block(8);
        series_append_cell(out.series, input);
        return out;
    }
    int32_t length;
    const uint8_t* bytes = text_from(input, length);
    const char* chars = reinterpret_cast<const char*>(bytes);
    // The pieces are counted first, so the block is made once at its size
    // instead of growing (and copying its cells) all the way up.
    int32_t count = 1;
    each_delimiter(bytes, length, delim, n, [&](int32_t, int32_t) { count++; });
    Value out = make_block(count);
    int32_t last = each_delimiter(bytes, length, delim, n, [&](int32_t piece, int32_t at) {
        series_append_cell(out.series, make_string(chars + piece, static_cast<std::size_t>(at - piece)));
    });
    series_append_cell(out.series, make_string(chars + last, static_cast<std::size_t>(length - last)));
    return out;
}

// ---- the native ----------------------------------------------------------------------

// parse input rules /all /case
void native_parse(Value* result, Value* args, int) {
    const Value input = args[0];
    const Value rules = args[1];
    const bool all = is_truthy(args[2]);
    const bool cased = is_truthy(args[3]);
    *result = make_logic(false);
    if (input.type != T_STRING && input.type != T_BINARY && input.type != T_BLOCK) return;

    if (rules.type == T_BLOCK) {
        Parser p{input.series, input.type, input.type != T_BLOCK, all, cased, input.type != T_BLOCK && !all};
        int32_t pos = position_of(input);
        try {
            bool ok = match_rule_block(p, rules.series, pos);
            *result = make_logic(ok && pos >= p.in->tail);
        } catch (const ParseHalt&) {
            // The exit state stays set for the function or loop around us.
        }
        return;
    }

    // Split mode cuts bytes, so it needs text input.
    if (!all || input.type == T_BLOCK) return;
    if (rules.type == T_CHAR) {
        uint8_t c = rules.chr;
        *result = split_text(input, &c, 1);
    } else if (rules.type == T_STRING || rules.type == T_BINARY) {
        int32_t n;
        const uint8_t* delim = text_from(rules, n);
        *result = split_text(input, delim, n);
    }
}

const NativeBinding PARSE_NATIVES[] = {
    {"parse", native_parse},
};

}  // namespace

void register_parse_natives() {
    uint32_t syms[KW_COUNT + 1] = {};
    uint32_t top = 0;
    for (int k = 1; k <= KW_COUNT; k++) {
        syms[k] = intern(k == WORD_BAR ? "|" : KEYWORD_NAMES[k]);
        if (syms[k] > top) top = syms[k];
    }
    static std::vector<uint8_t> table;
    table.assign(top + 1, KW_NONE_FOUND);
    for (int k = 1; k <= KW_COUNT; k++) table[syms[k]] = static_cast<uint8_t>(k);
    g_word_class = table.data();
    g_word_class_size = top + 1;
    register_natives(PARSE_NATIVES);
}

}  // namespace vanto
