// Function records: the shared record behind native!, function! and routine!
// values.  Several cells (an operator word and its named action) may share one
// record, which is how `+` and `add` carry the same infix flag.
#pragma once
#include <cstdint>

#include "core/value.h"

namespace vanto {

enum FunctionFlags : uint32_t {
    FN_INFIX = 1,    // evaluated as an infix operator
    FN_ROUTINE = 2,  // calls into a native library
};

struct FunctionRecord {
    uint32_t flags;     // FunctionFlags
    uint32_t name;      // symbol the function was named by, 0 when anonymous
    Series* spec;       // the spec block as written (null for table natives without one)
    Series* body;       // body block of a function!, else null
};

}  // namespace vanto
