// The hashed membership tests behind unique and the set natives, and the
// text builders whose natives the library later shadows with script
// functions (so only native code can still reach them).
//
// The hashed index must answer exactly what a scan of every pair with the
// relation would: every pair of a pool of values chosen to sit on the edges
// of equality (integer against decimal, -0.0, not-a-number, case, zones,
// nested blocks, positions) is checked both ways.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/context.h"
#include "core/native.h"
#include "core/series.h"
#include "natives/search_natives.h"
#include "text/load.h"
#include "types/compare.h"

using namespace vanto;

namespace {

const char* const POOL =
    "1 1.0 -0.0 0 0.0 2 2.5 9007199254740993 9007199254740992 9007199254740992.0 "
    "$1 #\"a\" #\"A\" #\"b\" \"abc\" \"ABC\" \"abd\" \"\" %abc %ABC <abc> #{616263} "
    "a A b 'a a: :a /a [1] [1.0] [1 2] [] [[1]] [[1.0]] (1) [\"abc\"] [\"ABC\"] "
    "1-Jan-2000/10:00+2:00 1-Jan-2000/8:00 1-Jan-2000 2-Jan-2000 0:00:01 0:00:01.5 "
    "1.2.3 1.2.3.255 1x2 2x1";

// The loaded pool plus what the scanner does not produce: none, logic,
// datatypes, a not-a-number, and a string and a block seen one position in.
// It stays a block so that the collector sees everything it refers to.
Value pool() {
    Value block = load_text(POOL);
    for (Value v : {make_none(), make_logic(true), make_logic(false), make_datatype(T_INTEGER),
                    make_datatype(T_STRING), make_datatype(T_CHAR), make_datatype(T_BLOCK),
                    make_decimal(std::nan(""))})
        series_append_cell(block.series, v);
    Value abc = make_string("xabc");
    abc.index = 1;
    series_append_cell(block.series, abc);
    Value one = load_text("0 1");
    one.index = 1;
    series_append_cell(block.series, one);
    return block;
}

bool related(Relation rel, const Value& x, const Value& y) {
    return rel == Relation::EQUAL ? value_equal(x, y) : element_match(x, y, false);
}

TEST(MatchIndex, AgreesWithPairwiseScan) {
    Value block = pool();
    const Value* values = series_cells(block.series);
    int32_t n = block.series->tail;
    for (Relation rel : {Relation::EQUAL, Relation::FOLDED_MATCH}) {
        for (int32_t i = 0; i < n; i++) {
            MatchIndex one(rel, 1);
            one.add(&values[i]);
            for (int32_t j = 0; j < n; j++) {
                bool expected = related(rel, values[j], values[i]);
                EXPECT_EQ(one.contains(values[j]), expected)
                    << "relation " << static_cast<int>(rel) << ": item " << j << " against " << i;
                // Related values other than datatypes must share a hash.
                if (expected && values[i].type != T_DATATYPE) {
                    EXPECT_EQ(relation_hash(values[j], rel), relation_hash(values[i], rel)) << j << " " << i;
                }
            }
        }
    }
}

TEST(MatchIndex, GrowsWithoutLosingEntries) {
    // Adding the pool forty times makes the table grow many times over
    // while it holds values that relate to each other.
    Value block = pool();
    const Value* values = series_cells(block.series);
    int32_t n = block.series->tail;
    for (Relation rel : {Relation::EQUAL, Relation::FOLDED_MATCH}) {
        MatchIndex index(rel, 0);
        for (int round = 0; round < 40; round++)
            for (int32_t i = 0; i < n; i++) index.add(&values[i]);
        for (int32_t j = 0; j < n; j++) {
            bool expected = false;
            for (int32_t i = 0; i < n; i++) expected = expected || related(rel, values[j], values[i]);
            EXPECT_EQ(index.contains(values[j]), expected) << j;
        }
    }
}

TEST(MatchIndex, DatatypeMatchesByType) {
    Value t = make_datatype(T_INTEGER);
    MatchIndex index(Relation::FOLDED_MATCH, 1);
    index.add(&t);
    EXPECT_TRUE(index.contains(make_integer(5)));
    EXPECT_FALSE(index.contains(make_decimal(5.0)));
    // A datatype value is not of the datatype it names.
    EXPECT_FALSE(index.contains(t));
    MatchIndex equal(Relation::EQUAL, 1);
    equal.add(&t);
    EXPECT_FALSE(equal.contains(make_integer(5)));
    EXPECT_TRUE(equal.contains(t));
}

std::string text_of(const Value& s) {
    return std::string(series_chars(s.series) + s.index, static_cast<std::size_t>(s.series->tail - s.index));
}

Value call_native(const char* name, const Value& arg) {
    NativeHandler handler = native_handler(native_row_index(name));
    EXPECT_NE(handler, nullptr) << name;
    Value args[1] = {arg};
    Value result = make_none();
    if (handler) handler(&result, args, 1);
    return result;
}

TEST(TextBuilders, FormEveryElementFromTheHeadWithoutEvaluating) {
    struct Case {
        const char* native;
        const char* block;
        int index;
        const char* expected;
    };
    const Case cases[] = {
        {"join", "1 \"a\" b [c d] #\"e\"", 0, "1abc de"},
        {"rejoin", "1 + 2 %f.txt", 0, "1+2f.txt"},
        {"reform", "1 + 2 \"x y\"", 0, "1 + 2 x y"},
        {"join", "a b c", 2, "abc"},     // from the head whatever the position
        {"reform", "a b c", 3, "a b c"},
        {"join", "", 0, ""},
        {"reform", "", 0, ""},
    };
    for (const Case& c : cases) {
        Value block = load_text(c.block);
        block.index = c.index;
        Value r = call_native(c.native, block);
        ASSERT_EQ(r.type, T_STRING) << c.native << " " << c.block;
        EXPECT_EQ(text_of(r), c.expected) << c.native << " " << c.block;
        EXPECT_EQ(r.index, 0);
    }
    for (const char* name : {"join", "rejoin", "reform"}) {
        Value r = call_native(name, make_integer(5));
        ASSERT_EQ(r.type, T_STRING) << name;
        EXPECT_EQ(text_of(r), "") << name;
    }
}

}  // namespace
