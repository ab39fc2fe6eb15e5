// The math natives outside the arithmetic core: round, random and its
// seeding native, the trigonometric functions in degrees, exp, the
// logarithms and square-root.
#include <cmath>

#include "core/error.h"
#include "core/function.h"
#include "core/native.h"
#include "core/native_registry.h"
#include "core/symbol.h"
#include "types/arith.h"

namespace vanto {

namespace {

constexpr double PI = 3.141592653589793;
constexpr double LN_2 = 0.6931471805599453;
constexpr double MONEY_UNIT = 10000.0;
constexpr double NANOS_PER_SECOND = 1e9;

// ---- one-number functions -------------------------------------------------

// The declared argument of these natives is a number; anything else is
// refused with the error that declaration gives.
double number_arg(const Value& v) {
    if (v.type == T_INTEGER) return static_cast<double>(v.integer);
    if (v.type == T_DECIMAL) return v.decimal;
    const FunctionRecord* f = g_current_native;
    const char* native = f && f->name ? symbol_text(f->name) : "?";
    const char* arg = f && f->arg_count > 0 ? symbol_text(f->args[0].name) : "value";
    raise_expect_arg(native, arg, "number!");
}

double sine_degrees(double x) { return std::sin(x * PI / 180); }
double cosine_degrees(double x) { return std::cos(x * PI / 180); }
double tangent_degrees(double x) { return std::tan(x * PI / 180); }
double arcsine_degrees(double x) { return std::asin(x) * 180 / PI; }
double arccosine_degrees(double x) { return std::acos(x) * 180 / PI; }
double arctangent_degrees(double x) { return std::atan(x) * 180 / PI; }
double exp_of(double x) { return std::exp(x); }
double log_e(double x) { return std::log(x); }
double log_10(double x) { return std::log10(x); }
double log_2(double x) { return std::log(x) / LN_2; }
double square_root(double x) { return std::sqrt(x); }

// Results outside a function's domain are infinities or not-a-number
// decimals, never errors.
template <double (*F)(double)>
void unary_math(Value* result, Value* args, int) {
    *result = make_decimal(F(number_arg(args[0])));
}

// ---- round ----------------------------------------------------------------------

// Argument slots of round (the native table's layout).
enum RoundSlot { R_N, R_EVEN, R_DOWN, R_HALF_DOWN, R_FLOOR, R_CEILING, R_HALF_CEILING, R_TO, R_SCALE };

enum RoundMode { HALF_AWAY, HALF_EVEN, HALF_DOWN, TOWARD_ZERO, FLOOR, CEILING };

// /down, /floor and /ceiling decide every quotient, so they come first;
// /even and /half-down only settle exact halves.  /half-ceiling is accepted
// and rounds like the default.
RoundMode round_mode(const Value* args) {
    if (is_truthy(args[R_DOWN])) return TOWARD_ZERO;
    if (is_truthy(args[R_FLOOR])) return FLOOR;
    if (is_truthy(args[R_CEILING])) return CEILING;
    if (is_truthy(args[R_EVEN])) return HALF_EVEN;
    if (is_truthy(args[R_HALF_DOWN])) return HALF_DOWN;
    return HALF_AWAY;
}

// The whole number of units that m rounds to.
double round_quotient(double m, RoundMode mode) {
    if (!std::isfinite(m)) return m;
    switch (mode) {
        case TOWARD_ZERO: return std::trunc(m);
        case FLOOR: return std::floor(m);
        case CEILING: return std::ceil(m);
        default: break;
    }
    double r = std::floor(m);
    double fraction = m - r;
    if (fraction > 0.5) return r + 1;
    if (fraction < 0.5) return r;
    switch (mode) {
        case HALF_EVEN: return std::fmod(r, 2) != 0 ? r + 1 : r;
        case HALF_DOWN: return m >= 0 ? r : r + 1;
        default: return m >= 0 ? r + 1 : r;
    }
}

// A whole number rounded to a multiple of a whole unit, exactly: going
// through doubles would lose the low digits of integers beyond 2^53.
// Integers, money (in ten-thousandths) and times (in nanoseconds) round this
// way; every operand stays below 2^94, so nothing here overflows.
__int128 round_multiple(__int128 num, __int128 e, RoundMode mode) {
    __int128 r = num / e, rest = num % e;
    // Floor quotient: afterwards rest / e lies in [0, 1).
    if (rest != 0 && ((rest < 0) != (e < 0))) {
        r -= 1;
        rest += e;
    }
    bool exact = rest == 0;
    bool nonnegative = num == 0 || ((num < 0) == (e < 0));
    __int128 twice = rest < 0 ? -2 * rest : 2 * rest;
    __int128 magnitude = e < 0 ? -e : e;
    __int128 q = r;
    switch (mode) {
        case TOWARD_ZERO: q = nonnegative || exact ? r : r + 1; break;
        case FLOOR: q = r; break;
        case CEILING: q = exact ? r : r + 1; break;
        default:
            if (twice > magnitude) q = r + 1;
            else if (twice < magnitude) q = r;
            else if (mode == HALF_EVEN) q = r % 2 != 0 ? r + 1 : r;
            else if (mode == HALF_DOWN) q = nonnegative ? r : r + 1;
            else q = nonnegative ? r + 1 : r;
            break;
    }
    return q * e;
}

// A multiple past the 64-bit range raises "overflow".
int64_t round_integer(int64_t n, int64_t unit, RoundMode mode) {
    __int128 multiple = round_multiple(n, unit, mode);
    if (multiple > INT64_MAX || multiple < INT64_MIN) raise_overflow();
    return static_cast<int64_t>(multiple);
}

__int128 time_nanos(const Value& t) { return static_cast<__int128>(t.time.seconds) * 1000000000 + t.time.nanos; }

// A nanosecond total as a time, the nanoseconds at the total's sign; more
// seconds than a time holds raise "overflow".
Value time_from_nanos(__int128 total) {
    __int128 seconds = total / 1000000000;
    if (seconds > INT64_MAX || seconds < INT64_MIN) raise_overflow();
    return make_time(static_cast<int64_t>(seconds), static_cast<int32_t>(total % 1000000000));
}

// A time from a count of seconds: whole seconds and the fraction, the
// nanoseconds kept at the sign of the seconds like every other time.  More
// seconds than a time holds raise "overflow".
Value time_from_seconds(double o) {
    double whole = std::floor(o);
    int64_t seconds = truncate_checked(whole);
    int64_t nanos = round_to_integer((o - whole) * NANOS_PER_SECOND);
    if (nanos >= 1000000000) {
        seconds = add_checked(seconds, 1);
        nanos -= 1000000000;
    }
    if (seconds < 0 && nanos > 0) {
        seconds = add_checked(seconds, 1);
        nanos -= 1000000000;
    }
    return make_time(seconds, static_cast<int32_t>(nanos));
}

void native_round(Value* result, Value* args, int) {
    const Value& n = args[R_N];
    RoundMode mode = round_mode(args);

    // The unit, and whether the result (of a number) is an integer.
    double unit = 1;
    int64_t integer_unit = 1;  // the same unit while it is an integer
    bool integer_result = true;
    if (is_truthy(args[R_TO])) {
        const Value& scale = args[R_SCALE];
        switch (scale.type) {
            case T_INTEGER:
                unit = static_cast<double>(scale.integer);
                integer_unit = scale.integer != 0 ? scale.integer : 1;
                break;
            case T_DECIMAL: unit = scale.decimal; integer_result = false; break;
            case T_MONEY: unit = static_cast<double>(scale.integer) / MONEY_UNIT; integer_result = false; break;
            case T_TIME:
                unit = static_cast<double>(scale.time.seconds) + scale.time.nanos / NANOS_PER_SECOND;
                integer_result = false;
                break;
            default: break;
        }
    }
    if (unit == 0) unit = 1;

    switch (n.type) {
        case T_INTEGER:
            if (integer_result) {
                *result = make_integer(round_integer(n.integer, integer_unit, mode));
                return;
            }
            [[fallthrough]];
        case T_DECIMAL: {
            double o = round_quotient(number_as_double(n) / unit, mode) * unit;
            *result = integer_result ? make_integer(round_checked(o)) : make_decimal(o);
            return;
        }
        case T_MONEY: {
            // A unit that is a whole number of ten-thousandths (every money
            // unit, and the usual ones like 0.01) rounds exactly; the
            // largest amounts are beyond what a double holds to the cent.
            int64_t unit_amount = 0;
            if (args[R_SCALE].type == T_MONEY && is_truthy(args[R_TO]) && args[R_SCALE].integer != 0)
                unit_amount = args[R_SCALE].integer;
            else if (double u = unit * MONEY_UNIT; std::fabs(u) < 9e18 && u == std::round(u))
                unit_amount = static_cast<int64_t>(u);
            if (unit_amount != 0) {
                *result = make_money(round_integer(n.integer, unit_amount, mode));
                return;
            }
            double o = round_quotient(static_cast<double>(n.integer) / MONEY_UNIT / unit, mode) * unit;
            *result = make_money(round_checked(o * MONEY_UNIT));
            return;
        }
        case T_TIME: {
            // A unit of whole nanoseconds (a time, one second, 0.25 and the
            // like) rounds the nanosecond total exactly.
            __int128 unit_nanos = 0;
            if (args[R_SCALE].type == T_TIME && is_truthy(args[R_TO]) && time_nanos(args[R_SCALE]) != 0)
                unit_nanos = time_nanos(args[R_SCALE]);
            else if (double u = unit * NANOS_PER_SECOND; std::fabs(u) < 9e18 && u == std::round(u))
                unit_nanos = static_cast<int64_t>(u);
            if (unit_nanos != 0) {
                *result = time_from_nanos(round_multiple(time_nanos(n), unit_nanos, mode));
                return;
            }
            double seconds = static_cast<double>(n.time.seconds) + n.time.nanos / NANOS_PER_SECOND;
            *result = time_from_seconds(round_quotient(seconds / unit, mode) * unit);
            return;
        }
        default:
            raise_expect_arg("round", "n", "number! money! time!");
    }
}

// ---- random ----------------------------------------------------------------------

// splitmix64: small, fast and with every 64-bit output equally likely.  The
// fixed start seed makes a run repeatable until something seeds it.
uint64_t g_random_state = 1;

uint64_t next_random() {
    uint64_t z = (g_random_state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// 1 .. n for a positive n, 0 otherwise.
int64_t random_up_to(int64_t n) {
    if (n <= 0) return 0;
    return static_cast<int64_t>(next_random() % static_cast<uint64_t>(n)) + 1;
}

void native_random(Value* result, Value* args, int) {
    Value v = args[0];
    switch (v.type) {
        case T_INTEGER: v.integer = random_up_to(v.integer); break;
        case T_PAIR:
            v.pair.y = random_up_to(v.pair.y);
            v.pair.x = random_up_to(v.pair.x);
            break;
        case T_TUPLE:
            for (int i = 0; i < v.tuple_len && i < MAX_TUPLE; i++)
                if (v.tuple[i] != 0) v.tuple[i] = static_cast<uint8_t>(next_random() % v.tuple[i]);
            break;
        default: break;  // decimals, series and the rest come back unchanged
    }
    *result = v;
}

void native_random_seed(Value* result, Value* args, int) {
    if (args[0].type == T_INTEGER) g_random_state = static_cast<uint32_t>(args[0].integer);
    *result = make_none();
}

const NativeBinding MATH_NATIVES[] = {
    {"round", native_round},
    {"random", native_random},
    {"random/seed", native_random_seed},
    {"sine", unary_math<sine_degrees>},
    {"cosine", unary_math<cosine_degrees>},
    {"tangent", unary_math<tangent_degrees>},
    {"arcsine", unary_math<arcsine_degrees>},
    {"arccosine", unary_math<arccosine_degrees>},
    {"arctangent", unary_math<arctangent_degrees>},
    {"exp", unary_math<exp_of>},
    {"log-e", unary_math<log_e>},
    {"log-10", unary_math<log_10>},
    {"log-2", unary_math<log_2>},
    {"square-root", unary_math<square_root>},
};

}  // namespace

void register_math_natives() { register_natives(MATH_NATIVES); }

}  // namespace vanto
