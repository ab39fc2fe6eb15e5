// The arithmetic core.
//
// add, subtract, multiply, divide, remainder and power are thin entry points
// into one dispatcher that decides the result purely from the pair of
// datatypes and a one-character operation code.  `for` steps its counter
// through the same dispatcher, so every datatype a loop can count in behaves
// exactly as `+` does.
//
// The core never changes its arguments and never allocates: every result
// fits in a cell.  Integer arithmetic wraps around at 64 bits; the decimal to
// integer conversions (core/numeric.h, shared with the evaluator's fast
// paths) give a fixed value for inputs that have no integer, so no
// operation reaches C++ undefined behaviour.
#pragma once
#include <cmath>
#include <cstdint>

#include "core/numeric.h"  // wrap_add, dec_add, number_as_double ...
#include "core/value.h"

namespace vanto {

enum ArithOp : char {
    ARITH_ADD = '+',
    ARITH_SUBTRACT = '-',
    ARITH_MULTIPLY = '*',
    ARITH_DIVIDE = '/',
    ARITH_REMAINDER = '%',
    ARITH_POWER = 'p',
};

// Result of `a op b`; raises "cannot-use" for a pair of datatypes or an
// operation the core does not support and "divide-by-zero" for a zero divisor.
Value arith_op(int op, const Value& a, const Value& b);

// The word an error uses for an operation code ("add", "subtract" ...).
const char* arith_op_name(int op);

// ---- checked conversions, for datatypes that must not wrap ----------------
//
// Integers wrap around, as the language defines; money, times, dates and the
// conversion of a decimal into any of them (or into an integer part of a
// pair or a rounded integer) do not: a result that does not fit raises
// "overflow" rather than coming back with the wrong sign.

[[noreturn]] void raise_overflow();

inline int64_t add_checked(int64_t a, int64_t b) {
    int64_t r;
    if (__builtin_add_overflow(a, b, &r)) raise_overflow();
    return r;
}
inline int64_t sub_checked(int64_t a, int64_t b) {
    int64_t r;
    if (__builtin_sub_overflow(a, b, &r)) raise_overflow();
    return r;
}
inline int64_t mul_checked(int64_t a, int64_t b) {
    int64_t r;
    if (__builtin_mul_overflow(a, b, &r)) raise_overflow();
    return r;
}

// Toward zero; outside the signed 64-bit range, or not a number, raises
// "overflow".
inline int64_t truncate_checked(double x) {
    if (!(x >= -9223372036854775808.0 && x < 9223372036854775808.0)) raise_overflow();
    return static_cast<int64_t>(x);
}

// Half away from zero, as round_to_integer; out of range raises "overflow".
inline int64_t round_checked(double x) { return truncate_checked(std::round(x)); }

}  // namespace vanto
