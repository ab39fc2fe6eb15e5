// The scanner: zero-terminated text to values, one value per call.
//
// After white space the first character picks the form, and each form has
// one reader below.  Every reader stops at the terminating 0 and leaves the
// cursor on it, so nothing looks past the end whatever the bytes are (bytes
// above 127 are ordinary word characters).  Almost nothing fails: text that
// fits no form becomes a word, and a malformed number ends where its reading
// stops, the rest being scanned as the next value.
//
// Words, paths and the short forms are made straight from the source text
// (string views into it), so the only allocations are the values' own
// series.  Choices this file makes where the forms leave room:
//
//  - Integers wrap around modulo 2^64, as the language's integer arithmetic
//    does.  The fields of times and dates saturate (hours of a time at
//    10^18, the others at 10^15) before they are combined, so their
//    arithmetic cannot overflow.
//  - Every text mold writes reads back as the same value where the forms
//    allow it: a leading minus negates a whole time (-0:30 is half an hour
//    before zero), -$1.50 is money like $-1.50, a year may be negative
//    (1-Jan--044), and money and the y of a pair are read digit by digit
//    rather than through a double, which lacks the bits for large amounts.
//  - Decimal syntax (sign, digits, fraction, exponent) is matched here and
//    only that span is handed to strtod, so "inf", "nan" and hexadecimal
//    floats are never numbers; amounts too large for 64 bits saturate.
//  - Lists nest at most MAX_DEPTH levels, so hostile nesting cannot exhaust
//    the native stack.  Deeper nesting is the one text the scanner refuses:
//    it raises the syntax error "invalid" (block or paren) instead of
//    reading the rest as something the text did not say.
//  - A url or email keeps its whole token; only the test for "://" and the
//    at sign is limited to the first 499 characters.
//  - A construction #[unset] gives unset, which ends the enclosing level (or
//    the load) just as a closer does.
#include "text/scan.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "core/error.h"
#include "core/eval.h"
#include "core/series.h"
#include "core/symbol.h"
#include "types/calendar.h"

