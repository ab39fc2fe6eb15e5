#include "text/mold.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <unordered_set>

#include "codec/base.h"
#include "core/context.h"
#include "core/error.h"
#include "core/eval.h"
#include "core/function.h"
#include "core/series.h"
#include "core/symbol.h"
#include "gfx/image.h"
#include "io/native_library.h"
#include "types/calendar.h"

namespace vanto {

namespace {

// ---- process-wide state ---------------------------------------------------
//
// Mold never runs two conversions at once (one thread), so the depth and the
// open-container stack are plain globals.  Both are restored by destructors,
// so they are back at zero whenever a conversion finishes, also when it is
// left by an exception.

// Raised around the elements of a block or paren and the fields of an
// object; object fields are indented by it.
int g_depth = 0;

// Containers (cell series and object contexts) being written right now,
// outermost first.  A container met again inside itself is written as an
// ellipsis instead of being entered again, so cyclic data terminates.  There
// is no depth limit: data nested deeper than the native stack allows raises
// stack-overflow, since a text cut short would load back as other data.
// The first few open containers are searched in a small array, as most
// data is shallow; deeper ones go into a hash set, so deep data costs no
// search along the whole chain at every level.
constexpr int NEAR_OPEN = 32;
const void* g_open_near[NEAR_OPEN];
int g_open_count = 0;
std::unordered_set<const void*>& open_deep() {
    static std::unordered_set<const void*> deep;
    return deep;
}

class OpenContainer {
public:
    explicit OpenContainer(const void* container) : container_(container) {
        int near = g_open_count < NEAR_OPEN ? g_open_count : NEAR_OPEN;
        for (int i = 0; i < near; i++)
            if (g_open_near[i] == container) return;
        if (g_open_count >= NEAR_OPEN) {
            if (!open_deep().insert(container).second) return;
        } else {
            g_open_near[g_open_count] = container;
        }
        g_open_count++;
        entered_ = true;
    }
    ~OpenContainer() {
        if (!entered_) return;
        g_open_count--;
        if (g_open_count >= NEAR_OPEN) open_deep().erase(container_);
    }
    OpenContainer(const OpenContainer&) = delete;
    OpenContainer& operator=(const OpenContainer&) = delete;
    // False when the container is already open.
    bool entered() const { return entered_; }

private:
    const void* container_;
    bool entered_ = false;
};

class Deeper {
public:
    Deeper() : saved_(g_depth) { g_depth++; }
    ~Deeper() { g_depth = saved_; }
    Deeper(const Deeper&) = delete;
    Deeper& operator=(const Deeper&) = delete;

private:
    int saved_;
};

// ---- formatting helpers -----------------------------------------------------

// Decimal digits of v at p; returns the end.  At most 20 characters.
char* format_int(char* p, int64_t v) {
    uint64_t u = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
    if (v < 0) *p++ = '-';
    char digits[20];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + u % 10);
        u /= 10;
    } while (u != 0);
    while (n > 0) *p++ = digits[--n];
    return p;
}

// Two digits, zero-padded (the "%02d" of minutes, seconds and cents).
char* format_2digits(char* p, int v) {
    *p++ = static_cast<char>('0' + v / 10);
    *p++ = static_cast<char>('0' + v % 10);
    return p;
}

// The character written after `^` for a byte that needs an escape, or 0 for
// a byte written as it is.  Control characters become `^` and the byte plus
// 64 (so 0 is ^@ and 27 is ^[), except the three with a mnemonic, and 30:
// its ^^ would read back as the caret itself, so it is written in the hex
// form ^(1E) (marked HEX_FORM here).
constexpr char HEX_FORM = 1;
constexpr std::array<char, 256> make_escapes(bool quote) {
    std::array<char, 256> t{};
    for (int c = 0; c < 32; c++) t[c] = static_cast<char>(c + 64);
    t['\n'] = '/';
    t['\t'] = '-';
    t[30] = HEX_FORM;
    t[127] = '~';
    t['^'] = '^';
    if (quote) t['"'] = '"';
    return t;
}
constexpr std::array<char, 256> ESCAPES = make_escapes(false);
// For texts between double quotes that may hold one (chars, error messages).
constexpr std::array<char, 256> ESCAPES_QUOTED = make_escapes(true);

