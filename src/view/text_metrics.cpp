// The character width model and the text-metric natives.
#include "view/text_metrics.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "core/native.h"
#include "core/series.h"
#include "view/window_list.h"

namespace vanto::view {

namespace {

// Widths of the characters 32..126 at the two design sizes.
constexpr uint8_t SMALL_WIDTHS[95] = {
    5, 5, 6, 9, 9, 13, 10, 4, 6, 6, 7, 9, 5, 6, 5, 5, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 5, 5, 9, 9, 9, 9,
    14, 10, 10, 11, 11, 10, 9, 11, 11, 5, 8, 10, 9, 12, 11, 11, 10, 11, 11, 10, 9, 11, 10, 13, 10, 10, 9, 5, 5, 5,
    8, 9, 6, 9, 9, 8, 9, 9, 5, 9, 9, 5, 5, 8, 5, 12, 9, 9, 9, 9, 6, 8, 5, 9, 8, 11, 8, 8, 8, 6, 5, 6, 9};
// Read for sizes of 20 and up and scaled by size/24, while SMALL_WIDTHS serves sizes below 20 and
// is scaled by size/12; both are indexed by the character code minus 32.
constexpr uint8_t LARGE_WIDTHS[95] = {
    9, 10, 13, 15, 15, 23, 19, 8, 10, 10, 11, 16, 9, 10, 9, 9, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 10, 10,
    16, 16, 16, 17, 25, 19, 19, 19, 19, 18, 17, 21, 19, 9, 15, 19, 17, 22, 19, 21, 18, 21, 19, 18, 17, 19, 18, 25,
    18, 18, 17, 10, 9, 10, 16, 15, 10, 15, 17, 15, 17, 15, 10, 17, 17, 9, 9, 15, 9, 23, 17, 17, 17, 17, 11, 15,
    10, 17, 15, 21, 15, 15, 14, 11, 9, 11, 16};

// Sizes beyond this would overflow the width arithmetic; nobody lays out
// text a million pixels high.
constexpr int64_t MAX_FONT_SIZE = 1000000;

// Only the haystack is lowercased, so the match ignores case only because every caller passes a
// needle that is already lowercase.
bool contains_folded(const std::string& hay, const char* needle) {
    std::string h = hay;
    for (char& c : h) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return h.find(needle) != std::string::npos;
}

// The characters of face/text when it is a string.
struct FaceText {
    Value text;                       // the face text, none when not a string
    const uint8_t* bytes = nullptr;   // from the text's index
    int64_t length = 0;
};

// The string's index is clamped into 0..tail, so a negative index reads from the start and one
// past the tail gives an empty run: with tail 10 and index 12 the index becomes 10 and the length
// 0.
FaceText face_string(const Value& face) {
    FaceText t;
    t.text = face_get(face, "text");
    if (t.text.type != T_STRING) {
        t.text = make_none();
        return t;
    }
    int64_t tail = t.text.series->tail;
    int64_t index = std::min<int64_t>(std::max<int32_t>(t.text.index, 0), tail);
    t.bytes = series_bytes(t.text.series) + index;
    t.length = tail - index;
    return t;
}

// The face text moved on by `chars` characters.
Value text_at(const FaceText& t, int64_t chars) {
    // Counts from the text value's own index, not the clamped one; with index 3 and chars 5 the
    // result is the same series at index 8.
    Value v = t.text;
    v.index = static_cast<int32_t>(v.index + chars);
    return v;
}

// A character position given as a string: its distance from the face
// text's own index when it is the same series.
bool same_series_position(const FaceText& t, const Value& v, int64_t& pos) {
    // The distance can be negative when v sits before the face text's index; any other value
    // leaves pos untouched and returns false.
    if (v.type != T_STRING || v.series != t.text.series) return false;
    pos = static_cast<int64_t>(v.index) - t.text.index;
    return true;
}

// Truncating to 32 bits keeps coordinates in the range the rest of the view code works in.
int64_t pair_x(const Value& v) { return static_cast<int32_t>(v.pair.x); }
int64_t pair_y(const Value& v) { return static_cast<int32_t>(v.pair.y); }

}  // namespace

// A face without a font object, or with a size that is not a positive integer, keeps size 12 and
// proportional widths; larger sizes are clamped to MAX_FONT_SIZE.
TextModel text_model(const Value& face) {
    TextModel m;
    Value font = face_get(face, "font");
    if (font.type != T_OBJECT) return m;
    Value size = face_get(font, "size");
    if (size.type == T_INTEGER && size.integer > 0) m.size = std::min(size.integer, MAX_FONT_SIZE);
    Value name = face_get(font, "name");
    if (name.type == T_STRING) {
        std::string n = face_text(name);
        // A substring test, so any name containing courier, fixed or mono, in any case, gets fixed
        // pitch.
        m.fixed = contains_folded(n, "courier") || contains_folded(n, "fixed") || contains_folded(n, "mono");
    }
    return m;
}

// Fixed pitch gives 7/12 of the size, rounded: size 12 gives (84 + 6) / 12 = 7. Bytes outside
// 32..126, including tab, newline and bytes above 126, use width 6 below size 20 and 14 from 20
// up.
int64_t char_width(const TextModel& m, uint8_t ch) {
    const int64_t s = m.size;
    if (m.fixed) return (7 * s + 6) / 12;
    bool printable = ch >= 32 && ch <= 126;
    // A table width w at size 12 gives (12w + 6) / 12 = w; at size 24 the large table gives (24w +
    // 12) / 24 = w, so each table holds widths at its design size.
    if (s < 20) return ((printable ? SMALL_WIDTHS[ch - 32] : 6) * s + 6) / 12;
    return ((printable ? LARGE_WIDTHS[ch - 32] : 14) * s + 12) / 24;
}

// A later character whose width minus 2 is zero or less adds nothing, so the total never shrinks.
// Three characters of width 7 give 7 + 5 + 5 = 17.
int64_t run_width(const TextModel& m, const uint8_t* text, std::size_t n) {
    int64_t total = 0;
    for (std::size_t i = 0; i < n; i++) {
        int64_t w = char_width(m, text[i]) - (i == 0 ? 0 : 2);
        if (w > 0) total += w;
    }
    return total;
}

// Size 12 gives (168 + 6) / 12 = 14 pixels; size 24 gives (648 + 12) / 24 = 27.
int64_t line_height(const TextModel& m) {
    return m.size < 20 ? (14 * m.size + 6) / 12 : (27 * m.size + 12) / 24;
}

// Both start at 0, so a face with neither field is measured from 0x0; font/offset is added on top
// of para/origin.
void text_origin(const Value& face, int64_t& x, int64_t& y) {
    x = y = 0;
    Value para = face_get(face, "para");
    if (para.type == T_OBJECT) {
        Value origin = face_get(para, "origin");
        if (origin.type == T_PAIR) x = pair_x(origin), y = pair_y(origin);
    }
    Value font = face_get(face, "font");
    if (font.type == T_OBJECT) {
        Value off = face_get(font, "offset");
        if (off.type == T_PAIR) x += pair_x(off), y += pair_y(off);
    }
}

// Returns the widest line by the total height; an empty or non-string text gives 0 by one line's
// height.
Value size_text(const Value& face) {
    FaceText t = face_string(face);
    TextModel m = text_model(face);
    const int64_t h = line_height(m);
    if (t.length == 0) return make_pair(0, h);

    bool wrap = false;
    // Tab stops default to every 40 pixels; limit only matters once wrap is set.
    int64_t tabs = 40, limit = 0;
    Value para = face_get(face, "para");
    if (para.type == T_OBJECT) {
        Value tab_value = face_get(para, "tabs");
        if (tab_value.type == T_INTEGER && tab_value.integer > 0) tabs = tab_value.integer;
        Value wrap_value = face_get(para, "wrap?");
        Value size = face_get(face, "size");
        // Wrapping needs wrap? true and a size wider than 8; the limit is that width less origin
        // and margin x, at least 16. Size 200, origin 2 and margin 2 give a limit of 196.
        if (wrap_value.type == T_LOGIC && wrap_value.logic && size.type == T_PAIR && pair_x(size) > 8) {
            Value origin = face_get(para, "origin"), margin = face_get(para, "margin");
            int64_t ox = origin.type == T_PAIR ? pair_x(origin) : 0;
            int64_t mx = margin.type == T_PAIR ? pair_x(margin) : 0;
            wrap = true;
            limit = std::max<int64_t>(16, pair_x(size) - ox - mx);
        }
    }

    // line_start is the first byte of the current line; the wrap search never looks before it.
    int64_t t_width = 0, widest = 0, lines = 1, line_start = 0;
    for (int64_t i = 0; i < t.length; i++) {
        const uint8_t ch = t.bytes[i];
        const int64_t w = char_width(m, ch);
        // The newline's own width is never counted.
        if (ch == '\n') {
            widest = std::max(widest, t_width);
            t_width = 0;
            lines++;
            line_start = i + 1;
        } else if (ch == '\t') {
            // Moves to the next multiple of tabs: at 50 with stops of 40 the width becomes 80, and
            // at 0 it becomes 40.
            t_width = tabs * (t_width / tabs + 1);
        } else if (t_width <= 0) {
            // The first character of a line is taken whole, as in run_width; later ones below
            // overlap by 2 pixels but never subtract.
            if (w >= 0) t_width += w;
        } else {
            int64_t next = t_width + std::max<int64_t>(0, w - 2);
            if (!wrap || next <= limit) {
                t_width = next;
                continue;
            }
            int64_t space = -1;
            // Looks back for the last space after line_start; a space at line_start itself is not
            // taken, so such a line breaks at the current character.
            for (int64_t j = i - 1; j > line_start; j--)
                if (t.bytes[j] == ' ') {
                    space = j;
                    break;
                }
            if (space > line_start) {
                // The word being typed moves down whole.
                int64_t moved = 0;
                // The moved word is measured with whole character widths, and the current
                // character is added to it on the new line.
                for (int64_t j = space + 1; j < i; j++) moved += char_width(m, t.bytes[j]);
                widest = std::max(widest, t_width - moved);
                t_width = moved + w;
                line_start = space + 1;
            } else {
                // No space to break at: the current character alone starts the new line.
                widest = std::max(widest, t_width);
                t_width = w;
                line_start = i;
            }
            lines++;
        }
    }
    // The last line counts towards the widest; two lines at size 12 give a height of 28.
    return make_pair(std::max(widest, t_width), h * lines);
}

Value caret_to_offset(const Value& face, const Value& offset) {
    FaceText t = face_string(face);
    if (t.text.type != T_STRING) return make_pair(0, 0);
    TextModel m = text_model(face);
    int64_t ox, oy;
    text_origin(face, ox, oy);
    int64_t p;
    if (same_series_position(t, offset, p)) {
    } else if (offset.type == T_INTEGER) {
        // Integer offsets are 1-based, so 1 puts the caret before the first character; INT64_MIN
        // maps straight to -1 because subtracting 1 from it would overflow.
        p = offset.integer == INT64_MIN ? -1 : offset.integer - 1;
    } else {
        return make_pair(ox, oy);
    }
    // Clamped to 0..length, so an offset past the end puts the caret after the last character.
    int64_t count = std::min(std::max<int64_t>(p, 0), t.length);
    int64_t feeds = 0, line = 0;
    // Counts the newlines before the caret for the y, and remembers where the caret's line starts
    // so x sums only that line.
    for (int64_t i = 0; i < count; i++)
        if (t.bytes[i] == '\n') feeds++, line = i + 1;
    int64_t x = 0;
    for (int64_t i = line; i < count; i++) x += char_width(m, t.bytes[i]);
    return make_pair(x + ox, feeds * line_height(m) + oy);
}

Value offset_to_caret(const Value& face, const Value& offset) {
    FaceText t = face_string(face);
    if (t.text.type != T_STRING) return face_get(face, "text");
    TextModel m = text_model(face);
    int64_t ox, oy;
    text_origin(face, ox, oy);
    int64_t x = offset.type == T_PAIR ? pair_x(offset) : 0;
    int64_t y = offset.type == T_PAIR ? pair_y(offset) : 0;
    int64_t line = std::max<int64_t>(0, y - oy) / line_height(m);
    int64_t i = 0;
    for (int64_t j = 0, feeds = 0; j < t.length && feeds < line; j++)
        if (t.bytes[j] == '\n') feeds++, i = j + 1;
    for (int64_t sum = 0; i < t.length && t.bytes[i] != '\n'; i++) {
        int64_t w = char_width(m, t.bytes[i]);
        // A point on the right half of a character places the caret after it. With widths of 7 and
        // x - ox = 10: 0 + 3 and 7 + 3 do not exceed 10, 14 + 3 does, so the result is index 2.
        if (sum + w / 2 > x - ox) break;
        sum += w;
    }
    return text_at(t, i);
}

void textinfo(const Value& face, const Value& line_info, const Value& line) {
    FaceText t = face_string(face);
    if (t.text.type != T_STRING || line_info.type != T_OBJECT) return;
    TextModel m = text_model(face);
    int64_t ox, oy;
    text_origin(face, ox, oy);
    int64_t n = 0;
    if (line.type == T_INTEGER) n = line.integer;
    else same_series_position(t, line, n);
    int64_t start = 0;
    for (int64_t j = 0, feeds = 0; j < t.length && feeds < n; j++)
        if (t.bytes[j] == '\n') feeds++, start = j + 1;
    int64_t k = 0;
    while (start + k < t.length && t.bytes[start + k] != '\n') k++;
    face_set(line_info, "start", text_at(t, start));
    face_set(line_info, "num-chars", make_integer(k));
    // The offset is the face's text origin, not the position of the requested line.
    face_set(line_info, "offset", make_pair(ox, oy));
    int64_t width = 0;
    // Whole character widths are summed here, without the 2-pixel overlap size_text applies.
    for (int64_t i = 0; i < k; i++) width += char_width(m, t.bytes[start + i]);
    face_set(line_info, "size", make_pair(width, line_height(m)));
}

namespace {

void native_size_text(Value* result, Value* args, int) { *result = size_text(args[0]); }
void native_caret_to_offset(Value* result, Value* args, int) { *result = caret_to_offset(args[0], args[1]); }
void native_offset_to_caret(Value* result, Value* args, int) { *result = offset_to_caret(args[0], args[1]); }
// The results go into line_info, so the native itself returns none.
void native_textinfo(Value* result, Value* args, int) {
    textinfo(args[0], args[1], args[2]);
    *result = make_none();
}

}  // namespace

// Binds the four script names to the wrappers above.
void register_text_metric_natives() {
    static const NativeBinding table[] = {
        {"size-text", native_size_text},
        {"caret-to-offset", native_caret_to_offset},
        {"offset-to-caret", native_offset_to_caret},
        {"textinfo", native_textinfo},
    };
    register_natives(table);
}

}  // namespace vanto::view
