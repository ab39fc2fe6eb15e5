#include "boot/startup.h"

#include <cstring>

#include "boot/natives.h"
#include "core/alloc.h"
#include "core/context.h"
#include "core/eval.h"
#include "core/function.h"
#include "core/native.h"
#include "core/series.h"
#include "core/symbol.h"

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
    static const struct { const char* name; int id; } PSEUDO[] = {
        {"series!", T_BLOCK},     {"number!", T_INTEGER},  {"any-type!", T_NONE},  {"any-string!", T_STRING},
        {"any-block!", T_BLOCK},  {"any-function!", T_FUNCTION}, {"hash!", T_BLOCK}, {"list!", T_BLOCK},
        {"map!", T_BLOCK},        {"typeset!", T_BLOCK},   {"symbol!", T_WORD},    {"action!", T_NATIVE},
        {"event!", T_NONE},       {"port!", T_NONE},       {"end!", T_NONE},       {"op!", T_OP},
    };
    for (const auto& p : PSEUDO) set_global(p.name, make_datatype(p.id));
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

Value charset_of(const char* chars, std::size_t n) {
    Series* s = series_make(SER_BYTES, 32);
    series_set_tail(s, 32);
    std::memset(series_bytes(s), 0, 32);
    for (std::size_t i = 0; i < n; i++) {
        uint8_t c = static_cast<uint8_t>(chars[i]);
        series_bytes(s)[c / 8] |= static_cast<uint8_t>(1u << (c % 8));
    }
    return make_series_value(T_BITSET, s);
}

Value charset_of(const char* chars) { return charset_of(chars, std::strlen(chars)); }

void register_charsets() {
    static const char LETTERS[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    set_global("digit", charset_of("0123456789"));
    set_global("alpha", charset_of(LETTERS));
    set_global("letter", charset_of(LETTERS));
    set_global("upper", charset_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ"));
    set_global("lower", charset_of("abcdefghijklmnopqrstuvwxyz"));
    set_global("hex", charset_of("0123456789ABCDEFabcdef"));
    set_global("whitespace", charset_of(" \t\r\n"));
    set_global("punct", charset_of("!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~"));
    set_global("crlf-chars", charset_of("\r\n"));
}

}  // namespace

void startup() {
    mem_init();
    check_stack();  // records where the native stack starts
    g_global = context_new(nullptr, 1024);
    g_current = g_global;
    register_all_natives();
    register_table_natives();
    register_infix_operators();
    register_datatype_words();
    register_constants();
    register_charsets();
}

}  // namespace vanto
