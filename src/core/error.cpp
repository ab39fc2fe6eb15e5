/*
 * Turns raised errors into thrown ScriptError exceptions, after handing the id and texts to
 * trace_error, and writes the top-level line for a caught one.
 */
#include "core/error.h"

#include <cstdio>

#include "core/eval.h"

namespace vanto {

void raise_error(const char* id, const char* arg1, const char* arg2) {
    trace_error(id, arg1, arg2);
    // Null texts become empty strings, because a std::string must not be built from a null
    // pointer.
    throw ScriptError{id ? id : "", arg1 ? arg1 : "", arg2 ? arg2 : "", ""};
}

void raise_expect_arg(const char* native, const char* arg, const char* types) {
    trace_error("expect-arg", native, arg);
    throw ScriptError{"expect-arg", native ? native : "", arg ? arg : "", types ? types : ""};
}

Value g_thrown;
int g_catch_depth = 0;

void report_script_error(const ScriptError& e) {
    std::fflush(stdout);
    std::fprintf(stderr, "** Script error: %s %s %s\n", e.id.c_str(), e.arg1.c_str(), e.arg2.c_str());
    std::fflush(stderr);
}

}  // namespace vanto
