// Fuzz target for decompress: any bytes must inflate or give none without
// crashing, hanging or touching memory out of bounds.  Two oracles check the
// bytes it gives: whenever zlib's own raw inflater reaches the end of the
// same deflate data, both must agree, and compress followed by decompress
// must give the input back.
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/native_registry.h"
#include "core/alloc.h"
#include "core/native.h"
#include "core/series.h"

namespace {

void start_once() {
    static const bool started = [] {
        vanto::mem_init();
        vanto::register_codec_natives();
        return true;
    }();
    (void)started;
}

vanto::Value call(const char* native, const vanto::Value& value) {
    vanto::Value args[1] = {value};
    vanto::Value result;
    vanto::native_handler(vanto::native_row_index(native))(&result, args, 1);
    return result;
}

// zlib's raw inflate of the deflate data after the two header bytes; false
// unless it reaches the end of the final block.
bool zlib_inflate(const uint8_t* data, std::size_t size, std::vector<uint8_t>& out) {
    if (size < 2) return false;
    z_stream z{};
    if (inflateInit2(&z, -15) != Z_OK) return false;
    z.next_in = const_cast<Bytef*>(data + 2);
    z.avail_in = static_cast<uInt>(size - 2);
    int status = Z_OK;
    uint8_t chunk[16384];
    while (status == Z_OK) {
        z.next_out = chunk;
        z.avail_out = sizeof chunk;
        status = inflate(&z, Z_NO_FLUSH);
        out.insert(out.end(), chunk, chunk + (sizeof chunk - z.avail_out));
        if (status == Z_BUF_ERROR && z.avail_in == 0) break;
    }
    inflateEnd(&z);
    return status == Z_STREAM_END;
}

bool holds(const vanto::Value& v, const uint8_t* bytes, std::size_t n) {
    return v.type == vanto::T_STRING && static_cast<std::size_t>(v.series->tail) == n &&
           (n == 0 || std::memcmp(vanto::series_bytes(v.series), bytes, n) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    // Only the codec natives are needed, and start-up's records would not
    // survive mem_release_all(), so nothing else is started.
    start_once();
    vanto::Value input = vanto::make_binary(data, size);

    vanto::Value inflated = call("decompress", input);
    if (inflated.type != vanto::T_STRING && inflated.type != vanto::T_NONE) std::abort();
    std::vector<uint8_t> expected;
    if (size >= 2 && data[0] == 0x78 && zlib_inflate(data, size, expected) &&
        !holds(inflated, expected.data(), expected.size()))
        std::abort();

    if (!holds(call("decompress", call("compress", input)), data, size)) std::abort();

    vanto::mem_release_all();
    return 0;
}
