#include "codec/compress.h"

#include <zlib.h>

#include <climits>
#include <cstring>
#include <new>

#include "codec/byte_span.h"
#include "codec/inflate.h"
#include "core/native.h"
#include "core/series.h"

namespace vanto {

std::size_t compress_bound(std::size_t n) { return n + (n >> 12) + (n >> 14) + (n >> 25) + 13; }

namespace {

constexpr std::size_t LENGTH_TRAILER = 4;

// Deflates the bytes into a fresh binary; none when zlib does not finish the
// stream in the room it was given.
Value compress_bytes(ByteSpan in) {
    std::size_t room = compress_bound(in.size);
    Series* s;
    try {
        s = series_make(SER_BYTES, static_cast<int64_t>(room + LENGTH_TRAILER));
    } catch (const std::bad_alloc&) {
        return make_none();  // more than a series can hold
    }
    z_stream z{};
    if (deflateInit2(&z, 6, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return make_none();
    static const uint8_t nothing = 0;  // zlib wants a pointer even for no bytes
    z.next_in = const_cast<Bytef*>(in.size ? in.data : &nothing);
    z.avail_in = static_cast<uInt>(in.size);
    z.next_out = series_bytes(s);
    z.avail_out = static_cast<uInt>(room);
    int status = deflate(&z, Z_FINISH);
    std::size_t written = z.total_out;
    deflateEnd(&z);
    if (status != Z_STREAM_END) return make_none();

    uint32_t n = static_cast<uint32_t>(in.size);
    uint8_t* trailer = series_bytes(s) + written;
    for (std::size_t i = 0; i < LENGTH_TRAILER; i++) trailer[i] = static_cast<uint8_t>(n >> (8 * i));
    series_set_tail(s, static_cast<int64_t>(written + LENGTH_TRAILER));
    return make_series_value(T_BINARY, s);
}

// A string reads from its position, a binary from its head.
void native_compress(Value* result, Value* args, int) {
    const Value& v = args[0];
    if (v.type == T_STRING) *result = compress_bytes(bytes_at_position(v));
    else if (v.type == T_BINARY) *result = compress_bytes(bytes_from_head(v));
    else *result = v;
}

void native_decompress(Value* result, Value* args, int) {
    const Value& v = args[0];
    if (v.type != T_BINARY) {
        *result = v;
        return;
    }
    ByteSpan in = bytes_from_head(v);
    ByteBuffer out;
    // The result is a string series, whose length and terminator must fit
    // in a 32-bit position.
    constexpr std::size_t MAX_STRING = INT32_MAX - 2;
    if (!inflate_zlib(in.data, in.size, out, MAX_STRING)) {
        *result = make_none();
        return;
    }
    *result = make_string(reinterpret_cast<const char*>(out.data()), out.size());
}

const NativeBinding COMPRESS_NATIVES[] = {
    {"compress", native_compress},
    {"decompress", native_decompress},
};

}  // namespace

void register_compress_natives() { register_natives(COMPRESS_NATIVES); }

}  // namespace vanto
