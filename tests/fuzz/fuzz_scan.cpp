// Fuzz target for the scanner: any bytes must load into a block (or raise
// the syntax error of lists nested too deep) and mold back to text without
// crashing, hanging or touching memory out of bounds.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/alloc.h"
#include "core/context.h"
#include "core/error.h"
#include "text/load.h"
#include "text/mold.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    static const bool started = [] {
        vanto::mem_init();
        return true;
    }();
    (void)started;

    // mem_release_all() below frees everything allocated so far, start-up's
    // records included, so each input gets a fresh, empty global context:
    // mold looks up system/options there and must find nothing, not freed
    // memory.
    vanto::g_global = vanto::context_new(nullptr, 16);
    vanto::g_current = vanto::g_global;

    // The scanner reads up to a terminating 0; an embedded 0 simply ends the
    // text early, as it does for any caller.
    std::vector<char> text(size + 1);
    if (size) std::memcpy(text.data(), data, size);
    text[size] = 0;

    // Lists nested deeper than the scanner reads are its one error; any
    // other text must load.
    try {
        vanto::Value block = vanto::load_text(text.data());
        vanto::mold_value(block);
    } catch (const vanto::ScriptError& e) {
        if (e.id != "invalid") {
            std::fprintf(stderr, "load raised %s %s %s\n", e.id.c_str(), e.arg1.c_str(), e.arg2.c_str());
            std::abort();
        }
    }

    vanto::mem_release_all();
    vanto::g_global = vanto::g_current = nullptr;
    return 0;
}
