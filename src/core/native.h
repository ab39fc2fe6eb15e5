// The native table.
//
// The table is a fixed list of rows {name, spec text} in a fixed order; a
// native is identified by its row.  Handlers live with the subsystem they
// belong to and are attached to rows by name from that subsystem's own table
// of NativeBinding entries, registered at start-up.  A row without a handler
// raises "native-not-implemented" when called.
#pragma once
#include <cstddef>

#include "core/function.h"

namespace vanto {

struct NativeRow {
    const char* name;   // exact, case-sensitive
    const char* spec;   // arguments, refinements and refinement arguments
};

struct NativeBinding {
    const char* name;
    NativeHandler handler;
};

extern const NativeRow NATIVE_ROWS[];
extern const int NATIVE_ROW_COUNT;

// First row named exactly name, or -1.
int native_row_index(const char* name);
// Handler of a row, or null when none is registered.
NativeHandler native_handler(int row);
// Attach handlers to every row of the same name.
void register_natives(const NativeBinding* table, std::size_t n);

template <std::size_t N>
void register_natives(const NativeBinding (&table)[N]) {
    register_natives(table, N);
}

}  // namespace vanto
