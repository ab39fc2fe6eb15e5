// The call of a small function: one whose context holds a few cells, saved
// and restored one move each instead of by call_function_body's general
// save.  Plans and kernels both call small functions this way.
#pragma once
#include <cstdint>

#include "core/context.h"
#include "core/eval.h"
#include "core/function.h"
#include "core/value.h"

namespace vanto {

// A function whose context holds this many cells or fewer is a small one.
constexpr int FEW_CELLS = 4;

// n (at most FEW_CELLS) cells, one move each: a loop here becomes a call of
// memcpy, which costs more than the cells it moves.
[[gnu::always_inline]] inline void copy_few_cells(Value* to, const Value* from, int32_t n) {
    switch (n) {
        case 4: to[3] = from[3]; [[fallthrough]];
        case 3: to[2] = from[2]; [[fallthrough]];
        case 2: to[1] = from[1]; [[fallthrough]];
        case 1: to[0] = from[0]; [[fallthrough]];
        default: break;
    }
}
static_assert(FEW_CELLS == 4, "copy_few_cells moves up to four cells");

// The context cells of a small function as a call found them, put back on
// every way out of its body (normal end, error and throw alike), as
// call_function_body does for any function.
struct SmallContextRestore {
    Context* ctx;
    Context* previous_current;
    int32_t count;
    Value saved[FEW_CELLS];

    explicit SmallContextRestore(Context* c) : ctx(c), previous_current(g_current), count(c->count) {
        copy_few_cells(saved, ctx->values, count);
    }
    // The call's entry: the arguments in the first cells (as many as the
    // function has slots for), the function's context current.
    void enter(const FunctionRecord* fn, const Value* args) {
        copy_few_cells(ctx->values, args, fn->slot_count < count ? fn->slot_count : count);
        g_current = ctx;
    }
    ~SmallContextRestore() {
        if (ctx->count != count) context_truncate(ctx, count);
        copy_few_cells(ctx->values, saved, count);
        g_current = previous_current;
    }
};

}  // namespace vanto
