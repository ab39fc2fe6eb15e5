// vanto-loadtest: drives the loader and mold on a file, for the memory test
// and the benchmarks.
//
//   vanto-loadtest load FILE N   load the file's text N times
//   vanto-loadtest mold FILE     load it once and mold the block
//
// It reports, one "name value" pair a line: the values of the last load, the
// collected heap size, the molded length, and the peak resident set size of
// the process in kilobytes.
#include <sys/resource.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "boot/startup.h"
#include "core/alloc.h"
#include "core/series.h"
#include "text/load.h"
#include "text/mold.h"

namespace {

bool read_file(const char* path, std::string& out) {
    std::FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    char buf[65536];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

long peak_rss_kb() {
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;  // kilobytes on Linux
}

int usage() {
    std::fputs("usage: vanto-loadtest load FILE N | mold FILE\n", stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return usage();
    const bool mold = std::strcmp(argv[1], "mold") == 0;
    if (!mold && std::strcmp(argv[1], "load") != 0) return usage();
    if (mold ? argc != 3 : argc != 4) return usage();
    long times = 1;
    if (!mold) {
        char* end = nullptr;
        errno = 0;
        times = std::strtol(argv[3], &end, 10);
        if (errno || *end || times < 1) return usage();
    }

    vanto::startup();
    std::string text;  // plain bytes: the collector need not see them
    if (!read_file(argv[2], text)) {
        std::fprintf(stderr, "vanto-loadtest: cannot read %s\n", argv[2]);
        return 1;
    }

    vanto::Value block;
    for (long i = 0; i < times; i++) block = vanto::load_text(text.c_str());
    std::printf("values %d\n", block.series->tail);
    if (mold) {
        vanto::Value molded = vanto::mold_value(block);
        std::printf("mold-bytes %d\n", molded.series->tail);
    }
    std::printf("heap-bytes %zu\n", vanto::mem_heap_size());
    std::printf("peak-rss-kb %ld\n", peak_rss_kb());
    return 0;
}
