// do, load, save and script?: scripts as text, files and values.
//
// Every text load removes a leading `vanto [...]` header.  `load` gives the
// single value of a one-value text and the block otherwise; `do` evaluates
// the whole block.  Bytes that start with a picture file's signature are
// decoded into an image (none when the picture is damaged), and WAV data
// loads as a sound object, rather than either being read as text.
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
#include "gfx/image.h"
#include "io/file_access.h"
#include "io/local_path.h"
#include "io/native_library.h"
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

// A picture's bytes as an image, or none when they are not a picture.
bool load_picture(const uint8_t* bytes, std::size_t n, Value* out) {
    if (!looks_like_image(bytes, n)) return false;
    *out = decode_image_bytes(bytes, n);
    return true;
}

Value load_from_file(const Value& file) {
    std::string path = local_path(file);
    Value listing;
    if (list_if_directory(path, &listing)) {
        if (listing.type == T_NONE) raise_error("cannot-open", path.c_str());
        return listing;
    }
    // The first bytes tell a picture from a script; only a picture is then
    // read whole here.
    constexpr int64_t SIGNATURE_BYTES = 18;
    Value picture;
    if (Series* head = read_file(path, SIGNATURE_BYTES, SER_BYTES);
        head && looks_like_image(series_bytes(head), static_cast<std::size_t>(head->tail))) {
        Series* all = read_file(path, -1, SER_BYTES);
        if (all && load_picture(series_bytes(all), static_cast<std::size_t>(all->tail), &picture)) return picture;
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
    if ((v.type == T_STRING || v.type == T_FILE) && refinement_used(args, count, "library")) {
        *result = load_native_library(v);
        return;
    }
    switch (v.type) {
        case T_BINARY:
            if (v.index < v.series->tail) {
                const uint8_t* bytes = series_bytes(v.series) + v.index;
                auto n = static_cast<std::size_t>(v.series->tail - v.index);
                if (load_picture(bytes, n, result) || load_wav_bytes(bytes, n, result)) return;
            }
            *result = one_value(load_value_text(v));
            return;
        case T_STRING:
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

// An image goes out as PNG when the name says so or /png asks for it.
bool saved_as_png(const std::string& name, const Value* args, int count) {
    if (refinement_used(args, count, "png")) return true;
    if (name.size() < 4) return false;
    std::string ext = name.substr(name.size() - 4);
    for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    return ext == ".png";
}

void native_save(Value* result, Value* args, int count) {
    *result = args[0];
    // The name is used as written, not resolved against the script's
    // directory.  A name with a 0 byte inside names no file.
    std::string name(value_text(args[0]));
    if (name.empty() || name.find('\0') != std::string::npos) return;
    if (const ImageRecord* img = image_record(args[1]); img && saved_as_png(name, args, count)) {
        // A failure of the writer is silent, like every other failure of save.
        write_png_file(name.c_str(), img);
        return;
    }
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
