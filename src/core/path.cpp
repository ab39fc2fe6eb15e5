// Path evaluation: a/b/c, set-paths a/b: v and get-paths :a/b.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "core/context.h"
#include "core/error.h"
#include "core/eval.h"
#include "core/fast_paths.h"
#include "core/function.h"
#include "core/series.h"
#include "core/services.h"
#include "core/symbol.h"
#include "gfx/image.h"

namespace vanto {

namespace {

// Caps how many refinement names a path call passes on: collect_refinements stops collecting once
// it has this many.
constexpr int MAX_PENDING = 32;

// An element after the head: get-words are replaced by their value when they
// resolve, lit-words by the word; everything else stands as it is.
Value path_element(const Value& e) {
    // A get-word is looked up through a copy because the element is const. If it does not resolve,
    // the get-word itself is returned, and the step then uses its spelling as a word key.
    if (e.type == T_GET_WORD) {
        Value w = e;
        if (Value* cell = word_lookup(w)) return *cell;
        return e;
    }
    // A lit-word becomes a plain word. find_word_key then compares a plain word against the block,
    // and path_store appends a plain word when it adds a new key.
    if (e.type == T_LIT_WORD) {
        Value w = e;
        w.type = T_WORD;
        return w;
    }
    return e;
}

// Gives the spelling used in error messages. A non-word element gets the generic "path".
const char* element_name(const Value& e) { return is_any_word(e.type) ? symbol_text(e.word.sym) : "path"; }

// The comparison ignores case, so SIZE, Size and size all match "size".
bool word_is(const Value& e, const char* name) {
    return is_any_word(e.type) && strcasecmp(symbol_text(e.word.sym), name) == 0;
}

// Collect the word elements from `from` on as pending refinement names.
int collect_refinements(Series* path, int32_t from, uint32_t* out) {
    // Only plain words count as refinements. Other element kinds after `from` are skipped without
    // any error.
    int n = 0;
    for (int32_t i = from; i < path->tail && n < MAX_PENDING; i++) {
        const Value& e = series_cells(path)[i];
        if (e.type == T_WORD) out[n++] = e.word.sym;
    }
    return n;
}

// Calls f with the path's remaining words as refinements. For example, f/only/deep collects only
// and deep. gather_and_call reads the arguments from s at pos and moves pos past them.
Value path_call(FunctionRecord* f, Series* path, int32_t from, Series* s, int32_t& pos) {
    uint32_t pending[MAX_PENDING];
    int n = collect_refinements(path, from, pending);
    return gather_and_call(f, s, pos, pending, n);
}

// The 1-based position n of a series value, or an out-of-range error.
int32_t series_position(const Value& series, int64_t n) {
    // Positions count from the series' own index, and the sum is done in 64 bits so a huge n
    // cannot wrap. For example, index 2 and n 3 give cell 4. Both n below 1 and a position at or
    // past the tail raise the error.
    int64_t at = static_cast<int64_t>(series.index) + n - 1;
    if (n < 1 || at >= series.series->tail) raise_error("out-of-range");
    return static_cast<int32_t>(at);
}

Value file_step(const Value& cur, const Value& e) {
    // Builds a new text of the same type as cur: the part from its index to the tail, then a
    // slash, then the element. For example, %dir with 5 gives %dir/5. No slash is added when the
    // copied part is empty or already ends in one.
    Value out = make_text(static_cast<Type>(cur.type), "", 0);
    Series* o = out.series;
    if (cur.index < cur.series->tail)
        series_append_bytes(o, series_bytes(cur.series) + cur.index, static_cast<std::size_t>(cur.series->tail - cur.index));
    if (o->tail > 0 && series_bytes(o)[o->tail - 1] != '/') series_append_byte(o, '/');
    if (e.type == T_INTEGER) {
        char buf[32];
        // A 64-bit integer prints as at most 20 characters including the sign, so the buffer is
        // large enough.
        int len = std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(e.integer));
        series_append_bytes(o, buf, static_cast<std::size_t>(len));
    } else if (e.type == T_WORD || e.type == T_LIT_WORD) {
        series_append_bytes(o, symbol_text(e.word.sym), symbol_length(e.word.sym));
    } else if (e.type == T_STRING || e.type == T_FILE) {
        if (e.index < e.series->tail)
            series_append_bytes(o, series_bytes(e.series) + e.index, static_cast<std::size_t>(e.series->tail - e.index));
    } else {
        raise_error("invalid-path", "path");
    }
    return out;
}

Value pixel_tuple(const ImageRecord* img, int64_t i) {
    uint32_t p = img->pixels[i];
    uint8_t b[4] = {static_cast<uint8_t>(p), static_cast<uint8_t>(p >> 8), static_cast<uint8_t>(p >> 16),
                    static_cast<uint8_t>(p >> 24)};
    return make_tuple(b[0], b[1], b[2], b[3]);
}

// Find the word in a block from its index; slot of the element after it,
// or -1 when absent or last.
int32_t find_word_key(const Value& block, const Value& word) {
    // Scans from the block's index and stops at the first equal cell. A match in the last cell has
    // no value after it, so it counts as absent. For example, [a 1 b] searched for b gives -1.
    Series* s = block.series;
    for (int32_t i = block.index; i < s->tail; i++) {
        if (value_equal(series_cells(s)[i], word)) return i + 1 < s->tail ? i + 1 : -1;
    }
    return -1;
}

// One step of a path through the current value.
Value path_step(const Value& cur, const Value& e) {
    switch (cur.type) {
        case T_OBJECT: {
            if (!is_any_word(e.type)) raise_error("invalid-path", element_name(e));
            Value* field = context_find(cur.context, e.word.sym);
            if (!field) raise_error("no-field", symbol_text(e.word.sym));
            return *field;
        }
        case T_FILE:
        case T_URL:
        case T_EMAIL:
            return file_step(cur, e);
        case T_STRING:
        case T_BINARY:
            if (e.type == T_INTEGER) {
                // Yields the byte as a char, counted from the string's index. For example, "abc"/2
                // gives #"b".
                int32_t at = series_position(cur, e.integer);
                return make_char(series_bytes(cur.series)[at]);
            }
            raise_error("invalid-path", element_name(e));
        case T_BLOCK:
        case T_PAREN:
            // The integer position is relative to the block's index, so it works on a series that
            // has been advanced.
            if (e.type == T_INTEGER) return series_cells(cur.series)[series_position(cur, e.integer)];
            if (is_any_word(e.type)) {
                int32_t at = find_word_key(cur, e);
                if (at < 0) raise_error("no-field", symbol_text(e.word.sym));
                return series_cells(cur.series)[at];
            }
            raise_error("invalid-path", "path");
        case T_IMAGE: {
            const ImageRecord* img = cur.image;
            if (e.type == T_INTEGER) {
                // The position counts from the image value's index. The bound width*height is
                // computed in 64 bits. An integer step into a null image raises the error, while
                // the size words report 0 for it.
                int64_t n = e.integer + cur.index;
                if (!img || e.integer < 1 || n > int64_t{img->width} * img->height) raise_error("out-of-range");
                return pixel_tuple(img, n - 1);
            }
            if (word_is(e, "size")) return make_pair(img ? img->width : 0, img ? img->height : 0);
            if (word_is(e, "width")) return make_integer(img ? img->width : 0);
            if (word_is(e, "height")) return make_integer(img ? img->height : 0);
            raise_error(is_any_word(e.type) ? "no-field" : "invalid-path", element_name(e));
        }
        case T_TUPLE:
            if (e.type == T_INTEGER) {
                // The position must lie within the tuple's current length, 1 up to tuple_len.
                if (e.integer < 1 || e.integer > cur.tuple_len) raise_error("out-of-range");
                return make_integer(cur.tuple[e.integer - 1]);
            }
            raise_error("invalid-path", element_name(e));
        case T_PAIR:
            if (word_is(e, "x")) return make_integer(cur.pair.x);
            if (word_is(e, "y")) return make_integer(cur.pair.y);
            // Integers other than 1 and 2 give 0 rather than an error. Any word other than x or y
            // raises no-field.
            if (e.type == T_INTEGER) return make_integer(e.integer == 1 ? cur.pair.x : e.integer == 2 ? cur.pair.y : 0);
            raise_error(is_any_word(e.type) ? "no-field" : "invalid-path", element_name(e));
        case T_DATE: {
            if (!is_any_word(e.type)) raise_error("invalid-path", "path");
            Value out;
            // date_part gives false for a word that names no part of a date.
            if (date_part(cur, e.word.sym, &out)) return out;
            raise_error("no-field", symbol_text(e.word.sym));
        }
        case T_TIME:
            if (!is_any_word(e.type)) raise_error("invalid-path", "path");
            return time_part(cur, e.word.sym);
        case T_STRUCT:
            if (!is_any_word(e.type)) raise_error("invalid-path", element_name(e));
            return struct_get_field(cur, e);
        default:
            raise_error("invalid-path", element_name(e));
    }
}

// The cell a head word reads (word_lookup, inline).  The word is looked up
// through the path's own cell, so its lookup cache lasts from one
// evaluation of the path to the next.
inline Value* head_cell(Value& head) {
    // A bound word looks from its binding. An unbound word looks from the current context.
    return word_resolve(head, head.word.binding ? head.word.binding : g_current);
}

Value path_head(Value& head) {
    if (head.type == T_WORD) {
        Value* cell = head_cell(head);
        // An undefined head word raises the error. A head that is not a word is evaluated as a
        // single value.
        if (!cell) raise_not_defined(head, false);
        return *cell;
    }
    return simple_value(head);
}

// The field a plain word element names in an object, through the element's
// lookup cache; null when the object has no such field.
inline Value* object_field(const Value& object, Value& element) {
    // The element must be the path's own cell, not a copy, because its lookup cache is stored in
    // it.
    return context_find_word(element, object.context);
}

}  // namespace