// Room the escaped form of n bytes needs: two bytes each, and three more for
// each written in the hex form.
int64_t escaped_room(const uint8_t* p, int64_t n) {
    int64_t room = 2 * n;
    for (int64_t i = 0; i < n; i++)
        if (p[i] == 30) room += 3;
    return room;
}

// Writes n bytes through an escape table at out, which has the room
// escaped_room() gave.
char* write_escaped(char* out, const uint8_t* p, int64_t n, const std::array<char, 256>& table) {
    for (int64_t i = 0; i < n; i++) {
        char e = table[p[i]];
        if (e == HEX_FORM) {
            std::memcpy(out, "^(1E)", 5);
            out += 5;
        } else if (e != 0) {
            *out++ = '^';
            *out++ = e;
        } else {
            *out++ = static_cast<char>(p[i]);
        }
    }
    return out;
}

// The base binaries are written in: system/options/binary-base when it is 2
// or 64, else 16.
int binary_base() {
    static const uint32_t system_sym = intern("system");
    static const uint32_t options_sym = intern("options");
    static const uint32_t base_sym = intern("binary-base");
    const Value* system = context_find(g_global, system_sym);
    if (!system || system->type != T_OBJECT) return 16;
    const Value* options = context_find(system->context, options_sym);
    if (!options || options->type != T_OBJECT) return 16;
    const Value* base = context_find(options->context, base_sym);
    if (base && base->type == T_INTEGER && (base->integer == 2 || base->integer == 64))
        return static_cast<int>(base->integer);
    return 16;
}

// Position of a series value clamped to its series: a value whose index is
// past the tail (its series shrank) reads as empty from the tail.
int64_t start_of(const Value& v) {
    int64_t tail = v.series ? v.series->tail : 0;
    if (v.index < 0) return 0;
    return v.index > tail ? tail : v.index;
}

int64_t length_of(const Value& v) { return v.series ? v.series->tail - start_of(v) : 0; }

// Where the bytes of a byte-series value start: length_of(v) of them are
// readable there.  Taken only after reserving output room (see room()).
const uint8_t* bytes_of(const Value& v) {
    static const uint8_t nothing = 0;
    return v.series ? series_bytes(v.series) + start_of(v) : &nothing;
}

// ---- the writer -------------------------------------------------------------

class Molder {
public:
    Molder(Series* out, bool mold) : out_(out), mold_(mold) {}
    void value(const Value& v);

private:
    // Room for n more bytes at the tail; returns where they go.  The data
    // may move, so a pointer into any series (the output might be the very
    // series being written) is taken only after this.
    char* room(int64_t n) {
        series_ensure(out_, int64_t{out_->tail} + n);
        return series_chars(out_) + out_->tail;
    }
    // The bytes up to end, written into the room, now belong to the text.
    void commit(const char* end) { series_set_tail(out_, end - series_chars(out_)); }
    void put(char c) { series_append_byte(out_, static_cast<uint8_t>(c)); }
    void put(const char* p, std::size_t n) { series_append_bytes(out_, p, n); }
    void put(const char* text) { put(text, std::strlen(text)); }
    void put_int(int64_t v) { commit(format_int(room(20), v)); }
    void put_symbol(uint32_t sym) { put(symbol_text(sym), symbol_length(sym)); }
    void newline_indent(int depth);

    void decimal(double d);
    void tuple(const Value& v);
    void money(int64_t amount);
    void clock(__int128 nanos);
    void time(const Value& v);
    void date(const Value& v);
    void character(uint8_t c);
    void string(const Value& v);
    void text(const Value& v, const char* prefix, const char* suffix);
    void binary(const Value& v);
    void bitset(const Value& v);
    void cells(const Value& v);
    void path(const Value& v);
    void object(const Value& v);
    void function(const Value& v);
    void error(const Value& v);
    void datatype(int id);

    Series* out_;
    bool mold_;
};

void Molder::newline_indent(int depth) {
    int64_t spaces = depth > 0 ? int64_t{depth} * 4 : 0;
    char* p = room(1 + spaces);
    *p++ = '\n';
    std::memset(p, ' ', static_cast<std::size_t>(spaces));
    commit(p + spaces);
}

