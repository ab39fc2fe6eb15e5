// append's handler against insert's.  The handler has short paths for the
// common appends (a value into a block, text into text, bytes into a binary)
// and does /only and /dup itself when the library's append gives it their
// slots (series value only dup count); whatever it does must be what insert
// does at the tail, the value formed as a whole first for text targets.  Every target below is tried
// with every value, at the head and further in, with room to spare and
// without, and with the value taken from the target itself.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/native.h"
#include "core/series.h"
#include "natives/series_util.h"
#include "text/load.h"
#include "text/mold.h"

using namespace vanto;

namespace {

std::string text_of(const Value& s) {
    return std::string(series_chars(s.series), static_cast<std::size_t>(s.series->tail));
}

// The whole series, molded from its head, whatever the value's position.
std::string whole(const Value& v) {
    Value head = v;
    if (has_series(v.type)) head.index = 0;
    return text_of(mold_value(head));
}

Value call(const char* name, std::vector<Value> slots) {
    NativeHandler handler = native_handler(native_row_index(name));
    EXPECT_NE(handler, nullptr) << name;
    Value result = make_none();
    if (handler) handler(&result, slots.data(), static_cast<int>(slots.size()));
    return result;
}

// The first value of a source text.
Value first_of(const char* source) { return series_cells(load_text(source).series)[0]; }

// A value over a fresh copy of its series, at position `at`; `room` more
// elements of capacity, or none, so that the append must grow the series.
Value fresh(const Value& v, int32_t at, int64_t room) {
    Value copy = v;
    if (!has_series(v.type)) return copy;
    copy.series = series_copy(v.series, 0);
    copy.index = at;
    if (room) series_ensure(copy.series, int64_t{copy.series->tail} + room);
    return copy;
}

// What the library's append did with refinements: insert at the tail, text
// taking the value formed as a whole.  Other targets come back as they are.
Value reference_append(const Value& target, const Value& v, bool only, const Value& dup, const Value& count) {
    if (target.type != T_BLOCK && !is_byte_series(target.type)) return target;
    Value at_tail = target;
    at_tail.index = target.series->tail;
    Value value = is_any_string(target.type) ? form_value(v) : v;
    call("insert", {at_tail, value, make_none(), make_none(), only ? make_logic(true) : make_none(), dup, count});
    return target;
}

struct Outcome {
    Value result;
    std::string after;  // the target's series afterwards, from its head
};

const char* const TARGETS[] = {
    "[1 2 3]", "[]", "(p q)", "5", "none", "\"abc\"", "\"\"", "%dir/", "<t>", "url://x", "#{0102}", "#{}",
};

// Values, by source text; "SELF" is the target itself, at the position
// given with it.
const char* const VALUES[] = {
    "7", "2.5", "#\"z\"", "\"\"", "\"x\"", "\"xy\"", "\"xyz\"", "\"wxyz\"", "\"seven77\"", "\"eight888\"",
    "\"sixteen-sixteen!\"", "\"seventeen-seventee\"", "\"a text longer than thirty-two bytes, to copy\"",
    "word", "'lit", "[]", "[1 \"two\" [3]]", "(4 5)", "<tag>", "%file.txt", "#{FF00}", "none", "1x2",
    "SELF",
};

TEST(Append, PlainAgreesWithInsertAtTheTail) {
    for (const char* target_source : TARGETS) {
        Value target = first_of(target_source);
        int32_t length = has_series(target.type) ? target.series->tail : 0;
        for (const char* value_source : VALUES) {
            bool self = std::string(value_source) == "SELF";
            for (int32_t at : {0, length / 2, length}) {
                for (int64_t room : {0, 64}) {
                    std::string what = std::string(target_source) + " at " + std::to_string(at) + " + " +
                                       value_source + (room ? " with room" : "");
                    Outcome runs[3];
                    for (int way = 0; way < 3; way++) {
                        Value t = fresh(target, at, room);
                        Value v = self ? t : first_of(value_source);
                        Value none = make_none();
                        if (way == 0) runs[way].result = call("append", {t, v});
                        else if (way == 1) runs[way].result = call("append", {t, v, none, none, none});
                        else runs[way].result = reference_append(t, v, false, none, none);
                        runs[way].after = whole(t);
                        EXPECT_EQ(runs[way].result.type, t.type) << what;
                        if (has_series(t.type)) {
                            EXPECT_EQ(runs[way].result.series, t.series) << what;
                            EXPECT_EQ(runs[way].result.index, at) << what;
                        }
                        if (has_series(t.type) && t.series->kind == SER_TEXT) {
                            EXPECT_EQ(series_bytes(t.series)[t.series->tail], 0) << what << ": no terminator";
                        }
                    }
                    EXPECT_EQ(runs[0].after, runs[2].after) << what << ": the table's call";
                    EXPECT_EQ(runs[1].after, runs[2].after) << what << ": the library's call";
                }
            }
        }
    }
}

TEST(Append, RefinementsAgreeWithInsertAtTheTail) {
    struct Flags {
        bool only, dup;
        int64_t count;
    };
    const Flags flags[] = {
        {true, false, 0}, {false, true, 3}, {false, true, 1}, {false, true, 0},
        {false, true, -2}, {true, true, 2}, {true, true, 1},
    };
    for (const char* target_source : TARGETS) {
        Value target = first_of(target_source);
        int32_t length = has_series(target.type) ? target.series->tail : 0;
        for (const char* value_source : VALUES) {
            bool self = std::string(value_source) == "SELF";
            for (const Flags& f : flags) {
                for (int32_t at : {0, length}) {
                    std::string what = std::string(target_source) + " at " + std::to_string(at) + " + " +
                                       value_source + (f.only ? " /only" : "") +
                                       (f.dup ? " /dup " + std::to_string(f.count) : "");
                    Value only = f.only ? make_logic(true) : make_none();
                    Value dup = f.dup ? make_logic(true) : make_none();
                    Value count = f.dup ? make_integer(f.count) : make_none();
                    Value t = fresh(target, at, 0);
                    Value v = self ? t : first_of(value_source);
                    Value got = call("append", {t, v, only, dup, count});
                    Value u = fresh(target, at, 0);
                    Value w = self ? u : first_of(value_source);
                    reference_append(u, w, f.only, dup, count);
                    EXPECT_EQ(whole(t), whole(u)) << what;
                    EXPECT_EQ(got.type, t.type) << what;
                    if (has_series(t.type)) {
                        EXPECT_EQ(got.series, t.series) << what;
                        EXPECT_EQ(got.index, at) << what;
                    }
                }
            }
        }
    }
}

// Appending text to text, a piece at a time, across every length of piece the
// copy treats differently and across growth: the result is the pieces in
// order, terminated.
TEST(Append, PiecesOfEveryLengthInOrder) {
    std::string expected;
    Value s = make_string("");
    for (int round = 0; round < 3; round++) {
        for (int n = 0; n <= 40; n++) {
            std::string piece;
            for (int i = 0; i < n; i++) piece += static_cast<char>('a' + (i + n + round) % 26);
            Value v = make_string(piece.data(), piece.size());
            call("append", {s, v});
            expected += piece;
            ASSERT_EQ(text_of(s), expected) << "piece of " << n;
            ASSERT_EQ(series_bytes(s.series)[s.series->tail], 0) << "piece of " << n;
        }
    }
    // A string appended to itself from a position copies what was there.
    Value self = s;
    self.index = s.series->tail - 5;
    std::string tail_part = expected.substr(expected.size() - 5);
    call("append", {s, self});
    EXPECT_EQ(text_of(s), expected + tail_part);
}

}  // namespace
