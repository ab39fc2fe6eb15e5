// do: evaluating texts, blocks, files and functions.
#include "boot/natives.h"
#include "core/error.h"
#include "core/eval.h"
#include "core/function.h"
#include "core/native.h"
#include "core/series.h"
#include "io/local_path.h"
#include "text/load.h"

namespace vanto {

namespace {

void native_do(Value* result, Value* args, int) {
    const Value& v = args[0];
    switch (v.type) {
        case T_STRING: {
            const char* text = v.index < v.series->tail ? series_chars(v.series) + v.index : "";
            *result = do_block(load_text(text));
            return;
        }
        case T_BLOCK:
        case T_PAREN:
            *result = do_block(v);
            return;
        case T_FILE:
            *result = do_block(load_file(local_path(v).c_str()));
            return;
        case T_FUNCTION:
        case T_NATIVE:
        case T_ROUTINE:
            *result = call_function(v.func, nullptr, 0);
            return;
        default:
            *result = v;
    }
}

const NativeBinding SCRIPT_NATIVES[] = {
    {"do", native_do},
};

}  // namespace

void register_script_natives() { register_natives(SCRIPT_NATIVES); }

}  // namespace vanto