// "%.15g", with ".0" added when that shows no fraction, exponent, inf or nan,
// so 1.0 stays a decimal when read back.
void Molder::decimal(double d) {
    char* p = room(32);
    int n = std::snprintf(p, 30, "%.15g", d);
    if (n < 0 || n >= 30) n = 0;
    char* end = p + n;
    bool plain = true;
    for (char* q = p; q < end; q++)
        if (*q == '.' || *q == 'e' || *q == 'n' || *q == 'i') plain = false;
    if (plain) {
        *end++ = '.';
        *end++ = '0';
    }
    commit(end);
}

void Molder::tuple(const Value& v) {
    int n = v.tuple_len == 0 ? 3 : v.tuple_len;
    if (n > MAX_TUPLE) n = MAX_TUPLE;
    char* p = room(4 * MAX_TUPLE);
    for (int i = 0; i < n; i++) {
        if (i > 0) *p++ = '.';
        p = format_int(p, v.tuple[i]);
    }
    commit(p);
}

// Sign, whole units and hundredths; the last two of the four stored decimals
// are cut off, not rounded.
void Molder::money(int64_t amount) {
    uint64_t magnitude = amount < 0 ? 0 - static_cast<uint64_t>(amount) : static_cast<uint64_t>(amount);
    char* p = room(24);
    if (amount < 0) *p++ = '-';
    *p++ = '$';
    p = format_int(p, static_cast<int64_t>(magnitude / 10000));
    *p++ = '.';
    p = format_2digits(p, static_cast<int>(magnitude % 10000 / 100));
    commit(p);
}

// h:mm, h:mm:ss or h:mm:ss.fraction of a signed count of nanoseconds: the
// seconds show when they or the fraction are not zero, the fraction without
// its trailing zeros.  Working on the total keeps the fraction of a negative
// time (whose nanoseconds are negative too) and the sign of one shorter than
// a second.
void Molder::clock(__int128 nanos) {
    constexpr int64_t BILLION = 1000000000;
    if (nanos < 0) {
        put('-');
        nanos = -nanos;
    }
    __int128 secs = nanos / BILLION;
    int fraction = static_cast<int>(nanos % BILLION);
    char* p = room(64);
    p = format_int(p, static_cast<int64_t>(secs / 3600));
    *p++ = ':';
    p = format_2digits(p, static_cast<int>(secs % 3600 / 60));
    int s = static_cast<int>(secs % 60);
    if (s != 0 || fraction != 0) {
        *p++ = ':';
        p = format_2digits(p, s);
    }
    if (fraction != 0) {
        *p++ = '.';
        char digits[9];
        for (int i = 8; i >= 0; i--, fraction /= 10) digits[i] = static_cast<char>('0' + fraction % 10);
        int n = 9;
        while (digits[n - 1] == '0') n--;
        std::memcpy(p, digits, static_cast<std::size_t>(n));
        p += n;
    }
    commit(p);
}

void Molder::time(const Value& v) {
    clock(static_cast<__int128>(v.time.seconds) * 1000000000 + v.time.nanos);
}

// d-Mon-yyyy, then /time and the zone when the date has a time of day.
void Molder::date(const Value& v) {
    CivilDate c = civil_from_day(v.date.day);
    char* p = room(48);
    p = format_int(p, c.day);
    *p++ = '-';
    std::memcpy(p, month_abbrev(c.month), 3);
    p += 3;
    *p++ = '-';
    // The year zero-padded to four characters, sign included ("%04d").
    if (c.year < 0) *p++ = '-';
    char digits[24];
    int64_t year = c.year < 0 ? -c.year : c.year;
    int n = static_cast<int>(format_int(digits, year) - digits);
    for (int width = c.year < 0 ? 3 : 4; n < width; width--) *p++ = '0';
    std::memcpy(p, digits, static_cast<std::size_t>(n));
    commit(p + n);
    if (!date_has_time(v)) return;
    put('/');
    clock(static_cast<__int128>(v.date.secs) * 1000000000 + v.date.nanos);
    if (v.date.zone != 0) {
        int64_t zone = v.date.zone;
        int64_t magnitude = zone < 0 ? -zone : zone;
        p = room(24);
        *p++ = zone < 0 ? '-' : '+';
        p = format_int(p, magnitude / 60);
        *p++ = ':';
        p = format_2digits(p, static_cast<int>(magnitude % 60));
        commit(p);
    }
}