namespace vanto {

namespace {

// ---- limits -------------------------------------------------------------

constexpr std::size_t WORD_LIMIT = 510;       // characters of a word or file that count
constexpr std::size_t URL_TEST_LIMIT = 499;   // characters searched for "://" and the at sign
constexpr std::size_t ISSUE_LIMIT = 60;
constexpr std::size_t CONSTRUCT_LIMIT = 30;   // text inside #[...]
constexpr int MAX_DEPTH = 2000;               // nested blocks and parens
constexpr const char* TOO_DEEP = "nested deeper than 2000 levels";
constexpr int64_t FIELD_LIMIT = 1000000000000000;  // 10^15: time and date fields saturate here
constexpr int64_t HOURS_LIMIT = 1000000000000000000;  // 10^18: hours of a time saturate here
constexpr int64_t DAY_MONTH_LIMIT = 1000000000;    // keeps day and month inside an int

// ---- character classes ---------------------------------------------------

enum : uint8_t { C_DELIM = 1, C_SPACE = 2, C_DIGIT = 4, C_HEX = 8, C_LETTER = 16, C_SLASH = 32, C_AT = 64, C_COLON = 128 };

constexpr std::array<uint8_t, 256> make_classes() {
    std::array<uint8_t, 256> t{};
    for (int c = '0'; c <= '9'; c++) t[c] |= C_DIGIT | C_HEX;
    for (int c = 'a'; c <= 'z'; c++) t[c] |= C_LETTER;
    for (int c = 'A'; c <= 'Z'; c++) t[c] |= C_LETTER;
    for (int c = 'a'; c <= 'f'; c++) t[c] |= C_HEX;
    for (int c = 'A'; c <= 'F'; c++) t[c] |= C_HEX;
    for (unsigned char c : std::string_view("\t\n\r ")) t[c] |= C_SPACE | C_DELIM;
    for (unsigned char c : std::string_view("\"[](){};")) t[c] |= C_DELIM;
    t[0] |= C_DELIM;
    t['/'] |= C_SLASH;
    t['@'] |= C_AT;
    t[':'] |= C_COLON;
    return t;
}
constexpr std::array<uint8_t, 256> CLASSES = make_classes();

inline bool is_class(char c, uint8_t cls) { return (CLASSES[static_cast<unsigned char>(c)] & cls) != 0; }
inline bool is_delim(char c) { return is_class(c, C_DELIM); }
inline bool is_space(char c) { return is_class(c, C_SPACE); }
inline bool is_digit(char c) { return is_class(c, C_DIGIT); }
inline bool is_hex(char c) { return is_class(c, C_HEX); }
inline bool is_letter(char c) { return is_class(c, C_LETTER); }
inline bool is_sign(char c) { return c == '+' || c == '-'; }
inline char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

inline int hex_value(char c) {
    if (c <= '9') return c - '0';
    return lower(c) - 'a' + 10;
}

// The token's end, and in `marks` the C_SLASH, C_AT and C_COLON bits of the
// characters it holds: most words have none of them, and then the searches
// for paths, urls and emails are skipped.
const char* token_end_marking(const char* p, uint8_t& marks) {
    uint8_t seen = 0;
    for (uint8_t cls; !((cls = CLASSES[static_cast<unsigned char>(*p)]) & C_DELIM); p++) seen |= cls;
    marks = seen & (C_SLASH | C_AT | C_COLON);
    return p;
}

bool all_hex(std::string_view text) {
    for (char c : text)
        if (!is_hex(c)) return false;
    return true;
}

bool equal_fold(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); i++)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

std::string_view head(std::string_view text, std::size_t limit) {
    return text.substr(0, text.size() < limit ? text.size() : limit);
}

Value word_value(Type t, std::string_view name) { return make_word_sym(t, intern(name)); }

// ---- the '>' memo -----------------------------------------------------
//
// A tag runs to the first '>' anywhere later in the text.  When there is
// none, each later '<' would search to the end again, which is quadratic over
// a text full of them; so the scanner remembers a stretch known to hold no
// '>' up to the terminating 0.  Several calls share that knowledge only while
// they continue one another: every entry point checks that it starts where
// the previous call left the cursor and forgets the memo otherwise (another
// text, or the same buffer refilled, as the console does with each line);
// the text itself must not change between such calls, which holds for every
// load.
// The memo is also dropped when a top-level scan ends a level, which is where
// a load stops.  Positions are kept complemented so the collector does not
// take them for references that keep an old text alive.

struct TagMemo {
    uintptr_t resume = 0;     // complemented cursor where the last call stopped
    uintptr_t none_from = 0;  // complemented [from, to): no '>' there, a 0 at `to`
    uintptr_t none_to = 0;
    bool valid = false;
};
TagMemo g_memo;

inline uintptr_t hide(const char* p) { return ~reinterpret_cast<uintptr_t>(p); }

// Keeps the memo honest around each public entry point.  `skipped` is the
// number of characters the caller may have consumed since the last call
// (load takes the '%' of a top-level file itself).
class Entry {
public:
    explicit Entry(const char*& cursor, std::size_t skipped = 0) : cursor_(cursor) {
        uintptr_t at = reinterpret_cast<uintptr_t>(cursor);
        if (~at != g_memo.resume && ~(at - skipped) != g_memo.resume) g_memo.valid = false;
    }
    ~Entry() { g_memo.resume = hide(cursor_); }
    Entry(const Entry&) = delete;
    Entry& operator=(const Entry&) = delete;

private:
    const char*& cursor_;
};

const char* find_tag_close(const char* from) {
    uintptr_t at = reinterpret_cast<uintptr_t>(from);
    if (g_memo.valid && at >= ~g_memo.none_from && at < ~g_memo.none_to) return nullptr;
    const char* close = std::strchr(from, '>');
    if (!close) {
        g_memo.none_from = hide(from);
        g_memo.none_to = hide(from + std::strlen(from));
        g_memo.valid = true;
    }
    return close;
}

// ---- white space ------------------------------------------------------------

void skip_blanks(const char*& p) {
    for (;;) {
        if (is_space(*p)) {
            p++;
        } else if (*p == ';') {
            while (*p && *p != '\n') p++;
        } else {
            return;
        }
    }
}

// ---- escapes -----------------------------------------------------------------

struct NamedChar {
    std::string_view name;
    uint8_t code;
};
constexpr NamedChar NAMED_CHARS[] = {
    {"null", 0}, {"back", 8}, {"tab", 9},  {"line", 10}, {"page", 12},
    {"esc", 27}, {"del", 127}, {"space", 32}, {"cr", 13},
};

// After "^(" (cursor past the paren): a hex number or a character name of 1
// to 14 characters closed by ')', else the '(' stands for itself.
int paren_escape(const char*& p) {
    std::size_t n = 0;
    while (n < 15 && p[n] && p[n] != ')') n++;
    if (p[n] != ')' || n < 1 || n > 14) return '(';
    std::string_view inside(p, n);
    if (all_hex(inside)) {
        unsigned value = 0;
        for (char c : inside) value = (value << 4 | static_cast<unsigned>(hex_value(c))) & 0xFF;
        p += n + 1;
        return static_cast<int>(value);
    }
    for (const NamedChar& named : NAMED_CHARS) {
        if (equal_fold(inside, named.name)) {
            p += n + 1;
            return named.code;
        }
    }
    return '(';
}

// The character escaped by a '^' (cursor just past it), or -1 when the text
// ends right after the '^'.
int read_escape(const char*& p) {
    unsigned char c = static_cast<unsigned char>(*p);
    if (c == 0) return -1;
    p++;
    switch (c) {
        case '"': return '"';
        case '-': return '\t';
        case '/': return '\n';
        case '^': return '^';
        case '{': return '{';
        case '}': return '}';
        case '~': return 127;
        case '(': return paren_escape(p);
        default: break;
    }
    if (c >= 64 && c <= 95) return c - 64;
    if (c >= 'a' && c <= 'z') return c - 96;
    return c;
}

void append_escape(Series* s, const char*& p) {
    int c = read_escape(p);
    if (c >= 0) series_append_byte(s, static_cast<uint8_t>(c));
}

// ---- strings, chars and binaries ---------------------------------------------

// Room for a string whose first run of plain bytes is `run` long: exactly
// that when the string ends there, as most do, else some to grow into.
int64_t first_capacity(std::size_t run, bool ends) {
    return static_cast<int64_t>(ends ? run : run + 32);
}

// Cursor past the opening quote.  Runs of plain bytes are copied whole.
Value scan_quoted(const char*& p) {
    std::size_t run = std::strcspn(p, "\"^");
    Series* s = series_make(SER_TEXT, first_capacity(run, p[run] != '^'));
    for (bool first = true;; first = false) {
        if (!first) run = std::strcspn(p, "\"^");
        series_append_bytes(s, p, run);
        p += run;
        if (*p == '^') {
            p++;
            append_escape(s, p);
            continue;
        }
        if (*p == '"') p++;
        return make_series_value(T_STRING, s);
    }
}

// Cursor past the opening brace.  Unescaped braces nest; an escaped one
// leaves the depth alone.
Value scan_braced(const char*& p) {
    std::size_t run = std::strcspn(p, "{}^");
    Series* s = series_make(SER_TEXT, first_capacity(run, p[run] != '{' && p[run] != '^'));
    int64_t depth = 1;
    for (bool first = true;; first = false) {
        if (!first) run = std::strcspn(p, "{}^");
        series_append_bytes(s, p, run);
        p += run;
        char c = *p;
        if (c == 0) break;
        p++;
        if (c == '^') {
            append_escape(s, p);
            continue;
        }
        if (c == '{') {
            depth++;
        } else if (--depth == 0) {
            break;
        }
        series_append_byte(s, static_cast<uint8_t>(c));
    }
    return make_series_value(T_STRING, s);
}

// Cursor past `#"`.
Value scan_char(const char*& p) {
    if (*p == '"') {  // #"" is the char 0
        p++;
        return make_char(0);
    }
    int c = 0;
    if (*p == '^') {
        p++;
        c = read_escape(p);
        if (c < 0) c = 0;
    } else if (*p) {
        c = static_cast<unsigned char>(*p++);
    }
    if (*p == '"') p++;
    return make_char(static_cast<uint8_t>(c));
}

// Cursor past `#{`.  Adjacent hex digits make a byte; a lone digit is a byte
// of its own; anything else between them is skipped.
Value scan_hex_binary(const char*& p) {
    Series* s = series_make(SER_BYTES, 16);
    for (char c = *p; c; c = *p) {
        if (c == '}') {
            p++;
            break;
        }
        if (!is_hex(c)) {
            p++;
        } else if (is_hex(p[1])) {
            series_append_byte(s, static_cast<uint8_t>(hex_value(c) << 4 | hex_value(p[1])));
            p += 2;
        } else {
            series_append_byte(s, static_cast<uint8_t>(hex_value(c)));
            p++;
        }
    }
    return make_series_value(T_BINARY, s);
}

int base64_value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// Cursor past `64#`.  A byte leaves as soon as eight bits are pending;
// bits left over at the end are dropped.
Value scan_base64(const char*& p) {
    if (*p == '{' || *p == '"') p++;
    Series* s = series_make(SER_BYTES, 64);
    uint32_t bits = 0;
    int pending = 0;
    for (char c = *p; c; c = *p) {
        p++;
        if (c == '"' || c == '}') break;
        int v = base64_value(c);
        if (v < 0) continue;
        bits = (bits << 6 | static_cast<uint32_t>(v)) & 0x3FFF;  // at most 13 bits are pending
        pending += 6;
        if (pending >= 8) {
            pending -= 8;
            series_append_byte(s, static_cast<uint8_t>(bits >> pending));
        }
    }
    return make_series_value(T_BINARY, s);
}

// ---- issues, constructions, files, tags ------------------------------------

// Cursor past '#'.  Six hex digits are a colour: #FF8000 is 255.128.0.
Value scan_issue(const char*& p) {
    const char* start = p;
    std::size_t n = 0;
    while (n < ISSUE_LIMIT && !is_delim(start[n])) n++;
    p += n;
    if (n == 6 && all_hex(std::string_view(start, n))) {
        auto byte = [&](int i) { return static_cast<uint8_t>(hex_value(start[i]) << 4 | hex_value(start[i + 1])); };
        return make_tuple(byte(0), byte(2), byte(4));
    }
    return make_text(T_ISSUE, start, n);
}

// Cursor past `#[`.  #[unset] is the only form whose value is unset.
Value scan_construction(const char*& p) {
    const char* start = p;
    std::size_t n = 0;
    while (n < CONSTRUCT_LIMIT && start[n] && start[n] != ']') n++;
    p += n;
    if (*p == ']') p++;
    std::string_view text(start, n);
    if (text == "none") return make_none();
    if (text == "true") return make_logic(true);
    if (text == "false") return make_logic(false);
    if (text == "unset") return make_unset();
    return make_text(T_ISSUE, start, n);
}

// Cursor past '%'.  A name longer than the limit ends there; the rest is the
// next value.
Value scan_file_name(const char*& p) {
    const char* start = p;
    std::size_t n = 0;
    while (n < WORD_LIMIT && !is_delim(start[n])) n++;
    p += n;
    return make_text(T_FILE, start, n);
}

// ---- numbers ---------------------------------------------------------------

// Length of the decimal number at p: [sign] digits [. digits] [e [sign]
// digits], with at least one digit before the exponent; 0 when there is none.
std::size_t decimal_span(const char* p) {
    const char* q = p;
    if (is_sign(*q)) q++;
    const char* mantissa = q;
    while (is_digit(*q)) q++;
    bool digits = q > mantissa;
    if (*q == '.') {
        const char* f = q + 1;
        while (is_digit(*f)) f++;
        if (digits || f > q + 1) {
            digits = true;
            q = f;
        }
    }
    if (!digits) return 0;
    if (*q == 'e' || *q == 'E') {
        const char* e = q + 1;
        if (is_sign(*e)) e++;
        if (is_digit(*e)) {
            while (is_digit(*e)) e++;
            q = e;
        }
    }
    return static_cast<std::size_t>(q - p);
}

// strtod on a bounded, terminated copy of a span decimal_span() accepted.
// Kept out of line so its buffer stays off the frames of nested lists.
[[gnu::noinline]] double span_to_double(const char* p, std::size_t n) {
    char buf[512];
    if (n < sizeof buf) {
        std::memcpy(buf, p, n);
        buf[n] = 0;
        return std::strtod(buf, nullptr);
    }
    std::string long_text(p, n);  // hundreds of digits: rare enough to allocate
    return std::strtod(long_text.c_str(), nullptr);
}

// Rounds half away from zero, saturating at the ends of the 64-bit range.
int64_t round_to_int64(double d) {
    double r = std::round(d);
    if (r >= 9223372036854775807.0) return INT64_MAX;
    if (r <= -9223372036854775808.0) return INT64_MIN;
    return static_cast<int64_t>(r);
}

// The number of a span decimal_span() accepted, times 10^scale and rounded
// half away from zero, read exactly and saturating at the 64-bit limits;
// false when the span has an exponent, which only strtod reads.  Money and
// the y of a pair are read this way, so the digits mold writes for them
// come back exactly even where a double has too few bits.
bool read_scaled(const char* p, std::size_t n, int scale, int64_t* out) {
    const char* end = p + n;
    bool negative = false;
    if (is_sign(*p)) negative = *p++ == '-';
    constexpr unsigned __int128 CAP = static_cast<unsigned __int128>(1) << 64;
    unsigned __int128 v = 0;
    auto push = [&](char digit) {
        v = v * 10 + static_cast<unsigned>(digit - '0');
        if (v > CAP) v = CAP;
    };
    for (; p < end && is_digit(*p); p++) push(*p);
    int places = 0;
    bool round_up = false;
    if (p < end && *p == '.') {
        for (p++; p < end && is_digit(*p); p++) {
            if (places < scale) push(*p);
            else if (places == scale) round_up = *p >= '5';
            places++;
        }
    }
    if (p != end) return false;
    for (; places < scale; places++) push('0');
    if (round_up) v++;
    unsigned __int128 limit = negative ? static_cast<unsigned __int128>(1) << 63 : INT64_MAX;
    if (v >= limit) {
        *out = negative ? INT64_MIN : INT64_MAX;
    } else {
        int64_t magnitude = static_cast<int64_t>(v);
        *out = negative ? -magnitude : magnitude;
    }
    return true;
}

// The digits at p; wraps around modulo 2^64 like integer arithmetic.
uint64_t read_wrapping(const char*& p) {
    uint64_t v = 0;
    while (is_digit(*p)) v = v * 10 + static_cast<uint64_t>(*p++ - '0');
    return v;
}

int64_t apply_sign(bool negative, uint64_t magnitude) {
    return static_cast<int64_t>(negative ? 0 - magnitude : magnitude);
}

// The digits at p, saturating at FIELD_LIMIT.
int64_t read_field(const char*& p) {
    int64_t v = 0;
    while (is_digit(*p)) {
        if (v < FIELD_LIMIT) v = v * 10 + (*p - '0');
        p++;
    }
    return v < FIELD_LIMIT ? v : FIELD_LIMIT;
}

// The digits of a fraction (cursor past the point) as nanoseconds, truncated.
int32_t read_nanos(const char*& p) {
    int32_t n = 0;
    int places = 0;
    for (; is_digit(*p); p++) {
        if (places < 9) {
            n = n * 10 + (*p - '0');
            places++;
        }
    }
    for (; places < 9; places++) n *= 10;
    return n;
}

int64_t clamp(int64_t v, int64_t lo, int64_t hi) { return v < lo ? lo : v > hi ? hi : v; }
int clamp_int(int64_t v) { return static_cast<int>(clamp(v, -DAY_MONTH_LIMIT, DAY_MONTH_LIMIT)); }

// The run of digits a number token starts with, after its optional sign.
struct Lead {
    const char* start;   // the token start, sign included
    const char* after;   // first character after the digits
    bool negative;
    uint64_t magnitude;  // wrapping value
    int64_t field;       // saturating value, signed
};

// Cursor just after the day, month and year.  An optional time of day,
// introduced by '/' or 'T' and a digit: hour, optional :minutes, optional
// :seconds and fraction; then an optional zone, +/-hours[:minutes] or Z.
Value finish_date(const char*& p, int64_t day) {
    if (!((*p == '/' || *p == 'T') && is_digit(p[1]))) return make_date(day);
    p++;
    int64_t hours = read_field(p), minutes = 0, seconds = 0;
    int32_t nanos = 0;
    if (*p == ':' && is_digit(p[1])) {
        p++;
        minutes = read_field(p);
        if (*p == ':' && is_digit(p[1])) {
            p++;
            seconds = read_field(p);
            if (*p == '.' && is_digit(p[1])) {
                p++;
                nanos = read_nanos(p);
            }
        }
    }
    int64_t zone = 0;
    if (is_sign(*p) && is_digit(p[1])) {
        bool west = *p == '-';
        p++;
        int64_t zone_hours = read_field(p), zone_minutes = 0;
        if (*p == ':' && is_digit(p[1])) {
            p++;
            zone_minutes = read_field(p);
        }
        zone = clamp(zone_hours * 60 + zone_minutes, -INT32_MAX, INT32_MAX);
        if (west) zone = -zone;
    } else if (*p == 'Z' || *p == 'z') {
        p++;
    }
    return make_date_time(day, hours * 3600 + minutes * 60 + seconds, nanos, static_cast<int32_t>(zone));
}

int month_from_name(const char* name) {
    for (int m = 1; m <= 12; m++)
        if (equal_fold(std::string_view(name, 3), month_abbrev(m))) return m;
    return 0;
}

// 1-Jan-2011, 1/jan/2011: the day was read, a separator and a letter
// follow.  False when the letters are not exactly a month abbreviation.
bool scan_month_date(const Lead& lead, const char*& p, Value* out) {
    const char* m = lead.after + 1;
    if (!is_letter(m[1]) || !is_letter(m[2]) || is_letter(m[3])) return false;
    int month = month_from_name(m);
    if (month == 0) return false;
    const char* q = m + 3;
    int64_t year = 0;
    if (*q == '-' || *q == '/') {
        q++;
        // Years before year 0 (reached by date arithmetic) mold with a sign.
        bool before_zero = *q == '-' && is_digit(q[1]);
        if (before_zero) q++;
        year = read_field(q);
        if (before_zero) year = -year;
    }
    *out = finish_date(q, day_number(year, month, clamp_int(lead.field)));
    p = q;
    return true;
}

// 2011-1-31: year, separator, month, then a '-' and the day must follow.
bool scan_numeric_date(const Lead& lead, const char*& p, Value* out) {
    const char* q = lead.after + 1;
    int64_t month = read_field(q);
    if (*q != '-' || !is_digit(q[1])) return false;
    q++;
    int64_t day = read_field(q);
    *out = finish_date(q, day_number(lead.field, clamp_int(month), clamp_int(day)));
    p = q;
    return true;
}

// 12:30, 1:02:03.5, 12:30PM.  A sign in front negates the whole time, so
// that -1:30 is the negative of 1:30 and every time mold writes, -0:30
// included, reads back as itself.  AM and PM apply to times without a minus.
Value scan_time(const Lead& lead, const char*& p) {
    const char* q = lead.after + 1;
    // The hours may need all 64 bits (the longest times reach 2.5 * 10^15
    // hours); beyond 18 digits they saturate.
    const char* digits = lead.start + (is_sign(*lead.start) ? 1 : 0);
    int64_t hours = lead.after - digits <= 18 ? static_cast<int64_t>(lead.magnitude) : HOURS_LIMIT;
    int64_t minutes = read_field(q), seconds = 0;
    int32_t nanos = 0;
    if (*q == ':' && is_digit(q[1])) {
        q++;
        seconds = read_field(q);
        if (*q == '.' && is_digit(q[1])) {
            q++;
            nanos = read_nanos(q);
        }
    }
    char half = lower(*q);
    if ((half == 'a' || half == 'p') && lower(q[1]) == 'm') {
        if (!lead.negative && half == 'a' && hours == 12) hours = 0;
        if (!lead.negative && half == 'p' && hours <= 11) hours += 12;
        q += 2;
    }
    p = q;
    // Hours below 10^18 and the other fields below 10^15: the sum fits in
    // 128 bits and is clamped to the 64 of a time.
    __int128 total = static_cast<__int128>(hours) * 3600 + minutes * 60 + seconds;
    if (lead.negative) {
        total = -total;
        nanos = -nanos;
    }
    if (total > INT64_MAX) total = INT64_MAX;
    if (total < INT64_MIN) total = INT64_MIN;
    return make_time(static_cast<int64_t>(total), nanos);
}

// 1.2.3: up to ten components, each 0..255; every point starts one (an
// empty one is 0), further components are read and dropped.
Value scan_tuple(const Lead& lead, const char*& p) {
    uint8_t bytes[MAX_TUPLE];
    bytes[0] = static_cast<uint8_t>(clamp(lead.field, 0, 255));
    int n = 1;
    const char* q = lead.after;
    while (*q == '.') {
        q++;
        int64_t v = read_field(q);
        if (n < MAX_TUPLE) bytes[n++] = static_cast<uint8_t>(clamp(v, 0, 255));
    }
    p = q;
    return make_tuple_bytes(bytes, n);
}

Value scan_decimal(const char* start, const char*& p) {
    std::size_t n = decimal_span(start);
    p = start + n;
    return make_decimal(span_to_double(start, n));
}

bool exponent_follows(const char* e) {
    return (*e == 'e' || *e == 'E') && (is_digit(e[1]) || (is_sign(e[1]) && is_digit(e[2])));
}

// Cursor at an optional sign followed by a digit, or by a point and a digit.
// The character after the leading digits decides the form.
Value scan_number(const char*& p) {
    Lead lead{};
    lead.start = p;
    const char* q = p;
    if (is_sign(*q)) lead.negative = *q++ == '-';
    if (*q == '.') return scan_decimal(lead.start, p);
    const char* digits = q;
    lead.magnitude = read_wrapping(q);
    lead.after = q;
    lead.field = read_field(digits);
    if (lead.negative) lead.field = -lead.field;

    const char* after = lead.after;
    Value out;
    switch (*after) {
        case ':':
            return scan_time(lead, p);
        case '-':
        case '/':
            if (is_letter(after[1]) && scan_month_date(lead, p, &out)) return out;
            if (is_digit(after[1]) && scan_numeric_date(lead, p, &out)) return out;
            break;
        case '.': {
            const char* r = after + 1;
            if (is_digit(*r)) {
                while (is_digit(*r)) r++;
                if (*r == '.') return scan_tuple(lead, p);
            }
            return scan_decimal(lead.start, p);
        }
        case 'x':
        case 'X':
            if (std::size_t n = decimal_span(after + 1)) {
                int64_t y;
                if (!read_scaled(after + 1, n, 0, &y)) y = round_to_int64(span_to_double(after + 1, n));
                p = after + 1 + n;
                return make_pair(apply_sign(lead.negative, lead.magnitude), y);
            }
            break;
        default:
            if (exponent_follows(after)) return scan_decimal(lead.start, p);
            break;
    }
    p = after;
    return make_integer(apply_sign(lead.negative, lead.magnitude));
}

bool starts_number(const char* p) {
    if (is_sign(*p)) p++;
    return is_digit(*p) || (*p == '.' && is_digit(p[1]));
}

// Cursor past '$'.  No number after it: the caller reads a word instead.
// A sign may stand after the '$' ($-1.50) or, for an unsigned number, in
// front of it (-$1.50, the way mold writes a negative amount).
bool scan_money(const char*& p, Value* out, char prefix = 0) {
    std::size_t n = decimal_span(p);
    if (n == 0 || (prefix && is_sign(*p))) return false;
    bool negated = prefix == '-';
    int64_t amount;
    if (!read_scaled(p, n, 4, &amount)) amount = round_to_int64(span_to_double(p, n) * 10000.0);
    *out = make_money(negated ? -amount : amount);  // unsigned after a prefix: amount >= 0
    p += n;
    return true;
}

// ---- words and paths -------------------------------------------------------

bool is_integer_text(std::string_view text) {
    std::size_t i = !text.empty() && is_sign(text[0]) ? 1 : 0;
    if (i == text.size()) return false;
    for (; i < text.size(); i++)
        if (!is_digit(text[i])) return false;
    return true;
}

Value path_segment(std::string_view seg) {
    if (seg.size() > 1 && seg[0] == ':') return word_value(T_GET_WORD, seg.substr(1));
    if (seg.size() > 1 && seg[0] == '\'') return word_value(T_LIT_WORD, seg.substr(1));
    if (is_integer_text(seg)) {
        const char* d = seg.data() + (is_sign(seg[0]) ? 1 : 0);
        return make_integer(apply_sign(seg[0] == '-', read_wrapping(d)));
    }
    return word_value(T_WORD, seg);
}

Type path_type_of(Type word_type) {
    switch (word_type) {
        case T_SET_WORD: return T_SET_PATH;
        case T_GET_WORD: return T_GET_PATH;
        case T_LIT_WORD: return T_LIT_PATH;
        default: return T_PATH;
    }
}

// a/b/:c/1: split at each '/', empty segments dropped.
Value make_path(Type type, std::string_view text) {
    int count = 0;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t slash = text.find('/', i);
        if (slash == std::string_view::npos) slash = text.size();
        if (slash > i) count++;
        i = slash + 1;
    }
    Series* s = series_make(SER_CELLS, count);
    for (std::size_t i = 0; i < text.size();) {
        std::size_t slash = text.find('/', i);
        if (slash == std::string_view::npos) slash = text.size();
        if (slash > i) series_append_cell(s, path_segment(text.substr(i, slash - i)));
        i = slash + 1;
    }
    return make_series_value(type, s);
}

