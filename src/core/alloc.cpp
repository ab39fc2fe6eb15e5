#include "core/alloc.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "core/error.h"

#ifndef VANTO_PLAIN_MALLOC
#include <gc/gc.h>
#include <sys/mman.h>
#endif

namespace vanto {

// ---- the heap ceiling --------------------------------------------------------

static std::size_t g_heap_limit = 0;  // bytes; 0: no ceiling

// Digits, then an optional K, M, G or T (powers of 1024) and an optional B:
// "512M", "2G", "1048576".  Saturates rather than wrapping.  False when the
// text is not such a size.
static bool parse_size(const char* p, bool suffix_allowed, std::size_t* out) {
    while (*p == ' ' || *p == '\t') p++;
    if (*p < '0' || *p > '9') return false;
    unsigned __int128 v = 0;
    for (; *p >= '0' && *p <= '9'; p++) {
        v = v * 10 + static_cast<unsigned>(*p - '0');
        if (v > SIZE_MAX) v = SIZE_MAX;
    }
    int shift = 0;
    if (suffix_allowed) {
        switch (*p) {
            case 'k': case 'K': shift = 10; break;
            case 'm': case 'M': shift = 20; break;
            case 'g': case 'G': shift = 30; break;
            case 't': case 'T': shift = 40; break;
            default: break;
        }
        if (shift) p++;
        if (*p == 'b' || *p == 'B') p++;
    }
    while (*p == ' ' || *p == '\t' || *p == '\n') p++;
    if (*p) return false;
    v <<= shift;
    *out = v > SIZE_MAX ? SIZE_MAX : static_cast<std::size_t>(v);
    return true;
}

// The limit a control-group file states, 0 when it states none ("max", or
// no such file).  Version 1 writes "no limit" as a huge number, which the
// machine's own size then undercuts.
static std::size_t cgroup_limit(const char* path) {
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    char buf[64];
    ssize_t n = read(fd, buf, sizeof buf - 1);
    close(fd);
    if (n <= 0) return 0;
    buf[n] = '\0';
    std::size_t v = 0;
    return parse_size(buf, false, &v) ? v : 0;
}

// Physical memory, or the memory limit of the control group the process
// runs in when that is smaller (a container sees the host's memory in
// sysconf but is killed at its own limit).
static std::size_t machine_memory() {
    long pages = sysconf(_SC_PHYS_PAGES), page = sysconf(_SC_PAGESIZE);
    std::size_t total = pages > 0 && page > 0 ? static_cast<std::size_t>(pages) * static_cast<std::size_t>(page) : 0;
    for (const char* path : {"/sys/fs/cgroup/memory.max", "/sys/fs/cgroup/memory/memory.limit_in_bytes"}) {
        std::size_t limit = cgroup_limit(path);
        if (limit && (total == 0 || limit < total)) total = limit;
    }
    return total;
}

// Half the machine leaves room for the rest of the system and for what the
// heap costs beyond the bytes asked for; V2_HEAP_LIMIT overrides it.
static void read_heap_limit() {
    const char* text = std::getenv("V2_HEAP_LIMIT");
    std::size_t n = 0;
    g_heap_limit = text && parse_size(text, true, &n) ? n : machine_memory() / 2;
}

std::size_t mem_heap_limit() { return g_heap_limit; }

void raise_no_memory() { raise_error("no-memory"); }

// A request larger than the whole ceiling fails at once, before the
// collector grows the heap toward it.
static inline void check_request(std::size_t bytes) {
    if (g_heap_limit && bytes > g_heap_limit) raise_no_memory();
}

#ifdef VANTO_PLAIN_MALLOC

static std::vector<void*>* g_allocations = new std::vector<void*>();
// Bytes handed out since start or the last release: nothing is freed in
// between, so this is what the ceiling is measured against.
static std::size_t g_allocated = 0;

void mem_init() { read_heap_limit(); }

void* mem_alloc(std::size_t bytes) {
    check_request(bytes);
    if (g_heap_limit && g_allocated > g_heap_limit - bytes) raise_no_memory();
    void* p = std::calloc(1, bytes ? bytes : 1);
    if (!p) raise_no_memory();
    try {
        g_allocations->push_back(p);
    } catch (const std::bad_alloc&) {
        std::free(p);
        raise_no_memory();
    }
    g_allocated += bytes;
    return p;
}

void mem_release_all() {
    for (void* p : *g_allocations) std::free(p);
    g_allocations->clear();
    g_allocated = 0;
}

void* mem_alloc_atomic(std::size_t bytes) { return mem_alloc(bytes); }

void* mem_alloc_bytes(std::size_t bytes) { return mem_alloc(bytes); }

void mem_collect() {}

std::size_t mem_heap_size() { return 0; }

#else

// The collector starts with a heap of this size instead of growing from a
// few pages: scripts that build many values then run a handful of
// collections instead of dozens.  Pages the heap never uses are never
// touched, so an idle interpreter stays as small as before.
constexpr std::size_t INITIAL_HEAP = std::size_t{32} << 20;
constexpr uintptr_t HUGE_PAGE = uintptr_t{2} << 20;

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

// Ask for huge pages over the 2 MiB-aligned part of [start, end); with
// fill_head, also fill the part before it (start-up's own section).
static void advise_range(uintptr_t start, uintptr_t end, bool fill_head = false) {
    uintptr_t aligned_start = (start + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
    uintptr_t aligned_end = end & ~(HUGE_PAGE - 1);
    if (aligned_end > aligned_start)
        madvise(reinterpret_cast<void*>(aligned_start), aligned_end - aligned_start, MADV_HUGEPAGE);
    // The part below the first 2 MiB boundary can never be a huge page, and
    // the collector carves start-up's own values from the start of its
    // section: faulting that part in page by page cost hundreds of faults
    // on every run.  One call fills it at once instead (kernels without
    // this advice refuse it, and the pages are faulted in as before).
    if (fill_head && aligned_start > start) {
        uintptr_t head_end = aligned_start < end ? aligned_start : end;
        madvise(reinterpret_cast<void*>(start), head_end - start, MADV_POPULATE_WRITE);
    }
}

// Large blocks (a file read whole, a big binary) are touched page by page;
// asking for huge pages spares most of those page faults.
static void advise_huge_pages(void* p, std::size_t bytes) {
    if (bytes < 2 * HUGE_PAGE) return;
    auto start = reinterpret_cast<uintptr_t>(p);
    advise_range(start, start + bytes);
}

// The collector's heap sections get the same advice.  A fresh section is
// touched page by page as blocks are carved from it, and on a virtual
// machine one page fault costs as much as hundreds of small allocations: a
// script making many small values spent more time faulting than working.
// The collector does not say where its sections are, so the private
// anonymous mappings of /proc/self/maps are compared before and after the
// heap grows: what is new is the new section.  Runs when the heap grows,
// under the collector's lock, so it reads with plain system calls and
// allocates nothing.
//
// Kept as page numbers, not addresses: these tables are static data, which
// the collector scans for pointers, and a section's own start address
// there would keep whatever object lies at it alive for good.
struct Mapping {
    uintptr_t first_page, end_page;
};
constexpr int PAGE_SHIFT = 12;
constexpr int MAX_MAPPINGS = 1024;
static Mapping g_known[MAX_MAPPINGS];  // the anonymous mappings of the last scan
static int g_known_count = 0;

// The pages of [first, end) that no known mapping covers.
static void advise_new_part(uintptr_t first, uintptr_t end, bool fill_head) {
    for (int i = 0; i < g_known_count && first < end; i++) {
        const Mapping& m = g_known[i];
        if (m.end_page <= first || m.first_page >= end) continue;
        if (m.first_page > first) advise_new_part(first, m.first_page, fill_head);
        first = m.end_page;
    }
    if (first < end) advise_range(first << PAGE_SHIFT, end << PAGE_SHIFT, fill_head);
}

// Line parsing for /proc/self/maps: "start-end perms offset dev inode
// [name]", numbers in hex but the inode in decimal.  Done by hand: sscanf
// cost as much as a tenth of an empty script's start-up here.
static const char* skip_blanks(const char* p) {
    while (*p == ' ' || *p == '\t') p++;
    return p;
}

static const char* skip_field(const char* p) {
    while (*p && *p != ' ' && *p != '\t') p++;
    return p;
}

static int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The hex number at p; null when there is no digit or it does not fit.
static const char* read_hex(const char* p, uintptr_t* out) {
    uintptr_t v = 0;
    const char* start = p;
    for (int d; (d = hex_digit(*p)) >= 0; p++) {
        if (v >> (sizeof v * 8 - 4)) return nullptr;
        v = v << 4 | static_cast<uintptr_t>(d);
    }
    if (p == start) return nullptr;
    *out = v;
    return p;
}

// True for a line of a private, writable, unnamed mapping with no file behind
// it (inode 0): what the collector's heap sections look like.
static bool anonymous_private_rw(const char* line, uintptr_t* start, uintptr_t* end) {
    const char* p = read_hex(line, start);
    if (!p || *p != '-') return false;
    p = read_hex(p + 1, end);
    if (!p || (*p != ' ' && *p != '\t')) return false;
    p = skip_blanks(p);
    if (std::strncmp(p, "rw-p", 4) != 0 || (p[4] != ' ' && p[4] != '\t')) return false;
    p = skip_field(skip_blanks(p + 4));  // offset
    p = skip_field(skip_blanks(p));      // device
    p = skip_blanks(p);
    const char* inode = p;
    while (*p == '0') p++;
    if (p == inode || (*p != ' ' && *p != '\t' && *p != '\0')) return false;  // no inode, or not 0
    return *skip_blanks(p) == '\0';  // no name
}

enum class HeapScan { RECORD, ADVISE, ADVISE_AND_FILL_HEAD };

static void advise_heap_huge_pages(HeapScan scan) {
    int fd = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    static Mapping found[MAX_MAPPINGS];
    int found_count = 0;
    char buf[8192];
    std::size_t have = 0;
    for (;;) {
        ssize_t n = read(fd, buf + have, sizeof buf - 1 - have);
        if (n <= 0) break;
        have += static_cast<std::size_t>(n);
        buf[have] = '\0';
        char* line = buf;
        for (char* nl; (nl = std::strchr(line, '\n')); line = nl + 1) {
            *nl = '\0';
            uintptr_t start = 0, end = 0;
            if (!anonymous_private_rw(line, &start, &end)) continue;
            if (found_count < MAX_MAPPINGS) found[found_count++] = Mapping{start >> PAGE_SHIFT, end >> PAGE_SHIFT};
        }
        // The unfinished last line waits for the next read; one longer than
        // the whole buffer is no mapping line and is dropped.
        have = static_cast<std::size_t>(buf + have - line);
        if (have == sizeof buf - 1) have = 0;
        std::memmove(buf, line, have);
    }
    close(fd);
    if (scan != HeapScan::RECORD)
        for (int i = 0; i < found_count; i++)
            advise_new_part(found[i].first_page, found[i].end_page, scan == HeapScan::ADVISE_AND_FILL_HEAD);
    std::memcpy(g_known, found, sizeof(Mapping) * found_count);
    g_known_count = found_count;
}

static void GC_CALLBACK heap_grew(GC_word) { advise_heap_huge_pages(HeapScan::ADVISE); }

// When the heap cannot grow, the collector warns before the allocation fails;
// the script then gets "no-memory", which says the same, so those warnings
// are dropped.  So is the one about repeated very large blocks: a big
// series is how a script holds big data, and the warning would only land in
// its error output.  Every other warning goes where it went before.
static GC_warn_proc g_collector_warn = nullptr;

static void GC_CALLBACK filter_warning(char* message, GC_word arg) {
    if (strcasestr(message, "out of memory") || strstr(message, "Failed to expand heap") ||
        strstr(message, "very large block"))
        return;
    if (g_collector_warn) g_collector_warn(message, arg);
}

void mem_init() {
    // The collector's first collection at initialisation finds nothing to
    // free (nothing is allocated yet); it reads every root, faulting in
    // every untouched page of the libraries' and our own static data, to
    // blacklist the few pages of its small first section that static words
    // seem to point at.  The section start-up adds below is never covered by
    // that list anyway, so the collection is skipped.
    GC_set_dont_precollect(1);
    GC_INIT();
    read_heap_limit();
    if (g_heap_limit) GC_set_max_heap_size(g_heap_limit);
    g_collector_warn = GC_get_warn_proc();
    GC_set_warn_proc(filter_warning);
    advise_heap_huge_pages(HeapScan::RECORD);  // what is mapped before the heap grows
    // GC_INITIAL_HEAP_SIZE in the environment still has the last word.
    std::size_t initial = g_heap_limit && g_heap_limit < INITIAL_HEAP ? g_heap_limit : INITIAL_HEAP;
    if (!std::getenv("GC_INITIAL_HEAP_SIZE") && GC_get_heap_size() < initial)
        GC_expand_hp(initial - GC_get_heap_size());
    advise_heap_huge_pages(HeapScan::ADVISE_AND_FILL_HEAD);
    GC_set_on_heap_resize(heap_grew);
}

void mem_release_all() {}

// The collector returns null when the heap would pass its maximum (the
// ceiling) even after a collection, or when the system refuses more.
void* mem_alloc(std::size_t bytes) {
    check_request(bytes);
    void* p = GC_MALLOC(bytes ? bytes : 1);
    if (!p) raise_no_memory();
    return p;
}

void* mem_alloc_bytes(std::size_t bytes) {
    check_request(bytes);
    void* p = GC_MALLOC_ATOMIC(bytes ? bytes : 1);
    if (!p) raise_no_memory();
    advise_huge_pages(p, bytes);
    return p;
}

void* mem_alloc_atomic(std::size_t bytes) {
    // Atomic memory is not cleared by the collector.
    void* p = mem_alloc_bytes(bytes);
    std::memset(p, 0, bytes ? bytes : 1);
    return p;
}

void mem_collect() { GC_gcollect(); }

std::size_t mem_heap_size() { return GC_get_heap_size(); }

#endif

}  // namespace vanto
