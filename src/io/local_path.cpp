/*
 * Turns string and file values into host file paths. value_text exposes a value's characters from
 * its index to its tail, and local_path joins relative text to the running script's path, read
 * from system/script/path. absolute_path resolves text against the working directory and folds "."
 * and ".." without touching the file system.
 */
#include "io/local_path.h"

#include <unistd.h>

#include <cerrno>
#include <vector>

#include "core/context.h"
#include "core/series.h"
#include "core/symbol.h"

namespace vanto {

std::string_view value_text(const Value& v) {
    // An empty view still points somewhere, so it can go to C functions.
    static constexpr std::string_view NOTHING = "";
    // Cell series such as blocks have no characters, and an index outside the tail gives the empty
    // view.
    if (!has_series(v.type) || holds_cells(v.type) || !v.series) return NOTHING;
    if (v.index < 0 || v.index >= v.series->tail) return NOTHING;
    return {series_chars(v.series) + v.index, static_cast<std::size_t>(v.series->tail - v.index)};
}

// system/script/path when system/script is an object holding a file! path.
static std::string script_base() {
    Value* system = context_find(g_global, intern("system"));
    if (system && system->type == T_OBJECT) {
        Value* script = context_find(system->context, intern("script"));
        if (script && script->type == T_OBJECT) {
            Value* path = context_find(script->context, intern("path"));
            if (path && path->type == T_FILE) return std::string(value_text(*path));
        }
    }
    // Used when system, script or path is missing or has another type.
    return "./";
}

std::string local_path(const Value& v) {
    std::string_view text;
    if (v.type == T_FILE || v.type == T_STRING) text = value_text(v);
    std::string out;
    if (!text.empty() && text[0] == '/')
        out = text;
    else if (text.empty() || text == "." || text == "./")
        out = script_base();
    else
        out = script_base().append(text);
    // Gives "" rather than a path that a C call would cut short at the NUL.
    if (out.size() > LOCAL_PATH_LIMIT || out.find('\0') != std::string::npos) return {};
    return out;
}

static bool working_directory(std::string* out) {
    std::vector<char> buf(4096);
    for (;;) {
        if (getcwd(buf.data(), buf.size())) {
            out->assign(buf.data());
            return true;
        }
        // ERANGE means the buffer was too small, so it doubles from 4096 until it passes 1 MiB,
        // then gives up.
        if (errno != ERANGE || buf.size() > (1u << 20)) return false;
        buf.resize(buf.size() * 2);
    }
}

bool absolute_path(std::string_view text, std::string* out) {
    // Limits of the segment table the result is built from.
    constexpr std::size_t MAX_SEGMENTS = 256;
    constexpr std::size_t MAX_SEGMENT = 255;

    std::string joined;
    if (text.empty() || text[0] != '/') {
        if (!working_directory(&joined)) return false;
        joined += '/';
    }
    joined.append(text);

    std::vector<std::string_view> segments;
    std::string_view rest = joined;
    while (!rest.empty()) {
        std::size_t slash = rest.find('/');
        std::string_view seg = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        if (seg.empty() || seg == ".") continue;
        // A ".." at the root is dropped, so the path never climbs above "/".
        if (seg == "..") {
            if (!segments.empty()) segments.pop_back();
            continue;
        }
        // Segments past 256 are dropped and each is cut to 255 bytes. For example, "a/../b/./c" in
        // "/home" gives "/home/b/c".
        if (segments.size() < MAX_SEGMENTS) segments.push_back(seg.substr(0, MAX_SEGMENT));
    }

    out->clear();
    for (std::string_view seg : segments) {
        *out += '/';
        out->append(seg);
    }
    // When every segment cancels out, as in "/..", the result is "/".
    if (out->empty()) out->push_back('/');
    return true;
}

}  // namespace vanto