// The word forms of the token [start, end); only its first WORD_LIMIT
// characters count.  The cursor goes to the token's end.
Value word_from_token(const char* start, const char* end, const char*& p, bool may_have_slash = true) {
    p = end;
    std::size_t len = static_cast<std::size_t>(end - start);
    if (len == 0) {  // a stray '}'
        if (*p) p++;
        return make_none();
    }
    std::string_view token = head(std::string_view(start, len), WORD_LIMIT);
    Type type = T_WORD;
    std::string_view name = token;
    switch (token[0]) {
        case '\'':
            type = T_LIT_WORD;
            name.remove_prefix(1);
            break;
        case ':':
            if (token.size() > 1 && token[1] == ':') return word_value(T_WORD, token);
            type = T_GET_WORD;
            name.remove_prefix(1);
            break;
        case '/':
            if (token.size() > 1 && (is_letter(token[1]) || token[1] == '_'))
                return word_value(T_REFINEMENT, token.substr(1));
            return word_value(T_WORD, token);
        default:
            break;
    }
    if (!name.empty() && name.back() == ':') {
        type = T_SET_WORD;
        name.remove_suffix(1);
    }
    // "'" and ":" alone, and "':", are words of their whole text.
    if (name.empty()) return word_value(T_WORD, token);
    if (may_have_slash && name[0] != '/' && name.find('/') != std::string_view::npos)
        return make_path(path_type_of(type), name);
    return word_value(type, name);
}

