// Loading native libraries and calling their functions through libffi.
//
// A routine's call description (libffi's cif) is prepared once, when the
// routine is made; a call then only converts the argument cells into C
// values of the declared kinds and hands them to ffi_call.  Nothing here
// runs script code while a library function runs, so no error can unwind
// through the library's frames.
#include <dlfcn.h>
#include <ffi.h>

#include <cstring>
#include <string>
#include <string_view>

#include "core/alloc.h"
#include "core/error.h"
#include "core/function.h"
#include "core/services.h"
#include "core/shared_library.h"
#include "core/symbol.h"
#include "io/native_library.h"
#include "io/native_values.h"

namespace vanto {

namespace {

constexpr int MAX_ROUTINE_ARGS = 16;

struct RoutineRecord {
    LibraryRecord* library;     // what the entry belongs to; checked at each call
    void* entry;
    const char* name;
    int32_t arg_count;
    NativeKind kinds[MAX_ROUTINE_ARGS];
    int16_t slots[MAX_ROUTINE_ARGS];  // argument slot of each, -1 when the spec names none
    bool returns;                     // a return: entry was given
    NativeKind return_kind;
    StructRecord* prototype;          // receives struct results, or null
    ffi_type* types[MAX_ROUTINE_ARGS];
    ffi_cif cif;                      // prepared over `types`
};

// The text of a name: a string's or file's from its position, any other
// value's formed text.  A 0 byte inside would make the loader look up a
// shorter name than the one given, so such a name is refused.
std::string name_text(const Value& v) {
    std::string text = v.type == T_STRING || v.type == T_FILE ? std::string(text_from_position(v))
                                                               : std::string(form_to_text(v));
    if (text.find('\0') != std::string::npos) raise_error("cannot-open", text.c_str());
    return text;
}

const char* collected_copy(const std::string& text) {
    auto* copy = static_cast<char*>(mem_alloc_atomic(text.size() + 1));
    std::memcpy(copy, text.data(), text.size());
    return copy;
}

LibraryRecord* library_of(const Value& v) { return static_cast<LibraryRecord*>(v.handle); }

// libffi, opened when the first routine is made: most scripts call no
// native library, and a linked libffi was loaded by every start-up.
struct Ffi {
    decltype(&::ffi_prep_cif) prep_cif;
    decltype(&::ffi_call) call;
    ffi_type* uint8;
    ffi_type* sint32;
    ffi_type* double_;
    ffi_type* pointer;
    ffi_type* void_;
};

// libffi's functions and types; raises cannot-open when it is missing.
const Ffi& ffi() {
    static Ffi f;
    static const bool ready = [] {
        void* lib = open_shared_library("libffi.so.8");
        find_symbol(lib, "ffi_prep_cif", f.prep_cif);
        find_symbol(lib, "ffi_call", f.call);
        find_symbol(lib, "ffi_type_uint8", f.uint8);
        find_symbol(lib, "ffi_type_sint32", f.sint32);
        find_symbol(lib, "ffi_type_double", f.double_);
        find_symbol(lib, "ffi_type_pointer", f.pointer);
        find_symbol(lib, "ffi_type_void", f.void_);
        return f.prep_cif && f.call && f.uint8 && f.sint32 && f.double_ && f.pointer && f.void_;
    }();
    if (!ready) raise_error("cannot-open", "libffi.so.8");
    return f;
}

ffi_type* ffi_type_of(NativeKind kind) {
    switch (kind) {
        case KIND_CHAR: return ffi().uint8;
        case KIND_DECIMAL: return ffi().double_;
        case KIND_STRING: case KIND_STRUCT: case KIND_NESTED: return ffi().pointer;
        default: return ffi().sint32;
    }
}

NativeKind declared_kind(const Value& type_block) {
    const char* name = type_name_of_spec(type_block);
    return name ? kind_of_type_name(name) : KIND_UNKNOWN;
}

// The spec block of "[struct! [spec]]", or null.
const Value* struct_result_spec(const Value& type_block) {
    const Series* s = type_block.series;
    if (type_block.index + 1 >= s->tail) return nullptr;
    const Value& next = series_cells(s)[type_block.index + 1];
    return next.type == T_BLOCK && declared_kind(type_block) == KIND_STRUCT ? &next : nullptr;
}

int16_t slot_of_argument(const FunctionRecord* f, uint32_t name) {
    for (int i = 0; i < f->arg_count; i++)
        if (f->args[i].name == name) return static_cast<int16_t>(i);
    return -1;
}

// Reads the argument and result declarations of a routine's spec.
void read_routine_spec(RoutineRecord* r, const FunctionRecord* f, const Value& spec) {
    static const uint32_t return_sym = intern("return");
    const Series* s = spec.series;
    const Value* cells = series_cells(s);
    for (int32_t i = spec.index; i + 1 < s->tail; i++) {
        const Value& word = cells[i];
        const Value& type_block = cells[i + 1];
        if (type_block.type != T_BLOCK) continue;
        if (word.type == T_WORD || word.type == T_LIT_WORD) {
            // libffi would pass more, but a C function declared with more
            // parameters than it is given reads garbage: refuse the spec
            // rather than drop arguments.
            if (r->arg_count == MAX_ROUTINE_ARGS) raise_error("invalid-arg", "routine!");
            NativeKind kind = declared_kind(type_block);
            r->kinds[r->arg_count] = kind;
            r->slots[r->arg_count] = slot_of_argument(f, word.word.sym);
            r->types[r->arg_count] = ffi_type_of(kind);
            r->arg_count++;
        } else if (word.type == T_SET_WORD && same_word(word.word.sym, return_sym)) {
            r->returns = true;
            r->return_kind = declared_kind(type_block);
            if (const Value* proto = struct_result_spec(type_block)) r->prototype = struct_from_spec(*proto);
        }
    }
}

// Storage for one C argument.
union CArg {
    int32_t i;
    uint8_t c;
    double d;
    const void* p;
};

// The address of a text for a string argument.  Text series end in a 0
// byte, so their bytes are passed in place; anything else is copied, the
// copy held in *keep for the call.
const void* text_argument(const Value& v, Value* keep) {
    if (v.type == T_NONE || v.type == T_UNSET) return "";
    if (is_any_string(v.type) && v.series->kind == SER_TEXT) {
        int32_t at = v.index < 0 ? 0 : v.index > v.series->tail ? v.series->tail : v.index;
        return series_bytes(v.series) + at;
    }
    std::string_view text;
    if (is_any_string(v.type) || v.type == T_BINARY) {
        text = text_from_position(v);
    } else {
        *keep = form_value(v);
        return series_bytes(keep->series);
    }
    if (text.empty()) return "";
    *keep = make_string(text.data(), text.size());
    return series_bytes(keep->series);
}

void convert_argument(NativeKind kind, const Value& v, CArg* out, Value* keep) {
    switch (kind) {
        case KIND_CHAR: out->c = static_cast<uint8_t>(native_int32(v)); return;
        case KIND_DECIMAL: out->d = native_double(v); return;
        case KIND_STRING: out->p = text_argument(v, keep); return;
        case KIND_STRUCT: case KIND_NESTED:
            out->p = v.type == T_STRUCT ? static_cast<StructRecord*>(v.handle)->data : nullptr;
            return;
        case KIND_INTEGER: case KIND_LOGIC: out->i = native_int32(v); return;
        default: out->i = 0; return;
    }
}

Value convert_result(const RoutineRecord* r, ffi_sarg word, double d, const void* p) {
    if (!r->returns) return make_unset();
    switch (r->return_kind) {
        case KIND_CHAR: return make_char(static_cast<uint8_t>(word));
        case KIND_LOGIC: return make_logic(static_cast<int32_t>(word) != 0);
        case KIND_DECIMAL: return make_decimal(d);
        case KIND_STRING: return p ? make_string(static_cast<const char*>(p)) : make_none();
        case KIND_STRUCT: case KIND_NESTED:
            // Every call reuses the one prototype, as its callers expect.
            if (!r->prototype || !p) return make_none();
            std::memcpy(r->prototype->data, p, static_cast<std::size_t>(r->prototype->size));
            return make_struct_value(r->prototype);
        default: return make_integer(static_cast<int32_t>(word));
    }
}

}  // namespace

Value load_native_library(const Value& name) {
    std::string text = name_text(name);
    void* handle = dlopen(text.c_str(), RTLD_NOW | RTLD_LOCAL);
    // A short name ("m", "libfoo") gets the platform's suffix once.
    if (!handle && text.find('.') == std::string::npos) handle = dlopen((text + ".so").c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) raise_error("cannot-open", text.c_str());
    auto* lib = mem_new<LibraryRecord>();
    lib->handle = handle;
    lib->name = collected_copy(text);
    Value v = make_typed(T_LIBRARY);
    v.handle = lib;
    return v;
}

void free_native_library(const Value& lib) {
    LibraryRecord* r = library_of(lib);
    if (!r || !r->handle) return;
    dlclose(r->handle);
    r->handle = nullptr;
}

Value make_routine(const Value& spec, const Value& library, const Value& name) {
    if (library.type != T_LIBRARY || !library_of(library)) raise_error("invalid-arg", "routine!");
    LibraryRecord* lib = library_of(library);
    if (!lib->handle) raise_error("invalid-arg", "library!");
    if (spec.type != T_BLOCK) raise_error("invalid-arg", "routine!");
    std::string text = name_text(name);
    dlerror();
    void* entry = dlsym(lib->handle, text.c_str());
    if (!entry) raise_error("cannot-open", text.c_str());

    FunctionRecord* f = make_declared_native(spec);
    auto* r = mem_new<RoutineRecord>();
    r->library = lib;
    r->entry = entry;
    r->name = collected_copy(text);
    read_routine_spec(r, f, spec);
    ffi_type* result_type = r->returns ? ffi_type_of(r->return_kind) : ffi().void_;
    if (ffi().prep_cif(&r->cif, FFI_DEFAULT_ABI, static_cast<unsigned>(r->arg_count), result_type, r->types) != FFI_OK)
        raise_error("invalid-arg", "routine!");
    f->routine = true;
    f->routine_data = r;
    f->name = intern(text);
    return make_function_value(f);
}

Value call_routine(FunctionRecord* f, const Value* args, int count) {
    auto* r = static_cast<RoutineRecord*>(f->routine_data);
    // The library's code is no longer mapped once it has been freed.
    if (!r->library->handle) raise_error("invalid-arg", "library!");
    CArg values[MAX_ROUTINE_ARGS];
    void* pointers[MAX_ROUTINE_ARGS];
    Value keep[MAX_ROUTINE_ARGS];
    for (int i = 0; i < r->arg_count; i++) {
        int slot = r->slots[i];
        Value none = make_none();
        const Value& v = slot >= 0 && slot < count ? args[slot] : none;
        convert_argument(r->kinds[i], v, &values[i], &keep[i]);
        pointers[i] = &values[i];
    }
    union {
        ffi_arg word;
        double d;
        void* p;
    } result{};
    ffi().call(&r->cif, FFI_FN(r->entry), &result, pointers);
    const bool is_double = r->returns && r->return_kind == KIND_DECIMAL;
    const bool is_pointer = r->returns && ffi_type_of(r->return_kind) == ffi().pointer;
    return convert_result(r, is_double || is_pointer ? 0 : static_cast<ffi_sarg>(result.word),
                          is_double ? result.d : 0.0, is_pointer ? result.p : nullptr);
}

}  // namespace vanto
