// Fuzz target for struct! values: any text is loaded and its first value
// taken as a struct spec, its second as the initial values (a block, a
// binary or anything else).  Making the struct may raise only the errors a
// bad spec gives; then every field named in the spec is set from each value
// of the text and read back, and the struct is molded and taken apart with
// its ordinals, all without crashing, hanging or touching memory out of
// bounds.  Routines are not called: what a library does with bad pointers
// is the library's fault, not the interpreter's.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/alloc.h"
#include "core/context.h"
#include "core/error.h"
#include "core/series.h"
#include "io/native_library.h"
#include "text/load.h"
#include "text/mold.h"

using namespace vanto;

namespace {

bool expected_error(const ScriptError& e) {
    return e.id == "invalid-arg" || e.id == "no-field" || e.id == "invalid" || e.id == "stack-overflow";
}

void exercise(const Value& block) {
    const Series* s = block.series;
    if (s->tail < 1) return;
    const Value* cells = series_cells(s);
    Value spec = cells[0];
    Value values = s->tail > 1 ? cells[1] : make_unset();
    Value st = make_struct(spec, values);
    // Each word of the spec as a key (field or not), each value of the text
    // as what it is set to.
    const Series* spec_series = spec.series;
    for (int32_t i = 0; i < spec_series->tail; i++) {
        const Value& key = series_cells(spec_series)[i];
        if (!is_any_word(key.type)) continue;
        for (int32_t j = 0; j < s->tail && j < 16; j++) {
            try {
                struct_set_field(st, key, cells[j]);
                struct_get_field(st, key);
            } catch (const ScriptError& e) {
                if (!expected_error(e)) throw;
            }
        }
    }
    for (int n = 1; n <= 4; n++) struct_ordinal(st, n);
    struct_description(st);
    mold_value(st);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    static const bool started = [] {
        mem_init();
        return true;
    }();
    (void)started;
    g_global = context_new(nullptr, 16);
    g_current = g_global;

    std::vector<char> text(size + 1);
    if (size) std::memcpy(text.data(), data, size);
    text[size] = 0;
    try {
        exercise(load_text(text.data()));
    } catch (const ScriptError& e) {
        if (!expected_error(e)) {
            std::fprintf(stderr, "struct raised %s %s %s\n", e.id.c_str(), e.arg1.c_str(), e.arg2.c_str());
            std::abort();
        }
    }

    mem_release_all();
    g_global = g_current = nullptr;
    return 0;
}
