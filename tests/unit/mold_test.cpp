// Mold and form of the values the scanner cannot produce (objects, functions,
// errors, images, bitsets, cyclic data, unusual payloads), and of texts whose
// position or storage only native code can set up.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <string>

#include "core/context.h"
#include "core/error.h"
#include "core/function.h"
#include "core/series.h"
#include "core/symbol.h"
#include "gfx/image.h"
#include "text/mold.h"
#include "types/calendar.h"

using namespace vanto;

namespace {

std::string text_of(const Value& s) {
    return std::string(series_chars(s.series), static_cast<std::size_t>(s.series->tail));
}
std::string mold(const Value& v) { return text_of(mold_value(v)); }
std::string form(const Value& v) { return text_of(form_value(v)); }

Value block_of(std::initializer_list<Value> values, Type type = T_BLOCK) {
    Value b = make_block();
    b.type = type;
    for (const Value& v : values) series_append_cell(b.series, v);
    return b;
}

Value word(const char* name, Type type = T_WORD) { return make_word(type, name); }

// An object with the given fields, in order.
Value object_of(std::initializer_list<std::pair<const char*, Value>> fields) {
    Context* ctx = context_new(nullptr);
    for (const auto& [name, v] : fields) context_append(ctx, intern(name), v);
    return make_object(ctx);
}

// The interpreter is started by startup_environment.cpp.
class Mold : public ::testing::Test {};

struct Case {
    Value value;
    std::string mold;
    std::string form;
};

void expect_cases(std::initializer_list<Case> cases) {
    for (const Case& c : cases) {
        EXPECT_EQ(mold(c.value), c.mold) << "mold of type " << type_name(c.value.type);
        EXPECT_EQ(form(c.value), c.form) << "form of type " << type_name(c.value.type);
    }
}

TEST_F(Mold, Scalars) {
    uint8_t ten[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    expect_cases({
        {make_none(), "none", "none"},
        {make_unset(), "unset", "unset"},
        {make_logic(true), "true", "true"},
        {make_logic(false), "false", "false"},
        {make_integer(INT64_MIN), "-9223372036854775808", "-9223372036854775808"},
        {make_decimal(1.0), "1.0", "1.0"},
        {make_decimal(-0.0), "-0.0", "-0.0"},
        {make_decimal(1e100), "1e+100", "1e+100"},
        {make_decimal(0.1 + 0.2), "0.3", "0.3"},
        {make_decimal(HUGE_VAL), "inf", "inf"},
        {make_char('"'), "#\"^\"\"", "\""},
        {make_char(0), "#\"^@\"", std::string(1, '\0')},
        {make_char(200), "#\"\xC8\"", "\xC8"},
        {make_tuple_bytes(ten, 10), "1.2.3.4.5.6.7.8.9.10", "1.2.3.4.5.6.7.8.9.10"},
        {make_tuple_bytes(ten, 0), "0.0.0", "0.0.0"},  // length 0 shows three
        {make_tuple_bytes(ten, 2), "1.2", "1.2"},
        {make_pair(INT64_MIN, -5), "-9223372036854775808x-5", "-9223372036854775808x-5"},
        {make_money(INT64_MIN), "-$922337203685477.58", "-$922337203685477.58"},
        {make_money(12399), "$1.23", "$1.23"},  // cut, not rounded
        {make_money(-5), "-$0.00", "-$0.00"},
        {make_datatype(T_INTEGER), "integer!", "integer"},
        {make_datatype(T_PORT), "port!", "port"},
        {make_typed(T_NATIVE), "?native", "?native"},
        {make_typed(T_OP), "?", "?"},
        {make_typed(T_VECTOR), "?", "?"},
        {make_typed(T_LIBRARY), "library", "library"},
        {make_typed(T_ROUTINE), "routine", "routine"},
    });
}

TEST_F(Mold, Times) {
    expect_cases({
        {make_time(0, 0), "0:00", "0:00"},
        {make_time(3723, 500000000), "1:02:03.5", "1:02:03.5"},
        {make_time(3600), "1:00", "1:00"},
        {make_time(90000), "25:00", "25:00"},
        {make_time(59, 1), "0:00:59.000000001", "0:00:59.000000001"},
        {make_time(-3723), "-1:02:03", "-1:02:03"},
        // A negative time keeps its fraction, and one shorter than a second
        // keeps its sign.
        {make_time(-1, -500000000), "-0:00:01.5", "-0:00:01.5"},
        {make_time(0, -250000000), "-0:00:00.25", "-0:00:00.25"},
        // Seconds and nanoseconds of different signs (time minus a number)
        // are one signed total: -2 s + 0.5 s is -1.5 s.
        {make_time(-2, 500000000), "-0:00:01.5", "-0:00:01.5"},
        {make_time(INT64_MIN), "-2562047788015215:30:08", "-2562047788015215:30:08"},
    });
}

TEST_F(Mold, Dates) {
    int64_t jan30 = day_number(2011, 1, 30);
    expect_cases({
        {make_date(0), "1-Jan-1970", "1-Jan-1970"},
        {make_date(day_number(5, 3, 9)), "9-Mar-0005", "9-Mar-0005"},
        {make_date(day_number(-5, 3, 9)), "9-Mar--005", "9-Mar--005"},
        {make_date_time(jan30, 36000, 0, 0), "30-Jan-2011/10:00", "30-Jan-2011/10:00"},
        {make_date_time(jan30, 36005, 0, 0), "30-Jan-2011/10:00:05", "30-Jan-2011/10:00:05"},
        {make_date_time(jan30, 0, 0, 0), "30-Jan-2011/0:00", "30-Jan-2011/0:00"},
        {make_date_time(jan30, 36000, 120000000, -480), "30-Jan-2011/10:00:00.12-8:00",
         "30-Jan-2011/10:00:00.12-8:00"},
        {make_date_time(jan30, 36000, 0, 330), "30-Jan-2011/10:00+5:30", "30-Jan-2011/10:00+5:30"},
        {make_date_time(jan30, -30, 0, 0), "30-Jan-2011/-0:00:30", "30-Jan-2011/-0:00:30"},
    });
    // A plain date shows no zone even if one is stored.
    Value plain = make_date(jan30);
    plain.date.zone = 60;
    EXPECT_EQ(mold(plain), "30-Jan-2011");
}

TEST_F(Mold, Strings) {
    std::string fifty(50, 'a'), fiftyone(51, 'a');
    expect_cases({
        {make_string("a^b"), "\"a^^b\"", "a^b"},
        {make_string("\t\n\x7F\x1B\xE9"), "\"^-^/^~^[\xE9\"", "\t\n\x7F\x1B\xE9"},
        {make_string(fifty.c_str()), "\"" + fifty + "\"", fifty},
        {make_string(fiftyone.c_str()), "{" + fiftyone + "}", fiftyone},
        {make_string("say \"hi\""), "{say \"hi\"}", "say \"hi\""},
        {make_string("a\nb\nc"), "\"a^/b^/c\"", "a\nb\nc"},
        {make_string("a\nb\nc\n"), "{a\nb\nc\n}", "a\nb\nc\n"},
        {make_string("\"{a}\""), "{\"{a}\"}", "\"{a}\""},      // balanced: braces stay
        {make_string("\"a{b\""), "{\"a^{b\"}", "\"a{b\""},      // unbalanced: escaped
        {make_string("\"}a{\""), "{\"^}a^{\"}", "\"}a{\""},     // equal counts, wrong order
        {make_string("\"^\t\""), "{\"^^\t\"}", "\"^\t\""},
        {make_string(""), "\"\"", ""},
    });
    // A NUL inside the text is escaped between quotes.
    EXPECT_EQ(mold(make_string("a\0b", 3)), "\"a^@b\"");
}

TEST_F(Mold, PositionOfTexts) {
    Value s = make_string("hello");
    s.index = 2;
    EXPECT_EQ(mold(s), "\"llo\"");
    s.index = 99;  // the series shrank under this reference
    EXPECT_EQ(mold(s), "\"\"");
    EXPECT_EQ(form(s), "");
    s.index = -3;
    EXPECT_EQ(form(s), "hello");

    Value file = make_text(T_FILE, "dir/a b", 7);
    file.index = 4;
    Value bin = make_binary(reinterpret_cast<const uint8_t*>("\x01\x02\x03"), 3);
    bin.index = 1;
    Value past = bin;
    past.index = 7;
    Value block = block_of({make_integer(1), make_integer(2)});
    block.index = 5;
    expect_cases({
        {file, "%a b", "a b"},
        {bin, "#{0203}", "#{0203}"},
        {past, "#{}", "#{}"},
        {block, "[]", ""},
    });
}

TEST_F(Mold, OtherTexts) {
    expect_cases({
        {make_text(T_FILE, "a^\tb", 4), "%a^^^-b", "a^\tb"},
        {make_text(T_URL, "http://x/\n", 10), "http://x/^/", "http://x/\n"},
        {make_text(T_EMAIL, "a@b", 3), "a@b", "a@b"},
        {make_text(T_ISSUE, "12-3", 4), "#12-3", "12-3"},
        {make_text(T_TAG, "b\x01", 2), "<b^A>", "<b\x01>"},
    });
}

TEST_F(Mold, Words) {
    expect_cases({
        {word("Print"), "Print", "Print"},
        {word("a", T_SET_WORD), "a:", "a:"},
        {word("a", T_GET_WORD), ":a", ":a"},
        {word("a", T_LIT_WORD), "'a", "'a"},
        {word("local", T_REFINEMENT), "/local", "/local"},
    });
}

TEST_F(Mold, Paths) {
    Value segments[] = {word("a"), word("b", T_GET_WORD), make_integer(-1), make_string("s")};
    Value path = block_of({segments[0], segments[1], segments[2], segments[3]}, T_PATH);
    path.index = 2;  // the position does not matter: all segments show
    Value set = path, get = path, lit = path;
    set.type = T_SET_PATH;
    get.type = T_GET_PATH;
    lit.type = T_LIT_PATH;
    expect_cases({
        {path, "a/b/-1/?", "a/b/-1/?"},
        {set, "a/b/-1/?:", "a/b/-1/?:"},
        {get, ":a/b/-1/?", ":a/b/-1/?"},
        {lit, "'a/b/-1/?", "'a/b/-1/?"},
        {block_of({}, T_PATH), "", ""},
        {block_of({}, T_SET_PATH), ":", ":"},
    });
}

TEST_F(Mold, Blocks) {
    Value nested = block_of({make_integer(1), block_of({make_integer(2), make_integer(3)}), make_string("x")});
    Value loaded = block_of({make_integer(1), make_integer(2)});
    loaded.series->tail_newline = 1;
    Value paren = block_of({make_string("x"), block_of({make_char('c')})}, T_PAREN);
    expect_cases({
        {nested, "[1 [2 3] \"x\"]", "1 2 3 x"},
        {loaded, "[1 2\n]", "1 2"},
        {paren, "(\"x\" [#\"c\"])", "(x c)"},
        {block_of({}), "[]", ""},
    });
}

// A block or paren that contains itself is written once, the inner
// occurrence as an ellipsis.
TEST_F(Mold, CyclicBlocks) {
    Value b = block_of({make_integer(1)});
    series_append_cell(b.series, b);
    series_append_cell(b.series, b);
    EXPECT_EQ(mold(b), "[1 [...] [...]]");
    EXPECT_EQ(form(b), "1 ... ...");

    Value p = block_of({make_integer(1)}, T_PAREN);
    Value inner = block_of({p});
    series_append_cell(p.series, inner);
    EXPECT_EQ(mold(p), "(1 [(...)])");

    // The same block twice side by side is not a cycle.
    Value leaf = block_of({make_integer(7)});
    EXPECT_EQ(mold(block_of({leaf, leaf})), "[[7] [7]]");
}

// Deep data is molded whole, never cut short (the text would load back as
// other data); deeper than the machine stack allows, mold raises
// stack-overflow instead of exhausting it.
TEST_F(Mold, VeryDeepNesting) {
    for (int depth : {5000, 1000000}) {
        SCOPED_TRACE(depth);
        Value b = block_of({});
        for (int i = 0; i < depth; i++) b = block_of({b});
        try {
            std::string text = mold(b);
            EXPECT_EQ(text.size(), 2u * (depth + 1));
            EXPECT_EQ(text.find("[...]"), std::string::npos);
            EXPECT_EQ(text.find_first_not_of('['), static_cast<std::size_t>(depth + 1));
        } catch (const ScriptError& e) {
            EXPECT_EQ(e.id, "stack-overflow");
            EXPECT_GT(depth, 5000) << "raised for data this shallow";
        }
    }
}

TEST_F(Mold, Objects) {
    Value obj = object_of({{"self", make_none()},
                           {"a", make_integer(1)},
                           {"w", word("x")},
                           {"s", make_string("t")},
                           {"inner", object_of({{"b", block_of({word("y")})}})}});
    // A field named Self is not the `self` field.
    Value cased = object_of({{"Self", make_integer(1)}});
    expect_cases({
        {obj,
         "make object! [\n"
         "    a: 1\n"
         "    w: 'x\n"
         "    s: \"t\"\n"
         "    inner: make object! [\n"
         "        b: [y]\n"
         "    ]\n"
         "]",
         "make object! [\n"
         "    a: 1\n"
         "    w: 'x\n"
         "    s: t\n"
         "    inner: make object! [\n"
         "        b: y\n"
         "    ]\n"
         "]"},
        {object_of({}), "make object! [\n]", "make object! [\n]"},
        {cased, "make object! [\n    Self: 1\n]", "make object! [\n    Self: 1\n]"},
    });
    // Inside a block the object is one level deeper.
    EXPECT_EQ(mold(block_of({object_of({{"a", make_integer(1)}})})),
              "[make object! [\n        a: 1\n    ]]");
}

TEST_F(Mold, ObjectHoldingItself) {
    Value obj = object_of({{"a", make_integer(1)}});
    context_append(obj.context, intern("me"), obj);
    EXPECT_EQ(mold(obj), "make object! [\n    a: 1\n    me: make object! [...]\n]");
    // The guard is empty again afterwards: the same object molds in full.
    EXPECT_EQ(mold(obj), "make object! [\n    a: 1\n    me: make object! [...]\n]");
}

// A cycle below a chain of more objects than the guard used to hold still
// terminates, and its output stays linear in the chain's length.
TEST_F(Mold, CycleBelowLongObjectChain) {
    Value bottom = object_of({});
    context_append(bottom.context, intern("x"), bottom);
    context_append(bottom.context, intern("y"), bottom);
    Value chain = bottom;
    for (int i = 0; i < 80; i++) chain = object_of({{"next", chain}});
    std::string text = mold(chain);
    EXPECT_NE(text.find("x: make object! [...]"), std::string::npos);
    EXPECT_NE(text.find("y: make object! [...]"), std::string::npos);
    EXPECT_LT(text.size(), 100000u);
}

TEST_F(Mold, Functions) {
    FunctionRecord f{};
    f.spec = block_of({word("a")});
    f.body = block_of({word("print"), word("a")});
    Value fn = make_typed(T_FUNCTION);
    fn.func = &f;
    FunctionRecord no_body{};
    no_body.spec = block_of({make_string("doc")});
    Value bare = make_typed(T_FUNCTION);
    bare.func = &no_body;
    expect_cases({
        {fn, "func [a][print a]", "func [a][print a]"},
        {bare, "func [\"doc\"][]", "func [\"doc\"][]"},
        {make_typed(T_FUNCTION), "?function", "?function"},
    });
}

TEST_F(Mold, Errors) {
    ErrorRecord e{};
    e.id_sym = intern("no-value");
    e.args[0] = "foo";
    e.args[1] = "say \"x\"";
    Value err = make_typed(T_ERROR);
    err.error = &e;
    ErrorRecord args_only{};
    args_only.args[2] = "z";
    Value partial = make_typed(T_ERROR);
    partial.error = &args_only;
    expect_cases({
        {err, "make error! \"no-value foo say ^\"x^\"\"", "make error! \"no-value foo say \"x\"\""},
        {partial, "make error! \"z\"", "make error! \"z\""},
        {make_typed(T_ERROR), "make error! \"\"", "make error! \"\""},
    });
}

TEST_F(Mold, ImagesAndBitsets) {
    ImageRecord rec{3, 2, nullptr};
    Value img = make_typed(T_IMAGE);
    img.image = &rec;

    Value full = make_typed(T_BITSET);
    full.series = series_make(SER_BYTES, 40);
    for (int i = 0; i < 40; i++) series_append_byte(full.series, static_cast<uint8_t>(i == 0 ? 0xFF : i));
    std::string hex = "FF";
    for (int i = 1; i < 32; i++) {
        hex.push_back(i < 16 ? '0' : '1');
        hex.push_back("0123456789ABCDEF"[i % 16]);
    }
    Value short_set = make_typed(T_BITSET);
    short_set.series = series_make(SER_BYTES, 2);
    series_append_byte(short_set.series, 0x0A);
    expect_cases({
        {img, "make image! [3x2]", "make image! [3x2]"},
        {make_typed(T_IMAGE), "make image! []", "make image! []"},
        {full, "make bitset! #{\n" + hex + "\n}", "make bitset! #{\n" + hex + "\n}"},
        {short_set, "make bitset! #{\n0A}", "make bitset! #{\n0A}"},
    });
}

// system/options/binary-base switches binaries to base 2 or 64 while it is
// set; anything else leaves them in hex.
class BinaryBase : public Mold {
protected:
    void use_base(const Value& base) {
        Value options = object_of({{"binary-base", base}});
        context_set(g_global, intern("system"), object_of({{"options", options}}));
    }
    void TearDown() override { context_set(g_global, intern("system"), make_none()); }
};

TEST_F(BinaryBase, EncodesInTheChosenBase) {
    auto bin = [](const char* bytes) {
        return make_binary(reinterpret_cast<const uint8_t*>(bytes), std::strlen(bytes));
    };
    EXPECT_EQ(mold(bin("\x0F\xA0")), "#{0FA0}");

    use_base(make_integer(2));
    EXPECT_EQ(mold(bin("\x05\x80")), "2#{0000010110000000}");
    EXPECT_EQ(mold(bin("")), "2#{}");

    use_base(make_integer(64));
    EXPECT_EQ(mold(bin("Man")), "64#{TWFu}");
    EXPECT_EQ(form(bin("Ma")), "64#{TWE=}");
    EXPECT_EQ(mold(bin("M")), "64#{TQ==}");
    // 48 bytes fill exactly one line of 64 characters and stay inline; one
    // more byte breaks the text into lines, the last one partial.
    std::string line(48, 'M'), quads;
    for (int i = 0; i < 16; i++) quads += "TU1N";
    EXPECT_EQ(mold(bin(line.c_str())), "64#{" + quads + "}");
    EXPECT_EQ(mold(bin((line + "M").c_str())), "64#{\n" + quads + "\nTQ==\n}");
    EXPECT_EQ(mold(bin((line + line).c_str())), "64#{\n" + quads + "\n" + quads + "\n}");

    for (Value other : {make_integer(10), make_integer(16), make_decimal(2.0), make_string("64")}) {
        use_base(other);
        EXPECT_EQ(mold(bin("\x0F")), "#{0F}") << "binary-base of type " << type_name(other.type);
    }
    // A system or options that is not an object means hex as well.
    context_set(g_global, intern("system"), object_of({{"options", make_integer(64)}}));
    EXPECT_EQ(mold(bin("\x0F")), "#{0F}");
    context_set(g_global, intern("system"), make_integer(2));
    EXPECT_EQ(mold(bin("\x0F")), "#{0F}");
}

TEST_F(Mold, IntoAnExistingSeries) {
    // Text is appended after what the series holds, even when the value being
    // formed is that very series and it has to grow under the writer.
    Value s = make_string("abc");
    std::string doubled = "abc";
    for (int i = 0; i < 6; i++) {
        mold_into(s.series, s, false);
        doubled += doubled;
    }
    EXPECT_EQ(text_of(s), doubled);

    Value out = make_string("== ");
    mold_into(out.series, make_string("q"), true);
    EXPECT_EQ(text_of(out), "== \"q\"");
    EXPECT_EQ(series_chars(out.series)[out.series->tail], 0);

    // A raw byte series takes text too; a cell series is left alone.
    Series* bytes = series_make(SER_BYTES, 1);
    mold_into(bytes, make_integer(42), true);
    EXPECT_EQ(std::string(series_chars(bytes), 2), "42");
    Value cells = make_block();
    mold_into(cells.series, make_integer(42), true);
    EXPECT_EQ(cells.series->tail, 0);
}

TEST_F(Mold, FormToText) {
    const char* text = form_to_text(block_of({make_integer(1), make_string("a b"), make_char('c')}));
    EXPECT_STREQ(text, "1 a b c");
    EXPECT_STREQ(form_to_text(make_text(T_FILE, "dir/f.txt", 9)), "dir/f.txt");
    EXPECT_STREQ(form_to_text(make_block()), "");
}

}  // namespace
