// Intrinsics: the natives whose work the evaluator's fast paths (plans and
// kernels) do themselves for the common operands instead of calling the
// handler.
//
// Each does exactly what the handler would; a record is recognised by its
// table row and handler, so a script's own `+` or `if` is called as any
// function is.  For operands the fast path does not cover, the native is
// called with the same arguments.
#pragma once
#include <bit>
#include <cstdint>

#include "core/function.h"
#include "core/value.h"
#include "core/numeric.h"

namespace vanto {

enum Intrinsic : uint8_t {
    X_NONE, X_ADD, X_SUBTRACT, X_MULTIPLY, X_DIVIDE, X_REMAINDER,
    X_EQUAL, X_NOT_EQUAL, X_LESSER, X_GREATER, X_LESSER_EQUAL, X_GREATER_EQUAL,
    // The control intrinsics come last: the conditionals, then any and all.
    X_IF, X_EITHER, X_UNLESS, X_ANY, X_ALL,
};

// What a function record does itself, or X_NONE.
Intrinsic intrinsic_of(const FunctionRecord* f);

[[gnu::always_inline]] inline void put_logic(Value& a, bool b) { put_scalar(a, T_LOGIC, b ? 1 : 0); }
[[gnu::always_inline]] inline void put_decimal(Value& a, double d) { put_scalar(a, T_DECIMAL, std::bit_cast<uint64_t>(d)); }

// `a op b` into a, inline for two numbers; false leaves it to the native
// (other operand types, and the cases where the native raises an error).
[[gnu::always_inline]] inline bool apply_intrinsic(uint8_t intrinsic, Value& a, const Value& b) {
    if (a.type == T_INTEGER && b.type == T_INTEGER) {
        int64_t x = a.integer, y = b.integer;
        switch (intrinsic) {
            case X_ADD: put_scalar(a, T_INTEGER, static_cast<uint64_t>(wrap_add(x, y))); return true;
            case X_SUBTRACT: put_scalar(a, T_INTEGER, static_cast<uint64_t>(wrap_sub(x, y))); return true;
            case X_MULTIPLY: put_scalar(a, T_INTEGER, static_cast<uint64_t>(wrap_mul(x, y))); return true;
            case X_REMAINDER:
                if (y == 0) return false;  // the native raises the error
                put_scalar(a, T_INTEGER, static_cast<uint64_t>(y == -1 ? 0 : x % y));
                return true;
            case X_EQUAL: put_logic(a, x == y); return true;
            case X_NOT_EQUAL: put_logic(a, x != y); return true;
            case X_LESSER: put_logic(a, x < y); return true;
            case X_GREATER: put_logic(a, x > y); return true;
            case X_LESSER_EQUAL: put_logic(a, x <= y); return true;
            case X_GREATER_EQUAL: put_logic(a, x >= y); return true;
            default: return false;
        }
    }
    // A decimal with a decimal or an integer: the arithmetic and the
    // ordering of two doubles, as the cores compute them (a not-a-number
    // orders as equal to everything).
    if (!is_number(a) || !is_number(b)) return false;
    double x = number_as_double(a), y = number_as_double(b);
    switch (intrinsic) {
        case X_ADD: put_decimal(a, dec_add(x, y)); return true;
        case X_SUBTRACT: put_decimal(a, dec_sub(x, y)); return true;
        case X_MULTIPLY: put_decimal(a, dec_mul(x, y)); return true;
        case X_DIVIDE:
            if (y == 0.0) return false;  // the native raises the error
            put_decimal(a, dec_div(x, y));
            return true;
        case X_LESSER: put_logic(a, x < y); return true;
        case X_GREATER: put_logic(a, x > y); return true;
        case X_LESSER_EQUAL: put_logic(a, !(x > y)); return true;
        case X_GREATER_EQUAL: put_logic(a, !(x < y)); return true;
        default: return false;
    }
}

}  // namespace vanto
