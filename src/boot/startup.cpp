/*
 * Turns an empty process into a running interpreter in two stages that main calls in order.
 * startup creates the collector and the global context, then fills it with natives, infix
 * operators, datatype words, constants, charsets and a first system object. load_library unpacks
 * and evaluates the embedded library scripts, rebinds chosen words to their table natives after
 * the scripts may have redefined them, completes system, builds the face prototypes and runs
 * optional modules. Every global goes through set_global, so a later assignment to a name replaces
 * an earlier one. Library errors raise out of load_library, except inside modules, which
 * evaluate_module catches and reports.
 */
#include "boot/startup.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <utility>

#include "boot/library.h"
#include "boot/version.h"
#include "core/alloc.h"
#include "core/context.h"
#include "core/error.h"
#include "core/eval.h"
#include "core/function.h"
#include "core/native.h"
#include "core/native_registry.h"
#include "core/series.h"
#include "core/symbol.h"
#include "text/load.h"
#include "text/packed_block.h"
#include "types/bitset.h"
#include "view/window_list.h"

namespace vanto {

namespace {

void set_global(const char* name, const Value& v) { context_set(g_global, intern(name), v); }

// Every row becomes a global native!; a name in two rows ends with the later.
void register_table_natives() {
    for (int row = 0; row < NATIVE_ROW_COUNT; row++)
        set_global(NATIVE_ROWS[row].name, make_function_value(make_native_record(NATIVE_ROWS[row].name, NATIVE_ROWS[row].spec)));
}

// The operator word shares the named native's record, which gets the infix flag.
void register_infix_operators() {
    // Each row is {operator, named word}. A row is skipped when its named word is missing or is
    // neither a native nor a function, so the named natives must already be global when this runs.
    static const char* const PAIRS[][2] = {
        {"+", "add"},        {"-", "subtract"},    {"*", "multiply"},        {"/", "divide"},
        {"**", "power"},     {"//", "remainder"},  {"=", "equal?"},          {"<>", "not-equal?"},
        {"<", "lesser?"},    {">", "greater?"},    {"<=", "lesser-or-equal?"}, {">=", "greater-or-equal?"},
        {"and", "and~"},     {"or", "or~"},        {"xor", "xor~"},
    };
    for (const auto& pair : PAIRS) {
        Value* named = context_find(g_global, intern(pair[1]));
        if (!named || (named->type != T_NATIVE && named->type != T_FUNCTION)) continue;
        named->func->infix = true;
        set_global(pair[0], *named);
    }
}

void register_datatype_words() {
    // Pseudo-type names reuse an existing id; for example, series!, hash! and list! all become the
    // T_BLOCK datatype. Real type names are set afterwards, so a real name that matched one of
    // these would win.
    static const struct { const char* name; int id; } PSEUDO[] = {
        {"series!", T_BLOCK},     {"number!", T_INTEGER},  {"any-type!", T_NONE},  {"any-string!", T_STRING},
        {"any-block!", T_BLOCK},  {"any-function!", T_FUNCTION}, {"hash!", T_BLOCK}, {"list!", T_BLOCK},
        {"map!", T_BLOCK},        {"typeset!", T_BLOCK},   {"symbol!", T_WORD},    {"action!", T_NATIVE},
        {"event!", T_NONE},       {"port!", T_NONE},       {"end!", T_NONE},       {"op!", T_OP},
    };
    for (const auto& p : PSEUDO) set_global(p.name, make_datatype(p.id));
    // Ids from 0 up to, but not including, T_PORT each get a global named by type_name, and
    // datatypes lists the same ids in order in a block sized for T_PORT cells.
    for (int id = 0; id < T_PORT; id++) set_global(type_name(id), make_datatype(id));
    Value all = make_block(T_PORT);
    for (int id = 0; id < T_PORT; id++) series_append_cell(all.series, make_datatype(id));
    set_global("datatypes", all);
}

void register_constants() {
    set_global("true", make_logic(true));
    set_global("false", make_logic(false));
    set_global("none", make_none());
    set_global("newline", make_char('\n'));
    set_global("tab", make_char('\t'));
    set_global("crlf", make_string("\r\n"));
    set_global("space", make_char(' '));
}

// Builds the bitset from the bytes of a C string; because strlen measures it, the set cannot
// contain a zero byte.
Value charset_of(const char* chars) { return make_bitset_of(chars, std::strlen(chars)); }

void register_charsets() {
    static const char LETTERS[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    set_global("digit", charset_of("0123456789"));
    // alpha and letter are two separate bitsets built from the same letters.
    set_global("alpha", charset_of(LETTERS));
    set_global("letter", charset_of(LETTERS));
    set_global("upper", charset_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ"));
    set_global("lower", charset_of("abcdefghijklmnopqrstuvwxyz"));
    set_global("hex", charset_of("0123456789ABCDEFabcdef"));
    set_global("whitespace", charset_of(" \t\r\n"));
    set_global("punct", charset_of("!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~"));
    set_global("crlf-chars", charset_of("\r\n"));
}

Value* global_cell(const char* name) { return context_find(g_global, intern(name)); }

// The field of an object value, or null.
Value* field_of(const Value* object, const char* name) {
    // Null or a non-object yields null, so a chain such as field_of(field_of(system, ...), ...)
    // stops quietly at the first missing link.
    if (!object || object->type != T_OBJECT) return nullptr;
    return context_find(object->context, intern(name));
}

void set_field(const Value* object, const char* name, const Value& v) {
    // Does nothing for null or a non-object, matching field_of.
    if (object && object->type == T_OBJECT) context_set(object->context, intern(name), v);
}

// An object with its own `self` first, then the given fields.
Value new_object(Context* parent, std::initializer_list<std::pair<const char*, Value>> fields) {
    Context* ctx = context_new(parent);
    Value obj = make_object(ctx);
    // self holds the object value that is being built, so the object refers to its own context.
    context_append(ctx, intern("self"), obj);
    for (const auto& f : fields) context_append(ctx, intern(f.first), f.second);
    return obj;
}

void build_first_system() {
    // A minimal system; complete_system_object later replaces options and reads standard, which it
    // uses only when something has made it an object.
    set_global("system", new_object(nullptr, {
        {"version", make_tuple(2, 7, 8)},
        {"product", make_word(T_WORD, "core")},
        {"platform", make_tuple(0, 3, 1)},
        {"options", make_none()},
        {"standard", make_none()},
    }));
}

Value library_block(const char* name) {
    const LibraryText* lib = library_text(name);
    // Returns none rather than raising when the name is not built in, so each caller checks for a
    // block.
    if (!lib) return make_none();
    return unpack_block(lib->packed, lib->size);
}

// The boot block's outer block: only its first four sections run.
void evaluate_boot_block() {
    Value loaded = library_block("boot");
    if (loaded.type != T_BLOCK) return;
    // The outer block is the value the boot script evaluates to, not the loaded block itself.
    Value outer = eval_block(loaded, g_global);
    if (outer.type != T_BLOCK) return;
    // Stops early when fewer than four cells follow the index; a cell that is not a block is
    // skipped but still counts toward the four.
    for (int32_t i = 0; i < 4 && outer.index + i < outer.series->tail; i++) {
        Value section = series_cells(outer.series)[outer.index + i];
        if (section.type == T_BLOCK) eval_block(section, g_global);
    }
}

// Put the table's native back in place of a script definition.
void reregister(const char* name) {
    // A name with no table row keeps whatever definition the script gave it.
    int row = native_row_index(name);
    if (row < 0) return;
    set_global(name, make_function_value(make_native_record(NATIVE_ROWS[row].name, NATIVE_ROWS[row].spec)));
}

void complete_system_object() {
    Value* system = global_cell("system");
    if (!system || system->type != T_OBJECT) return;
    Value sys = *system;
    // words wraps g_global itself, so it also shows globals defined after this point.
    set_field(&sys, "words", make_object(g_global));
    Value* standard = field_of(&sys, "standard");
    Value* standard_script = field_of(standard, "script");
    // header takes system/standard/script when that field exists; otherwise it is none.
    set_field(&sys, "script", new_object(g_global, {
        {"path", make_file("./")},
        {"args", make_block()},
        {"title", make_string("Untitled")},
        {"header", standard_script ? *standard_script : make_none()},
        {"parent", make_none()},
    }));
    set_field(&sys, "options", new_object(g_global, {
        {"boot", make_none()},
        {"home", make_string("./")},
        {"args", make_block()},
        {"script", make_none()},
        {"quiet", make_logic(false)},
    }));

    // Loads a text and returns its first loaded value, or none when the text loads to an empty
    // block.
    auto first_of = [](const char* text) {
        Value b = load_text(text);
        return b.series->tail > 0 ? series_cells(b.series)[0] : make_none();
    };
    set_field(&sys, "version", first_of(VERSION_TEXT));
    set_field(&sys, "core", first_of("2.7.8"));
    set_field(&sys, "build", first_of("1-Jan-2011/16:39:07-8:00"));
    set_field(&sys, "product", make_word(T_WORD, "Didu"));

    // Each listed field of standard that exists also becomes a global; face and feel are replaced
    // right after by build_face_prototypes.
    if (standard && standard->type == T_OBJECT) {
        for (const char* name : {"face", "feel", "error", "port", "para", "font", "sound"})
            if (Value* v = field_of(standard, name)) set_global(name, *v);
    }
}

void build_face_prototypes() {
    Value feel = new_object(g_global, {
        {"detect", make_none()}, {"over", make_none()}, {"engage", make_none()}, {"redo", make_none()},
    });
    Value face = new_object(g_global, {
        {"pane", make_block()},     {"feel", feel},           {"offset", make_pair(0, 0)},
        {"size", make_pair(100, 100)}, {"text", make_string("")}, {"color", make_tuple(0, 0, 0)},
        {"image", make_none()},     {"draw", make_none()},    {"effect", make_none()},
        {"font", make_none()},      {"para", make_none()},    {"edge", make_none()},
        {"data", make_none()},      {"rate", make_none()},    {"actors", make_none()},
        {"options", make_block()},  {"flags", make_block()},  {"state", make_block()},
        {"edge", make_none()},      {"parent", make_none()},  {"action", make_none()},
        {"alt-action", make_none()},
    });
    // The same face and feel values are set as globals and stored in system/standard.
    set_global("face", face);
    set_global("feel", feel);
    Value* system = global_cell("system");
    Value* standard = field_of(system, "standard");
    set_field(standard, "face", face);
    set_field(standard, "feel", feel);
}

// Evaluated as a module: an error stops only the module.
void evaluate_module(const char* name, const Value& block) {
    // g_current is restored and g_exit_state cleared whether or not the module raised, so a stray
    // break or return inside it does not affect later evaluation.
    Context* saved = g_current;
    try {
        do_block(block);
    } catch (const ScriptError& e) {
        std::fflush(stdout);
        std::fprintf(stderr, "** module %s stopped: %s %s %s\n", name, e.id.c_str(), e.arg1.c_str(), e.arg2.c_str());
        std::fflush(stderr);
    }
    g_current = saved;
    g_exit_state = EXIT_NONE;
}


}  // namespace

void startup() {
    mem_init();
    check_stack();  // records where the native stack starts
    g_global = context_new(nullptr, 1024);
    g_current = g_global;
    // Registration order matters: register_infix_operators only binds operators whose named
    // natives are already global.
    register_all_natives();
    register_table_natives();
    register_infix_operators();
    register_datatype_words();
    register_constants();
    register_charsets();
    build_first_system();
}

void load_library() {
    evaluate_boot_block();
    // forall, forskip and round are put back to their table natives right after the boot block,
    // and again further down after the other library scripts have run.
    for (const char* name : {"forall", "forskip", "round"}) reregister(name);
    complete_system_object();
    build_face_prototypes();
    for (const char* name : {"mezz", "protocols", "graphics", "draw", "view"}) {
        Value block = library_block(name);
        if (block.type == T_BLOCK) eval_block(block, g_global);
    }
    // Setting V2_SKIP_VIEW leaves out both the desktop module and the rebinding of alert, unview
    // and request-file.
    if (!std::getenv("V2_SKIP_VIEW")) {
        Value desktop = library_block("desktop");
        if (desktop.type == T_BLOCK) evaluate_module("Didu Desktop", desktop);
        for (const char* name : {"alert", "unview", "request-file"}) reregister(name);
    }
    view::update_screen_size();
    for (const char* name : {"round", "forall", "forskip", "exists?", "rename", "delete", "with", "size?", "dir?",
                             "make-dir", "clean-path", "split-path", "dirize", "suffix?", "apply"})
        reregister(name);
    // V2_EXTRA_MODULE names a file that is run as a module, and an empty value is ignored. An
    // error raised while loading the file is outside evaluate_module's catch, so it raises out of
    // load_library.
    const char* extra = std::getenv("V2_EXTRA_MODULE");
    if (extra && *extra) {
        Value block = load_file(extra);
        if (block.type == T_BLOCK) evaluate_module(extra, block);
    }
    // Evaluation after start-up begins in the global context.
    g_current = g_global;
}

}  // namespace vanto