Value eval_path(const Value& path, Series* s, int32_t& pos) {
    Series* p = path.series;
    // An empty path evaluates to itself.
    if (p->tail == 0) return path;
    Value cur = path_head(series_cells(p)[0]);
    // A function at the head takes every later element as a refinement and reads its arguments
    // from s.
    if (is_callable(cur.type)) return path_call(cur.func, p, 1, s, pos);
    for (int32_t i = 1; i < p->tail; i++) {
        Value& at = series_cells(p)[i];
        // The commonest step, an integer into a block (r/1, a/3), skips the
        // general step's dispatch; the bounds and the error are the same.
        if (FAST_PATHS && at.type == T_INTEGER && (cur.type == T_BLOCK || cur.type == T_PAREN)) {
            cur = series_cells(cur.series)[series_position(cur, at.integer)];
            continue;
        }
        // Records whether this step starts from an object before cur is replaced. Only a function
        // found in an object field is called. A function taken from a block, for example blk/1, is
        // returned as a value.
        bool from_object = cur.type == T_OBJECT;
        // A plain word uses the cached field lookup. Get-words and lit-words go through
        // path_step's uncached context_find.
        if (from_object && at.type == T_WORD) {
            Value* field = object_field(cur, at);
            if (!field) raise_error("no-field", symbol_text(at.word.sym));
            cur = *field;
        } else {
            cur = path_step(cur, path_element(at));
        }
        // A function met in an object field is called with the words after
        // it as refinements; that ends the path.
        if (from_object && is_callable(cur.type)) return path_call(cur.func, p, i + 1, s, pos);
    }
    return cur;
}

