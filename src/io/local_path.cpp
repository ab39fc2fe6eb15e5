#include "io/local_path.h"

#include "core/context.h"
#include "core/series.h"
#include "core/symbol.h"

namespace vanto {

// The longest path handed to the operating system.
static constexpr std::size_t PATH_LIMIT = 4096;

static std::string script_base() {
    Value* system = context_find(g_global, intern("system"));
    if (system && system->type == T_OBJECT) {
        Value* script = context_find(system->context, intern("script"));
        if (script && script->type == T_OBJECT) {
            Value* path = context_find(script->context, intern("path"));
            if (path && path->type == T_FILE && path->index < path->series->tail)
                return std::string(series_chars(path->series) + path->index,
                                   static_cast<std::size_t>(path->series->tail - path->index));
        }
    }
    return "./";
}

std::string local_path(const Value& v) {
    std::string text;
    if (has_series(v.type) && !holds_cells(v.type) && v.index < v.series->tail)
        text.assign(series_chars(v.series) + v.index, static_cast<std::size_t>(v.series->tail - v.index));
    // A path ends at the first 0 byte, as the operating system would read it.
    text.resize(text.find('\0') == std::string::npos ? text.size() : text.find('\0'));
    std::string out;
    if (!text.empty() && text[0] == '/')
        out = text;
    else if (text.empty() || text == "." || text == "./")
        out = script_base();
    else
        out = script_base() + text;
    if (out.size() > PATH_LIMIT) out.resize(PATH_LIMIT);
    return out;
}

}  // namespace vanto
