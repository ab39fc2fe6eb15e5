// struct! values: a typed field list laid out packed over a byte block.
//
// The layout, sizes and ownership rules are described in native_library.h.
// Reads and writes go through memcpy, since packed fields sit at any
// offset.  A pointer field is read from the data itself, so a struct that a
// library filled through a pointer shows the text the library put there; a
// struct made from bytes gets its pointer fields cleared, since addresses
// copied from elsewhere point at memory nothing here keeps alive.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>
#include <strings.h>

#include "core/alloc.h"
#include "core/error.h"
#include "core/eval.h"
#include "core/series.h"
#include "core/services.h"
#include "core/symbol.h"
#include "io/native_library.h"
#include "io/native_values.h"

namespace vanto {

namespace {

// A spec whose nested structs go deeper than this (a block holding itself,
// say) is refused rather than followed; so is one that names more fields
// in all than the budget, counting a nested spec each time it is used
// (each level naming the one below twice would double the work per level).
constexpr int MAX_NESTING = 32;
constexpr int64_t FIELD_BUDGET = int64_t{1} << 20;
// Largest struct a spec may describe.
constexpr int64_t MAX_STRUCT_SIZE = int64_t{1} << 30;

struct KindName {
    const char* name;
    NativeKind kind;
};

constexpr KindName KIND_NAMES[] = {
    {"integer!", KIND_INTEGER}, {"integer", KIND_INTEGER}, {"int", KIND_INTEGER},   {"long", KIND_INTEGER},
    {"int32", KIND_INTEGER},    {"word", KIND_INTEGER},    {"char!", KIND_CHAR},     {"char", KIND_CHAR},
    {"byte", KIND_CHAR},        {"int8", KIND_CHAR},       {"logic!", KIND_LOGIC},   {"logic", KIND_LOGIC},
    {"bool", KIND_LOGIC},       {"boolean", KIND_LOGIC},   {"string!", KIND_STRING}, {"string", KIND_STRING},
    {"file!", KIND_STRING},     {"c-string", KIND_STRING}, {"decimal!", KIND_DECIMAL}, {"decimal", KIND_DECIMAL},
    {"float", KIND_DECIMAL},    {"double", KIND_DECIMAL},  {"pair!", KIND_PAIR},     {"pair", KIND_PAIR},
    {"struct!", KIND_STRUCT},   {"struct", KIND_STRUCT},
};

StructRecord* record_of(const Value& s) { return static_cast<StructRecord*>(s.handle); }

[[noreturn]] void bad_spec() { raise_error("invalid-arg", "struct!"); }

// The block after a field word when there is one.
const Value* type_block_after(const Value* cells, int32_t i, int32_t tail) {
    if (!(cells[i].type == T_WORD || cells[i].type == T_LIT_WORD)) return nullptr;
    if (i + 1 >= tail || cells[i + 1].type != T_BLOCK) return nullptr;
    return &cells[i + 1];
}

// A field "struct! [spec]" lays the nested spec out in place.
const Value* nested_spec(const Value& type_block) {
    const Series* s = type_block.series;
    int32_t at = type_block.index;
    if (at + 1 >= s->tail) return nullptr;
    const Value* cells = series_cells(s);
    if (cells[at + 1].type != T_BLOCK) return nullptr;
    const char* name = type_name_of_spec(type_block);
    return name && kind_of_type_name(name) == KIND_STRUCT ? &cells[at + 1] : nullptr;
}

int64_t spec_size(const Value& spec, int depth, int64_t& budget);

int64_t field_size(NativeKind kind, const Value* nested, int depth, int64_t& budget) {
    switch (kind) {
        case KIND_CHAR: return 1;
        case KIND_DECIMAL: case KIND_PAIR: case KIND_STRING: case KIND_STRUCT: return 8;
        case KIND_NESTED: return spec_size(*nested, depth + 1, budget);
        default: return 4;
    }
}

// The kind of the field whose type block this is: "struct!" followed by a
// spec is laid out inline, a name nothing knows is an integer.
NativeKind field_kind(const Value& type_block, const Value** nested) {
    *nested = nested_spec(type_block);
    if (*nested) return KIND_NESTED;
    const char* name = type_name_of_spec(type_block);
    NativeKind kind = name ? kind_of_type_name(name) : KIND_INTEGER;
    return kind == KIND_UNKNOWN ? KIND_INTEGER : kind;
}

int64_t spec_size(const Value& spec, int depth, int64_t& budget) {
    if (depth > MAX_NESTING) bad_spec();
    const Series* s = spec.series;
    const Value* cells = series_cells(s);
    int64_t size = 0;
    for (int32_t i = spec.index; i < s->tail; i++) {
        const Value* type_block = type_block_after(cells, i, s->tail);
        if (!type_block) continue;
        if (--budget < 0) bad_spec();
        const Value* nested;
        NativeKind kind = field_kind(*type_block, &nested);
        size += field_size(kind, nested, depth, budget);
        if (size > MAX_STRUCT_SIZE) bad_spec();
    }
    return size;
}

const StructField* find_field(const StructRecord* r, const Value& key) {
    if (is_any_word(key.type)) {
        for (int i = 0; i < r->field_count; i++)
            if (same_word(r->fields[i].name, key.word.sym)) return &r->fields[i];
    }
    raise_error("no-field", is_any_word(key.type) ? symbol_text(key.word.sym) : form_to_text(key));
}

int32_t read_i32(const uint8_t* p) {
    int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
void write_i32(uint8_t* p, int32_t v) { std::memcpy(p, &v, 4); }

void* read_pointer(const uint8_t* p) {
    void* v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
void write_pointer(uint8_t* p, const void* v) { std::memcpy(p, &v, sizeof v); }

// A nested field is read and written as an integer, but never past its own
// bytes: one smaller than 4 bytes would otherwise reach into its neighbour
// or past the end of the data.
int32_t read_nested(const uint8_t* p, int32_t size) {
    int32_t v = 0;
    std::memcpy(&v, p, size < 4 ? size : 4);
    return v;
}
void write_nested(uint8_t* p, int32_t size, int32_t v) { std::memcpy(p, &v, size < 4 ? size : 4); }

Value read_field(const StructRecord* r, int i) {
    const StructField& f = r->fields[i];
    const uint8_t* p = r->data + f.offset;
    switch (f.kind) {
        case KIND_LOGIC: return make_logic(read_i32(p) != 0);
        case KIND_CHAR: return make_char(*p);
        case KIND_DECIMAL: {
            double d;
            std::memcpy(&d, p, 8);
            return make_decimal(d);
        }
        case KIND_PAIR: return make_pair(read_i32(p), read_i32(p + 4));
        case KIND_STRING: {
            const char* text = static_cast<const char*>(read_pointer(p));
            return text ? make_string(text) : make_none();
        }
        case KIND_STRUCT: {
            // The struct it was set to, as long as the field still points at
            // that struct's data.
            auto* held = static_cast<StructRecord*>(r->owned[i]);
            return held && read_pointer(p) == held->data ? make_struct_value(held) : make_none();
        }
        case KIND_NESTED: return make_integer(read_nested(p, f.size));
        default: return make_integer(read_i32(p));
    }
}

// The owned zero-terminated copy a string field points at.
char* owned_text(const Value& v) {
    std::string formed;
    std::string_view text;
    if (is_any_string(v.type)) {
        text = text_from_position(v);
    } else {
        formed = form_to_text(v);
        text = formed;
    }
    auto* copy = static_cast<char*>(mem_alloc_atomic(text.size() + 1));
    if (!text.empty()) std::memcpy(copy, text.data(), text.size());
    return copy;
}

void write_field(StructRecord* r, int i, const Value& v) {
    const StructField& f = r->fields[i];
    uint8_t* p = r->data + f.offset;
    switch (f.kind) {
        case KIND_LOGIC:
            write_i32(p, is_truthy(v) ? 1 : 0);
            return;
        case KIND_CHAR:
            *p = v.type == T_CHAR ? v.chr : v.type == T_INTEGER ? static_cast<uint8_t>(v.integer) : 0;
            return;
        case KIND_DECIMAL: {
            double d = native_double(v);
            std::memcpy(p, &d, 8);
            return;
        }
        case KIND_PAIR:
            write_i32(p, v.type == T_PAIR ? static_cast<int32_t>(v.pair.x) : 0);
            write_i32(p + 4, v.type == T_PAIR ? static_cast<int32_t>(v.pair.y) : 0);
            return;
        case KIND_STRING: {
            char* copy = v.type == T_NONE ? nullptr : owned_text(v);
            r->owned[i] = copy;
            write_pointer(p, copy);
            return;
        }
        case KIND_STRUCT:
            if (v.type != T_STRUCT) return;
            r->owned[i] = record_of(v);
            write_pointer(p, record_of(v)->data);
            return;
        case KIND_NESTED:
            write_nested(p, f.size, native_int32(v));
            return;
        default:
            write_i32(p, native_int32(v));
            return;
    }
}

void clear_pointer_fields(StructRecord* r) {
    for (int i = 0; i < r->field_count; i++) {
        const StructField& f = r->fields[i];
        if (f.kind == KIND_STRING || f.kind == KIND_STRUCT) write_pointer(r->data + f.offset, nullptr);
    }
}

void append_text(Series* out, std::string_view text) { series_append_bytes(out, text.data(), text.size()); }

}  // namespace

NativeKind kind_of_type_name(const char* name) {
    for (const KindName& k : KIND_NAMES)
        if (strcasecmp(k.name, name) == 0) return k.kind;
    return KIND_UNKNOWN;
}

const char* type_name_of_spec(const Value& type_block) {
    const Series* s = type_block.series;
    if (type_block.index >= s->tail) return nullptr;
    const Value& first = series_cells(s)[type_block.index];
    if (is_any_string(first.type)) {
        std::string_view text = text_from_position(first);
        auto* copy = static_cast<char*>(mem_alloc_atomic(text.size() + 1));
        if (!text.empty()) std::memcpy(copy, text.data(), text.size());
        return copy;
    }
    if (first.type == T_WORD || first.type == T_LIT_WORD) return symbol_text(first.word.sym);
    if (first.type == T_DATATYPE) return type_name(first.datatype);
    if (first.type == T_STRUCT) return "struct!";
    return nullptr;
}

StructRecord* struct_from_spec(const Value& spec) {
    if (spec.type != T_BLOCK) bad_spec();
    const Series* s = spec.series;
    const Value* cells = series_cells(s);
    int count = 0;
    for (int32_t i = spec.index; i < s->tail; i++)
        if (type_block_after(cells, i, s->tail)) count++;

    auto* r = mem_new<StructRecord>();
    r->field_count = count;
    r->fields = static_cast<StructField*>(mem_alloc(sizeof(StructField) * (count + 1)));
    r->owned = static_cast<void**>(mem_alloc(sizeof(void*) * (count + 1)));
    int64_t offset = 0;
    int64_t budget = FIELD_BUDGET;
    int n = 0;
    for (int32_t i = spec.index; i < s->tail && n < count; i++) {
        const Value* type_block = type_block_after(cells, i, s->tail);
        if (!type_block) continue;
        StructField& f = r->fields[n++];
        const Value* nested;
        f.name = cells[i].word.sym;
        f.kind = field_kind(*type_block, &nested);
        const char* name = type_name_of_spec(*type_block);
        f.type_name = name ? name : "integer!";
        int64_t size = field_size(f.kind, nested, 0, budget);
        if (offset + size > MAX_STRUCT_SIZE) bad_spec();
        f.offset = static_cast<int32_t>(offset);
        f.size = static_cast<int32_t>(size);
        offset += size;
    }
    r->size = static_cast<int32_t>(offset);
    r->data = static_cast<uint8_t*>(mem_alloc_atomic(static_cast<std::size_t>(offset > 0 ? offset : 1)));
    return r;
}

Value make_struct_value(StructRecord* s) {
    Value v = make_typed(T_STRUCT);
    v.handle = s;
    return v;
}

Value make_struct(const Value& spec, const Value& values) {
    StructRecord* r = struct_from_spec(spec);
    if (values.type == T_BLOCK) {
        const Series* s = values.series;
        int n = 0;
        for (int32_t i = values.index; i < s->tail && n < r->field_count; i++, n++)
            write_field(r, n, series_cells(s)[i]);
    } else if (values.type == T_BINARY) {
        std::string_view bytes = text_from_position(values);
        if (!bytes.empty() && bytes.size() == static_cast<std::size_t>(r->size)) {
            std::memcpy(r->data, bytes.data(), bytes.size());
            clear_pointer_fields(r);
        }
    }
    return make_struct_value(r);
}

Value struct_get_field(const Value& s, const Value& key) {
    const StructRecord* r = record_of(s);
    return read_field(r, static_cast<int>(find_field(r, key) - r->fields));
}

void struct_set_field(const Value& s, const Value& key, const Value& v) {
    StructRecord* r = record_of(s);
    write_field(r, static_cast<int>(find_field(r, key) - r->fields), v);
}

Value struct_ordinal(const Value& s, int64_t n) {
    const StructRecord* r = record_of(s);
    switch (n) {
        case 1: {
            Value names = make_block(r->field_count);
            for (int i = 0; i < r->field_count; i++)
                series_append_cell(names.series, make_word_sym(T_WORD, r->fields[i].name));
            return names;
        }
        case 2: {
            Value values = make_block(r->field_count);
            for (int i = 0; i < r->field_count; i++) series_append_cell(values.series, read_field(r, i));
            return values;
        }
        case 3: return make_binary(r->data, static_cast<std::size_t>(r->size));
        default: return make_none();
    }
}

Value struct_description(const Value& s) {
    // A struct field may lead back to a struct being written: that one is
    // written as an ellipsis, as mold does for a block inside itself.
    static std::vector<const StructRecord*> open;
    const StructRecord* r = record_of(s);
    for (const StructRecord* o : open)
        if (o == r) return make_string("make struct! [...]");
    check_stack();
    struct Open {
        Open(const StructRecord* r) { open.push_back(r); }
        ~Open() { open.pop_back(); }
    } entered(r);
    Value text = make_string("make struct! [");
    Series* out = text.series;
    for (int i = 0; i < r->field_count; i++) {
        if (i) series_append_byte(out, ' ');
        append_text(out, symbol_text(r->fields[i].name));
        append_text(out, " [");
        append_text(out, r->fields[i].type_name);
        series_append_byte(out, ']');
    }
    append_text(out, "] [");
    for (int i = 0; i < r->field_count; i++) {
        if (i) series_append_byte(out, ' ');
        Value molded = mold_value(read_field(r, i));
        append_text(out, text_from_position(molded));
    }
    series_append_byte(out, ']');
    return text;
}

}  // namespace vanto
