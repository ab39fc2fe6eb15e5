// Series primitives: growth, the text terminator, insert and remove clamping,
// and sharing between values.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>

#include "core/series.h"

using namespace vanto;

namespace {

// Built from tail, so zero bytes inside count and the terminator does not.
std::string text_of(Series* s) { return std::string(series_chars(s), static_cast<std::size_t>(s->tail)); }

// A text series reads as a C string of exactly `tail` bytes.
::testing::AssertionResult terminated(Series* s) {
    if (s->kind != SER_TEXT) return ::testing::AssertionFailure() << "not a text series";
    // A text series must have a zero byte at tail and, checked through strlen, none before it.
    if (series_bytes(s)[s->tail] != 0)
        return ::testing::AssertionFailure() << "no terminator at tail " << s->tail;
    if (std::strlen(series_chars(s)) != static_cast<std::size_t>(s->tail))
        return ::testing::AssertionFailure() << "strlen differs from tail " << s->tail;
    return ::testing::AssertionSuccess();
}

Series* text_series(const char* text) {
    // Starting at capacity 1 makes the first append grow the series.
    Series* s = series_make(SER_TEXT, 1);
    series_append_text(s, text);
    return s;
}

}  // namespace

TEST(Series, CapacityIsNeverBelowOne) {
    for (SeriesKind kind : {SER_BYTES, SER_TEXT, SER_CELLS}) {
        // Zero, negative and one all give capacity 1 with nothing in it and a single reference.
        for (int64_t n : {int64_t{0}, int64_t{-1}, int64_t{-1000000}, int64_t{1}}) {
            Series* s = series_make(kind, n);
            EXPECT_EQ(s->capacity, 1) << "kind " << kind << " n " << n;
            EXPECT_EQ(s->tail, 0);
            EXPECT_EQ(s->refcount, 1);
            EXPECT_EQ(s->tail_newline, 0);
        }
    }
    // Even an empty text of capacity 1 is terminated.
    EXPECT_TRUE(terminated(series_make(SER_TEXT, 0)));
}

TEST(Series, CapacityDoublesFromOne) {
    // After each append: the capacity of the 1, 2, 4, 8 ... rule.
    const int32_t expected[] = {1, 2, 4, 4, 8, 8, 8, 8, 16};
    for (SeriesKind kind : {SER_BYTES, SER_TEXT, SER_CELLS}) {
        Series* s = series_make(kind, 1);
        for (int i = 0; i < 9; i++) {
            if (kind == SER_CELLS)
                series_append_cell(s, make_integer(i));
            else
                series_append_byte(s, static_cast<uint8_t>('a' + i));
            EXPECT_EQ(s->capacity, expected[i]) << "kind " << kind << " after append " << i + 1;
        }
        // The tail counts all nine appends, and growth keeps every earlier element in place.
        EXPECT_EQ(s->tail, 9);
        if (kind == SER_CELLS) {
            for (int i = 0; i < 9; i++) EXPECT_EQ(cell_at(s, i)->integer, i);
        } else {
            EXPECT_EQ(std::memcmp(series_bytes(s), "abcdefghi", 9), 0);
        }
        if (kind == SER_TEXT) {
            EXPECT_TRUE(terminated(s));
        }
    }
}

TEST(Series, EnsureDoublesUntilLargeEnoughAndKeepsContent) {
    Series* s = series_make(SER_CELLS, 3);
    series_append_cell(s, make_integer(7));
    series_ensure(s, 3);  // already enough: nothing changes
    EXPECT_EQ(s->capacity, 3);
    series_ensure(s, 13);  // 3 -> 6 -> 12 -> 24
    EXPECT_EQ(s->capacity, 24);
    EXPECT_EQ(s->tail, 1);
    EXPECT_EQ(cell_at(s, 0)->integer, 7);

    Series* t = text_series("hello");
    // A text grown far past its length keeps its text and its terminator.
    series_ensure(t, 1000);
    EXPECT_EQ(text_of(t), "hello");
    EXPECT_TRUE(terminated(t));
}

