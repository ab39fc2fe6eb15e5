// The value cell.
//
// Every datum of the language -- an element of a block, a context slot, an
// argument or a result -- is one fixed-size `Value`, copied whole.  A cell is
// 32 bytes on x86-64:
//
//   byte 0      type        datatype id (enum Type)
//   byte 1      tuple_len   component count of a tuple! (0 otherwise)
//   bytes 2-3   flags       per-type bits (the has-time flag of a date)
//   bytes 4-7   index       0-based position of a series reference (and image)
//   bytes 8-31  payload     a union whose member depends on the type
//
// Series, contexts and function records live on the collected heap and are
// shared by pointer, so any number of cells may refer to one series at
// different positions and all of them see a change made through any one.
// A cleared cell (all bytes zero) is the value none; every maker starts from a
// cleared cell, so bytes a type does not use are always zero.  That makes
// whole-cell comparison meaningful for scalar types and keeps mold stable.
//
// Code outside core/ reads and builds cells through the accessors and makers
// below rather than poking at the union.
#pragma once
#include <bit>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vanto {

struct Series;
struct Context;
struct FunctionRecord;
struct ErrorRecord;
struct ImageRecord;
struct Value;

enum Type : uint8_t {
    T_NONE = 0, T_UNSET, T_LOGIC, T_INTEGER, T_DECIMAL, T_CHAR, T_TUPLE, T_PAIR,
    T_STRING, T_BINARY, T_BLOCK, T_WORD, T_SET_WORD, T_GET_WORD, T_LIT_WORD,
    T_REFINEMENT, T_PAREN, T_PATH, T_FILE, T_URL, T_EMAIL, T_ISSUE, T_TAG,
    T_OBJECT, T_FUNCTION, T_NATIVE, T_OP, T_DATATYPE, T_ERROR, T_TIME, T_DATE,
    T_MONEY, T_IMAGE, T_VECTOR, T_BITSET, T_SET_PATH, T_GET_PATH, T_LIT_PATH,
    T_LIBRARY, T_ROUTINE, T_STRUCT, T_PORT,
    TYPE_COUNT  // 42 names; no cell ever carries T_PORT
};

constexpr int MAX_TUPLE = 10;

// Bits of Value::flags.
constexpr uint16_t FLAG_HAS_TIME = 1;   // date!: a time of day was given

// Payload of the any-word types.  A word in a block remembers where it was
// last resolved (see word_resolve in context.h); the cache fields carry no
// meaning of their own and are ignored by comparison and mold.
struct WordPayload {
    uint32_t sym;         // interned spelling (case as written), see symbol.h
    uint32_t cache_ctx;   // id of the context the cached lookup started from
    Context* binding;     // bound context, or null for an unbound word
    Value* cache_cell;    // the cell that lookup found
};

struct TimePayload {
    int64_t seconds;    // whole seconds; may be negative or exceed a day
    int32_t nanos;      // same sign as seconds
};

// The has-time flag of a date lives in the cell's `flags` (FLAG_HAS_TIME):
// the four payload fields already fill the 24 payload bytes.
struct DatePayload {
    int64_t day;        // days since 1-Jan-1970, proleptic Gregorian
    int64_t secs;       // seconds of the day, local to the zone
    int32_t nanos;
    int32_t zone;       // offset from UTC in minutes
};

struct Value {
    uint8_t type;
    uint8_t tuple_len;
    uint16_t flags;     // FLAG_* bits below
    int32_t index;
    union {
        int64_t integer;            // integer!, money! (1/10000 units)
        double decimal;
        uint8_t logic;
        uint8_t chr;
        uint8_t tuple[MAX_TUPLE + 2];  // the 4th byte of a 3-tuple is 255
        struct { int64_t x, y; } pair;
        Series* series;             // series types, path types, bitset!
        WordPayload word;
        Context* context;           // object!
        FunctionRecord* func;       // function!, native!, routine!
        uint8_t datatype;           // datatype!: the id it names
        ErrorRecord* error;
        TimePayload time;
        DatePayload date;
        ImageRecord* image;
        void* handle;               // library!, struct!
        uint8_t raw[24];
    };
};
static_assert(sizeof(Value) == 32, "a cell must stay 32 bytes");

// ---- type classes -------------------------------------------------------