void Molder::character(uint8_t c) {
    if (!mold_) {
        put(static_cast<char>(c));
        return;
    }
    char* p = room(9);
    *p++ = '#';
    *p++ = '"';
    p = write_escaped(p, &c, 1, ESCAPES_QUOTED);
    *p++ = '"';
    commit(p);
}

// A short string without double quotes and with few line feeds goes between
// quotes with every special character escaped; any other between braces,
// raw except `^`, the braces themselves when they do not pair up, and the
// byte 0 as ^@: raw, it would end the text when read back.
void Molder::string(const Value& v) {
    int64_t n = length_of(v);
    if (!mold_) {
        char* p = room(n);
        std::memcpy(p, bytes_of(v), static_cast<std::size_t>(n));
        commit(p + n);
        return;
    }
    // Counted before room() is taken; the bytes are found again after it.
    const uint8_t* src = bytes_of(v);
    int64_t quotes = 0, line_feeds = 0, open = 0;
    bool balanced = true;
    for (int64_t i = 0; i < n; i++) {
        switch (src[i]) {
            case '"': quotes++; break;
            case '\n': line_feeds++; break;
            case '{': open++; break;
            case '}':
                // A closing brace with none open would end the string early
                // when it is read back.
                if (open == 0) balanced = false;
                else open--;
                break;
            default: break;
        }
    }
    if (open != 0) balanced = false;
    if (n <= 50 && quotes == 0 && line_feeds < 3) {
        char* p = room(escaped_room(src, n) + 2);
        src = bytes_of(v);
        *p++ = '"';
        p = write_escaped(p, src, n, ESCAPES);
        *p++ = '"';
        commit(p);
        return;
    }
    char* p = room(2 * n + 2);
    src = bytes_of(v);
    *p++ = '{';
    for (int64_t i = 0; i < n; i++) {
        uint8_t c = src[i];
        if (c == 0) {
            *p++ = '^';
            *p++ = '@';
            continue;
        }
        if (c == '^' || (!balanced && (c == '{' || c == '}'))) *p++ = '^';
        *p++ = static_cast<char>(c);
    }
    *p++ = '}';
    commit(p);
}

// The any-string types other than string!: mold escapes the characters, form
// writes them raw; the prefix and suffix (`%`, `#`, angle brackets) are given
// by the caller for the forms that keep them.
void Molder::text(const Value& v, const char* prefix, const char* suffix) {
    int64_t n = length_of(v);
    std::size_t pre = std::strlen(prefix), post = std::strlen(suffix);
    char* p = room((mold_ ? escaped_room(bytes_of(v), n) : n) + static_cast<int64_t>(pre + post));
    const uint8_t* src = bytes_of(v);
    std::memcpy(p, prefix, pre);
    p += pre;
    if (mold_) {
        p = write_escaped(p, src, n, ESCAPES);
    } else {
        std::memcpy(p, src, static_cast<std::size_t>(n));
        p += n;
    }
    std::memcpy(p, suffix, post);
    commit(p + post);
}

// #{hex}, 2#{bits} or 64#{text}; a base-64 text of more than one line is
// cut into lines of 64 characters, each ending with a line feed.
void Molder::binary(const Value& v) {
    constexpr int64_t LINE_CHARS = 64;
    constexpr int64_t LINE_BYTES = LINE_CHARS / 4 * 3;
    int base = binary_base();
    int64_t n = length_of(v);
    int64_t chars = static_cast<int64_t>(base_text_length(base, static_cast<std::size_t>(n)));
    bool lines = base == 64 && chars > LINE_CHARS;
    int64_t line_feeds = lines ? (chars + LINE_CHARS - 1) / LINE_CHARS + 1 : 0;
    char* p = room(chars + line_feeds + 5);
    const uint8_t* src = bytes_of(v);
    if (base != 16) p = format_int(p, base);
    *p++ = '#';
    *p++ = '{';
    if (!lines) {
        p = base_encode(base, src, static_cast<std::size_t>(n), p);
    } else {
        *p++ = '\n';
        for (int64_t at = 0; at < n; at += LINE_BYTES) {
            int64_t piece = n - at < LINE_BYTES ? n - at : LINE_BYTES;
            p = base_encode(base, src + at, static_cast<std::size_t>(piece), p);
            *p++ = '\n';
        }
    }
    *p++ = '}';
    commit(p);
}

