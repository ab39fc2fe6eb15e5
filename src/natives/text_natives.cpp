// Building text from values and cutting it apart: split, join, rejoin,
// reform.  The library replaces the last three with script functions at
// start-up; the natives stay as the plain, unevaluating versions.
#include <string_view>

#include "core/native.h"
#include "core/series.h"
#include "natives/search_natives.h"
#include "natives/series_util.h"

namespace vanto {

namespace {

// The delimiter: a char!, the first character of a string! (a space when it
// is empty), or a space for anything else.
uint8_t delimiter_of(const Value& d) {
    if (d.type == T_CHAR) return d.chr;
    if (d.type == T_STRING) {
        std::string_view text = value_bytes(d);
        if (!text.empty()) return static_cast<uint8_t>(text[0]);
    }
    return ' ';
}

// Every piece between delimiters becomes a string, empty ones and the one
// after the last delimiter included.
void native_split(Value* result, Value* args, int) {
    const Value& series = args[0];
    *result = make_block();
    if (series.type != T_STRING) return;
    std::string_view text = value_bytes(series);
    char delimiter = static_cast<char>(delimiter_of(args[1]));
    std::size_t from = 0;
    for (;;) {
        std::size_t cut = text.find(delimiter, from);
        std::size_t end = cut == std::string_view::npos ? text.size() : cut;
        series_append_cell(result->series, make_string(text.data() + from, end - from));
        if (cut == std::string_view::npos) break;
        from = cut + 1;
    }
}

// The formed elements of a block, from its head, with `separator` between
// them (none when null).  Anything but a block gives an empty string.
Value join_formed(const Value& block, const char* separator) {
    Value out = make_string("", 0);
    if (block.type != T_BLOCK) return out;
    Series* s = block.series;
    for (int32_t i = 0; i < s->tail; i++) {
        if (i > 0 && separator) series_append_text(out.series, separator);
        append_formed(out.series, series_cells(s)[i]);
    }
    return out;
}

void native_join(Value* result, Value* args, int) { *result = join_formed(args[0], nullptr); }
void native_rejoin(Value* result, Value* args, int) { *result = join_formed(args[0], nullptr); }
void native_reform(Value* result, Value* args, int) { *result = join_formed(args[0], " "); }

const NativeBinding TEXT_NATIVES[] = {
    {"split", native_split},
    {"join", native_join},
    {"rejoin", native_rejoin},
    {"reform", native_reform},
};

}  // namespace

void register_text_natives() { register_natives(TEXT_NATIVES); }

}  // namespace vanto