// Follows the same steps as eval_path but never calls a function. It gives none where eval_path
// would raise: an undefined head, a missing field, or a failing step.
Value eval_get_path(const Value& path) {
    Series* p = path.series;
    if (p->tail == 0) return make_none();
    Value& head = series_cells(p)[0];
    Value cur;
    if (head.type == T_WORD) {
        Value* cell = head_cell(head);
        if (!cell) return make_none();
        cur = *cell;
    } else {
        // Only script errors are turned into none. Any other exception passes through.
        try {
            cur = simple_value(head);
        } catch (const ScriptError&) {
            return make_none();
        }
    }
    for (int32_t i = 1; i < p->tail; i++) {
        Value& at = series_cells(p)[i];
        if (cur.type == T_OBJECT && at.type == T_WORD) {
            Value* field = object_field(cur, at);
            if (!field) return make_none();
            cur = *field;
            continue;
        }
        Value e = path_element(at);
        // Reached here by an element that was not a plain word, such as a get-word resolved to a
        // word or a lit-word. Any non-word result gives none.
        if (cur.type == T_OBJECT) {
            if (!is_any_word(e.type)) return make_none();
            Value* field = context_find(cur.context, e.word.sym);
            if (!field) return make_none();
            cur = *field;
        } else if (is_any_block(cur.type)) {
            // A key outside the block leaves the block as the result.
            if (e.type == T_INTEGER) {
                int64_t at = int64_t{cur.index} + e.integer - 1;
                if (e.integer >= 1 && at < cur.series->tail) cur = series_cells(cur.series)[at];
            } else if (is_any_word(e.type)) {
                int32_t at = find_word_key(cur, e);
                if (at >= 0) cur = series_cells(cur.series)[at];
            }
        } else {
            try {
                cur = path_step(cur, e);
            } catch (const ScriptError&) {
                return make_none();
            }
        }
    }
    return cur;
}

