// vanto-codecbench: runs one codec native over the bytes of a file, for the
// codec benchmark (bench/run-codec.sh) while scripts cannot read files yet.
//
//   vanto-codecbench read FILE         only read the file into a binary!
//   vanto-codecbench secure FILE       checksum/secure of it
//   vanto-codecbench compress FILE     compress it
//   vanto-codecbench decompress FILE   decompress it (FILE holds a zlib stream)
//
// With a count N after FILE, the native runs N times and the best time of
// one run is printed ("best 12.345 ms"): on a busy machine the minimum of
// in-process runs is a steadier figure than whole-process times.
//
// The natives are called through the native table, as a script would call
// them; the result's size (or the digest) is printed so nothing is optimised
// away and a wrong run shows.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/native_registry.h"
#include "codec/base.h"
#include "core/alloc.h"
#include "core/native.h"
#include "core/series.h"

namespace {

// The file's bytes straight into a binary!, as reading a file would give.
bool read_file(const char* path, vanto::Value& out) {
    std::FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    std::fseek(f, 0, SEEK_END);
    long size = std::ftell(f);
    std::fseek(f, 0, SEEK_SET);
    vanto::Series* s = vanto::series_make(vanto::SER_BYTES, size > 0 ? size : 0);
    std::size_t n = std::fread(vanto::series_bytes(s), 1, static_cast<std::size_t>(size > 0 ? size : 0), f);
    std::fclose(f);
    vanto::series_set_tail(s, static_cast<int64_t>(n));
    out = vanto::make_series_value(vanto::T_BINARY, s);
    return static_cast<long>(n) == size;
}

vanto::Value call(const char* native, vanto::Value* args, int count) {
    vanto::Value result;
    vanto::native_handler(vanto::native_row_index(native))(&result, args, count);
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::fputs("usage: vanto-codecbench read|secure|compress|decompress FILE [N]\n", stderr);
        return 2;
    }
    const char* mode = argv[1];
    vanto::mem_init();
    vanto::register_codec_natives();
    vanto::Value data;
    if (!read_file(argv[2], data)) {
        std::perror(argv[2]);
        return 1;
    }
    bool secure = std::strcmp(mode, "secure") == 0;
    if (!secure && std::strcmp(mode, "read") != 0 && std::strcmp(mode, "compress") != 0 &&
        std::strcmp(mode, "decompress") != 0) {
        std::fprintf(stderr, "unknown mode %s\n", mode);
        return 2;
    }
    int repeat = argc == 4 ? std::atoi(argv[3]) : 1;
    double best_ms = 1e300;
    vanto::Value result = data;
    for (int i = 0; i < repeat; i++) {
        auto start = std::chrono::steady_clock::now();
        if (secure) {
            vanto::Value args[9] = {data, vanto::make_none(), vanto::make_logic(true)};
            result = call("checksum", args, 9);
        } else if (std::strcmp(mode, "read") != 0) {
            result = call(mode, &data, 1);
        }
        std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
        if (took.count() < best_ms) best_ms = took.count();
    }
    if (argc == 4) std::printf("best %.3f ms\n", best_ms);
    if (result.type == vanto::T_NONE) {
        std::puts("none");
        return 1;
    }
    const vanto::Series* s = result.series;
    if (std::strcmp(mode, "secure") == 0) {
        char hex[41] = {};
        vanto::base_encode(16, vanto::series_bytes(s), static_cast<std::size_t>(s->tail), hex);
        std::printf("%s\n", hex);
    } else {
        std::printf("%d bytes\n", s->tail);
    }
    return 0;
}
