// do, load, save and script?: scripts as text, files and values.
//
// Every text load removes a leading `vanto [...]` header.  `load` gives the
// single value of a one-value text and the block otherwise; `do` evaluates
// the whole block.  WAV data, as a binary or a file, loads as a sound
// object; pictures are not decoded yet and load as text like any other.
#include <cstdio>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/eval.h"
#include "core/function.h"
#include "core/native.h"
#include "core/native_registry.h"
#include "core/series.h"
#include "core/symbol.h"
#include "io/file_access.h"
#include "io/local_path.h"
#include "io/sound.h"
#include "io/url_access.h"
#include "text/load.h"
#include "text/mold.h"

namespace vanto {

namespace {

// Load the text of a string or binary from its position.  The copy matters:
// a string may view a binary's series, which has no terminator.
Value load_value_text(const Value& v) {
    std::string_view text = value_text(v);
    return load_bytes(text.data(), text.size());
}

void native_do(Value* result, Value* args, int) {
    const Value& v = args[0];
    switch (v.type) {
        case T_STRING:
            *result = do_block(load_value_text(v));
            return;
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

// Whether the record `load` was called through has a refinement of this
// name (any case) and the call used it.
bool refinement_used(const Value* args, int count, const char* name) {
    const FunctionRecord* f = g_current_native;
    if (!f) return false;
    uint32_t sym = intern(name);
    for (int i = 0; i < f->refinement_count; i++) {
        if (!same_word(f->refinements[i].name, sym)) continue;
        int slot = f->refinements[i].slot;
        return slot >= 0 && slot < count && is_truthy(args[slot]);
    }
    return false;
}

Value load_from_file(const Value& file) {
    std::string path = local_path(file);
    Value listing;
    if (list_if_directory(path, &listing)) {
        if (listing.type == T_NONE) raise_error("cannot-open", path.c_str());
        return listing;
    }
    Value sound;
    if (load_wav_file(path.c_str(), &sound)) return sound;
    return one_value(load_file(path.c_str()));
}

void native_load(Value* result, Value* args, int count);

// What the URL gives (none, a listing, a mailbox block) unless it is text:
// fetched text is loaded as the bytes of a binary would be, with the same
// refinements.
Value load_from_url(const Value& url, const Value* args, int count) {
    Value fetched = read_url(url, false, false);
    if (fetched.type != T_STRING) return fetched;
    std::vector<Value> again(args, args + count);
    again[0] = make_series_value(T_BINARY, fetched.series, fetched.index);
    Value result;
    native_load(&result, again.data(), count);
    return result;
}

void native_load(Value* result, Value* args, int count) {
    const Value& v = args[0];
    // Native libraries are opened by the library interface, which does not
    // exist yet; loading one as a script would be a wrong answer.
    if ((v.type == T_STRING || v.type == T_FILE) && refinement_used(args, count, "library"))
        raise_error("native-not-implemented", "load");
    switch (v.type) {
        case T_STRING:
        case T_BINARY:
            if (v.type == T_BINARY) {
                std::string_view bytes = value_text(v);
                if (load_wav_bytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), result)) return;
            }
            *result = one_value(load_value_text(v));
            return;
        case T_FILE:
            *result = load_from_file(v);
            return;
        case T_URL:
            *result = load_from_url(v, args, count);
            return;
        default:
            *result = v;
    }
}

// What save writes: strings raw, a block's elements molded and separated by
// single spaces (no brackets, no final line feed), anything else molded.
Value saved_text(const Value& v) {
    if (v.type == T_STRING) {
        std::string_view text = value_text(v);
        return make_string(text.data(), text.size());
    }
    if (v.type != T_BLOCK) return mold_value(v);
    Value out = make_string("", 0);
    Series* s = v.series;
    for (int32_t i = v.index < 0 ? 0 : v.index; i < s->tail; i++) {
        if (out.series->tail > 0) series_append_byte(out.series, ' ');
        mold_into(out.series, series_cells(s)[i], true);
    }
    return out;
}

void native_save(Value* result, Value* args, int) {
    *result = args[0];
    // The name is used as written, not resolved against the script's
    // directory.  A name with a 0 byte inside names no file.
    std::string name(value_text(args[0]));
    if (name.empty() || name.find('\0') != std::string::npos) return;
    Value text = saved_text(args[1]);
    std::FILE* f = std::fopen(name.c_str(), "wb");
    if (!f) return;
    std::fwrite(series_chars(text.series), 1, static_cast<std::size_t>(text.series->tail), f);
    std::fclose(f);
}

void native_script_p(Value* result, Value*, int) { *result = make_logic(true); }

const NativeBinding SCRIPT_NATIVES[] = {
    {"do", native_do},
    {"load", native_load},
    {"save", native_save},
    {"script?", native_script_p},
};

}  // namespace

void register_script_natives() { register_natives(SCRIPT_NATIVES); }

}  // namespace vanto