namespace {

// Takes a char as it is and an integer modulo 256, so 300 gives 44. Any other value gives the
// first byte of its formed text.
uint8_t byte_of(const Value& v) {
    if (v.type == T_CHAR) return v.chr;
    if (v.type == T_INTEGER) return static_cast<uint8_t>(v.integer);
    const char* text = form_to_text(v);
    return static_cast<uint8_t>(text[0]);
}

// A finite decimal below 9.2e18 in magnitude is rounded half away from zero, so 2.5 gives 3. NaN,
// infinities, larger decimals and other types give 0.
int64_t integer_of(const Value& v) {
    if (v.type == T_INTEGER) return v.integer;
    if (v.type == T_DECIMAL && std::isfinite(v.decimal) && std::fabs(v.decimal) < 9.2e18)
        return static_cast<int64_t>(std::round(v.decimal));
    return 0;
}

// Store v into the container reached by a set-path, keyed by the last element.
// `cell` is the context cell holding the container when there is one: pairs,
// tuples and dates are changed in that cell.
void path_store(Value* cell, Value target, const Value& key, const Value& v) {
    switch (target.type) {
        case T_OBJECT:
            if (!is_any_word(key.type)) raise_error("invalid-path", element_name(key));
            context_set(target.context, key.word.sym, v);
            return;
        case T_BLOCK:
        case T_PAREN:
            if (key.type == T_INTEGER) {
                series_cells(target.series)[series_position(target, key.integer)] = v;
                return;
            }
            // Word keys apply only to blocks, not parens. When the word is found, the cell after
            // it is overwritten. Otherwise the key and the value are appended, so b: [a 1] then
            // b/c: 2 gives [a 1 c 2].
            if (is_any_word(key.type) && target.type == T_BLOCK) {
                int32_t at = find_word_key(target, key);
                if (at >= 0) {
                    series_cells(target.series)[at] = v;
                } else {
                    series_append_cell(target.series, key);
                    series_append_cell(target.series, v);
                }
                return;
            }
            raise_error("invalid-path", element_name(key));
        case T_STRING:
        case T_BINARY:
            if (key.type != T_INTEGER) raise_error("invalid-path", element_name(key));
            // Stores one byte at the position. byte_of decides how v becomes that byte.
            series_bytes(target.series)[series_position(target, key.integer)] = byte_of(v);
            return;
        case T_IMAGE: {
            ImageRecord* img = target.image;
            if (key.type != T_INTEGER) raise_error("invalid-path", element_name(key));
            int64_t n = key.integer + target.index;
            // A null image, a value that is not a tuple, or a position out of range leaves the
            // image unchanged without raising.
            if (!img || v.type != T_TUPLE || key.integer < 1 || n > int64_t{img->width} * img->height) return;
            // A tuple of three or fewer bytes stores alpha 0.
            uint8_t alpha = v.tuple_len <= 3 ? 0 : v.tuple[3];
            img->pixels[n - 1] = uint32_t{v.tuple[0]} | uint32_t{v.tuple[1]} << 8 | uint32_t{v.tuple[2]} << 16 |
                                 uint32_t{alpha} << 24;
            return;
        }
        case T_PAIR:
            // A pair is held by value, so only the cell that holds it can be changed. Without a
            // cell the store has no effect.
            if (!cell) return;
            if (word_is(key, "x")) cell->pair.x = integer_of(v);
            else if (word_is(key, "y")) cell->pair.y = integer_of(v);
            else raise_error(is_any_word(key.type) ? "no-field" : "invalid-path", element_name(key));
            return;
        case T_TUPLE:
            if (key.type != T_INTEGER) raise_error("invalid-path", element_name(key));
            // The key is checked against MAX_TUPLE, not the tuple's current length. A non-integer
            // value stores 0, and an integer keeps only its low byte.
            if (key.integer < 1 || key.integer > MAX_TUPLE) raise_error("out-of-range");
            if (cell) cell->tuple[key.integer - 1] = v.type == T_INTEGER ? static_cast<uint8_t>(v.integer) : 0;
            return;
        case T_DATE:
            if (!is_any_word(key.type)) raise_error("invalid-path", "path");
            if (cell) set_date_part(*cell, key.word.sym, v);
            else {
                Value scratch = target;
                set_date_part(scratch, key.word.sym, v);
            }
            return;
        case T_STRUCT:
            // The cell refers to the struct's record: the bytes change in place.
            if (!is_any_word(key.type)) raise_error("invalid-path", element_name(key));
            // Uses target rather than cell, because the struct's bytes are reached through the
            // value itself.
            struct_set_field(target, key, v);
            return;
        default:
            raise_error("invalid-path", element_name(key));
    }
}

}  // namespace

