// vanto-loadtest: drives the loader and mold on a file, for the memory test
// and the benchmarks.
//
//   vanto-loadtest load FILE N   load the file's text N times
//   vanto-loadtest mold FILE     load it once and mold the block
//
// It reports, one "name value" pair a line: the values of the last load, the
// collected heap size, the molded length, and the peak resident set size in
// kilobytes.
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

// The high-water mark of this program's own address space.  getrusage's
// ru_maxrss would not do: Linux carries it across exec, so a child of a big
// parent (the Python test driver) reports the parent's size.
long peak_rss_kb() {
    if (std::FILE* f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        long kb = -1;
        while (std::fgets(line, sizeof line, f))
            if (std::sscanf(line, "VmHWM: %ld kB", &kb) == 1) break;
        std::fclose(f);
        if (kb >= 0) return kb;
    }
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Kept out of main so the block of one load is not still held in main's
// frame while the next one is built: the memory test wants to see what the
// collector keeps of abandoned blocks, not a block the tool itself holds.
[[gnu::noinline]] int32_t load_once(const std::string& text) {
    return vanto::load_text(text.c_str()).series->tail;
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

    if (mold) {
        vanto::Value block = vanto::load_text(text.c_str());
        vanto::Value molded = vanto::mold_value(block);
        std::printf("values %d\n", block.series->tail);
        std::printf("mold-bytes %d\n", molded.series->tail);
    } else {
        int32_t values = 0;
        for (long i = 0; i < times; i++) values = load_once(text);
        std::printf("values %d\n", values);
    }
    std::printf("heap-bytes %zu\n", vanto::mem_heap_size());
    std::printf("peak-rss-kb %ld\n", peak_rss_kb());
    return 0;
}
