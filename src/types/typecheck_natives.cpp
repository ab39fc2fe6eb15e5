// type? and the datatype predicates (integer?, series?, any-word? ...).
#include <cstring>

#include "core/context.h"
#include "core/function.h"
#include "core/native.h"
#include "core/native_registry.h"
#include "core/symbol.h"

namespace vanto {

namespace {

// An object is a port when its `__port` field holds true.
bool is_port(const Value& v) {
    if (v.type != T_OBJECT) return false;
    // A null result means the object has no `__port` field, and such an object is not a port.
    Value* flag = context_find(v.context, intern("__port"));
    // Any `__port` value other than logic true, such as none or a string, leaves the object an
    // ordinary object.
    return flag && flag->type == T_LOGIC && flag->logic;
}

// type? answers port! for an object whose `__port` field holds logic true, and the value's own
// datatype for anything else, so a port object never reports object!.
void native_type_of(Value* result, Value* args, int) {
    *result = make_datatype(is_port(args[0]) ? int{T_PORT} : int{args[0].type});
}

// Predicates that test for exactly one datatype share one handler, which
// finds the datatype through the row it was called for.
struct ExactPredicate {
    // Must equal the name the native is registered under, because the shared handler matches rows
    // by comparing this text.
    const char* name;
    Type type;
};

// Some names share a datatype: hash? and list? test for block! and symbol? for word!, so `hash?
// [a]` answers true.
const ExactPredicate EXACT_PREDICATES[] = {
    {"integer?", T_INTEGER},   {"decimal?", T_DECIMAL},   {"string?", T_STRING},     {"block?", T_BLOCK},
    {"word?", T_WORD},         {"object?", T_OBJECT},     {"none?", T_NONE},         {"logic?", T_LOGIC},
    {"char?", T_CHAR},         {"pair?", T_PAIR},         {"tuple?", T_TUPLE},       {"binary?", T_BINARY},
    {"file?", T_FILE},         {"error?", T_ERROR},       {"datatype?", T_DATATYPE}, {"native?", T_NATIVE},
    {"image?", T_IMAGE},       {"set-word?", T_SET_WORD}, {"get-word?", T_GET_WORD}, {"lit-word?", T_LIT_WORD},
    {"refinement?", T_REFINEMENT}, {"url?", T_URL},       {"email?", T_EMAIL},       {"path?", T_PATH},
    {"set-path?", T_SET_PATH}, {"get-path?", T_GET_PATH}, {"lit-path?", T_LIT_PATH}, {"issue?", T_ISSUE},
    {"tag?", T_TAG},           {"time?", T_TIME},         {"date?", T_DATE},         {"money?", T_MONEY},
    {"vector?", T_VECTOR},     {"bitset?", T_BITSET},     {"unset?", T_UNSET},       {"hash?", T_BLOCK},
    {"list?", T_BLOCK},        {"symbol?", T_WORD},
};

void native_exact_predicate(Value* result, Value* args, int) {
    // The registered name of the native now running selects the row, so g_current_native must
    // point at this predicate for the duration of the call.
    const char* row = NATIVE_ROWS[g_current_native->native_index].name;
    // The rows are searched by name on every call, and the first row whose name matches decides
    // the answer.
    for (const ExactPredicate& p : EXACT_PREDICATES)
        if (std::strcmp(p.name, row) == 0) {
            *result = make_logic(args[0].type == p.type);
            return;
        }
    *result = make_logic(false);
}

// Wraps a one-value test as a native; only the first argument is passed to the test.
template <bool (*Test)(const Value&)>
void predicate(Value* result, Value* args, int) {
    *result = make_logic(Test(args[0]));
}

bool number_test(const Value& v) { return v.type == T_INTEGER || v.type == T_DECIMAL; }
bool function_test(const Value& v) { return v.type == T_FUNCTION || v.type == T_NATIVE; }
// Routines satisfy any-function? but not function?.
bool any_function_test(const Value& v) { return function_test(v) || v.type == T_ROUTINE; }
// Only natives flagged infix pass, so function! values are never ops.
bool op_test(const Value& v) { return v.type == T_NATIVE && v.func->infix; }
bool any_string_test(const Value& v) { return is_any_string(v.type); }
bool any_block_test(const Value& v) { return is_any_block(v.type); }
bool series_test(const Value& v) { return is_series_type(v.type); }
bool any_word_test(const Value& v) { return is_any_word(v.type); }
bool any_path_test(const Value& v) { return is_any_path(v.type); }
// Backs event?, which therefore answers false for every value.
bool never(const Value&) { return false; }

// value? takes its argument quoted: true when the word resolves to a value
// that is not unset.
bool value_test(const Value& v) {
    // Non-word arguments, such as a string, answer false without any lookup.
    if (!is_any_word(v.type)) return false;
    Value w = v;
    Value* cell = word_lookup(w);
    // A word with no cell, or one whose cell holds unset, answers false.
    return cell && cell->type != T_UNSET;
}

const NativeBinding TYPECHECK_NATIVES[] = {
    {"type?", native_type_of},
    {"number?", predicate<number_test>},
    {"function?", predicate<function_test>},
    {"any-function?", predicate<any_function_test>},
    {"op?", predicate<op_test>},
    {"any-string?", predicate<any_string_test>},
    {"any-block?", predicate<any_block_test>},
    {"series?", predicate<series_test>},
    {"any-word?", predicate<any_word_test>},
    {"any-path?", predicate<any_path_test>},
    {"event?", predicate<never>},
    {"port?", predicate<is_port>},
    {"value?", predicate<value_test>},
};

}  // namespace

void register_typecheck_natives() {
    register_natives(TYPECHECK_NATIVES);
    // Each exact-type name is registered separately with the same handler; the handler later tells
    // the calls apart by that name.
    for (const ExactPredicate& p : EXACT_PREDICATES) {
        NativeBinding b{p.name, native_exact_predicate};
        register_natives(&b, 1);
    }
}

}  // namespace vanto