TEST(Series, TextStaysTerminatedAfterEveryChange) {
    Series* s = series_make(SER_TEXT, 2);
    series_append_byte(s, 'a');
    EXPECT_TRUE(terminated(s));
    series_append_bytes(s, "bcdefgh", 7);  // grows across several doublings at once
    EXPECT_TRUE(terminated(s));
    EXPECT_EQ(text_of(s), "abcdefgh");

    // Inserts at the head, in the middle and at the tail, where an insert is an append.
    series_insert_byte(s, 0, 'X');
    EXPECT_TRUE(terminated(s));
    series_insert_byte(s, 4, 'Y');
    EXPECT_TRUE(terminated(s));
    series_insert_byte(s, s->tail, 'Z');
    EXPECT_TRUE(terminated(s));
    EXPECT_EQ(text_of(s), "XabcYdefghZ");

    // Removing from the end must move the terminator down, not leave the
    // old last byte readable.
    series_remove(s, s->tail - 3, 3);
    EXPECT_TRUE(terminated(s));
    EXPECT_EQ(text_of(s), "XabcYdef");
    series_remove(s, 1, 3);
    EXPECT_TRUE(terminated(s));
    EXPECT_EQ(text_of(s), "XYdef");
    // A count past the tail removes everything from the position on.
    series_remove(s, 0, 100);
    EXPECT_TRUE(terminated(s));
    EXPECT_EQ(s->tail, 0);

    series_append_text(s, "again");
    // Shortening through set_tail must also write the terminator at the new tail.
    series_set_tail(s, 2);
    EXPECT_TRUE(terminated(s));
    EXPECT_EQ(text_of(s), "ag");

    // A cell inserted into a text stores the payload's low byte.
    series_insert_cell(s, 1, make_char('-'));
    // 0x141 keeps its low byte 0x41, an A; the two inserts turn ag into a-g and then Aa-g.
    series_insert_cell(s, 0, make_integer(0x141));
    EXPECT_TRUE(terminated(s));
    EXPECT_EQ(text_of(s), "Aa-g");
}

TEST(Series, InsertPositionIsClamped) {
    struct Case {
        int64_t pos;
        const char* expect;
    };
    // Positions below 0 land at the head and positions past the tail at the tail, the int64
    // extremes included.
    const Case cases[] = {
        {0, "*abc"},   {1, "a*bc"},  {3, "abc*"},  {4, "abc*"}, {1000000, "abc*"},
        {-1, "*abc"},  {INT64_MIN, "*abc"},    {INT64_MAX, "abc*"},
    };
    for (const Case& c : cases) {
        Series* t = text_series("abc");
        series_insert_byte(t, c.pos, '*');
        EXPECT_EQ(text_of(t), c.expect) << "byte at " << c.pos;
        EXPECT_TRUE(terminated(t));

        // The same positions on a cell series, filled to capacity so the
        // insert also has to grow it.
        Series* b = series_make(SER_CELLS, 3);
        for (int i = 0; i < 3; i++) series_append_cell(b, make_char(static_cast<uint8_t>('a' + i)));
        series_insert_cell(b, c.pos, make_char('*'));
        ASSERT_EQ(b->tail, 4);
        std::string got;
        // Cells are read back as characters to compare with the same expected text.
        for (int i = 0; i < b->tail; i++) got += static_cast<char>(cell_at(b, i)->chr);
        EXPECT_EQ(got, c.expect) << "cell at " << c.pos;
    }
}

