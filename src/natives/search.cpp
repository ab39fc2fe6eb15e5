// find and select: searching a series for a value, a sequence of values, a
// text pattern, a wildcard pattern or a member of a bitset.
//
// Every search runs inside a window: the elements from the position to the
// tail, or fewer with /part, and a match must lie wholly inside it.  Plain
// text searches go through memchr/memmem where the bytes can be compared as
// they are; where letters are folded or every match is wanted (/last), short
// patterns are tried start by start and longer ones go through a linear KMP
// scan; the wildcard search never tries a start that cannot match once an
// attempt has shown that.
#include <cstring>
#include <string_view>
#include <vector>

#include "core/context.h"
#include "core/fast_paths.h"
#include "core/native.h"
#include "core/native_registry.h"
#include "core/series.h"
#include "natives/search_natives.h"
#include "natives/series_util.h"
#include "types/bitset.h"

namespace vanto {

namespace {

// Argument slots of find; select has the first eleven.  /only and /skip
// are accepted and change nothing.
enum FindSlot : int {
    F_SERIES, F_VALUE, F_PART, F_RANGE, F_ONLY, F_CASE, F_ANY, F_WITH, F_WILD, F_SKIP, F_SIZE,
    F_MATCH, F_TAIL, F_LAST, F_REVERSE
};

struct FindRequest {
    Value value;
    const Value* range;   // the /part argument, or null
    const Value* wild;    // the /with argument, or null
    bool case_sensitive;
    bool wildcards;       // /any or /with
    bool anchored;        // /match: only the position itself
    bool tail;            // /tail, implied by /match
    bool last;
    bool reverse;
};

// Where a match starts and how many elements it covers.
struct Hit {
    int64_t start = -1;
    int64_t length = 0;
    bool found() const { return start >= 0; }
};

Hit hit_at(int64_t start, int64_t length) { return Hit{start, length}; }

// ---- bytes --------------------------------------------------------------------

bool bytes_equal(const uint8_t* a, const uint8_t* b, int64_t n, bool fold) {
    if (!fold) return std::memcmp(a, b, static_cast<std::size_t>(n)) == 0;
    for (int64_t i = 0; i < n; i++)
        if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
    return true;
}

bool has_letter(const uint8_t* p, int64_t n) {
    for (int64_t i = 0; i < n; i++)
        if (ascii_lower(p[i]) != ascii_upper(p[i])) return true;
    return false;
}

// Knuth-Morris-Pratt over bytes seen through the fold: linear in the window
// whatever the pattern, and it walks on past a match to find the last one.
int64_t kmp_search(const uint8_t* text, int64_t from, int64_t to, const uint8_t* pattern, int64_t m, bool fold,
                   bool last) {
    // Patterns are mostly short, and a search is often one call in a loop:
    // their tables live on the stack unless the pattern is long.
    constexpr int64_t SHORT = 64;
    uint8_t short_pat[SHORT];
    int32_t short_border[SHORT];
    std::vector<uint8_t> long_pat;
    std::vector<int32_t> long_border;
    uint8_t* pat = short_pat;
    int32_t* border = short_border;
    if (m > SHORT) {
        long_pat.resize(static_cast<std::size_t>(m));
        long_border.resize(static_cast<std::size_t>(m));
        pat = long_pat.data();
        border = long_border.data();
    }
    for (int64_t i = 0; i < m; i++) pat[i] = fold ? ascii_lower(pattern[i]) : pattern[i];
    border[0] = 0;
    for (int64_t i = 1, k = 0; i < m; i++) {
        while (k > 0 && pat[i] != pat[k]) k = border[k - 1];
        if (pat[i] == pat[k]) k++;
        border[i] = static_cast<int32_t>(k);
    }
    int64_t found = -1;
    for (int64_t i = from, k = 0; i < to; i++) {
        uint8_t c = fold ? ascii_lower(text[i]) : text[i];
        while (k > 0 && c != pat[k]) k = border[k - 1];
        if (c == pat[k]) k++;
        if (k == m) {
            found = i - m + 1;
            if (!last) break;
            k = border[k - 1];
        }
    }
    return found;
}

// Patterns up to this long are searched start by start: a scan for the
// first byte (in either case when folding) and a compare of the rest.  That
// is at most SHORT_PATTERN compares a start, so still linear, and it spares
// a search of a few bytes the KMP tables.
constexpr int64_t SHORT_PATTERN = 8;

int64_t short_search(const uint8_t* text, int64_t from, int64_t to, const uint8_t* pat, int64_t m, bool fold,
                     bool last) {
    const uint8_t lower = fold ? ascii_lower(pat[0]) : pat[0];
    const uint8_t upper = fold ? ascii_upper(pat[0]) : pat[0];
    auto matches_at = [&](int64_t s) {
        uint8_t c = text[s];
        return (c == lower || c == upper) && bytes_equal(text + s + 1, pat + 1, m - 1, fold);
    };
    if (last) {
        for (int64_t s = to - m; s >= from; s--)
            if (matches_at(s)) return s;
    } else {
        for (int64_t s = from; s <= to - m; s++)
            if (matches_at(s)) return s;
    }
    return -1;
}

// First (or last) start in from..to - m where the pattern matches; -1 if none.
int64_t search_bytes(const uint8_t* text, int64_t from, int64_t to, const uint8_t* pat, int64_t m, bool fold,
                     bool anchored, bool last) {
    if (m == 0) return from;
    if (to - from < m) return -1;
    if (anchored) return bytes_equal(text + from, pat, m, fold) ? from : -1;
    if (fold && !has_letter(pat, m)) fold = false;
    std::size_t span = static_cast<std::size_t>(to - from);
    const void* hit = nullptr;
    if (!fold && m == 1) {
        hit = last ? memrchr(text + from, pat[0], span) : std::memchr(text + from, pat[0], span);
    } else if (!fold && !last) {
        hit = memmem(text + from, span, pat, static_cast<std::size_t>(m));
    } else if (FAST_PATHS && m <= SHORT_PATTERN) {
        return short_search(text, from, to, pat, m, fold, last);
    } else {
        return kmp_search(text, from, to, pat, m, fold, last);
    }
    return hit ? static_cast<const uint8_t*>(hit) - text : -1;
}

Hit find_member(const uint8_t* text, int64_t p, int64_t end, const Value& bits, bool last) {
    Hit found;
    for (int64_t i = p; i < end; i++) {
        if (!bitset_has(bits, text[i])) continue;
        found = hit_at(i, 1);
        if (!last) break;
    }
    return found;
}

// The one-byte pattern of a value, for the searches that compare a single
// byte: a char's code, or an integer from 0 to 255.  Other values (those
// whose payload is a reference among them) have no byte to compare.
bool single_byte(const Value& v, uint8_t* out) {
    if (v.type == T_CHAR) *out = v.chr;
    else if (v.type == T_INTEGER && v.integer >= 0 && v.integer <= 255) *out = static_cast<uint8_t>(v.integer);
    else return false;
    return true;
}

// ---- wildcards ----------------------------------------------------------------

struct Wildcards {
    int multi = '*';   // any run of characters
    int single = '?';  // any one character; -1 when there is none
};

Wildcards wildcards_of(const Value* wild) {
    Wildcards w;
    if (!wild) return w;
    if (wild->type == T_CHAR) {
        w.multi = wild->chr;
        w.single = -1;
    } else if (wild->type == T_STRING) {
        std::string_view chars = value_bytes(*wild);
        if (chars.empty()) return w;
        w.multi = static_cast<uint8_t>(chars[0]);
        w.single = chars.size() > 1 ? static_cast<uint8_t>(chars[1]) : -1;
    }
    return w;
}

struct WildPattern {
    const uint8_t* chars;
    int64_t n;
    Wildcards wc;
    bool fold;
};

enum class Attempt { MATCHED, FAILED_BEFORE_MULTI, FAILED_AFTER_MULTI };

// Match the pattern against the text from s, never reading at or past end.
// A multi wildcard takes as few characters as it can; on a mismatch only the
// last multi wildcard seen takes one more.  That finds a match whenever one
// exists, and the text after the match need not be used up.
Attempt wild_attempt(const uint8_t* text, int64_t s, int64_t end, const WildPattern& w, int64_t* length) {
    int64_t j = 0, t = s;
    int64_t star_j = -1, star_t = 0;
    while (j < w.n) {
        int pc = w.chars[j];
        if (pc == w.wc.multi) {
            star_j = j++;
            star_t = t;
            continue;
        }
        if (t == end) break;  // text used up with a character still to match
        if (pc == w.wc.single || (w.fold ? ascii_lower(static_cast<uint8_t>(pc)) == ascii_lower(text[t])
                                          : pc == text[t])) {
            j++;
            t++;
        } else if (star_j >= 0) {
            t = ++star_t;
            j = star_j + 1;
        } else {
            return Attempt::FAILED_BEFORE_MULTI;
        }
    }
    if (j < w.n) return star_j >= 0 ? Attempt::FAILED_AFTER_MULTI : Attempt::FAILED_BEFORE_MULTI;
    *length = t - s;
    return Attempt::MATCHED;
}

// Once an attempt got past its first multi wildcard and still failed, no
// later start can match: a later start reaches that wildcard further on, with
// less text left, and the wildcard could already have absorbed the
// difference.  So success is "every start whose fixed head matches, up to
// some point", which the forward search stops at and /last finds by
// bisection instead of trying every start.
Hit wild_search(const uint8_t* text, int64_t p, int64_t end, const WildPattern& w, bool anchored, bool last) {
    int64_t length = 0;
    if (anchored) return wild_attempt(text, p, end, w, &length) == Attempt::MATCHED ? hit_at(p, length) : Hit{};
    if (!last) {
        for (int64_t s = p; s <= end; s++) {
            Attempt a = wild_attempt(text, s, end, w, &length);
            if (a == Attempt::MATCHED) return hit_at(s, length);
            if (a == Attempt::FAILED_AFTER_MULTI) break;
        }
        return Hit{};
    }
    int64_t head = 0;  // characters before the first multi wildcard
    while (head < w.n && w.chars[head] != w.wc.multi) head++;
    if (head == w.n) {
        for (int64_t s = end; s >= p; s--)
            if (wild_attempt(text, s, end, w, &length) == Attempt::MATCHED) return hit_at(s, length);
        return Hit{};
    }
    WildPattern head_only = w;
    head_only.n = head;
    std::vector<int64_t> starts;
    for (int64_t s = p; s + head <= end; s++)
        if (wild_attempt(text, s, end, head_only, &length) == Attempt::MATCHED) starts.push_back(s);
    std::size_t lo = 0, hi = starts.size();
    while (lo < hi) {
        std::size_t mid = lo + (hi - lo) / 2;
        if (wild_attempt(text, starts[mid], end, w, &length) == Attempt::MATCHED) lo = mid + 1;
        else hi = mid;
    }
    if (lo == 0) return Hit{};
    wild_attempt(text, starts[lo - 1], end, w, &length);
    return hit_at(starts[lo - 1], length);
}

// ---- forward search -------------------------------------------------------------

bool cells_match(const Value* at, const Value* pattern, int64_t m, bool case_sensitive) {
    for (int64_t k = 0; k < m; k++)
        if (!element_match(at[k], pattern[k], case_sensitive)) return false;
    return true;
}

// The pattern a value stands for in a block: the elements of a block value
// from its position, else the value alone.
void cell_pattern(const Value& v, const Value** pattern, int64_t* m) {
    if (v.type == T_BLOCK) {
        *pattern = series_cells(v.series) + clamped_index(v);
        *m = remaining(v);
    } else {
        *pattern = &v;
        *m = 1;
    }
}

Hit find_cells(const Value* cells, int64_t p, int64_t end, const FindRequest& r) {
    const Value* pattern;
    int64_t m;
    cell_pattern(r.value, &pattern, &m);
    if (m == 0) return hit_at(p, 0);
    int64_t last_start = r.anchored ? p : end - m;
    Hit found;
    for (int64_t s = p; s <= last_start && s + m <= end; s++) {
        if (!cells_match(cells + s, pattern, m, r.case_sensitive)) continue;
        found = hit_at(s, m);
        if (!r.last) break;
    }
    return found;
}

Hit bytes_hit(const uint8_t* text, int64_t p, int64_t end, const uint8_t* pat, int64_t m, const FindRequest& r) {
    int64_t start = search_bytes(text, p, end, pat, m, !r.case_sensitive, r.anchored, r.last);
    return start >= 0 ? hit_at(start, m) : Hit{};
}

// Byte series other than binary!: a string! value is a pattern of its
// characters; any other value is one element compared with each character
// as a char!, which only a char! or the datatype char! can match.
Hit find_text(const uint8_t* text, int64_t p, int64_t end, const FindRequest& r) {
    const Value& v = r.value;
    if (v.type == T_STRING) {
        std::string_view pat = value_bytes(v);
        if (r.wildcards) {
            WildPattern w{reinterpret_cast<const uint8_t*>(pat.data()), static_cast<int64_t>(pat.size()),
                          wildcards_of(r.wild), !r.case_sensitive};
            return wild_search(text, p, end, w, r.anchored, r.last);
        }
        return bytes_hit(text, p, end, reinterpret_cast<const uint8_t*>(pat.data()),
                         static_cast<int64_t>(pat.size()), r);
    }
    if (v.type == T_CHAR) return bytes_hit(text, p, end, &v.chr, 1, r);
    if (v.type == T_DATATYPE && v.datatype == T_CHAR && p < end) return hit_at(r.last && !r.anchored ? end - 1 : p, 1);
    return Hit{};
}

// Binary search works on bytes: a binary! or string! value is a byte
// sequence, a char! or an integer one byte.  Letters fold unless /case, as in
// the reverse search.
Hit find_binary(const uint8_t* bytes, int64_t p, int64_t end, const FindRequest& r) {
    const Value& v = r.value;
    if (v.type == T_BINARY || v.type == T_STRING) {
        std::string_view pat = value_bytes(v);
        return bytes_hit(bytes, p, end, reinterpret_cast<const uint8_t*>(pat.data()),
                         static_cast<int64_t>(pat.size()), r);
    }
    uint8_t b;
    if (single_byte(v, &b)) return bytes_hit(bytes, p, end, &b, 1, r);
    return Hit{};
}

Hit find_forward(const Value& series, int64_t p, int64_t end, const FindRequest& r) {
    if (is_any_block(series.type)) return find_cells(series_cells(series.series), p, end, r);
    const uint8_t* bytes = series_bytes(series.series);
    if ((series.type == T_STRING || series.type == T_BINARY) && r.value.type == T_BITSET)
        return find_member(bytes, p, end, r.value, r.last);
    if (series.type == T_BINARY) return find_binary(bytes, p, end, r);
    return find_text(bytes, p, end, r);
}

// ---- reverse search -------------------------------------------------------------

// Starts go from p - m down to the head, so a match ends at or before p;
// /last keeps going and gives the match nearest the head.  /part and the
// wildcards do not apply, and /match only implies /tail.
Hit find_reverse(const Value& series, int64_t p, const FindRequest& r) {
    Hit found;
    if (is_any_block(series.type)) {
        const Value* cells = series_cells(series.series);
        const Value* pattern;
        int64_t m;
        cell_pattern(r.value, &pattern, &m);
        for (int64_t s = p - m; s >= 0; s--) {
            if (!cells_match(cells + s, pattern, m, r.case_sensitive)) continue;
            found = hit_at(s, m);
            if (!r.last) break;
        }
        return found;
    }
    const uint8_t* text = series_bytes(series.series);
    const Value& v = r.value;
    if (v.type == T_BITSET) {
        for (int64_t s = p - 1; s >= 0; s--) {
            if (!bitset_has(v, text[s])) continue;
            found = hit_at(s, 1);
            if (!r.last) break;
        }
        return found;
    }
    const uint8_t* pat;
    int64_t m;
    uint8_t one;
    if (v.type == T_STRING || v.type == T_BINARY) {
        std::string_view bytes = value_bytes(v);
        pat = reinterpret_cast<const uint8_t*>(bytes.data());
        m = static_cast<int64_t>(bytes.size());
    } else if (single_byte(v, &one)) {
        pat = &one;
        m = 1;
    } else {
        return found;
    }
    for (int64_t s = p - m; s >= 0; s--) {
        if (!bytes_equal(text + s, pat, m, !r.case_sensitive)) continue;
        found = hit_at(s, m);
        if (!r.last) break;
    }
    return found;
}

// ---- the natives ------------------------------------------------------------------

bool searchable(int type) { return is_any_block(type) || type == T_BINARY || is_any_string(type); }

FindRequest request_of(Value* args, bool is_find) {
    FindRequest r{};
    r.value = args[F_VALUE];
    r.range = flag_given(args[F_PART]) ? &args[F_RANGE] : nullptr;
    r.wild = flag_given(args[F_WITH]) ? &args[F_WILD] : nullptr;
    r.case_sensitive = flag_given(args[F_CASE]);
    r.wildcards = flag_given(args[F_ANY]) || r.wild;
    if (is_find) {
        r.anchored = flag_given(args[F_MATCH]);
        r.tail = flag_given(args[F_TAIL]) || r.anchored;
        r.last = flag_given(args[F_LAST]);
        r.reverse = flag_given(args[F_REVERSE]);
    } else {
        r.tail = true;
    }
    return r;
}

// The position find gives for a searchable series, or -1.
int64_t find_position(const Value& series, const FindRequest& r) {
    int64_t p = clamped_index(series);
    Hit hit;
    if (r.reverse) {
        hit = find_reverse(series, p, r);
    } else {
        int64_t end = r.range ? p + part_count(series, *r.range) : series.series->tail;
        hit = find_forward(series, p, end, r);
    }
    if (!hit.found()) return -1;
    return r.tail ? hit.start + hit.length : hit.start;
}

void native_find(Value* result, Value* args, int) {
    const Value& series = args[F_SERIES];
    *result = make_none();
    if (!searchable(series.type)) return;
    int64_t pos = find_position(series, request_of(args, true));
    if (pos < 0) return;
    *result = series;
    result->index = static_cast<int32_t>(pos);
}

void native_select(Value* result, Value* args, int) {
    const Value& series = args[F_SERIES];
    const Value& value = args[F_VALUE];
    *result = make_none();
    if (series.type == T_OBJECT) {
        if (!is_any_word(value.type) || !series.context) return;
        if (const Value* cell = context_find(series.context, value.word.sym)) *result = *cell;
        return;
    }
    if (series.type != T_STRING && !is_any_block(series.type)) return;
    int64_t pos = find_position(series, request_of(args, false));
    if (pos < 0 || pos >= series.series->tail) return;
    *result = series.type == T_STRING ? make_char(series_bytes(series.series)[pos]) : series_cells(series.series)[pos];
}

const NativeBinding SEARCH_NATIVES[] = {
    {"find", native_find},
    {"select", native_select},
};

}  // namespace

void register_search_natives() {
    register_natives(SEARCH_NATIVES);
    register_sort_natives();
    register_set_natives();
    register_text_natives();
}

}  // namespace vanto