inline bool is_any_word(int t) { return t >= T_WORD && t <= T_REFINEMENT; }
inline bool is_any_path(int t) {
    return t == T_PATH || t == T_SET_PATH || t == T_GET_PATH || t == T_LIT_PATH;
}
inline bool is_any_string(int t) {
    return t == T_STRING || (t >= T_FILE && t <= T_TAG);
}
inline bool is_any_block(int t) { return t == T_BLOCK || t == T_PAREN; }
// The types whose `index` is meaningful and that the navigation natives move.
inline bool is_series_type(int t) {
    return t == T_STRING || t == T_BINARY || t == T_BLOCK || t == T_PAREN ||
           (t >= T_FILE && t <= T_TAG) || t == T_IMAGE;
}
// Types holding a Series pointer in the payload (series types except image,
// plus the path types and bitset!).
inline bool has_series(int t) {
    return (is_series_type(t) && t != T_IMAGE) || is_any_path(t) || t == T_BITSET;
}
// Cell series (blocks, parens, paths) as opposed to byte series.
inline bool holds_cells(int t) { return is_any_block(t) || is_any_path(t); }
// The types a word calls rather than gives: function!, native!, routine!.
// One test of a bit, since every read of a variable asks.
inline bool is_callable(int t) {
    constexpr uint64_t CALLABLE = uint64_t{1} << T_FUNCTION | uint64_t{1} << T_NATIVE | uint64_t{1} << T_ROUTINE;
    static_assert(TYPE_COUNT <= 64, "a cell's type indexes the mask");
    if (t < 0 || t >= TYPE_COUNT) __builtin_unreachable();  // a cell's type is always one of them
    return (CALLABLE >> t) & 1;
}
// Values that evaluate to themselves: all but words, parens and the
// evaluated path types.
inline bool is_inert(int t) {
    switch (t) {
        case T_WORD: case T_SET_WORD: case T_GET_WORD: case T_LIT_WORD:
        case T_PAREN: case T_PATH: case T_SET_PATH: case T_GET_PATH:
            return false;
        default:
            return true;
    }
}

// Truth rule of every conditional: none, unset and false are false.
inline bool is_truthy(const Value& v) {
    return !(v.type == T_NONE || v.type == T_UNSET || (v.type == T_LOGIC && !v.logic));
}

// Datatype name with its trailing "!" ("integer!"), for ids 0..41.
const char* type_name(int id);

// ---- makers -------------------------------------------------------------

// A scalar cell as the makers leave it: the type, 8 payload bytes (whose
// first byte is the low byte), the rest clear -- in two 16-byte stores built
// in registers.  Cells are copied whole in 16-byte moves; a cell written a
// field at a time makes the next copy of it wait on stores the processor
// cannot forward to it, which in a hot loop costs more than the work.
static_assert(std::endian::native == std::endian::little, "a payload's first byte is its low byte");
[[gnu::always_inline]] inline void put_scalar(Value& a, Type type, uint64_t payload) {
#if defined(__SSE2__)
    __m128i* cell = reinterpret_cast<__m128i*>(&a);
    _mm_storeu_si128(cell, _mm_set_epi64x(static_cast<long long>(payload), type));
    _mm_storeu_si128(cell + 1, _mm_setzero_si128());
#else
    const uint64_t words[4] = {type, payload, 0, 0};
    std::memcpy(static_cast<void*>(&a), words, sizeof a);
#endif
}
inline Value make_scalar(Type t, uint64_t payload) {
    Value v;
    put_scalar(v, t, payload);
    return v;
}

inline Value make_none() { return make_scalar(T_NONE, 0); }
inline Value make_typed(Type t) { return make_scalar(t, 0); }
inline Value make_unset() { return make_typed(T_UNSET); }
inline Value make_logic(bool b) { return make_scalar(T_LOGIC, b ? 1 : 0); }
inline Value make_integer(int64_t i) { return make_scalar(T_INTEGER, static_cast<uint64_t>(i)); }
inline Value make_decimal(double d) { return make_scalar(T_DECIMAL, std::bit_cast<uint64_t>(d)); }
inline Value make_char(uint8_t c) { return make_scalar(T_CHAR, c); }
inline Value make_pair(int64_t x, int64_t y) {
    Value v = make_typed(T_PAIR); v.pair.x = x; v.pair.y = y; return v;
}
inline Value make_money(int64_t ten_thousandths) { return make_scalar(T_MONEY, static_cast<uint64_t>(ten_thousandths)); }
inline Value make_datatype(int id) { return make_scalar(T_DATATYPE, static_cast<uint8_t>(id)); }
// Tuple of r.g.b (length 3 when a is 255) or r.g.b.a.
Value make_tuple(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255);
// Tuple from n (0..10) components; a tuple of 3 or fewer keeps 255 in byte 3.
Value make_tuple_bytes(const uint8_t* bytes, int n);
Value make_time(int64_t seconds, int32_t nanos = 0);
// A plain date (no time of day) or one with a time and zone.
Value make_date(int64_t day);
Value make_date_time(int64_t day, int64_t secs, int32_t nanos, int32_t zone_minutes);

// A word of any of the any-word types, interned, unbound.
Value make_word(Type t, const char* name, std::size_t len);
Value make_word(Type t, const char* name);
Value make_word_sym(Type t, uint32_t sym);

// Series-backed values.  A new series is made for each.
Value make_series_value(Type t, Series* s, int32_t index = 0);
Value make_string(const char* text);                       // string!
Value make_string(const char* bytes, std::size_t n);       // string!
Value make_text(Type t, const char* bytes, std::size_t n); // any-string type
Value make_file(const char* text);
Value make_binary(const uint8_t* bytes, std::size_t n);
Value make_block(int capacity = 8);
Value make_object(Context* ctx);

// ---- accessors ----------------------------------------------------------

inline int tuple_length(const Value& v) { return v.tuple_len; }
inline bool date_has_time(const Value& v) { return (v.flags & FLAG_HAS_TIME) != 0; }

}  // namespace vanto
