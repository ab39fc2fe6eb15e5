#include "boot/toplevel.h"

#include <cstdio>
#include <new>

#include "core/context.h"
#include "core/error.h"
#include "core/eval.h"

namespace vanto {

bool top_level_do(const Value& block, Value* result) {
    Context* saved = g_current;
    bool ok = true;
    try {
        *result = do_block(block);
    } catch (const ScriptError& e) {
        report_script_error(e);
        *result = make_none();
        ok = false;
    } catch (const std::bad_alloc&) {
        report_script_error(ScriptError{"no-memory", "", "", ""});
        *result = make_none();
        ok = false;
    }
    // A stray break or return ends only this evaluation.
    g_current = saved;
    g_exit_state = EXIT_NONE;
    return ok;
}

}  // namespace vanto
