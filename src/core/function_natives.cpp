// func, does and the declaration natives native, action, op and routine.
#include "core/error.h"
#include "core/function.h"
#include "core/native.h"
#include "core/native_registry.h"

namespace vanto {

namespace {

void require_block(const Value& v, const char* native, const char* arg) {
    if (v.type != T_BLOCK) raise_expect_arg(native, arg, "block!");
}

void native_func(Value* result, Value* args, int) {
    require_block(args[0], "func", "spec");
    require_block(args[1], "func", "body");
    *result = make_function_value(make_function_record(args[0], args[1]));
}

void native_does(Value* result, Value* args, int) {
    require_block(args[0], "does", "body");
    *result = make_function_value(make_function_record(make_block(1), args[0]));
}

// The record gets its handler when it is assigned through a set-word named
// like a table row.
void native_declare(Value* result, Value* args, int) {
    require_block(args[0], "native", "spec");
    *result = make_function_value(make_declared_native(args[0]));
}

const NativeBinding FUNCTION_NATIVES[] = {
    {"func", native_func},       {"does", native_does},  {"native", native_declare},
    {"action", native_declare},  {"op", native_declare}, {"routine", native_declare},
};

}  // namespace

void register_function_natives() { register_natives(FUNCTION_NATIVES); }

}  // namespace vanto
