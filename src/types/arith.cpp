// The arithmetic core and the actions around it: add, subtract, multiply,
// divide, remainder, power, negate, absolute, shift, the logic actions and
// the sign tests.
//
// The dispatcher looks at the datatype of the first operand, then of the
// second, and hands the pair to one small function per row of datatypes.
// Two integers or two decimals never get that far: the handlers answer them
// first, without a call and without touching memory beyond the two cells.
#include "types/arith.h"

#include <cmath>

#include "core/error.h"
#include "core/native.h"
#include "core/native_registry.h"

namespace vanto {

void raise_overflow() { raise_error("overflow"); }

const char* arith_op_name(int op) {
    switch (op) {
        case ARITH_ADD: return "add";
        case ARITH_SUBTRACT: return "subtract";
        case ARITH_MULTIPLY: return "multiply";
        case ARITH_DIVIDE: return "divide";
        case ARITH_REMAINDER: return "remainder";
        case ARITH_POWER: return "power";
        default: return "?";
    }
}

namespace {

constexpr int64_t NANOS_PER_SECOND = 1000000000;
constexpr int64_t SECONDS_PER_DAY = 86400;

bool names_second_operand(int type) {
    return type == T_INTEGER || type == T_DECIMAL || type == T_TIME || type == T_DATE || type == T_MONEY;
}

// The error names the first operand's datatype unless that is one of the
// datatypes the core computes with on the left, in which case the second
// operand is the one that did not fit.
[[noreturn]] void cannot_use(int op, const Value& a, const Value& b) {
    raise_error("cannot-use", arith_op_name(op), type_name(names_second_operand(a.type) ? b.type : a.type));
}

[[noreturn]] void divide_by_zero() { raise_error("divide-by-zero"); }

// ---- integers and decimals ------------------------------------------------

Value integer_op(int op, int64_t a, int64_t b) {
    switch (op) {
        case ARITH_ADD: return make_integer(wrap_add(a, b));
        case ARITH_SUBTRACT: return make_integer(wrap_sub(a, b));
        case ARITH_MULTIPLY: return make_integer(wrap_mul(a, b));
        case ARITH_DIVIDE:
            if (b == 0) divide_by_zero();
            // The hardware traps on the most negative integer divided by
            // -1; the quotient wraps like every other integer overflow.
            if (b == -1) return make_integer(wrap_neg(a));
            if (a % b == 0) return make_integer(a / b);
            return make_decimal(static_cast<double>(a) / static_cast<double>(b));
        case ARITH_REMAINDER:
            if (b == 0) divide_by_zero();
            return make_integer(b == -1 ? 0 : a % b);
        default:
            return make_decimal(std::pow(static_cast<double>(a), static_cast<double>(b)));
    }
}

Value decimal_op(int op, double a, double b) {
    switch (op) {
        case ARITH_ADD: return make_decimal(dec_add(a, b));
        case ARITH_SUBTRACT: return make_decimal(dec_sub(a, b));
        case ARITH_MULTIPLY: return make_decimal(dec_mul(a, b));
        case ARITH_DIVIDE:
            if (b == 0.0) divide_by_zero();
            return make_decimal(dec_div(a, b));
        case ARITH_REMAINDER: return make_decimal(std::fmod(a, b));  // zero divisor: not a number
        default: return make_decimal(std::pow(a, b));
    }
}

// Two integers or two decimals, the case loops and counters live on.
inline bool arith_fast(int op, const Value& a, const Value& b, Value* out) {
    if (a.type == T_INTEGER && b.type == T_INTEGER) {
        *out = integer_op(op, a.integer, b.integer);
        return true;
    }
    if (a.type == T_DECIMAL && b.type == T_DECIMAL) {
        *out = decimal_op(op, a.decimal, b.decimal);
        return true;
    }
    return false;
}

Value number_op(int op, const Value& a, const Value& b) {
    if (a.type == T_INTEGER && b.type == T_INTEGER) return integer_op(op, a.integer, b.integer);
    return decimal_op(op, number_as_double(a), number_as_double(b));
}

// ---- tuples ---------------------------------------------------------------

uint8_t clamp_byte(int64_t v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

// floor() results and the like: not-a-number and negatives give 0.
uint8_t clamp_byte(double v) { return static_cast<uint8_t>(!(v > 0) ? 0 : v > 255 ? 255 : static_cast<int>(v)); }

int tuple_count(const Value& v) { return v.tuple_len > MAX_TUPLE ? MAX_TUPLE : v.tuple_len; }

// The stored bytes take part, so the hidden fourth byte of a short tuple
// (255) meets the fourth element of a longer one.
Value tuple_tuple(int op, const Value& a, const Value& b) {
    int n = tuple_count(a) > tuple_count(b) ? tuple_count(a) : tuple_count(b);
    uint8_t out[MAX_TUPLE] = {};
    for (int i = 0; i < n; i++) {
        int x = a.tuple[i], y = b.tuple[i];
        int v = 0;
        switch (op) {
            case ARITH_ADD: v = (x + y) & 255; break;
            case ARITH_SUBTRACT: v = (x - y) & 255; break;
            case ARITH_MULTIPLY: v = x * y > 255 ? 255 : x * y; break;
            case ARITH_DIVIDE: v = y ? x / y : 0; break;
            case ARITH_REMAINDER: v = y ? x % y : 0; break;
            default: v = 0; break;
        }
        out[i] = static_cast<uint8_t>(v);
    }
    return make_tuple_bytes(out, n);
}

Value tuple_number(int op, const Value& a, const Value& b) {
    int n = tuple_count(a);
    double x = number_as_double(b);
    // A decimal past the 64-bit range keeps its sign: 1e300 adds as much as
    // the largest integer does.
    int64_t k = b.type == T_INTEGER ? b.integer
              : std::isnan(b.decimal) ? 0
              : b.decimal >= 9223372036854775807.0 ? INT64_MAX
              : b.decimal <= -9223372036854775807.0 ? INT64_MIN
              : static_cast<int64_t>(b.decimal);
    // Every result is clamped to a byte, so a larger step changes nothing;
    // bounding it keeps the byte arithmetic from overflowing.
    int64_t step = k < -256 ? -256 : k > 256 ? 256 : k;
    uint8_t out[MAX_TUPLE] = {};
    for (int i = 0; i < n; i++) {
        int64_t byte = a.tuple[i];
        switch (op) {
            case ARITH_ADD: out[i] = clamp_byte(byte + step); break;
            case ARITH_SUBTRACT: out[i] = clamp_byte(byte - step); break;
            case ARITH_MULTIPLY: out[i] = clamp_byte(byte * step); break;
            case ARITH_DIVIDE: out[i] = x == 0 ? 0 : clamp_byte(std::floor(static_cast<double>(byte) / x)); break;
            case ARITH_REMAINDER: out[i] = k == 0 ? 0 : static_cast<uint8_t>(byte % k); break;
            default: out[i] = static_cast<uint8_t>(byte); break;
        }
    }
    return make_tuple_bytes(out, n);
}

// Scaling a colour: the product is capped at 255 but not at 0, and only its
// low byte is kept, so a negative factor wraps.
Value number_tuple(int op, const Value& a, const Value& b) {
    if (op != ARITH_MULTIPLY) cannot_use(op, a, b);
    double x = number_as_double(a);
    int n = tuple_count(b);
    uint8_t out[MAX_TUPLE] = {};
    for (int i = 0; i < n; i++) {
        double v = b.tuple[i] * x;
        if (v > 255) v = 255;
        out[i] = static_cast<uint8_t>(static_cast<uint64_t>(round_to_integer(v)) & 255);
    }
    return make_tuple_bytes(out, n);
}

// ---- pairs ------------------------------------------------------------------

Value pair_pair(int op, const Value& a, const Value& b) {
    switch (op) {
        case ARITH_ADD: return make_pair(wrap_add(a.pair.x, b.pair.x), wrap_add(a.pair.y, b.pair.y));
        case ARITH_SUBTRACT: return make_pair(wrap_sub(a.pair.x, b.pair.x), wrap_sub(a.pair.y, b.pair.y));
        case ARITH_MULTIPLY: return make_pair(wrap_mul(a.pair.x, b.pair.x), wrap_mul(a.pair.y, b.pair.y));
        case ARITH_DIVIDE: {
            if (b.pair.x == 0 || b.pair.y == 0) divide_by_zero();
            auto quotient = [](int64_t v, int64_t d) { return d == -1 ? wrap_neg(v) : v / d; };
            return make_pair(quotient(a.pair.x, b.pair.x), quotient(a.pair.y, b.pair.y));
        }
        default: cannot_use(op, a, b);
    }
}

// The components are integers and wrap like them when an integer is added;
// a decimal that no integer holds raises "overflow".
Value pair_number(int op, const Value& a, const Value& b) {
    double x = number_as_double(b);
    int64_t px = a.pair.x, py = a.pair.y;
    switch (op) {
        case ARITH_MULTIPLY:
            return make_pair(truncate_checked(x * static_cast<double>(px)),
                             truncate_checked(x * static_cast<double>(py)));
        case ARITH_ADD:
        case ARITH_SUBTRACT: {
            int64_t n = b.type == T_INTEGER ? b.integer : round_checked(x);
            return op == ARITH_ADD ? make_pair(wrap_add(px, n), wrap_add(py, n)) : make_pair(wrap_sub(px, n), wrap_sub(py, n));
        }
        case ARITH_DIVIDE:
            if (x == 0) divide_by_zero();
            return make_pair(truncate_checked(static_cast<double>(px) / x),
                             truncate_checked(static_cast<double>(py) / x));
        default: cannot_use(op, a, b);
    }
}

Value number_pair(int op, const Value& a, const Value& b) {
    if (op == ARITH_MULTIPLY || op == ARITH_ADD) return pair_number(op, b, a);
    cannot_use(op, a, b);
}

// ---- chars --------------------------------------------------------------------

Value char_integer(int op, const Value& a, const Value& b) {
    uint64_t n = static_cast<uint64_t>(b.integer);
    if (op == ARITH_ADD) return make_char(static_cast<uint8_t>(a.chr + n));
    if (op == ARITH_SUBTRACT) return make_char(static_cast<uint8_t>(a.chr - n));
    cannot_use(op, a, b);
}

// ---- money --------------------------------------------------------------------

constexpr int64_t MONEY_UNIT = 10000;

// A number as an amount of ten-thousandths: an integer exactly, a decimal
// rounded.  Amounts money cannot hold raise "overflow", as does every money
// result below that would otherwise wrap around.
int64_t amount_of(const Value& number) {
    if (number.type == T_INTEGER) return mul_checked(number.integer, MONEY_UNIT);
    return round_checked(number.decimal * static_cast<double>(MONEY_UNIT));
}

// An amount times a number: an integer factor exactly, a decimal one as
// floating point, rounded.
int64_t scaled_amount(int64_t amount, const Value& factor) {
    if (factor.type == T_INTEGER) return mul_checked(amount, factor.integer);
    return round_checked(static_cast<double>(amount) * factor.decimal);
}

Value money_money(int op, const Value& a, const Value& b) {
    switch (op) {
        case ARITH_ADD: return make_money(add_checked(a.integer, b.integer));
        case ARITH_SUBTRACT: return make_money(sub_checked(a.integer, b.integer));
        case ARITH_DIVIDE:
            if (b.integer == 0) divide_by_zero();
            return make_decimal(static_cast<double>(a.integer) / static_cast<double>(b.integer));
        default: cannot_use(op, a, b);
    }
}

Value money_number(int op, const Value& a, const Value& b) {
    double x = number_as_double(b);
    switch (op) {
        case ARITH_ADD: return make_money(add_checked(a.integer, amount_of(b)));
        case ARITH_SUBTRACT: return make_money(sub_checked(a.integer, amount_of(b)));
        case ARITH_MULTIPLY: return make_money(scaled_amount(a.integer, b));
        case ARITH_DIVIDE:
            if (x == 0) divide_by_zero();
            return make_money(round_checked(static_cast<double>(a.integer) / x));
        default: cannot_use(op, a, b);
    }
}

Value number_money(int op, const Value& a, const Value& b) {
    switch (op) {
        case ARITH_MULTIPLY: return make_money(scaled_amount(b.integer, a));
        case ARITH_ADD: return make_money(add_checked(amount_of(a), b.integer));
        case ARITH_SUBTRACT: return make_money(sub_checked(amount_of(a), b.integer));
        default: cannot_use(op, a, b);
    }
}

// ---- times ----------------------------------------------------------------------

// Times are worked on as 128-bit nanosecond totals: a time's seconds span the
// whole 64-bit range, far more than 64 bits of nanoseconds hold.
__int128 time_total(const Value& t) { return static_cast<__int128>(t.time.seconds) * NANOS_PER_SECOND + t.time.nanos; }

// Seconds truncated, the nanoseconds keeping the total's sign; seconds past
// the 64-bit range raise "overflow".
Value time_from_total(__int128 total) {
    __int128 seconds = total / NANOS_PER_SECOND;
    if (seconds > INT64_MAX || seconds < INT64_MIN) raise_overflow();
    return make_time(static_cast<int64_t>(seconds), static_cast<int32_t>(total % NANOS_PER_SECOND));
}

// An integral double as a nanosecond total: not a number gives 0, values
// beyond what a time can hold are held at 2^126.
__int128 total_from_double(double integral) {
    constexpr double LIMIT = 0x1p126;
    if (std::isnan(integral)) return 0;
    if (integral >= LIMIT) return static_cast<__int128>(1) << 126;
    if (integral <= -LIMIT) return -(static_cast<__int128>(1) << 126);
    return static_cast<__int128>(integral);
}

Value time_time(int op, const Value& a, const Value& b) {
    switch (op) {
        case ARITH_ADD: return time_from_total(time_total(a) + time_total(b));
        case ARITH_SUBTRACT: return time_from_total(time_total(a) - time_total(b));
        case ARITH_DIVIDE: {
            __int128 divisor = time_total(b);
            if (divisor == 0) divide_by_zero();
            __int128 quotient = time_total(a) / divisor;
            if (quotient > INT64_MAX || quotient < INT64_MIN) raise_overflow();
            return make_integer(static_cast<int64_t>(quotient));
        }
        default: cannot_use(op, a, b);
    }
}

Value time_number(int op, const Value& a, const Value& b) {
    double x = number_as_double(b);
    switch (op) {
        case ARITH_ADD:
        case ARITH_SUBTRACT: {
            int64_t n = b.type == T_INTEGER ? b.integer : round_checked(x);
            int64_t seconds = op == ARITH_ADD ? add_checked(a.time.seconds, n) : sub_checked(a.time.seconds, n);
            return make_time(seconds, a.time.nanos);
        }
        // An integer factor is applied exactly: a double holds only 2^53
        // nanoseconds, about 104 days, before it drops the low digits.
        case ARITH_MULTIPLY:
            if (__int128 product; b.type == T_INTEGER && !__builtin_mul_overflow(time_total(a), __int128{b.integer}, &product))
                return time_from_total(product);
            return time_from_total(total_from_double(std::round(static_cast<double>(time_total(a)) * x)));
        case ARITH_DIVIDE:
            if (x == 0) divide_by_zero();
            if (b.type == T_INTEGER) {
                __int128 total = time_total(a), q = total / b.integer;
                if (total % b.integer != 0 && ((total < 0) != (b.integer < 0))) q--;  // floor
                return time_from_total(q);
            }
            return time_from_total(total_from_double(std::floor(static_cast<double>(time_total(a)) / x)));
        default: cannot_use(op, a, b);
    }
}

Value number_time(int op, const Value& a, const Value& b) {
    if (op == ARITH_MULTIPLY || op == ARITH_ADD) return time_number(op, b, a);
    cannot_use(op, a, b);
}

// ---- dates --------------------------------------------------------------------------

Value date_integer(int op, const Value& a, const Value& b) {
    if (op != ARITH_ADD && op != ARITH_SUBTRACT) cannot_use(op, a, b);
    Value d = a;
    d.date.day = op == ARITH_ADD ? add_checked(a.date.day, b.integer) : sub_checked(a.date.day, b.integer);
    return d;
}

// Only whole seconds move a date; the result's seconds of day land in
// 0..86399 and the days absorb the rest.
Value date_time(int op, const Value& a, const Value& b) {
    if (op != ARITH_ADD && op != ARITH_SUBTRACT) cannot_use(op, a, b);
    if (!date_has_time(a)) raise_error("cannot-use", arith_op_name(op), "date!");
    __int128 s = static_cast<__int128>(a.date.secs) + (op == ARITH_ADD ? b.time.seconds : -static_cast<__int128>(b.time.seconds));
    __int128 days = s / SECONDS_PER_DAY;
    if (s % SECONDS_PER_DAY < 0) days--;
    Value d = a;
    d.date.secs = static_cast<int64_t>(s - days * SECONDS_PER_DAY);
    d.date.day = add_checked(a.date.day, static_cast<int64_t>(days));
    return d;
}

Value date_op(int op, const Value& a, const Value& b) {
    switch (b.type) {
        case T_INTEGER: return date_integer(op, a, b);
        case T_TIME: return date_time(op, a, b);
        case T_DATE:
            if (op == ARITH_SUBTRACT) return make_integer(sub_checked(a.date.day, b.date.day));
            cannot_use(op, a, b);
        default: cannot_use(op, a, b);
    }
}

// ---- dispatch by the first operand's datatype --------------------------------------

Value arith_dispatch(int op, const Value& a, const Value& b) {
    switch (a.type) {
        case T_INTEGER:
        case T_DECIMAL:
            switch (b.type) {
                case T_INTEGER:
                case T_DECIMAL: return number_op(op, a, b);
                case T_TUPLE: return number_tuple(op, a, b);
                case T_PAIR: return number_pair(op, a, b);
                case T_MONEY: return number_money(op, a, b);
                case T_TIME: return number_time(op, a, b);
                case T_DATE:
                    if (a.type == T_INTEGER && op == ARITH_ADD) return date_integer(op, b, a);
                    cannot_use(op, a, b);
                default: cannot_use(op, a, b);
            }
        case T_TUPLE:
            if (b.type == T_TUPLE) return tuple_tuple(op, a, b);
            if (is_number(b)) return tuple_number(op, a, b);
            cannot_use(op, a, b);
        case T_PAIR:
            if (b.type == T_PAIR) return pair_pair(op, a, b);
            if (is_number(b)) return pair_number(op, a, b);
            cannot_use(op, a, b);
        case T_CHAR:
            if (b.type == T_INTEGER) return char_integer(op, a, b);
            cannot_use(op, a, b);
        case T_MONEY:
            if (b.type == T_MONEY) return money_money(op, a, b);
            if (is_number(b)) return money_number(op, a, b);
            cannot_use(op, a, b);
        case T_TIME:
            if (b.type == T_TIME) return time_time(op, a, b);
            if (is_number(b)) return time_number(op, a, b);
            if (b.type == T_DATE && op == ARITH_ADD) return date_time(op, b, a);
            cannot_use(op, a, b);
        case T_DATE:
            return date_op(op, a, b);
        default:
            cannot_use(op, a, b);
    }
}

}  // namespace

Value arith_op(int op, const Value& a, const Value& b) {
    Value result;
    if (arith_fast(op, a, b, &result)) return result;
    return arith_dispatch(op, a, b);
}

namespace {

// ---- natives --------------------------------------------------------------------------

template <ArithOp Op>
void native_arith(Value* result, Value* args, int) {
    if (arith_fast(Op, args[0], args[1], result)) return;
    *result = arith_dispatch(Op, args[0], args[1]);
}

void native_negate(Value* result, Value* args, int) {
    Value v = args[0];
    switch (v.type) {
        case T_INTEGER: v.integer = wrap_neg(v.integer); break;
        // The most negative amount or time has no opposite; integers wrap.
        case T_MONEY: v.integer = sub_checked(0, v.integer); break;
        case T_DECIMAL: v.decimal = -v.decimal; break;
        case T_PAIR:
            v.pair.x = wrap_neg(v.pair.x);
            v.pair.y = wrap_neg(v.pair.y);
            break;
        case T_TIME:
            v.time.seconds = sub_checked(0, v.time.seconds);
            v.time.nanos = static_cast<int32_t>(0 - static_cast<uint32_t>(v.time.nanos));
            break;
        default: break;
    }
    *result = v;
}

// The most negative integer has no magnitude and stays as it is.
void native_absolute(Value* result, Value* args, int) {
    Value v = args[0];
    if (v.type == T_INTEGER && v.integer < 0 && v.integer != INT64_MIN) v.integer = -v.integer;
    if (v.type == T_DECIMAL) v.decimal = std::fabs(v.decimal);
    *result = v;
}

// The count's sign chooses the direction and its magnitude is taken modulo
// 64, so no count reaches a shift the hardware leaves undefined.
void native_shift(Value* result, Value* args, int) {
    const Value& v = args[0];
    const Value& bits = args[1];
    if (v.type != T_INTEGER || bits.type != T_INTEGER) {
        *result = v;
        return;
    }
    uint64_t magnitude = bits.integer < 0 ? 0 - static_cast<uint64_t>(bits.integer) : static_cast<uint64_t>(bits.integer);
    unsigned count = static_cast<unsigned>(magnitude % 64);
    if (bits.integer >= 0)
        *result = make_integer(static_cast<int64_t>(static_cast<uint64_t>(v.integer) << count));
    else
        *result = make_integer(v.integer >> count);  // arithmetic: the sign fills in
}

// ---- logic on truth values --------------------------------------------------------------

void native_not(Value* result, Value* args, int) { *result = make_logic(!is_truthy(args[0])); }
void native_and(Value* result, Value* args, int) { *result = make_logic(is_truthy(args[0]) && is_truthy(args[1])); }
void native_or(Value* result, Value* args, int) { *result = make_logic(is_truthy(args[0]) || is_truthy(args[1])); }
void native_xor(Value* result, Value* args, int) { *result = make_logic(is_truthy(args[0]) != is_truthy(args[1])); }

// ---- sign and parity tests: only integers and decimals can pass ----------------------------

template <bool (*OnInteger)(int64_t), bool (*OnDecimal)(double)>
void number_test(Value* result, Value* args, int) {
    const Value& v = args[0];
    bool yes = v.type == T_INTEGER ? OnInteger(v.integer) : v.type == T_DECIMAL ? OnDecimal(v.decimal) : false;
    *result = make_logic(yes);
}

bool never(double) { return false; }
bool int_even(int64_t n) { return (n & 1) == 0; }
bool int_odd(int64_t n) { return (n & 1) != 0; }
bool int_zero(int64_t n) { return n == 0; }
bool int_positive(int64_t n) { return n > 0; }
bool int_negative(int64_t n) { return n < 0; }
bool dec_zero(double x) { return x == 0.0; }
bool dec_positive(double x) { return x > 0.0; }
bool dec_negative(double x) { return x < 0.0; }

const NativeBinding ARITH_NATIVES[] = {
    {"add", native_arith<ARITH_ADD>},
    {"subtract", native_arith<ARITH_SUBTRACT>},
    {"multiply", native_arith<ARITH_MULTIPLY>},
    {"divide", native_arith<ARITH_DIVIDE>},
    {"remainder", native_arith<ARITH_REMAINDER>},
    {"power", native_arith<ARITH_POWER>},
    {"negate", native_negate},
    {"absolute", native_absolute},
    {"shift", native_shift},
    {"not", native_not},
    {"and~", native_and},
    {"or~", native_or},
    {"xor~", native_xor},
    {"even?", number_test<int_even, never>},
    {"odd?", number_test<int_odd, never>},
    {"zero?", number_test<int_zero, dec_zero>},
    {"positive?", number_test<int_positive, dec_positive>},
    {"negative?", number_test<int_negative, dec_negative>},
};

}  // namespace

void register_arith_natives() { register_natives(ARITH_NATIVES); }

}  // namespace vanto
