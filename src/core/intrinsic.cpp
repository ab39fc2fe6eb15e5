#include "core/intrinsic.h"

#include <vector>

#include "core/native.h"

namespace vanto {

namespace {

struct IntrinsicRow {
    const char* name;
    Intrinsic intrinsic;
};

const IntrinsicRow INTRINSIC_ROWS[] = {
    {"add", X_ADD},          {"subtract", X_SUBTRACT},      {"multiply", X_MULTIPLY},
    {"divide", X_DIVIDE},    {"remainder", X_REMAINDER},    {"equal?", X_EQUAL},
    {"not-equal?", X_NOT_EQUAL}, {"lesser?", X_LESSER},     {"greater?", X_GREATER},
    {"lesser-or-equal?", X_LESSER_EQUAL}, {"greater-or-equal?", X_GREATER_EQUAL},
    {"if", X_IF},            {"either", X_EITHER},          {"unless", X_UNLESS},
    {"any", X_ANY},          {"all", X_ALL},
};

}  // namespace

Intrinsic intrinsic_of(const FunctionRecord* f) {
    if (!f->is_native || f->routine || f->native_index < 0 || f->native_index >= NATIVE_ROW_COUNT) return X_NONE;
    // By table row, worked out once (planning asks for every call it plans).
    static const std::vector<Intrinsic> by_row = [] {
        std::vector<Intrinsic> rows(NATIVE_ROW_COUNT, X_NONE);
        for (const auto& row : INTRINSIC_ROWS) {
            int index = native_row_index(row.name);
            if (index >= 0) rows[index] = row.intrinsic;
        }
        return rows;
    }();
    Intrinsic intrinsic = by_row[f->native_index];
    return intrinsic != X_NONE && f->handler == native_handler(f->native_index) ? intrinsic : X_NONE;
}

}  // namespace vanto
