// print, prin, probe, mold and form: thin layers over mold and form.
#include <cstdio>

#include "core/eval.h"
#include "core/native.h"
#include "core/native_registry.h"
#include "core/series.h"
#include "text/mold.h"

namespace vanto {

namespace {

// Writes exactly the series' first tail bytes, so the text needs no terminating 0, and flushes at
// once so the output is out before anything the script does next.
void write_text(const Value& text, bool line_feed) {
    std::fwrite(series_bytes(text.series), 1, static_cast<std::size_t>(text.series->tail), stdout);
    if (line_feed) std::fputc('\n', stdout);
    std::fflush(stdout);
}

void print_value(const Value& v, bool line_feed) {
    // Only a block goes through reduce_value before forming; every other type is formed as it
    // stands.
    Value shown = v.type == T_BLOCK ? reduce_value(v) : v;
    write_text(form_value(shown), line_feed);
}

void native_print(Value* result, Value* args, int) {
    print_value(args[0], true);
    *result = make_none();
}

void native_prin(Value* result, Value* args, int) {
    print_value(args[0], false);
    *result = make_none();
}

void native_probe(Value* result, Value* args, int) {
    // probe writes the molded text but returns its argument itself, so it can wrap any expression
    // without changing what it yields.
    write_text(mold_value(args[0]), true);
    *result = args[0];
}

void native_mold(Value* result, Value* args, int count) {
    Value text = mold_value(args[0]);
    // /only drops the outer brackets of a block or paren.
    bool only = count > 1 && is_truthy(args[1]);
    // The tail > 1 test keeps the removals off a text of fewer than two characters. The last
    // character goes first, so its index is still tail - 1: "[a b]" (tail 5) loses index 4, then
    // index 0, giving "a b".
    if (only && is_any_block(args[0].type) && text.series->tail > 1) {
        series_remove(text.series, text.series->tail - 1, 1);
        series_remove(text.series, 0, 1);
    }
    *result = text;
}

void native_form(Value* result, Value* args, int) { *result = form_value(args[0]); }

const NativeBinding OUTPUT_NATIVES[] = {
    {"print", native_print}, {"prin", native_prin}, {"probe", native_probe},
    {"mold", native_mold},   {"form", native_form},
};

}  // namespace

void register_output_natives() { register_natives(OUTPUT_NATIVES); }

}  // namespace vanto