Value scan_word(const char*& p) {
    uint8_t marks;
    const char* end = token_end_marking(p, marks);
    return word_from_token(p, end, p, marks & C_SLASH);
}

// A token starting with a letter: url when it holds "://", email when it
// holds an at sign, else a word.
Value scan_letter_token(const char*& p) {
    const char* start = p;
    uint8_t marks;
    const char* end = token_end_marking(p, marks);
    std::string_view token(start, static_cast<std::size_t>(end - start));
    if (marks == 0) {  // no path, set-word, url or email: a plain word, the common case
        p = end;
        return word_value(T_WORD, head(token, WORD_LIMIT));
    }
    std::string_view tested = head(token, URL_TEST_LIMIT);
    if ((marks & (C_COLON | C_SLASH)) == (C_COLON | C_SLASH) && tested.find("://") != std::string_view::npos) {
        p = end;
        return make_text(T_URL, start, token.size());
    }
    if ((marks & C_AT) && tested.find('@') != std::string_view::npos) {
        p = end;
        return make_text(T_EMAIL, start, token.size());
    }
    return word_from_token(start, end, p, marks & C_SLASH);
}

// Why scan_one returned: a value, or one of the signals that end a level.
enum class Stop : uint8_t { VALUE, END, CLOSE_BRACKET, CLOSE_PAREN, UNSET };

