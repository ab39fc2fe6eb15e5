#include "io/file_access.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "core/error.h"
#include "io/local_path.h"

namespace vanto {

static bool ends_with(const std::string& s, const char* tail) {
    std::size_t n = std::strlen(tail);
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

// "dir/", "." and ".." (the latter two also as the last segment, since a
// relative name arrives joined to the script's directory).
static bool spelled_as_directory(const std::string& path) {
    return ends_with(path, "/") || path == "." || path == ".." || ends_with(path, "/.") ||
           ends_with(path, "/..");
}

static bool entry_is_directory(const std::string& dir, const dirent* e) {
    if (e->d_type == DT_DIR) return true;
    if (e->d_type != DT_UNKNOWN && e->d_type != DT_LNK) return false;
    // The file system did not say, or it is a link: ask about what it names.
    std::string full = dir;
    if (!ends_with(full, "/")) full += '/';
    full += e->d_name;
    struct stat st;
    return stat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

static Value directory_listing(const std::string& path) {
    DIR* d = opendir(path.c_str());
    if (!d) return make_none();
    Value block = make_block(16);
    while (const dirent* e = readdir(d)) {
        if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, "..")) continue;
        std::string name = e->d_name;
        if (entry_is_directory(path, e)) name += '/';
        series_append_cell(block.series, make_text(T_FILE, name.data(), name.size()));
    }
    closedir(d);
    return block;
}

bool list_if_directory(const std::string& path, Value* listing) {
    struct stat st;
    if (path.empty() || stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    if (!spelled_as_directory(path)) {
        std::string full;
        if (!absolute_path(path, &full)) full = path;
        raise_error("cannot-open", full.c_str());
    }
    *listing = directory_listing(path);
    return true;
}

// How many bytes to expect.  Regular files, pipes and terminals are read to
// their end.  A device that can seek reports its size that way (0 for
// /dev/zero), so reading one never runs on forever.
static bool read_to_end(std::FILE* f, const struct stat& st, int64_t* expected) {
    if (S_ISREG(st.st_mode)) {
        *expected = st.st_size;
        return true;
    }
    if (fseeko(f, 0, SEEK_END) != 0) return true;
    *expected = ftello(f);
    if (*expected < 0 || fseeko(f, 0, SEEK_SET) != 0) *expected = 0;
    return false;
}

Series* read_file(const std::string& path, int64_t limit, SeriesKind kind) {
    if (path.empty()) return nullptr;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return nullptr;
    struct stat st;
    if (fstat(fileno(f), &st) != 0 || S_ISDIR(st.st_mode)) {
        std::fclose(f);
        return nullptr;
    }
    // Series positions are 32-bit: a larger file cannot be held.
    const int64_t most = INT32_MAX - 2;
    int64_t expected = 0;
    bool to_end = read_to_end(f, st, &expected);
    int64_t want = to_end ? most + 1 : expected;
    if (limit >= 0 && limit < want) want = limit;
    if (expected > want) expected = want;
    if (expected > most) {
        std::fclose(f);
        return nullptr;
    }

    // The expected size is only a hint (a file may shrink or grow while it
    // is read): room for it is made at once, and the series grows if more
    // arrives.  Bytes are read straight into the series.
    const int64_t chunk = int64_t{1} << 16;
    Series* s = series_make(kind, (expected > 0 ? expected : chunk) + 1);
    bool failed = false;
    while (s->tail < want) {
        if (s->tail == s->capacity) series_ensure(s, int64_t{s->tail} + chunk);
        int64_t room = s->capacity - s->tail;
        if (room > want - s->tail) room = want - s->tail;
        std::size_t n = std::fread(series_bytes(s) + s->tail, 1, static_cast<std::size_t>(room), f);
        if (n == 0) break;
        if (s->tail + static_cast<int64_t>(n) > most) {
            failed = true;
            break;
        }
        series_set_tail(s, s->tail + static_cast<int64_t>(n));
    }
    if (std::ferror(f)) failed = true;
    std::fclose(f);
    return failed ? nullptr : s;
}

// One string per line: a line ends at LF, a CR just before it goes, and text
// after the last LF makes a last line when there is any.
Value split_lines(const Series* s) {
    Value block = make_block(16);
    const char* p = static_cast<const char*>(s->data);
    int32_t start = 0;
    for (int32_t i = 0; i < s->tail; i++) {
        if (p[i] != '\n') continue;
        int32_t end = i > start && p[i - 1] == '\r' ? i - 1 : i;
        series_append_cell(block.series, make_string(p + start, static_cast<std::size_t>(end - start)));
        start = i + 1;
    }
    if (start < s->tail)
        series_append_cell(block.series, make_string(p + start, static_cast<std::size_t>(s->tail - start)));
    return block;
}

}  // namespace vanto
