// Series modification: insert append change remove clear copy reverse trim
// lowercase uppercase as-string as-binary, and new-line entab detab path,
// which hand their argument back.
//
// insert, append, change, remove, clear and reverse work in place on the
// shared series, so every value referring to it sees the change; copy and the
// case changers build new storage.  A datatype a native does not handle comes
// back unchanged.
//
// Inserting is done in two steps: the new elements are first appended at the
// tail, then rotated into place.  Appending -- the common case -- is then one
// copy into room the doubling growth already made, and a value that reads
// from the very series it is inserted into (insert a a) is fully read before
// anything moves.
#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "core/alloc.h"
#include "core/context.h"
#include "core/native.h"
#include "core/native_registry.h"
#include "core/series.h"
#include "core/symbol.h"
#include "natives/series_util.h"
#include "text/mold.h"
#include "types/compare.h"

namespace vanto {

namespace {

bool given(const Value& flag) { return is_truthy(flag); }

// The /dup count: an integer (negative means none at all), else 1.
int64_t repeat_count(const Value& flag, const Value& count) {
    if (!given(flag) || count.type != T_INTEGER) return 1;
    return count.integer < 0 ? 0 : count.integer;
}

// ---- emitting new elements at the tail ------------------------------------

// Values whose form reads series other than their own text: containers,
// and functions, which form their spec and body.
bool form_reads_series(int type) {
    return holds_cells(type) || type == T_OBJECT || type == T_ERROR || type == T_FUNCTION || type == T_NATIVE ||
           type == T_OP || type == T_ROUTINE;
}

// Append the bytes v contributes to a byte series of datatype `target`.
// With `elements`, a block value contributes the formed text of each of its
// elements in turn (insert, change) rather than its own formed text.
void emit_bytes(Series* out, int target, const Value& v, bool elements) {
    if (target == T_BINARY && is_byte_series(v.type)) {
        std::string_view bytes = value_bytes(v);  // a tag without its brackets
        series_append_bytes(out, bytes.data(), bytes.size());
    } else if (target != T_BINARY && elements && v.type == T_BLOCK) {
        for (int64_t i = clamped_index(v); i < v.series->tail; i++) {
            Value element = series_cells(v.series)[i];
            emit_bytes(out, target, element, false);
        }
    } else if (form_reads_series(v.type)) {
        // Such a value may hold `out` itself; forming it while it grows would
        // read moving text, so its form is made apart first.
        Value text = form_value(v);
        series_append_bytes(out, series_bytes(text.series), static_cast<std::size_t>(text.series->tail));
    } else {
        append_formed(out, v);
    }
}

// Append the cells v contributes to a cell series: the elements of a block
// from its position (unless `only`), else v as one cell.
void emit_cells(Series* out, const Value& v, bool only) {
    if (only || v.type != T_BLOCK) {
        series_append_cell(out, v);
        return;
    }
    // Indexes, not pointers: out may be v's own series and move as it grows.
    int64_t end = v.series->tail;
    series_ensure(out, int64_t{out->tail} + end - clamped_index(v));
    for (int64_t i = clamped_index(v); i < end; i++) {
        Value element = series_cells(v.series)[i];
        series_append_cell(out, element);
    }
}

// Append what v contributes to the target's series.  Should that fail
// half-way (out of memory), the part already appended is taken back.
void emit(const Value& target, const Value& v, bool only, bool elements) {
    Series* s = target.series;
    int32_t from = s->tail;
    try {
        if (s->kind == SER_CELLS) emit_cells(s, v, only);
        else emit_bytes(s, target.type, v, elements);
    } catch (...) {
        series_set_tail(s, from);
        throw;
    }
}

// Elements that k copies of the ones emitted from `from` on will take.  When
// they would not fit in a series, the emitted ones are taken back before the
// failure is reported, so the target is left as it was.
int64_t checked_total(Series* s, int64_t from, int64_t k) {
    int64_t n = s->tail - from;
    if (n != 0 && k > (INT32_MAX - 1 - from) / n) {
        series_set_tail(s, from);
        raise_no_memory();
    }
    return k * n;
}

// The elements from `from` to the tail, just emitted, repeated to k copies
// and rotated to position `at`.  Returns the number of elements placed.
int64_t place_emitted(Series* s, int64_t from, int64_t k, int64_t at) {
    int64_t n = s->tail - from;
    if (k <= 0 || n == 0) {
        series_set_tail(s, from);
        return 0;
    }
    int64_t total = checked_total(s, from, k);
    series_ensure(s, from + total);
    std::size_t esize = s->kind == SER_CELLS ? sizeof(Value) : 1;
    uint8_t* base = static_cast<uint8_t*>(s->data);
    for (int64_t copy = 1; copy < k; copy++)
        std::memcpy(base + (from + copy * n) * esize, base + from * esize, static_cast<std::size_t>(n) * esize);
    series_set_tail(s, from + total);
    if (at < from) {
        if (s->kind == SER_CELLS) {
            Value* cells = series_cells(s);
            std::rotate(cells + at, cells + from, cells + from + total);
        } else {
            std::rotate(base + at, base + from, base + from + total);
        }
        series_set_tail(s, s->tail);  // the terminator of text
    }
    return total;
}

// Insert what v contributes, k times, at the position of a series value;
// returns the series just past the new elements.  Cells for blocks, bytes
// for the byte series.
Value insert_into(const Value& target, const Value& v, bool only, int64_t k, bool elements) {
    Series* s = target.series;
    int64_t at = clamped_index(target);
    int64_t from = s->tail;
    if (k > 0) emit(target, v, only, elements);
    Value out = target;
    out.index = static_cast<int32_t>(at + place_emitted(s, from, k, at));
    return out;
}

// Ports take inserts with the network layer; until then objects, like every
// other datatype without storage here, come back as they are.
void native_insert(Value* result, Value* args, int) {
    const Value& target = args[0];
    // args[2..3]: /part is accepted and has no effect.
    bool only = given(args[4]);
    int64_t k = repeat_count(args[5], args[6]);
    bool handled = is_any_block(target.type) || is_byte_series(target.type);
    *result = handled ? insert_into(target, args[1], only, k, true) : target;
}

// Insert at the tail, as insert would; kept out of line so that the short
// paths of append need not set up its frame.
[[gnu::noinline]] void append_general(const Value& target, const Value& v, bool only, int64_t k, bool elements) {
    Value at_tail = target;
    at_tail.index = target.series->tail;
    insert_into(at_tail, v, only, k, elements);
}

// The bytes of a value known to be a byte series, from its position.
std::string_view bytes_from_position(const Value& v) {
    const Series* s = v.series;
    if (!s) return {};
    int64_t at = v.index < 0 ? 0 : std::min<int64_t>(v.index, s->tail);
    return std::string_view(reinterpret_cast<const char*>(series_bytes(s)) + at,
                            static_cast<std::size_t>(s->tail - at));
}

// The plain append at the tail: what insert_into does at the tail with one
// copy, without the rotation and bookkeeping it needs elsewhere.  The two
// commonest cases, a value into a block and text into text, are one copy
// into the room the doubling growth leaves; the rest takes the general
// path.
void append_plain(const Value& target, const Value& v) {
    Series* s = target.series;
    if (target.type == T_BLOCK) {
        if (v.type != T_BLOCK) {
            series_append_cell(s, v);
            return;
        }
    } else if (v.type == T_CHAR) {
        series_append_byte(s, v.chr);
        return;
    } else if (target.type == T_BINARY ? is_byte_series(v.type) : is_any_string(v.type) && v.type != T_TAG) {
        // Bytes that stand for themselves: any text but a tag into text, any
        // byte series into a binary.  The length is taken before the series
        // grows, so a series appended to itself is copied once.
        std::string_view bytes = bytes_from_position(v);
        series_append_bytes(s, bytes.data(), bytes.size());
        return;
    }
    append_general(target, v, false, 1, false);
}

// Adds at the tail and returns the series where it was.  Text takes the
// formed value as a whole (a block forms with spaces), a block the elements
// of a block value; paren targets are left alone.
//
// The library's append calls this handler through a record with the slots
// series value only dup count (the refinement flags as plain arguments), so
// that its call is one expression.  With /only or /dup the value goes in as
// insert puts it at the tail, text taking it formed as a whole first.
void native_append(Value* result, Value* args, int count) {
    const Value& target = args[0];
    *result = target;
    if (target.type != T_BLOCK && !is_byte_series(target.type)) return;
    bool refined = count >= 5 && (given(args[2]) || given(args[3]));
    if (!refined) {
        append_plain(target, args[1]);
        return;
    }
    Value value = is_any_string(target.type) ? form_value(args[1]) : args[1];
    append_general(target, value, given(args[2]), repeat_count(args[3], args[4]), true);
}

// Replaces c elements by what v contributes.  For blocks /dup repeats the
// replacement, each repetition taking c more of the old elements.
void native_change(Value* result, Value* args, int) {
    const Value& target = args[0];
    const Value& v = args[1];
    *result = target;
    bool cells = is_any_block(target.type);
    if (!cells && !is_any_string(target.type)) return;  // binary! included
    int64_t c = given(args[2]) ? part_count(target, args[3]) : std::min<int64_t>(1, remaining(target));
    int64_t k = cells ? repeat_count(args[5], args[6]) : 1;
    if (k <= 0) return;
    Series* s = target.series;
    int64_t at = clamped_index(target);
    int64_t from = s->tail;
    // Emit first: the new elements may come from the part about to go.
    emit(target, v, given(args[4]), true);
    checked_total(s, from, k);  // before anything old is removed
    // k repetitions remove k * c old elements in all, as far as there are.
    int64_t rest = from - at;
    int64_t old = c > 0 && k > rest / c ? rest : std::min(rest, k * c);
    series_remove(s, at, old);
    result->index = static_cast<int32_t>(at + place_emitted(s, from - old, k, at));
}

// remove, clear and reverse change these datatypes (not paren!).
bool changes_in_place(int type) { return type == T_BLOCK || is_byte_series(type); }

void native_remove(Value* result, Value* args, int) {
    const Value& target = args[0];
    *result = target;
    if (!changes_in_place(target.type)) return;
    int64_t n = given(args[1]) ? part_count(target, args[2]) : std::min<int64_t>(1, remaining(target));
    series_remove(target.series, clamped_index(target), n);
}

void native_clear(Value* result, Value* args, int) {
    const Value& target = args[0];
    *result = target;
    // A position past the tail (another reference removed elements) must
    // not grow the series over undefined elements.
    if (changes_in_place(target.type) && remaining(target) > 0) series_set_tail(target.series, target.index);
}

// ---- copy -----------------------------------------------------------------

// A new object with the same words and values; its `self` is the copy.
Value copy_object(const Value& v) {
    Context* from = v.context;
    if (!from) return v;
    static const uint32_t self_sym = intern("self");
    Context* ctx = context_new(from->parent, from->count);
    Value obj = make_object(ctx);
    for (int i = 0; i < from->count; i++)
        context_append(ctx, from->names[i], same_word(from->names[i], self_sym) ? obj : from->values[i]);
    return obj;
}

// `part` is the /part range when given.  /deep copies each element once more
// (one level: the elements of the inner copies stay shared), so a block that
// contains itself copies without recursing.
Value copy_value(const Value& v, const Value* part, bool deep) {
    if (v.type == T_OBJECT) return copy_object(v);
    if (!is_any_block(v.type) && !is_byte_series(v.type)) return v;  // image! and bitset! share
    int64_t n = part ? part_count(v, *part) : remaining(v);
    int64_t at = clamped_index(v);
    Series* from = v.series;
    if (is_any_block(v.type)) {
        Series* s = series_make(SER_CELLS, n);
        std::memcpy(series_cells(s), series_cells(from) + at, static_cast<std::size_t>(n) * sizeof(Value));
        s->tail = static_cast<int32_t>(n);
        if (deep)
            for (int64_t i = 0; i < n; i++) *cell_at(s, i) = copy_value(*cell_at(s, i), nullptr, false);
        return make_series_value(static_cast<Type>(v.type), s);
    }
    Series* s = series_make(v.type == T_BINARY ? SER_BYTES : SER_TEXT, n);
    series_append_bytes(s, series_bytes(from) + at, static_cast<std::size_t>(n));
    return make_series_value(static_cast<Type>(v.type), s);
}

void native_copy(Value* result, Value* args, int) {
    *result = copy_value(args[0], given(args[1]) ? &args[2] : nullptr, given(args[3]));
}

// ---- reverse and case -------------------------------------------------------

void native_reverse(Value* result, Value* args, int) {
    const Value& v = args[0];
    *result = v;
    if (v.type == T_PAIR) {
        *result = make_pair(v.pair.y, v.pair.x);
        return;
    }
    if (!changes_in_place(v.type)) return;
    int64_t at = clamped_index(v);
    int64_t end = at + (given(args[1]) ? part_count(v, args[2]) : remaining(v));
    if (v.series->kind == SER_CELLS) std::reverse(series_cells(v.series) + at, series_cells(v.series) + end);
    else std::reverse(series_bytes(v.series) + at, series_bytes(v.series) + end);
}

// A new string from the position with the first n (or all) characters
// mapped; a char mapped; anything else, other text types too, unchanged.
template <uint8_t (*MAP)(uint8_t)>
void native_recase(Value* result, Value* args, int) {
    const Value& v = args[0];
    *result = v;
    if (v.type == T_CHAR) {
        *result = make_char(MAP(v.chr));
    } else if (v.type == T_STRING) {
        std::string_view text = value_bytes(v);
        *result = make_string(text.data(), text.size());
        int64_t n = given(args[1]) ? part_count(v, args[2]) : remaining(v);
        uint8_t* bytes = series_bytes(result->series);
        for (int64_t i = 0; i < n; i++) bytes[i] = MAP(bytes[i]);
    }
}

// ---- trim -------------------------------------------------------------------

bool is_blank(uint8_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool is_indent(uint8_t c) { return c == ' ' || c == '\t'; }

// Every whitespace character dropped, and with `also` every character of a
// string (from its position) or a char.
std::string trim_all(std::string_view text, const Value* also) {
    bool drop[256] = {};
    for (uint8_t c : {' ', '\t', '\r', '\n'}) drop[c] = true;
    if (also && also->type == T_CHAR) drop[also->chr] = true;
    if (also && also->type == T_STRING)
        for (char c : value_bytes(*also)) drop[static_cast<uint8_t>(c)] = true;
    std::string out;
    for (char c : text)
        if (!drop[static_cast<uint8_t>(c)]) out += c;
    return out;
}

// Leading blank lines dropped, then from every line at most as many spaces
// and tabs as the first remaining line starts with.  Line feeds and trailing
// whitespace stay.
std::string trim_auto(std::string_view text) {
    std::size_t start = 0;
    for (std::size_t lf; (lf = text.find('\n', start)) != std::string_view::npos; start = lf + 1) {
        std::string_view line = text.substr(start, lf - start);
        if (line.find_first_not_of(" \t\r") != std::string_view::npos) break;
    }
    std::size_t indent = 0;
    while (start + indent < text.size() && is_indent(static_cast<uint8_t>(text[start + indent]))) indent++;
    std::string out;
    std::size_t removed = 0;  // indentation removed from the current line so far
    bool in_indent = true;
    for (std::size_t i = start; i < text.size(); i++) {
        char c = text[i];
        if (in_indent && removed < indent && is_indent(static_cast<uint8_t>(c))) {
            removed++;
            continue;
        }
        in_indent = c == '\n';
        if (in_indent) removed = 0;
        out += c;
    }
    return out;
}

// Every run of whitespace one space; none at either end.
std::string trim_lines(std::string_view text) {
    std::string out;
    bool gap = false;
    for (char c : text) {
        if (is_blank(static_cast<uint8_t>(c))) {
            gap = true;
            continue;
        }
        if (gap && !out.empty()) out += ' ';
        gap = false;
        out += c;
    }
    return out;
}

std::string trim_ends(std::string_view text, bool head, bool tail) {
    std::size_t from = 0, to = text.size();
    while (head && from < to && is_blank(static_cast<uint8_t>(text[from]))) from++;
    while (tail && to > from && is_blank(static_cast<uint8_t>(text[to - 1]))) to--;
    return std::string(text.substr(from, to - from));
}

// A new string from the characters after the position; the argument is not
// changed.  /all and /with win over /auto, /auto over /lines, /lines over
// /head and /tail; no refinement trims both ends.
void native_trim(Value* result, Value* args, int) {
    const Value& v = args[0];
    *result = v;
    if (v.type != T_STRING) return;
    std::string_view text = value_bytes(v);
    bool head = given(args[1]), tail = given(args[2]), with = given(args[6]);
    std::string out;
    if (given(args[5]) || with) out = trim_all(text, with ? &args[7] : nullptr);
    else if (given(args[3])) out = trim_auto(text);
    else if (given(args[4])) out = trim_lines(text);
    else out = trim_ends(text, head || !tail, tail || !head);
    *result = make_string(out.data(), out.size());
}

// ---- shared views -----------------------------------------------------------

// Another view of the same series under the other type, from its head.  The
// view is counted (the only place a reference count rises).  A string view
// needs the terminator a binary's storage has no room for: the series takes
// the text layout in place, which the binary view does not notice.
Value shared_view(const Value& v, Type as) {
    Series* s = v.series;
    if (as == T_STRING && s->kind == SER_BYTES) {
        s->kind = SER_TEXT;
        series_ensure(s, int64_t{s->capacity} + 1);  // reallocates with the terminator byte
    }
    series_add_ref(s);
    return make_series_value(as, s);
}

void native_as_string(Value* result, Value* args, int) {
    *result = args[0].type == T_BINARY ? shared_view(args[0], T_STRING) : args[0];
}

void native_as_binary(Value* result, Value* args, int) {
    *result = args[0].type == T_STRING ? shared_view(args[0], T_BINARY) : args[0];
}

// ---- pass-through -----------------------------------------------------------

void native_first_argument(Value* result, Value* args, int) { *result = args[0]; }

// replace series search replacement: the first occurrence of search, from
// the series' position, is replaced in place (an element of a block; a run
// of text in a string).  The series is returned at its position.  Nothing
// around the match is touched: dropping neighbouring elements would lose
// data.  The library's `replace` is what scripts normally call.
void native_replace(Value* result, Value* args, int) {
    const Value& series = args[0];
    const Value& search = args[1];
    const Value& replacement = args[2];
    *result = series;
    if (series.type == T_BLOCK || series.type == T_PAREN) {
        Series* s = series.series;
        for (int32_t i = static_cast<int32_t>(clamped_index(series)); i < s->tail; i++) {
            if (!value_equal(series_cells(s)[i], search)) continue;
            series_cells(s)[i] = replacement;
            return;
        }
    } else if (is_any_string(series.type) || series.type == T_BINARY) {
        Value needle_text = form_value(search);
        std::string_view needle = value_bytes(is_byte_series(search.type) ? search : needle_text);
        if (needle.empty()) return;
        std::string_view hay = value_bytes(series);
        std::size_t at = hay.find(needle);
        if (at == std::string_view::npos) return;
        Value with_text = form_value(replacement);
        std::string_view with = value_bytes(is_byte_series(replacement.type) ? replacement : with_text);
        std::string copy(with);  // the replacement may view the series itself
        int64_t start = clamped_index(series) + static_cast<int64_t>(at);
        series_remove(series.series, start, static_cast<int64_t>(needle.size()));
        for (std::size_t k = 0; k < copy.size(); k++)
            series_insert_byte(series.series, start + static_cast<int64_t>(k), static_cast<uint8_t>(copy[k]));
    }
}

void native_new_line_q(Value* result, Value*, int) { *result = make_logic(false); }

const NativeBinding MODIFY_NATIVES[] = {
    {"insert", native_insert},
    {"append", native_append},
    {"change", native_change},
    {"remove", native_remove},
    {"clear", native_clear},
    {"copy", native_copy},
    {"reverse", native_reverse},
    {"trim", native_trim},
    {"lowercase", native_recase<ascii_lower>},
    {"uppercase", native_recase<ascii_upper>},
    {"as-string", native_as_string},
    {"as-binary", native_as_binary},
    {"replace", native_replace},
    {"new-line", native_first_argument},
    {"new-line?", native_new_line_q},
    {"entab", native_first_argument},
    {"detab", native_first_argument},
    {"path", native_first_argument},
};

}  // namespace

void register_modify_natives() { register_natives(MODIFY_NATIVES); }

}  // namespace vanto