Value scan_one(const char*& p, int depth, Stop& stop);

// ---- building lists -----------------------------------------------------------
//
// The values of the open levels wait on one shared stack and each finished
// level is copied into a series of exactly its length: most blocks are a
// handful of values, and giving each a growing series first allocated (and
// touched) several times the memory the block keeps.  The stack is static
// data, which the collector scans, so the series its values refer to stay
// alive while the levels around them are read; cells a level gives up are
// cleared so they keep nothing alive afterwards.  A level that finds the stack
// full moves to a series of its own and goes on there.

constexpr int32_t PENDING_CELLS = 1024;  // start-up's library needs under half of this
Value g_pending[PENDING_CELLS];
int32_t g_pending_top = 0;

class ListBuilder {
public:
    ListBuilder() : base_(g_pending_top) {}
    // Also when a level is left by an exception: the stack is not left behind.
    ~ListBuilder() { release(); }
    ListBuilder(const ListBuilder&) = delete;
    ListBuilder& operator=(const ListBuilder&) = delete;

    void add(const Value& v) {
        if (own_) {
            series_append_cell(own_, v);
        } else if (g_pending_top < PENDING_CELLS) {
            g_pending[g_pending_top++] = v;
        } else {
            int32_t n = g_pending_top - base_;
            own_ = series_make(SER_CELLS, n < 4 ? 8 : int64_t{n} * 2);
            move_pending_to(own_);
            series_append_cell(own_, v);
        }
    }

