// enbase, debase, dehex and to-hex, and the natives that accept their
// argument and change nothing (protect, unprotect, encloak, decloak, secure).
//
// None of them raises an error: a datatype they do not handle gives an empty
// result or the argument itself, and malformed text decodes as far as it goes.
#include <cmath>
#include <cstdio>

#include "codec/base.h"
#include "codec/byte_span.h"
#include "codec/checksum.h"
#include "codec/compress.h"
#include "core/native.h"
#include "core/native_registry.h"
#include "core/series.h"

namespace vanto {

namespace {

// The base named by /base: only the integers 2 and 16 select those bases;
// anything else, the refinement's absence included, means 64.  The test is
// on the full 64-bit integer so that 2^32 + 2 does not pass for 2.
int chosen_base(const Value* args, int count) {
    if (count < 3 || args[2].type != T_INTEGER) return 64;
    int64_t base = args[2].integer;
    return base == 2 || base == 16 ? static_cast<int>(base) : 64;
}

void native_enbase(Value* result, Value* args, int count) {
    const Value& v = args[0];
    ByteSpan in = v.type == T_BINARY ? bytes_from_head(v)
                  : v.type == T_STRING ? bytes_at_position(v)
                                       : ByteSpan{nullptr, 0};
    int base = chosen_base(args, count);
    std::size_t chars = base_text_length(base, in.size);
    Series* s = series_make(SER_TEXT, static_cast<int64_t>(chars));
    if (in.size > 0) base_encode(base, in.data, in.size, series_chars(s));
    series_set_tail(s, static_cast<int64_t>(chars));
    *result = make_series_value(T_STRING, s);
}

void native_debase(Value* result, Value* args, int count) {
    const Value& v = args[0];
    ByteSpan in = v.type == T_STRING ? bytes_at_position(v) : ByteSpan{nullptr, 0};
    int base = chosen_base(args, count);
    Series* s = series_make(SER_BYTES, static_cast<int64_t>(base_decoded_bound(base, in.size)));
    uint8_t* start = series_bytes(s);
    uint8_t* end = in.size > 0 ? base_decode(base, reinterpret_cast<const char*>(in.data), in.size, start) : start;
    series_set_tail(s, end - start);
    *result = make_series_value(T_BINARY, s);
}

// URL-style decoding: "%" and two hex digits give that byte; everything
// else, "+" and a "%" without two digits included, is kept as it is.
void native_dehex(Value* result, Value* args, int) {
    const Value& v = args[0];
    if (v.type != T_STRING) {
        *result = v;
        return;
    }
    ByteSpan in = bytes_at_position(v);
    Series* s = series_make(SER_TEXT, static_cast<int64_t>(in.size));
    uint8_t* out = series_bytes(s);
    std::size_t n = 0;
    for (std::size_t i = 0; i < in.size; i++) {
        int high = in.data[i] == '%' && i + 2 < in.size ? hex_digit_value(in.data[i + 1]) : -1;
        int low = high >= 0 ? hex_digit_value(in.data[i + 2]) : -1;
        if (low >= 0) {
            out[n++] = static_cast<uint8_t>(high << 4 | low);
            i += 2;
        } else {
            out[n++] = in.data[i];
        }
    }
    series_set_tail(s, static_cast<int64_t>(n));
    *result = make_series_value(T_STRING, s);
}

// Low 32 bits of a decimal rounded half away from zero.  Taken through
// fmod so that values outside the 64-bit range (and their low bits, which
// are zero) need no undefined conversion.
uint32_t low_bits_of_decimal(double d) {
    if (!std::isfinite(d)) return 0;
    double r = std::fmod(std::round(d), 4294967296.0);
    if (r < 0) r += 4294967296.0;
    return static_cast<uint32_t>(r);
}

void native_to_hex(Value* result, Value* args, int) {
    const Value& v = args[0];
    uint32_t n = 0;
    if (v.type == T_INTEGER) n = static_cast<uint32_t>(v.integer);
    else if (v.type == T_CHAR) n = v.chr;
    else if (v.type == T_DECIMAL) n = low_bits_of_decimal(v.decimal);
    char text[9];
    std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(n));
    *result = make_text(T_ISSUE, text, 8);
}

// protect, unprotect, encloak, decloak and secure: no protection, cloaking
// or security policy is kept, so each gives back its first argument.
void native_first_argument(Value* result, Value* args, int) { *result = args[0]; }

const NativeBinding ENCODE_NATIVES[] = {
    {"enbase", native_enbase},
    {"debase", native_debase},
    {"dehex", native_dehex},
    {"to-hex", native_to_hex},
    {"protect", native_first_argument},
    {"unprotect", native_first_argument},
    {"encloak", native_first_argument},
    {"decloak", native_first_argument},
    {"secure", native_first_argument},
};

}  // namespace

void register_codec_natives() {
    register_natives(ENCODE_NATIVES);
    register_checksum_natives();
    register_compress_natives();
}

}  // namespace vanto