// The first 32 bytes (256 bits) in hex between line feeds.
void Molder::bitset(const Value& v) {
    int64_t n = v.series ? v.series->tail : 0;
    if (n > 32) n = 32;
    put("make bitset! #{\n");
    char* p = room(2 * n + 2);
    if (n > 0) p = base_encode(16, series_bytes(v.series), static_cast<std::size_t>(n), p);
    if (n == 32) *p++ = '\n';
    *p++ = '}';
    commit(p);
}

// block! and paren!: the elements from the position, one space apart.  Mold
// brackets a block and ends a loaded one with a line feed; form writes a
// block's elements bare.  A paren keeps its parens in both.
void Molder::cells(const Value& v) {
    bool paren = v.type == T_PAREN;
    bool brackets = paren || mold_;
    Series* s = v.series;
    OpenContainer open(s);
    if (!open.entered()) {
        put(paren ? "(...)" : mold_ ? "[...]" : "...");
        return;
    }
    check_stack();
    if (brackets) put(paren ? '(' : '[');
    if (s) {
        Deeper deeper;
        int64_t start = start_of(v);
        for (int64_t i = start; i < s->tail; i++) {
            if (i > start) put(' ');
            Value element = series_cells(s)[i];
            value(element);
        }
    }
    if (brackets) {
        if (!paren && s && s->tail_newline) put('\n');
        put(paren ? ')' : ']');
    }
}

// Segments from the head whatever the position: integers, bare word names
// (their decoration dropped), `?` for anything else.
void Molder::path(const Value& v) {
    if (v.type == T_GET_PATH) put(':');
    if (v.type == T_LIT_PATH) put('\'');
    Series* s = v.series;
    for (int64_t i = 0; s && i < s->tail; i++) {
        if (i > 0) put('/');
        const Value& segment = series_cells(s)[i];
        if (segment.type == T_INTEGER) put_int(segment.integer);
        else if (is_any_word(segment.type)) put_symbol(segment.word.sym);
        else put('?');
    }
    if (v.type == T_SET_PATH) put(':');
}

// make object! [ then one indented line per field, self left out; a word!
// value shows as a lit-word so the text reads back as the same value.
// The password a port carries is shown masked: ports get probed and
// printed while debugging, and the password must not end up in a log.
void Molder::object(const Value& v) {
    static const uint32_t self_sym = intern("self");
    static const uint32_t pass_sym = intern("pass");
    static const uint32_t port_sym = intern("__port");
    Context* ctx = v.context;
    const Value* port_flag = ctx ? context_find(ctx, port_sym) : nullptr;
    bool is_port = port_flag && port_flag->type == T_LOGIC && port_flag->logic;
    OpenContainer open(ctx);
    if (!open.entered()) {
        put("make object! [...]");
        return;
    }
    check_stack();
    put("make object! [");
    {
        Deeper deeper;
        for (int i = 0; ctx && i < ctx->count; i++) {
            uint32_t name = ctx->names[i];
            if (name == self_sym) continue;
            newline_indent(g_depth);
            put_symbol(name);
            put(": ", 2);
            Value field = ctx->values[i];
            if (is_port && same_word(name, pass_sym) && field.type == T_STRING) {
                put("\"********\"");
                continue;
            }
            if (field.type == T_WORD) put('\'');
            value(field);
        }
    }
    newline_indent(g_depth);
    put(']');
}

// func [spec][body], the two blocks molded even when forming.
void Molder::function(const Value& v) {
    const FunctionRecord* f = v.func;
    if (!f) {
        put("?function");
        return;
    }
    put("func ", 5);
    Molder blocks(out_, true);
    for (const Value* part : {&f->spec, &f->body}) {
        if (is_any_block(part->type)) blocks.value(*part);
        else put("[]", 2);
    }
}

// make error! "<id> <arg1> <arg2>", absent parts left out.
void Molder::error(const Value& v) {
    put("make error! \"");
    const ErrorRecord* e = v.error;
    if (e) {
        const char* parts[4] = {e->id_sym ? symbol_text(e->id_sym) : nullptr, e->args[0], e->args[1],
                                e->args[2]};
        bool first = true;
        for (const char* part : parts) {
            if (!part || !*part) continue;
            if (!first) put(' ');
            first = false;
            int64_t n = static_cast<int64_t>(std::strlen(part));
            const auto* bytes = reinterpret_cast<const uint8_t*>(part);
            if (mold_) {
                commit(write_escaped(room(escaped_room(bytes, n)), bytes, n, ESCAPES_QUOTED));
            } else {
                put(part, static_cast<std::size_t>(n));
            }
        }
    }
    put('"');
}

