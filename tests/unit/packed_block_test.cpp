// The packed form start-up rebuilds the library scripts from must give back
// exactly the block that loading their text gives: same types, payloads,
// positions, words and line-break marks, at every depth.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "core/context.h"
#include "core/error.h"
#include "core/series.h"
#include "core/services.h"
#include "core/symbol.h"
#include "text/packed_block.h"

using namespace vanto;

namespace {

// Cell by cell: a word by its spelling, a series by its contents, anything
// else by its bytes.
void expect_same(const Value& a, const Value& b, const std::string& where) {
    // The type is asserted first because every later check reads the member that the type selects;
    // an ASSERT failure returns from this call only, so the caller's loop goes on with the sibling
    // cells.
    ASSERT_EQ(a.type, b.type) << where;
    EXPECT_EQ(a.index, b.index) << where;
    EXPECT_EQ(a.flags, b.flags) << where;
    EXPECT_EQ(a.tuple_len, b.tuple_len) << where;
    if (is_any_word(a.type)) {
        EXPECT_EQ(a.word.sym, b.word.sym) << where;
        // Words compare by symbol, and the rebuilt word must come back with no binding at all.
        EXPECT_EQ(b.word.binding, nullptr) << where;
        return;
    }
    if (!has_series(a.type)) {
        // Values without a series are compared over the whole raw area, so every byte of it must
        // match.
        EXPECT_EQ(0, std::memcmp(a.raw, b.raw, sizeof a.raw)) << where;
        return;
    }
    const Series* s = a.series;
    const Series* t = b.series;
    ASSERT_NE(s, t) << where << ": a rebuilt block shares nothing with the original";
    ASSERT_EQ(s->kind, t->kind) << where;
    ASSERT_EQ(s->tail, t->tail) << where;
    EXPECT_EQ(s->tail_newline, t->tail_newline) << where;
    if (s->kind != SER_CELLS) {
        // Byte and text series compare their first tail bytes; a rebuilt text must also hold a
        // zero byte at its tail.
        EXPECT_EQ(0, std::memcmp(s->data, t->data, static_cast<std::size_t>(s->tail))) << where;
        if (s->kind == SER_TEXT) {
            EXPECT_EQ(0, static_cast<const char*>(t->data)[t->tail]) << where;
        }
        return;
    }
    // Nested cells recurse with their index appended to the path, so a failure reads like
    // sampler/12/3.
    for (int32_t i = 0; i < s->tail; i++)
        expect_same(series_cells(s)[i], series_cells(t)[i], where + "/" + std::to_string(i));
}

void expect_round_trip(const char* text, const std::string& name) {
    Value loaded = load_text(text);
    // The packed form is plain bytes in a string, fed back to unpack_block as a pointer and a
    // length.
    std::string packed = pack_block(loaded);
    Value rebuilt = unpack_block(reinterpret_cast<const unsigned char*>(packed.data()), packed.size());
    expect_same(loaded, rebuilt, name);
}

std::string read_source(const char* name) {
    // A missing file leaves the stream failed and the result empty, which the test then refuses.
    std::ifstream in(std::string(VANTO_SOURCE_DIR) + "/src/boot/lib/" + name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(PackedBlock, EveryKindOfLoadedValue) {
    expect_round_trip(
        "VANTO [Title: \"header\"] a 'b c: :d /e #[none] #[true] 1 -2 2.5 1e300 $3.25 -$1 #\"x\" #\"^@\"\n"
        "1.2.3 1.2.3.4.5.6.7.8.9.10 1x2 -3x4 \"s\" {multi\nline} \"\" #{0102FF} #{} 64#{AQI=} %f %\"a b\"\n"
        "http://u.example/x?q=1 a@b.example #iss <tag a=\"1\"> 1:30 -1:30:15.25 1-Jan-2000 1-Jan-2000/10:00+2:00\n"
        "[x (y [z]) a/b/c :a/b 'a/b a/b: a/1/(2)] () [] [\n  nested\n]",
        "sampler");
}

TEST(PackedBlock, LibraryScripts) {
    for (const char* name : {"boot.vt", "mezz.vt"}) {
        std::string text = read_source(name);
        ASSERT_FALSE(text.empty()) << name;
        expect_round_trip(text.c_str(), name);
    }
}

TEST(PackedBlock, DamagedBytesRaiseInsteadOfReadingPast) {
    Value loaded = load_text("a [b \"c\" #{01}] 'd");
    std::string packed = pack_block(loaded);
    // Every prefix shorter than the whole packing, from zero bytes up, must raise a ScriptError.
    for (std::size_t n = 0; n < packed.size(); n++) {
        std::string cut = packed.substr(0, n);
        EXPECT_THROW(unpack_block(reinterpret_cast<const unsigned char*>(cut.data()), cut.size()), ScriptError)
            << "cut at " << n;
    }
    std::string bad_magic = packed;
    // Flipping the low bit of the first byte must be refused as well.
    bad_magic[0] ^= 1;
    EXPECT_THROW(unpack_block(reinterpret_cast<const unsigned char*>(bad_magic.data()), bad_magic.size()),
                 ScriptError);
}

TEST(PackedBlock, ValuesLoadingNeverMakesAreRefused) {
    Value bound = load_text("print");
    // Binding the word to the global context gives it a binding that loading never does, so
    // packing must refuse it.
    bind_block(bound.series, g_global, false);
    EXPECT_THROW(pack_block(bound), ScriptError);
    Value holder = load_text("x");
    series_cells(holder.series)[0] = make_object(g_global);
    EXPECT_THROW(pack_block(holder), ScriptError);
}

}  // namespace
