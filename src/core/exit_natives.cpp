// Errors and non-local exits: try, attempt, disarm, catch, throw, break,
// return, exit and error.
#include <cstring>
#include <strings.h>

#include "core/alloc.h"
#include "core/context.h"
#include "core/error.h"
#include "core/eval.h"
#include "core/native.h"
#include "core/native_registry.h"
#include "core/series.h"
#include "core/symbol.h"

namespace vanto {

namespace {

// Kinds recorded per error argument in ErrorRecord::arg_kinds; error_arg reads them back to choose
// a word, a string or a datatype block, and EA_ABSENT marks a slot with no text.
enum ArgKindOfError { EA_ABSENT = 0, EA_LIT_WORD = 1, EA_STRING = 2, EA_TYPES = 3, EA_WORD = 4 };

struct ErrorClass {
    const char* raised;   // id as raised
    int code;
    const char* type;
    const char* stored;   // id kept in the error! value
};

// error_value looks up the raised id in the raised column; for example "not-defined" gives code
// 300, type script and the stored id no-value. An id not listed here becomes a user error with
// code 800.
const ErrorClass ERROR_CLASSES[] = {
    {"divide-by-zero", 400, "math", "zero-divide"},
    {"not-defined", 300, "script", "no-value"},
    {"no-arg", 302, "script", "no-arg"},
    {"expect-arg", 303, "script", "expect-arg"},
    {"invalid-arg", 305, "script", "invalid-arg"},
    {"no-field", 305, "script", "no-field"},
    {"out-of-range", 300, "script", "out-of-range"},
    {"cannot-use", 312, "script", "cannot-use"},
    {"past-end", 315, "script", "past-end"},
    {"cannot-open", 500, "access", "cannot-open"},
};

// Returns null for an empty string, so an empty argument is recorded as EA_ABSENT. Otherwise it
// copies the text with its terminator into an atomic block, which holds no pointers.
const char* keep_text(const std::string& s) {
    if (s.empty()) return nullptr;
    char* copy = static_cast<char*>(mem_alloc_atomic(s.size() + 1));
    std::memcpy(copy, s.data(), s.size() + 1);
    return copy;
}

// The error! value `try` gives for a raised error.
Value error_value(const ScriptError& e, Series* near) {
    ErrorRecord* r = mem_new<ErrorRecord>();
    const ErrorClass* cls = nullptr;
    for (const ErrorClass& c : ERROR_CLASSES)
        if (e.id == c.raised) cls = &c;
    r->near = near;
    if (e.id.empty()) {
        r->code = 800;
        r->type_sym = intern("user");
        r->id_sym = intern("error");
    } else if (cls) {
        r->code = cls->code;
        r->type_sym = intern(cls->type);
        r->id_sym = intern(cls->stored);
    } else {
        r->code = 800;
        r->type_sym = intern("user");
        r->id_sym = intern(e.id);
    }
    // Takes the kind only when text was kept, so an empty argument always reads back as none.
    auto set_arg = [&](int i, const std::string& text, int kind) {
        r->args[i] = keep_text(text);
        r->arg_kinds[i] = r->args[i] ? kind : EA_ABSENT;
    };
    const char* stored = symbol_text(r->id_sym);
    if (!std::strcmp(stored, "cannot-use")) {
        set_arg(0, e.arg1, EA_WORD);
        set_arg(1, e.arg2, EA_WORD);
    } else if (!std::strcmp(stored, "expect-arg")) {
        set_arg(0, e.arg1, EA_WORD);
        set_arg(1, e.arg2, EA_WORD);
        set_arg(2, e.arg3, EA_TYPES);
    } else if (!std::strcmp(stored, "invalid-arg")) {
        set_arg(0, e.arg1, EA_WORD);
    } else if (!std::strcmp(stored, "cannot-open")) {
        set_arg(0, e.arg1, EA_STRING);
    } else if (!std::strcmp(stored, "zero-divide") || !std::strcmp(stored, "past-end")) {
        // no arguments
    } else {
        // User errors keep their id as the first argument. For example, throw with no catch raises
        // "no-catch", which gives code 800, type user, id no-catch and arg1 "no-catch"; an empty
        // id leaves all three absent.
        set_arg(0, e.id, EA_STRING);
        set_arg(1, e.arg1, EA_STRING);
        set_arg(2, e.arg2, EA_STRING);
    }
    Value v = make_typed(T_ERROR);
    v.error = r;
    return v;
}

void native_try(Value* result, Value* args, int) {
    Context* saved = g_current;
    try {
        *result = do_block(args[0]);
    } catch (const ScriptError& e) {
        // The error may unwind out of contexts the block had entered, so the saved current context
        // is put back before the result is built.
        g_current = saved;
        *result = error_value(e, holds_cells(args[0].type) ? args[0].series : nullptr);
    }
}

// Like try, but any raised error is swallowed and gives none.
void native_attempt(Value* result, Value* args, int) {
    Context* saved = g_current;
    try {
        *result = do_block(args[0]);
    } catch (const ScriptError&) {
        g_current = saved;
        *result = make_none();
    }
}

// A kind-3 argument: the datatype names of an expect-arg list.
Value datatype_list(const char* text) {
    Value block = make_block(4);
    const char* p = text;
    while (*p) {
        while (*p == ' ') p++;
        const char* start = p;
        while (*p && *p != ' ') p++;
        std::size_t len = static_cast<std::size_t>(p - start);
        // A token over 127 characters is skipped. p has already moved past it, so the loop still
        // advances.
        if (len == 0 || len > 127) continue;
        std::string name(start, len);
        int id = -1;
        // Two names map to one representative type. Other names are matched case-insensitively
        // against every type up to T_LIT_PATH, and unknown names are dropped, so "series! foo"
        // yields a block holding only block!.
        if (!strcasecmp(name.c_str(), "any-string!")) id = T_STRING;
        else if (!strcasecmp(name.c_str(), "series!")) id = T_BLOCK;
        else
            for (int t = 0; t <= T_LIT_PATH; t++)
                if (!strcasecmp(name.c_str(), type_name(t))) id = t;
        if (id >= 0) series_append_cell(block.series, make_datatype(id));
    }
    return block;
}

Value error_arg(const ErrorRecord* r, int i) {
    const char* text = r->args[i];
    // Null or empty text gives none whatever the recorded kind.
    if (!text || !*text) return make_none();
    switch (r->arg_kinds[i]) {
        case EA_LIT_WORD: return make_word(T_LIT_WORD, text);
        case EA_WORD: return make_word(T_WORD, text);
        case EA_TYPES: return datatype_list(text);
        default: return make_string(text);
    }
}

void native_disarm(Value* result, Value* args, int) {
    const Value& err = args[0];
    // A value that is not an error! is returned unchanged.
    if (err.type != T_ERROR) {
        *result = err;
        return;
    }
    const ErrorRecord* r = err.error;
    // Fields go into a fresh object under the global context. A null record, as from error, gives
    // code 0, type user, id error, and none for args and near.
    Context* obj = context_new(g_global);
    context_append(obj, intern("self"), make_object(obj));
    context_append(obj, intern("code"), make_integer(r ? r->code : 0));
    context_append(obj, intern("type"), make_word(T_WORD, r && r->type_sym ? symbol_text(r->type_sym) : "user"));
    context_append(obj, intern("id"), make_word(T_WORD, r && r->id_sym ? symbol_text(r->id_sym) : "error"));
    static const char* const ARG_NAMES[3] = {"arg1", "arg2", "arg3"};
    for (int i = 0; i < 3; i++) context_append(obj, intern(ARG_NAMES[i]), r ? error_arg(r, i) : make_none());
    context_append(obj, intern("near"), r && r->near ? make_series_value(T_BLOCK, r->near) : make_none());
    context_append(obj, intern("where"), make_none());
    *result = make_object(obj);
}

// Counts active catches so that throw can tell whether one exists. The destructor also runs when a
// ScriptError passes through, because catch handles only ThrowSignal.
struct CatchScope {
    CatchScope() { g_catch_depth++; }
    ~CatchScope() { g_catch_depth--; }
};

void native_catch(Value* result, Value* args, int) {
    Context* saved = g_current;
    CatchScope scope;
    try {
        *result = do_block(args[0]);
    } catch (const ThrowSignal&) {
        g_current = saved;
        *result = g_thrown;
        // The thrown value is cleared once taken, so the global does not keep it.
        g_thrown = make_none();
    }
}

void native_throw(Value*, Value* args, int) {
    // With no enclosing catch, the ThrowSignal would have no handler, so a script error is raised
    // instead.
    if (g_catch_depth == 0) raise_error("no-catch");
    g_thrown = args[0];
    throw ThrowSignal{};
}

void native_break(Value* result, Value*, int) {
    // break, return and exit throw nothing. They only set g_exit_state (and the return value) and
    // give none, leaving the unwinding to whatever reads that state.
    g_exit_state = EXIT_BREAK;
    *result = make_none();
}

void native_return(Value* result, Value* args, int) {
    g_return_value = args[0];
    g_exit_state = EXIT_RETURN;
    *result = make_none();
}

void native_exit(Value* result, Value*, int) {
    // exit is return with a value of none.
    g_return_value = make_none();
    g_exit_state = EXIT_RETURN;
    *result = make_none();
}

// An error! with every payload field empty; nothing is raised.
void native_error(Value* result, Value*, int) { *result = make_typed(T_ERROR); }

// Maps each script-level name to its handler; register_exit_natives passes the whole table to
// register_natives.
const NativeBinding EXIT_NATIVES[] = {
    {"try", native_try},       {"attempt", native_attempt}, {"disarm", native_disarm},
    {"catch", native_catch},   {"throw", native_throw},     {"break", native_break},
    {"return", native_return}, {"exit", native_exit},       {"error", native_error},
};

}  // namespace

void register_exit_natives() { register_natives(EXIT_NATIVES); }

}  // namespace vanto
