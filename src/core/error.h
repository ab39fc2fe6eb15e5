// Raising errors.
//
// Native code reports an error only through raise_error(): it throws a
// ScriptError, a C++ exception of this one type.  Every catch point of the
// interpreter (try, attempt, top-level evaluation, module evaluation, the GUI
// handlers) is a try/catch that restores the same state the original catcher
// restored.  The texts are copied into the exception so nothing it names can
// be collected or changed while it unwinds.
#pragma once
#include <string>

#include "core/value.h"

namespace vanto {

struct ScriptError {
    std::string id;     // error id ("cannot-open", "not-defined" ...)
    std::string arg1;   // first argument text, empty when absent
    std::string arg2;
    std::string arg3;   // datatype-name list of "expect-arg", else empty
};

[[noreturn]] void raise_error(const char* id, const char* arg1 = nullptr, const char* arg2 = nullptr);
// "expect-arg" with the native's name, the argument's name and the accepted
// datatypes as a space-separated list ("block! string!").
[[noreturn]] void raise_expect_arg(const char* native, const char* arg, const char* types);

// A value thrown by `throw`, on its way to the innermost `catch`.  The value
// itself waits in g_thrown, where the collector can see it.
struct ThrowSignal {};
extern Value g_thrown;
extern int g_catch_depth;   // catches running; zero means a throw has nowhere to go

// Writes the top-level line "** Script error: <id> <arg1> <arg2>" on standard
// error (after flushing standard output, so the two streams stay in order).
void report_script_error(const ScriptError& e);

// Payload of an error! value.
struct ErrorRecord {
    int code;            // numeric code (0 for an error made by `error`)
    uint32_t type_sym;   // error type name, 0 when absent
    uint32_t id_sym;     // error id name, 0 when absent
    const char* args[3]; // argument texts or null
    int arg_kinds[3];    // 0 absent, 1 lit-word, 2 string, 3 datatype list, 4 word
    Series* near;        // block the error was caught in, or null
};

}  // namespace vanto