// Mold shows the name with its "!"; form leaves the "!" out.
void Molder::datatype(int id) {
    const char* name = type_name(id);
    std::size_t n = std::strlen(name);
    if (!mold_ && n > 0 && name[n - 1] == '!') n--;
    put(name, n);
}

void Molder::value(const Value& v) {
    switch (v.type) {
        case T_NONE: put("none", 4); break;
        case T_UNSET: put("unset", 5); break;
        case T_LOGIC: v.logic ? put("true", 4) : put("false", 5); break;
        case T_INTEGER: put_int(v.integer); break;
        case T_DECIMAL: decimal(v.decimal); break;
        case T_CHAR: character(v.chr); break;
        case T_TUPLE: tuple(v); break;
        case T_PAIR: {
            char* p = room(41);
            p = format_int(p, v.pair.x);
            *p++ = 'x';
            commit(format_int(p, v.pair.y));
            break;
        }
        case T_STRING: string(v); break;
        case T_BINARY: binary(v); break;
        case T_BLOCK:
        case T_PAREN: cells(v); break;
        case T_WORD: put_symbol(v.word.sym); break;
        case T_SET_WORD:
            put_symbol(v.word.sym);
            put(':');
            break;
        case T_GET_WORD:
            put(':');
            put_symbol(v.word.sym);
            break;
        case T_LIT_WORD:
            put('\'');
            put_symbol(v.word.sym);
            break;
        case T_REFINEMENT:
            put('/');
            put_symbol(v.word.sym);
            break;
        case T_PATH:
        case T_SET_PATH:
        case T_GET_PATH:
        case T_LIT_PATH: path(v); break;
        case T_FILE: text(v, mold_ ? "%" : "", ""); break;
        case T_URL:
        case T_EMAIL: text(v, "", ""); break;
        case T_ISSUE: text(v, mold_ ? "#" : "", ""); break;
        case T_TAG: text(v, "<", ">"); break;
        case T_OBJECT: object(v); break;
        case T_FUNCTION: function(v); break;
        case T_NATIVE: put("?native", 7); break;
        case T_DATATYPE: datatype(v.datatype); break;
        case T_ERROR: error(v); break;
        case T_TIME: time(v); break;
        case T_DATE: date(v); break;
        case T_MONEY: money(v.integer); break;
        case T_IMAGE:
            put("make image! [");
            if (v.image) {
                char* p = room(24);
                p = format_int(p, v.image->width);
                *p++ = 'x';
                commit(format_int(p, v.image->height));
            }
            put(']');
            break;
        case T_BITSET: bitset(v); break;
        case T_LIBRARY: put("library", 7); break;
        case T_ROUTINE: put("routine", 7); break;
        case T_STRUCT: {
            Value text = struct_description(v);
            put(reinterpret_cast<const char*>(series_bytes(text.series)), static_cast<std::size_t>(text.series->tail));
            break;
        }
        default: put('?'); break;  // op!, vector! and unknown ids
    }
}

}  // namespace

void mold_into(Series* out, const Value& v, bool mold) {
    // Text goes into byte series only; a cell series cannot take it.
    if (!out || out->kind == SER_CELLS) return;
    Molder(out, mold).value(v);
}

static Value convert(const Value& v, bool mold) {
    Value text = make_series_value(T_STRING, series_make(SER_TEXT, 32));
    mold_into(text.series, v, mold);
    return text;
}

Value mold_value(const Value& v) { return convert(v, true); }
Value form_value(const Value& v) { return convert(v, false); }

const char* form_to_text(const Value& v) {
    Series* s = form_value(v).series;
    // A text series always keeps a 0 after its tail; the room is made sure
    // of anyway because the caller hands the bytes to C functions.
    series_ensure(s, int64_t{s->tail} + 1);
    series_chars(s)[s->tail] = 0;
    return series_chars(s);
}

}  // namespace vanto
