#include "boot/toplevel.h"

#include <cstdio>
#include <exception>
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
    } catch (const ThrowSignal&) {
        // A throw always finds its catch; this only guards the invariant.
        report_script_error(ScriptError{"no-catch", "", "", ""});
        *result = make_none();
        ok = false;
    } catch (const std::exception& e) {
        // No library failure may end the process as a C++ exception.
        report_script_error(ScriptError{"internal-error", e.what(), "", ""});
        *result = make_none();
        ok = false;
    }
    // A stray break or return ends only this evaluation.
    g_current = saved;
    g_exit_state = EXIT_NONE;
    return ok;
}

}  // namespace vanto
