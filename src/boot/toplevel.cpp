#include "boot/toplevel.h"

#include "core/error.h"

namespace vanto {

bool top_level_do(const Value& block, Value* result) {
    try {
        // The evaluator is not there yet: a loaded block stands for itself.
        *result = block;
        return true;
    } catch (const ScriptError& e) {
        report_script_error(e);
        *result = make_unset();
        return false;
    }
}

}  // namespace vanto