TEST(Series, RemoveIsClamped) {
    struct Case {
        int64_t pos, count;
        const char* left;
        int64_t result;  // new tail, or the clamped position when nothing went
    };
    // When something goes the result is the new tail, 5 - 2 = 3 for position 1 count 2; when
    // nothing goes it is the position clamped at 0 only, so 9 and INT64_MAX come back as given.
    const Case cases[] = {
        {1, 2, "ade", 3},
        {3, 100, "abc", 3},           // count reaching past the tail is cut
        {-5, 2, "cde", 3},            // position clamped up to 0
        {5, 1, "abcde", 5},           // at the tail: nothing to remove
        {9, 1, "abcde", 9},           // beyond the tail: nothing
        {2, 0, "abcde", 2},
        {2, -3, "abcde", 2},
        {0, INT64_MAX, "", 0},
        {INT64_MIN, INT64_MAX, "", 0},
        {INT64_MAX, 1, "abcde", INT64_MAX},
    };
    for (const Case& c : cases) {
        Series* t = text_series("abcde");
        EXPECT_EQ(series_remove(t, c.pos, c.count), c.result) << c.pos << "," << c.count;
        EXPECT_EQ(text_of(t), c.left) << c.pos << "," << c.count;
        EXPECT_TRUE(terminated(t));

        // A cell series with spare capacity must give the same results and contents.
        Series* b = series_make(SER_CELLS, 8);
        for (int i = 0; i < 5; i++) series_append_cell(b, make_char(static_cast<uint8_t>('a' + i)));
        EXPECT_EQ(series_remove(b, c.pos, c.count), c.result);
        std::string got;
        for (int i = 0; i < b->tail; i++) got += static_cast<char>(cell_at(b, i)->chr);
        EXPECT_EQ(got, c.left) << "cells " << c.pos << "," << c.count;
    }
}

TEST(Series, RawBytesKeepZerosAndHaveNoTerminatorDuty) {
    const uint8_t bytes[] = {0, 1, 0, 255};
    Value bin = make_binary(bytes, sizeof bytes);
    Series* s = bin.series;
    EXPECT_EQ(s->kind, SER_BYTES);
    EXPECT_EQ(s->tail, 4);
    // A binary is sized to its length exactly, with no extra byte as a string gets.
    EXPECT_EQ(s->capacity, 4);
    EXPECT_EQ(std::memcmp(series_bytes(s), bytes, 4), 0);
    // Removing the first byte shifts the rest down, zeros included.
    series_remove(s, 0, 1);
    const uint8_t left[] = {1, 0, 255};
    EXPECT_EQ(std::memcmp(series_bytes(s), left, 3), 0);

    // An empty binary still gets room for one byte.
    EXPECT_EQ(make_binary(nullptr, 0).series->capacity, 1);
}

TEST(Series, ValuesShareOneSeries) {
    Value a = make_string("abc");
    // Copying a value shares its series; only the index is the copy's own.
    Value b = a;
    b.index = 1;  // what `next` makes
    ASSERT_EQ(value_series(a), value_series(b));

    // An append through either value is seen through both.
    series_append_byte(value_series(b), 'd');
    EXPECT_EQ(text_of(value_series(a)), "abcd");
    series_append_text(value_series(a), "efghijklmnop");  // grows: both still see it
    EXPECT_EQ(std::string(series_chars(value_series(b)) + b.index), "bcdefghijklmnop");
    // Removing two from the head shifts the text under b's unchanged index 1: cdefg... read from 1
    // is defg...
    series_remove(value_series(a), 0, 2);
    EXPECT_EQ(std::string(series_chars(value_series(b)) + b.index), "defghijklmnop");

    Value block = make_block();
    // A block copy shares its cell series the same way.
    Value copy = block;
    series_append_cell(value_series(copy), make_integer(42));
    ASSERT_EQ(value_series(block)->tail, 1);
    EXPECT_EQ(cell_at(value_series(block), 0)->integer, 42);
}

TEST(Series, ReferenceCount) {
    Series* s = series_make(SER_TEXT, 4);
    // add_ref and release move the count by one; releasing from 2 leaves the count at 1.
    series_add_ref(s);
    EXPECT_EQ(s->refcount, 2);
    series_release(s);
    EXPECT_EQ(s->refcount, 1);
    series_add_ref(nullptr);  // null is ignored
    series_release(nullptr);
}

TEST(Series, MakersSizeTheirSeries) {
    Value s = make_string("hello");
    EXPECT_EQ(s.type, T_STRING);
    EXPECT_EQ(s.series->kind, SER_TEXT);
    EXPECT_EQ(s.series->capacity, 6);  // length + 1
    EXPECT_TRUE(terminated(s.series));

    Value e = make_string("");
    // An empty string still has its terminator.
    EXPECT_EQ(e.series->tail, 0);
    EXPECT_TRUE(terminated(e.series));

    Value b = make_block();
    EXPECT_EQ(b.series->kind, SER_CELLS);
    // An empty block starts with room for eight cells.
    EXPECT_EQ(b.series->capacity, 8);
}
