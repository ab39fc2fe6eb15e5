/*
 * Scans text into a block and strips a leading header. load_text sets the block's tail-newline
 * flag, and when the first two values are the word vanto and a block, it copies that block to
 * header_out and removes both. load_bytes and load_file give load_text a zero-terminated text, and
 * load_file can skip a "#!" line. one_value unwraps a block of one value.
 */
#include "text/load.h"

#include <cstring>
#include <string>

#include "core/error.h"
#include "core/series.h"
#include "core/symbol.h"
#include "io/file_access.h"
#include "text/scan.h"

namespace vanto {

static bool is_header_word(const Value& v) {
    if (v.type != T_WORD) return false;
    static const uint32_t vanto = intern("vanto");
    return same_word(v.word.sym, vanto);
}

Value load_text(const char* text, Value* header_out) {
    const char* cursor = text;
    Series* s = scan_text(cursor);
    Value block = make_series_value(T_BLOCK, s);
    s->tail_newline = 1;

    if (header_out) *header_out = make_none();
    // The tail > 1 test makes sure cell 1 exists before its type is read.
    if (s->tail > 1 && is_header_word(series_cells(s)[0]) && series_cells(s)[1].type == T_BLOCK) {
        if (header_out) *header_out = series_cells(s)[1];
        series_remove(s, 0, 2);
    }
    return block;
}

Value load_bytes(const char* bytes, std::size_t n, Value* header_out) {
    std::string text(bytes, n);  // guarantees the terminator the scanner stops at
    return load_text(text.c_str(), header_out);
}

std::string read_whole_file(const char* path) {
    Series* s = read_file(path, -1, SER_BYTES);
    if (!s) raise_error("cannot-open", path);
    return std::string(series_chars(s), static_cast<std::size_t>(s->tail));
}

Value load_file(const char* path, Value* header_out, bool skip_shebang) {
    // A text series keeps the terminator the scanner stops at.
    Series* s = read_file(path, -1, SER_TEXT);
    if (!s) raise_error("cannot-open", path);
    const char* text = series_chars(s);
    // text[1] is read only after text[0] is '#', so an empty file stops at its terminator. A "#!"
    // line with no line feed leaves nothing to load.
    if (skip_shebang && text[0] == '#' && text[1] == '!') {
        const char* eol = std::strchr(text, '\n');
        text = eol ? eol + 1 : text + std::strlen(text);
    }
    return load_text(text, header_out);
}

Value one_value(const Value& block) {
    Series* s = block.series;
    // Counts from the position, so a block whose position is past its tail comes back as it is.
    if (s->tail - block.index == 1) return series_cells(s)[block.index];
    return block;
}

}  // namespace vanto