    Series* finish() {
        if (own_) return own_;
        Series* s = series_make(SER_CELLS, g_pending_top - base_);
        move_pending_to(s);
        return s;
    }

private:
    void move_pending_to(Series* s) {
        int32_t n = g_pending_top - base_;
        if (n > 0) std::memcpy(series_cells(s) + s->tail, g_pending + base_, sizeof(Value) * static_cast<std::size_t>(n));
        s->tail += n;
        release();
    }

    void release() {
        if (g_pending_top > base_)
            std::memset(static_cast<void*>(g_pending + base_), 0, sizeof(Value) * static_cast<std::size_t>(g_pending_top - base_));
        g_pending_top = base_;
    }

    int32_t base_;
    Series* own_ = nullptr;
};

// ---- values and levels -----------------------------------------------------

// Cursor past the opener.  Reads until this level's closer or the end of
// the text.  A closer of the other kind ends the level too, and when this
// level's own closer follows at once it is taken as well: "[a)]" is [a].
Value scan_list(const char*& p, Type type, int depth) {
    const char own = type == T_BLOCK ? ']' : ')';
    const Stop other = type == T_BLOCK ? Stop::CLOSE_PAREN : Stop::CLOSE_BRACKET;
    ListBuilder list;
    for (;;) {
        Stop stop;
        Value v = scan_one(p, depth + 1, stop);
        if (stop == Stop::VALUE) {
            list.add(v);
            continue;
        }
        if (stop == other && *p == own) p++;
        return make_series_value(type, list.finish());
    }
}

