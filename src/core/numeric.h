// Integer and decimal arithmetic without undefined behaviour.
//
// The small inline helpers the arithmetic natives and the evaluator's fast
// paths share, so both compute a sum the same way; they live in core
// because the fast paths inline them into the evaluator's loop.  Integer
// arithmetic wraps around at 64 bits; the decimal to integer conversions
// give a fixed value for inputs that have no integer.
#pragma once
#include <cmath>
#include <cstdint>

#include "core/value.h"

namespace vanto {

// Two's-complement wrap-around without signed overflow.
inline int64_t wrap_add(int64_t a, int64_t b) {
    return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}
inline int64_t wrap_sub(int64_t a, int64_t b) {
    return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b));
}
inline int64_t wrap_mul(int64_t a, int64_t b) {
    return static_cast<int64_t>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b));
}
// Decimal results that are not a number: which operand's payload (and so
// its sign) the hardware passes on depends on the order the compiler put
// the operands in, so the evaluator's fast paths and the natives could
// print "nan" and "-nan" for the same sum.  The first operand that is not a
// number gives the result; otherwise the operation made it.
inline double nan_from(double r, double a, double b) {
    if (__builtin_expect(r != r, 0)) return a != a ? a : b != b ? b : r;
    return r;
}
inline double dec_add(double a, double b) { return nan_from(a + b, a, b); }
inline double dec_sub(double a, double b) { return nan_from(a - b, a, b); }
inline double dec_mul(double a, double b) { return nan_from(a * b, a, b); }
inline double dec_div(double a, double b) { return nan_from(a / b, a, b); }

inline int64_t wrap_neg(int64_t a) { return static_cast<int64_t>(0 - static_cast<uint64_t>(a)); }

// Toward zero.  A value outside the signed 64-bit range, or not a number,
// gives -9223372036854775808: the one integer that no in-range decimal maps
// to by accident is also what the hardware conversion yields.
inline int64_t truncate_to_integer(double x) {
    if (!(x >= -9223372036854775808.0 && x < 9223372036854775808.0)) return INT64_MIN;
    return static_cast<int64_t>(x);
}

// Half away from zero (2.5 gives 3, -2.5 gives -3); out of range as above.
inline int64_t round_to_integer(double x) { return truncate_to_integer(std::round(x)); }

// An integer as floating point, a decimal as it is.  Callers check the type.
inline double number_as_double(const Value& v) {
    return v.type == T_INTEGER ? static_cast<double>(v.integer) : v.decimal;
}

inline bool is_number(const Value& v) { return v.type == T_INTEGER || v.type == T_DECIMAL; }

}  // namespace vanto
