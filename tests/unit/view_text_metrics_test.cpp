// The character width model through the natives scripts call: sizes of
// texts in the proportional and fixed models, tabs, wrapping, and the two
// caret conversions and line information.  Expected values are worked out
// by hand from the width tables (at size 12: "a" 9, "b" 9, "c" 8, "d" 9,
// space 5, line height 14; a fixed-pitch character 7; a later character of a run counts 2
// less).
#include <gtest/gtest.h>

#include <string>

#include "core/error.h"
#include "core/eval.h"
#include "core/services.h"
#include "view/font_match.h"
#include "view/text_metrics.h"
#include "view/window_list.h"

using namespace vanto;
using namespace vanto::view;

namespace {

std::string eval_molded(const std::string& source) {
    try {
        return face_text(mold_value(do_block(load_text(source.c_str()))));
    } catch (const ScriptError& e) {
        return "error " + e.id;
    }
}

struct Case {
    const char* script;
    const char* expected;   // molded result
};

void check(const Case* cases, std::size_t n) {
    for (std::size_t i = 0; i < n; i++) EXPECT_EQ(eval_molded(cases[i].script), cases[i].expected) << cases[i].script;
}

TEST(ViewTextMetrics, SizeText) {
    const Case cases[] = {
        {"size-text make object! []", "0x14"},
        {"size-text make object! [text: none]", "0x14"},
        {"size-text 42", "0x14"},
        {"size-text make object! [text: \"\"]", "0x14"},
        {"size-text make object! [text: \"ab\"]", "16x14"},
        {"size-text make object! [text: next \"ab\"]", "9x14"},
        {"size-text make object! [text: \"ab^/a\"]", "16x28"},
        {"size-text make object! [text: \"^/\"]", "0x28"},
        {"size-text make object! [text: \"HelloWorld\" font: make object! [name: \"Courier New\" size: 12]]", "52x14"},
        {"size-text make object! [text: \"abc\" font: make object! [name: \"DejaVu Sans MONO\"]]", "17x14"},
        {"size-text make object! [text: \"A\" font: make object! [size: 24]]", "19x27"},
        {"size-text make object! [text: \"A\" font: make object! [size: 0]]", "10x14"},
        {"size-text make object! [text: \"^(C8)\"]", "6x14"},
        // Tabs: a tab stop every 40 pixels, or para/tabs.
        {"size-text make object! [text: \"^-a\"]", "47x14"},
        {"size-text make object! [text: \"a^-b\" para: make object! [tabs: 10]]", "17x14"},
        {"size-text make object! [text: \"a^-b\" para: make object! [tabs: 0]]", "47x14"},
        // Wrapping only with wrap? true and a size wider than 8.
        {"size-text make object! [text: \"aa aa aa\" size: 40x100 para: make object! [wrap?: true]]", "36x28"},
        {"size-text make object! [text: \"aa aa aa\" size: 40x100 para: make object! [wrap?: false]]", "50x14"},
        {"size-text make object! [text: \"aa aa aa\" size: 40x100 para: make object! [wrap?: 'yes]]", "50x14"},
        {"size-text make object! [text: \"aaaaaa\" size: 20x100 para: make object! [wrap?: true]]", "16x42"},
        {"size-text make object! [text: \"a bbb\" size: 20x100 para: make object! [wrap?: true]]", "18x42"},
        // The wrap width takes off the origin and margin, but is at least 16.
        {"size-text make object! [text: \"aaaaaa\" size: 60x100"
         " para: make object! [wrap?: true origin: 10x0 margin: 40x0]]", "16x42"},
    };
    check(cases, std::size(cases));
}

TEST(ViewTextMetrics, CaretToOffset) {
    eval_molded("tm: make object! [text: \"ab^/cd\"]"
                "tmo: make object! [text: \"ab^/cd\" para: make object! [origin: 2x3] font: make object! [offset: 1x1]]");
    const Case cases[] = {
        {"caret-to-offset tm 1", "0x0"},
        {"caret-to-offset tm 2", "9x0"},
        {"caret-to-offset tm 3", "18x0"},
        {"caret-to-offset tm 4", "0x14"},
        {"caret-to-offset tm 5", "8x14"},
        {"caret-to-offset tm 99", "17x14"},
        {"caret-to-offset tm -7", "0x0"},
        {"caret-to-offset tm at tm/text 3", "18x0"},
        {"caret-to-offset tm \"ab\"", "0x0"},   // another series: the origin
        {"caret-to-offset tm none", "0x0"},
        {"caret-to-offset tmo 1", "3x4"},
        {"caret-to-offset tmo 4", "3x18"},
        {"caret-to-offset tmo none", "3x4"},
        {"caret-to-offset make object! [text: 12] 1", "0x0"},
    };
    check(cases, std::size(cases));
}

TEST(ViewTextMetrics, OffsetToCaret) {
    eval_molded("tm: make object! [text: \"ab^/cd\"]"
                "tmo: make object! [text: \"ab^/cd\" para: make object! [origin: 10x10]]");
    const Case cases[] = {
        {"index? offset-to-caret tm 0x0", "1"},
        {"index? offset-to-caret tm 3x0", "1"},     // left of the middle of "a"
        {"index? offset-to-caret tm 4x0", "2"},     // half of "a" is not past 4
        {"index? offset-to-caret tm 12x0", "2"},
        {"index? offset-to-caret tm 13x0", "3"},    // 9 + half of "b" is not past 13
        {"index? offset-to-caret tm 500x0", "3"},   // end of the first line, before its line feed
        {"index? offset-to-caret tm -5x20", "4"},   // left of the origin: start of the line
        {"index? offset-to-caret tm 0x500", "4"},   // below the text: the last line
        {"index? offset-to-caret tm 500x500", "6"},
        {"index? offset-to-caret tmo 10x10", "1"},
        {"index? offset-to-caret tmo 20x10", "2"},
        {"index? offset-to-caret tmo 0x0", "1"},
        {"index? offset-to-caret tmo 0x24", "4"},
        {"offset-to-caret make object! [text: 5] 1x1", "5"},
        {"offset-to-caret make object! [] 1x1", "none"},
        {"same? head offset-to-caret tm 14x0 tm/text", "true"},
    };
    check(cases, std::size(cases));
}

TEST(ViewTextMetrics, Textinfo) {
    eval_molded("tm: make object! [text: \"ab^/cd\" para: make object! [origin: 2x3]]"
                "info: func [line] [li: make object! [start: none] textinfo tm li line"
                "  reduce [index? li/start li/num-chars li/offset li/size]]");
    const Case cases[] = {
        {"info 0", "[1 2 2x3 18x14]"},
        {"info 1", "[4 2 2x3 17x14]"},
        {"info 7", "[4 2 2x3 17x14]"},      // past the last line feed: the last line
        {"info -1", "[1 2 2x3 18x14]"},
        {"info 'word", "[1 2 2x3 18x14]"},
        {"info at tm/text 2", "[4 2 2x3 17x14]"},   // a position taken as a line number
        {"li: make object! [] textinfo make object! [text: \"ab^/\"] li 1 reduce [tail? li/start li/num-chars li/size]",
         "[true 0 0x14]"},
        {"li: make object! [] textinfo make object! [text: 7] li 1 (mold li) = mold make object! []", "true"},
        {"textinfo tm 5 1", "none"},
    };
    check(cases, std::size(cases));
}

TEST(ViewFonts, ArialFindsAMetricCompatibleFont) {
    FontFile f = match_font("arial", false, false);
    ASSERT_FALSE(f.path.empty());
    EXPECT_EQ(f.family, "Liberation Sans");
    EXPECT_EQ(match_font("Courier New", false, false).family, "Liberation Mono");
    FontFile bold = match_font("arial", true, false);
    EXPECT_NE(bold.path, f.path);
    int h12 = font_line_height("arial", 12), h24 = font_line_height("arial", 24);
    EXPECT_GE(h12, 13);
    EXPECT_LE(h12, 15);
    EXPECT_GE(h24, 2 * h12 - 2);
    EXPECT_EQ(font_line_height("arial", 0), 0);
    // Faces get the painted line height from their font, never below 6.
    FaceFont ff = face_font(make_none());
    EXPECT_EQ(painted_line_height(ff), h12);
    ff.size = 1;
    EXPECT_EQ(painted_line_height(ff), 6);
}

}  // namespace
