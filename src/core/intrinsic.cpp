#include "core/intrinsic.h"

#include <vector>

#include "core/native.h"

namespace vanto {

namespace {

// A row of the table and the argument layout of its boot declaration, the
// one the fast paths gather for: plain arguments, all evaluated, and slots
// in all (`if` has its /else refinement).  A script may declare the same
// native again with another spec; that record is called the general way.
struct IntrinsicRow {
    const char* name;
    Intrinsic intrinsic;
    int16_t args;
    int16_t slots;
};

const IntrinsicRow INTRINSIC_ROWS[] = {
    {"add", X_ADD, 2, 2},          {"subtract", X_SUBTRACT, 2, 2},      {"multiply", X_MULTIPLY, 2, 2},
    {"divide", X_DIVIDE, 2, 2},    {"remainder", X_REMAINDER, 2, 2},    {"equal?", X_EQUAL, 2, 2},
    {"not-equal?", X_NOT_EQUAL, 2, 2}, {"lesser?", X_LESSER, 2, 2},     {"greater?", X_GREATER, 2, 2},
    {"lesser-or-equal?", X_LESSER_EQUAL, 2, 2}, {"greater-or-equal?", X_GREATER_EQUAL, 2, 2},
    {"if", X_IF, 2, 4},            {"either", X_EITHER, 3, 3},          {"unless", X_UNLESS, 2, 2},
    {"any", X_ANY, 1, 1},          {"all", X_ALL, 1, 1},
};

bool has_layout(const FunctionRecord* f, const IntrinsicRow& row) {
    if (f->arg_count != row.args || f->slot_count != row.slots) return false;
    for (int i = 0; i < f->arg_count; i++)
        if (f->args[i].kind != ARG_EVALUATED) return false;
    return true;
}

}  // namespace

Intrinsic intrinsic_of(const FunctionRecord* f) {
    if (!f->is_native || f->routine || f->native_index < 0 || f->native_index >= NATIVE_ROW_COUNT) return X_NONE;
    // By table row, worked out once (planning asks for every call it plans).
    static const std::vector<const IntrinsicRow*> by_row = [] {
        std::vector<const IntrinsicRow*> rows(NATIVE_ROW_COUNT, nullptr);
        for (const auto& row : INTRINSIC_ROWS) {
            int index = native_row_index(row.name);
            if (index >= 0) rows[index] = &row;
        }
        return rows;
    }();
    const IntrinsicRow* row = by_row[f->native_index];
    return row && f->handler == native_handler(f->native_index) && has_layout(f, *row) ? row->intrinsic : X_NONE;
}

}  // namespace vanto