Value eval_set_path(const Value& path, Series* s, int32_t& pos) {
    // The value may start with another set-path: a long chain nests this deep.
    check_stack();
    // The value is evaluated before the path is walked, so the walk sees any changes the value's
    // expression made to the containers.
    Value v = eval_expression(s, pos);
    return set_path_value(path, v);
}

Value set_path_value(const Value& path, const Value& v) {
    Series* p = path.series;
    // An empty path stores nothing. A one-element path below also stores nothing, though its head
    // is still looked up and an undefined word still raises.
    if (p->tail == 0) return v;
    Value& head = series_cells(p)[0];
    Value* cell = nullptr;
    Value cur;
    if (head.type == T_WORD) {
        cell = head_cell(head);
        if (!cell) raise_not_defined(head, false);
        cur = *cell;
    } else {
        cur = simple_value(head);
    }
    if (p->tail == 1) return v;
    // Walk the middle elements through object fields.
    for (int32_t i = 1; i < p->tail - 1; i++) {
        if (cur.type != T_OBJECT) break;
        Value& at = series_cells(p)[i];
        if (at.type == T_WORD) {
            cell = object_field(cur, at);
            if (!cell) raise_error("no-field", symbol_text(at.word.sym));
        } else {
            Value e = path_element(at);
            // A non-word element inside an object raises no-field with "?" as the name.
            if (!is_any_word(e.type)) raise_error("no-field", "?");
            cell = context_find(cur.context, e.word.sym);
            if (!cell) raise_error("no-field", symbol_text(e.word.sym));
        }
        cur = *cell;
    }
    Value& last = series_cells(p)[p->tail - 1];
    // A plain last word uses the element's lookup cache. If the field is missing, it falls through
    // to path_store, which calls context_set.
    if (cur.type == T_OBJECT && last.type == T_WORD) {
        // An existing field is set in place; a new one is added as
        // path_store adds it.
        if (Value* field = object_field(cur, last)) {
            *field = v;
            return v;
        }
    }
    // The last element is normalised first, so a get-word key is resolved and a lit-word key
    // becomes a plain word.
    path_store(cell, cur, path_element(last), v);
    return v;
}

}  // namespace vanto
