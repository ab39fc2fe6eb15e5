// The tables start-up leans on: the symbol table, the native index, and the
// scanner's building of blocks (values of open levels wait on a shared stack
// of limited size before each block is made at its exact length).
//
// Heap pointers are kept in locals only: the collector scans the stack but
// not gtest's fixture objects.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/native.h"
#include "core/series.h"
#include "core/symbol.h"
#include "text/load.h"
#include "text/mold.h"

using namespace vanto;

namespace {

std::string upper_ascii(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

}  // namespace

// ---- symbols ------------------------------------------------------------------

// Enough new words to make the table grow several times while earlier ids,
// spellings and canonical ids must stay as they were.
TEST(SymbolTable, ManyWordsKeepTheirIdsAcrossGrowth) {
    const int count = 20000;
    std::vector<std::string> names;
    std::vector<uint32_t> ids;
    for (int i = 0; i < count; i++) {
        names.push_back("growth-word-" + std::to_string(i * 7919));
        ids.push_back(intern(names.back()));
    }
    for (int i = 0; i < count; i++) {
        SCOPED_TRACE(names[i]);
        EXPECT_EQ(intern(names[i]), ids[i]);
        EXPECT_EQ(std::string(symbol_text(ids[i])), names[i]);
        EXPECT_EQ(symbol_length(ids[i]), names[i].size());
        EXPECT_EQ(symbol_canon(ids[i]), ids[i]);  // the first spelling is its own canon
        uint32_t shouted = intern(upper_ascii(names[i]));
        EXPECT_NE(shouted, ids[i]);
        EXPECT_TRUE(same_word(shouted, ids[i]));
    }
    for (int i = 1; i < count; i++) EXPECT_FALSE(same_word(ids[i - 1], ids[i]));
}

TEST(SymbolTable, SpellingsAndTheirWords) {
    struct Case {
        std::string a, b;
        bool same_symbol;
        bool same_word;
    };
    const std::string long_word(20000, 'q');  // longer than a text chunk
    const Case cases[] = {
        {"table-case", "table-case", true, true},
        {"table-case", "Table-Case", false, true},
        {"TABLE-CASE", "table-CASE", false, true},
        {"table-case", "table-cases", false, false},
        {"a", "A", false, true},
        {"@[\\]^`{", "@[\\]^`{", true, true},
        {"@[", "`{", false, false},                   // next to the letters, not letters
        {"\xC3\x84-word", "\xC3\xA4-word", false, false},  // only ASCII letters fold
        {std::string("nul\0a", 5), std::string("nul\0A", 5), false, true},
        {std::string("nul\0a", 5), "nul", false, false},
        {long_word, long_word, true, true},
        {long_word, upper_ascii(long_word), false, true},
        {long_word, long_word + "q", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.a.substr(0, 40) + " / " + c.b.substr(0, 40));
        uint32_t a = intern(c.a);
        uint32_t b = intern(c.b);
        EXPECT_EQ(a == b, c.same_symbol);
        EXPECT_EQ(same_word(a, b), c.same_word);
        EXPECT_EQ(symbol_length(a), c.a.size());
        EXPECT_EQ(std::memcmp(symbol_text(a), c.a.data(), c.a.size()), 0);
        EXPECT_EQ(symbol_text(a)[c.a.size()], '\0');
        EXPECT_EQ(intern(c.a), a);
    }
}

// Words are hashed and compared a machine word at a time, with overlapping
// reads at their ends: a difference at any position of any short length
// must still tell two words apart, and case at any position must not.
TEST(SymbolTable, EveryPositionOfShortWordsCounts) {
    for (std::size_t n = 1; n <= 25; n++) {
        std::string plain(n, 'k');
        uint32_t base = intern(plain);
        for (std::size_t i = 0; i < n; i++) {
            SCOPED_TRACE(std::to_string(n) + " at " + std::to_string(i));
            std::string changed = plain;
            changed[i] = 'm';
            uint32_t other = intern(changed);
            EXPECT_NE(other, base);
            EXPECT_FALSE(same_word(other, base));
            std::string raised = plain;
            raised[i] = 'K';
            uint32_t upper = intern(raised);
            EXPECT_NE(upper, base);
            EXPECT_TRUE(same_word(upper, base));
            EXPECT_EQ(intern(std::string(raised)), upper);
        }
    }
}

// ---- the native index -----------------------------------------------------------

TEST(NativeIndex, EveryRowFindsTheFirstRowOfItsName) {
    for (int row = 0; row < NATIVE_ROW_COUNT; row++) {
        const char* name = NATIVE_ROWS[row].name;
        SCOPED_TRACE(name);
        int first = 0;
        while (std::strcmp(NATIVE_ROWS[first].name, name) != 0) first++;
        EXPECT_EQ(native_row_index(name), first);
        // Registration attaches a handler to every row of a name.
        EXPECT_EQ(native_handler(row), native_handler(first));
        // Lookup is by exact spelling.
        std::string shouted = upper_ascii(name);
        if (shouted != name) {
            int expected = -1;
            for (int r = 0; r < NATIVE_ROW_COUNT && expected < 0; r++)
                if (shouted == NATIVE_ROWS[r].name) expected = r;
            EXPECT_EQ(native_row_index(shouted.c_str()), expected);
        }
    }
}

TEST(NativeIndex, UnknownNamesHaveNoRow) {
    for (const char* name : {"", "no-such-native", "print ", " print", "prin\xff", "random/seed/x"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(native_row_index(name), -1);
        EXPECT_EQ(native_handler(native_row_index(name)), nullptr);
    }
}

// ---- building blocks ------------------------------------------------------------

namespace {

// "[0 1 2 ... n-1]" with `inner` inserted after the first `at` values.
std::string numbers(int n, int at = -1, const std::string& inner = "") {
    std::string text = "[";
    for (int i = 0; i < n; i++) {
        if (i == at) text += inner + " ";
        text += std::to_string(i) + " ";
    }
    if (at >= n) text += inner;
    return text + "]";
}

// Checks that block holds 0 1 ... n-1 with one nested block at `at`.
void expect_numbers(const Value& block, int n, int at = -1) {
    ASSERT_EQ(block.type, T_BLOCK);
    Series* s = block.series;
    ASSERT_EQ(s->tail, n + (at >= 0 ? 1 : 0));
    int k = 0;
    for (int32_t i = 0; i < s->tail; i++) {
        const Value& v = series_cells(s)[i];
        if (i == at) {
            EXPECT_EQ(v.type, T_BLOCK);
            continue;
        }
        ASSERT_EQ(v.type, T_INTEGER) << "at " << i;
        EXPECT_EQ(v.integer, k) << "at " << i;
        k++;
    }
}

}  // namespace

// Blocks around the size of the scanner's shared stack, alone and nested in
// blocks that already hold values on it.
TEST(ScannedBlocks, LengthsAroundTheSharedStack) {
    for (int n : {0, 1, 2, 7, 8, 9, 1023, 1024, 1025, 4095, 4096, 4097, 9000}) {
        SCOPED_TRACE(n);
        std::string text = numbers(n);
        Value loaded = load_text(text.c_str());
        ASSERT_EQ(loaded.series->tail, 1);
        expect_numbers(series_cells(loaded.series)[0], n);

        // The same numbers at the top level of a text.
        std::string bare = text.substr(1, text.size() - 2);
        expect_numbers(load_text(bare.c_str()), n);

        // Nested after an outer block already holds many values, so the
        // inner block is the one to find the stack full.
        for (int outer : {1, 1000, 3000, 5000}) {
            SCOPED_TRACE(outer);
            std::string nested = numbers(outer, outer / 2, text);
            Value got = load_text(nested.c_str());
            ASSERT_EQ(got.series->tail, 1);
            Value outer_block = series_cells(got.series)[0];
            expect_numbers(outer_block, outer, outer / 2);
            expect_numbers(series_cells(outer_block.series)[outer / 2], n);
        }
    }
}

TEST(ScannedBlocks, ClosersAndEndsOfLevels) {
    struct Case {
        const char* text;
        const char* molded;  // what the loaded block molds to, as one line
    };
    const Case cases[] = {
        {"[a [b (c) d] e]", "[[a [b (c) d] e]]"},
        {"[a)] b", "[[a] b]"},
        {"[a (b] c", "[[a (b) c]]"},
        {"a ] b", "[a]"},
        {"a #[unset] b", "[a]"},
        {"[a #[unset] b] c", "[[a] b]"},
        {"%file [x %y]", "[%file [x %y]]"},
        {"[[[[", "[[[[[]]]]]"},
        {"", "[]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Value loaded = load_text(c.text);
        // Each value molded on its own: the loaded block itself molds with
        // a line break before its end.
        std::string got = "[";
        for (int32_t i = 0; i < loaded.series->tail; i++) {
            Value molded = mold_value(series_cells(loaded.series)[i]);
            if (i > 0) got += " ";
            got.append(series_chars(molded.series), static_cast<std::size_t>(molded.series->tail));
        }
        got += "]";
        EXPECT_EQ(got, c.molded);
    }
}

// Tokens that start with a letter: most are plain words, read without the
// searches for paths, urls and emails, which must still find those forms.
TEST(ScannedBlocks, LetterTokens) {
    const std::string long_word(600, 'w');
    struct Case {
        std::string text;
        Type type;
        std::string molded;
    };
    const Case cases[] = {
        {"abc", T_WORD, "abc"},
        {"Word", T_WORD, "Word"},
        {"abc:", T_SET_WORD, "abc:"},
        {"a:b", T_WORD, "a:b"},
        {"a/b", T_PATH, "a/b"},
        {"a/b:", T_SET_PATH, "a/b:"},
        {"a@b", T_EMAIL, "a@b"},
        {"http://x.y/z", T_URL, "http://x.y/z"},
        {"ab:c://d", T_URL, "ab:c://d"},
        {"mailto:a@b", T_EMAIL, "mailto:a@b"},
        {"a'b", T_WORD, "a'b"},
        {"a<b", T_WORD, "a<b"},
        {"a,b", T_WORD, "a,b"},
        {long_word, T_WORD, long_word.substr(0, 510)},  // only the first 510 characters count
        {long_word + ":", T_WORD, long_word.substr(0, 510)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 40));
        std::string text = c.text + " next";
        Value loaded = load_text(text.c_str());
        ASSERT_GE(loaded.series->tail, 2);
        const Value& v = series_cells(loaded.series)[0];
        EXPECT_EQ(v.type, c.type);
        Value molded = mold_value(v);
        EXPECT_EQ(std::string(series_chars(molded.series), static_cast<std::size_t>(molded.series->tail)), c.molded);
    }
}

// Enough string data that the collector runs while blocks are being read:
// values waiting for their block must survive it.
TEST(ScannedBlocks, ValuesSurviveCollectionsDuringALoad) {
    const int strings = 1500;
    const std::size_t length = 40000;
    std::string text = "[";
    for (int i = 0; i < strings; i++) {
        text += "[\"";
        text += std::string(length, static_cast<char>('a' + i % 26));
        text += "\" " + std::to_string(i) + "] ";
    }
    text += "]";
    Value loaded = load_text(text.c_str());
    ASSERT_EQ(loaded.series->tail, 1);
    Series* outer = series_cells(loaded.series)[0].series;
    ASSERT_EQ(outer->tail, strings);
    for (int i = 0; i < strings; i++) {
        Series* pair = series_cells(outer)[i].series;
        ASSERT_EQ(pair->tail, 2);
        const Value& str = series_cells(pair)[0];
        ASSERT_EQ(str.type, T_STRING);
        ASSERT_EQ(static_cast<std::size_t>(str.series->tail), length);
        std::string expected(length, static_cast<char>('a' + i % 26));
        ASSERT_EQ(std::memcmp(series_chars(str.series), expected.data(), length), 0) << "string " << i;
        EXPECT_EQ(series_cells(pair)[1].integer, i);
    }
}