Value scan_one(const char*& p, int depth, Stop& stop) {
    stop = Stop::VALUE;
    skip_blanks(p);
    char c = *p;
    switch (c) {
        case 0:
            stop = Stop::END;
            return make_unset();
        case ']':
        case ')':
            p++;
            stop = c == ']' ? Stop::CLOSE_BRACKET : Stop::CLOSE_PAREN;
            return make_unset();
        case '"':
            p++;
            return scan_quoted(p);
        case '{':
            p++;
            return scan_braced(p);
        case '[':
        case '(':
            // Deeper lists are refused rather than read as something else:
            // a text cut short or reshaped would load silently wrong.
            if (depth >= MAX_DEPTH) raise_error("invalid", c == '[' ? "block" : "paren", TOO_DEEP);
            check_stack();
            p++;
            return scan_list(p, c == '[' ? T_BLOCK : T_PAREN, depth);
        case '%':
            p++;
            return scan_file_name(p);
        case '#':
            switch (p[1]) {
                case '"':
                    p += 2;
                    return scan_char(p);
                case '{':
                    p += 2;
                    return scan_hex_binary(p);
                case '[': {
                    p += 2;
                    Value v = scan_construction(p);
                    if (v.type == T_UNSET) stop = Stop::UNSET;
                    return v;
                }
                default:
                    p++;
                    return scan_issue(p);
            }
        case '<': {
            char next = p[1];
            if (next && !is_space(next) && next != '=' && next != '>') {
                if (const char* close = find_tag_close(p + 1)) {
                    Value tag = make_text(T_TAG, p + 1, static_cast<std::size_t>(close - (p + 1)));
                    p = close + 1;
                    return tag;
                }
            }
            return scan_word(p);
        }
        case '$': {
            const char* q = p + 1;
            Value money;
            if (scan_money(q, &money)) {
                p = q;
                return money;
            }
            return scan_word(p);
        }
        case '-':
        case '+':
            if (p[1] == '$') {
                const char* q = p + 2;
                Value money;
                if (scan_money(q, &money, c)) {
                    p = q;
                    return money;
                }
            }
            break;
        case '6':
            if (p[1] == '4' && p[2] == '#') {
                p += 3;
                return scan_base64(p);
            }
            break;
        default:
            break;
    }
    if (is_letter(c)) return scan_letter_token(p);
    if (starts_number(p)) return scan_number(p);
    return scan_word(p);
}

}  // namespace

void skip_space(const char*& cursor) {
    Entry entry(cursor);
    skip_blanks(cursor);
}

Value scan_value(const char*& cursor) {
    Entry entry(cursor);
    Stop stop;
    Value v = scan_one(cursor, 0, stop);
    if (stop != Stop::VALUE) g_memo.valid = false;  // the caller's level ends here
    return v;
}

Value scan_file(const char*& cursor) {
    Entry entry(cursor, 1);
    return scan_file_name(cursor);
}

Series* scan_text(const char*& cursor) {
    Entry entry(cursor);
    ListBuilder list;
    for (;;) {
        skip_blanks(cursor);
        if (*cursor == 0) break;
        Stop stop = Stop::VALUE;
        Value v;
        if (*cursor == '%') {
            cursor++;
            v = scan_file_name(cursor);
        } else {
            v = scan_one(cursor, 0, stop);
        }
        // Unset is the end signal: the end of the text or a stray closing
        // bracket, which ends the load at the top level.
        if (v.type == T_UNSET) {
            if (stop != Stop::VALUE) g_memo.valid = false;
            break;
        }
        list.add(v);
    }
    return list.finish();
}

}  // namespace vanto
