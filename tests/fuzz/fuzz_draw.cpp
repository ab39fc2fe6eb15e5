// Fuzz target for the draw dialect: command blocks built from the fuzz bytes
// out of the dialect's command words and the values they take -- pairs and
// numbers from tiny to the 32- and 64-bit limits, NaN and infinite decimals,
// tuples, strings, images, font blocks and objects, and words it does not
// know -- run on an image of a size also taken from the bytes.  No block may
// crash, overrun, hang or raise; the clip must be off once the run is over,
// however the run ended.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>

#include "core/alloc.h"
#include "core/context.h"
#include "core/series.h"
#include "core/symbol.h"
#include "gfx/draw_dialect.h"
#include "gfx/image.h"

#include "fuzz_bytes.h"

using namespace vanto;

namespace {

constexpr int MAX_VALUES = 400;

const char* const WORDS[] = {
    "pen", "fill-pen", "line-width", "color", "flood", "line", "box", "polygon", "triangle", "circle", "ellipse",
    "curve", "spline", "image", "gradient", "text", "font", "translate", "scale", "rotate", "skew", "line-join",
    "line-pattern", "arc", "clip", "push", "pop", "reset", "anti-alias", "line-cap", "closed", "round", "square",
    "projecting", "off", "none", "false", "center", "top", "fnt", "PEN", "unknown",
};

int64_t number(FuzzBytes& in) {
    switch (in.below(6)) {
        case 0: return static_cast<int8_t>(in.byte());
        case 1: return in.byte();
        case 2: return static_cast<int16_t>(in.byte() << 8 | in.byte());
        case 3: return INT32_MAX - in.below(3);
        case 4: return INT32_MIN + in.below(3);
        default: return in.i64();
    }
}

double decimal(FuzzBytes& in) {
    switch (in.below(6)) {
        case 0: return NAN;
        case 1: return INFINITY;
        case 2: return -INFINITY;
        case 3: return 1e300;
        case 4: return static_cast<double>(number(in)) / 7;
        default: return static_cast<int8_t>(in.byte()) / 4.0;
    }
}

Value value(FuzzBytes& in, const Value& picture) {
    switch (in.below(12)) {
        case 0: case 1: case 2: return make_word(T_WORD, WORDS[in.below(std::size(WORDS))]);
        case 3: case 4: {
            int64_t x = in.below(4) ? static_cast<int8_t>(in.byte()) : number(in);
            int64_t y = in.below(4) ? static_cast<int8_t>(in.byte()) : number(in);
            return make_pair(x, y);
        }
        case 5: return make_integer(in.below(3) ? static_cast<int8_t>(in.byte()) : number(in));
        case 6: return make_decimal(decimal(in));
        case 7: return make_tuple(in.byte(), in.byte(), in.byte());
        case 8: {
            static const char* const texts[] = {"", "Ab", "x\ny", "\x01\x7f\xff", "WWWWWWWWWWWWWWWWWWWW"};
            Value s = make_string(texts[in.below(std::size(texts))]);
            s.index = static_cast<int32_t>(in.below(3));  // may lie past the tail
            return s;
        }
        case 9: return picture;
        case 10: {
            Value b = make_block(2);
            series_append_cell(b.series, make_word(T_SET_WORD, "size"));
            series_append_cell(b.series, make_integer(number(in)));
            return b;
        }
        default: return in.below(2) ? make_logic(in.byte() & 1) : make_none();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    static const bool started = [] {
        mem_init();
        return true;
    }();
    (void)started;
    g_global = context_new(nullptr, 16);
    g_current = g_global;

    FuzzBytes in(data, size);
    Context* font = context_new(nullptr, 2);
    context_set(font, intern("size"), make_integer(in.byte()));
    context_set(g_global, intern("fnt"), make_object(font));

    Value picture = make_image_value(1 + in.below(5), 1 + in.below(5));
    picture.image->pixels[0] = pack_pixel(1, 2, 3, 200);
    ImageRecord* target = image_record_new(1 + in.below(40), 1 + in.below(40));

    Value block = make_block(16);
    for (int n = 0; n < MAX_VALUES && !in.empty(); n++) series_append_cell(block.series, value(in, picture));
    block.index = static_cast<int32_t>(in.below(2));
    draw_run(target, block);
    if (pixel_clip().on) std::abort();

    mem_release_all();
    g_global = g_current = nullptr;
    return 0;
}
