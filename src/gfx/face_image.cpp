// The face image renderer (see face_image.h).
#include "gfx/face_image.h"

#include <algorithm>
#include <cmath>

#include "core/context.h"
#include "core/series.h"
#include "core/symbol.h"
#include "gfx/draw_dialect.h"
#include "gfx/image.h"

namespace vanto {

namespace {

// Interned symbols of the face fields this renderer reads, compared against the field names stored
// in face objects.
struct FaceWords {
    uint32_t size, image, color, effect, draw, edge, text, font, pane, offset, colorize;
};

// The function-local static is built on the first call only, so each name is interned once and
// every later call returns the same symbols.
const FaceWords& face_words() {
    static const FaceWords w{intern("size"), intern("image"), intern("color"), intern("effect"),
                             intern("draw"),  intern("edge"),  intern("text"),  intern("font"),
                             intern("pane"),  intern("offset"), intern("colorize")};
    return w;
}

// A field of an object (the last entry of that name), none when missing.
Value field(const Value& obj, uint32_t sym) {
    if (obj.type != T_OBJECT || !obj.context) return make_none();
    const Value* v = context_find(obj.context, sym);
    return v ? *v : make_none();
}

bool is_word_named(const Value& v, uint32_t sym) {
    return v.type == T_WORD && same_word(v.word.sym, sym);
}

// Values of a block from its index: [begin, end).
struct BlockSpan {
    const Value* begin = nullptr;
    const Value* end = nullptr;
    int64_t size() const { return end - begin; }
};
// The index is clamped to [0, tail], so an index past the tail gives an empty span instead of
// reading past the cells; a non-block or a block without a series also gives an empty span.
BlockSpan block_span(const Value& v) {
    if (!is_any_block(v.type) || !v.series) return {};
    Series* s = v.series;
    int64_t from = std::clamp<int64_t>(v.index, 0, s->tail);
    return {series_cells(s) + from, series_cells(s) + s->tail};
}

// Integers pass through; a decimal is truncated toward zero (3.9 gives 3, -2.5 gives -2) and
// clamped to ±9e18 so the cast stays in int64 range; NaN, the only value unequal to itself, gives
// 0; any other type gives fallback.
int64_t truncated_number(const Value& v, int64_t fallback) {
    if (v.type == T_INTEGER) return v.integer;
    if (v.type == T_DECIMAL) {
        if (!(v.decimal == v.decimal)) return 0;
        return static_cast<int64_t>(std::clamp(std::trunc(v.decimal), -9e18, 9e18));
    }
    return fallback;
}

void fill_image(ImageRecord* img, uint32_t pixel) {
    std::fill(img->pixels, img->pixels + int64_t{img->width} * img->height, pixel);
}

// colorize: each word `colorize` followed by a tuple and a strength (an
// integer or decimal, else 128) pulls red, green and blue towards the tuple.
void apply_colorize(ImageRecord* img, const Value& effect) {
    BlockSpan fx = block_span(effect);
    // A colorize entry needs three values (word, tuple, strength), so a shorter effect block is
    // skipped.
    if (effect.type != T_BLOCK || fx.size() < 3) return;
    // The loop stops while fewer than three values remain, so v[1] and v[2] are always in range;
    // every matching entry is applied in turn, so two colorize entries compound.
    for (const Value* v = fx.begin; fx.end - v > 2; v++) {
        if (!is_word_named(*v, face_words().colorize) || v[1].type != T_TUPLE) continue;
        // Strength 255 replaces red, green and blue by the tuple and 0 leaves them; for a channel
        // of 200, a tuple channel of 0 and strength 128: (200 * 127 + 0) / 255 = 99.
        int64_t t = std::clamp<int64_t>(truncated_number(v[2], 128), 0, 255);
        // Relies on the byte order of image.h (red, green, blue, transparency), so c < 3 leaves
        // transparency untouched.
        uint8_t* p = reinterpret_cast<uint8_t*>(img->pixels);
        for (int64_t i = 0, n = int64_t{img->width} * img->height; i < n; i++, p += 4)
            for (int c = 0; c < 3; c++) p[c] = static_cast<uint8_t>((p[c] * (255 - t) + t * v[1].tuple[c]) / 255);
    }
}

void draw_edge(ImageRecord* img, const Value& edge) {
    Value colour = field(edge, face_words().color), size = field(edge, face_words().size);
    // The size field only decides whether an edge is drawn (one side positive is enough); the edge
    // is always one pixel wide.
    if (colour.type != T_TUPLE || size.type != T_PAIR || (size.pair.x <= 0 && size.pair.y <= 0)) return;
    uint32_t p = pack_pixel(colour.tuple[0], colour.tuple[1], colour.tuple[2], 0);
    int64_t w = img->width, h = img->height;
    // Every image here is at least 1 by 1, so the last row and column exist; on a 1-pixel image
    // both writes hit the same pixel.
    for (int64_t x = 0; x < w; x++) img->pixels[x] = img->pixels[(h - 1) * w + x] = p;
    for (int64_t y = 0; y < h; y++) img->pixels[y * w] = img->pixels[y * w + w - 1] = p;
}

// A string's bytes from its index.
void string_bytes(const Value& s, const char** text, int64_t* n) {
    Series* ser = s.series;
    int64_t from = std::clamp<int64_t>(s.index, 0, ser->tail);
    *text = series_chars(ser) + from;
    *n = ser->tail - from;
}

// Text is a string, or a block whose string entries are written one line each, in the font's
// colour (black when it has none).
void draw_text(ImageRecord* img, const Value& face) {
    const FaceWords& fw = face_words();
    Value text = field(face, fw.text), font = field(face, fw.font);
    if (text.type != T_STRING && text.type != T_BLOCK) return;
    int64_t s = 1, g = GLYPH_HEIGHT;
    Value size = field(font, fw.size);
    if (size.type == T_INTEGER || size.type == T_DECIMAL) {
        int64_t fs = truncated_number(size, 0);
        if (fs >= 5) {
            // Font size maps to the nearest multiple of 9: 12 gives (12 + 4) / 9 = 1, 14 gives 2,
            // 40 gives 4, capped at TEXT_SCALE_MAX; clamping to INT32_MAX first keeps the +4 from
            // overflowing. Sizes below 5 keep scale 1.
            s = std::min<int64_t>(TEXT_SCALE_MAX, (std::min<int64_t>(fs, INT32_MAX) + 4) / 9);
            g = GLYPH_HEIGHT * s;
        }
    }
    Value colour = field(font, fw.color);
    uint8_t r = 0, gr = 0, b = 0;
    if (colour.type == T_TUPLE) r = colour.tuple[0], gr = colour.tuple[1], b = colour.tuple[2];
    // Centres one glyph row vertically; a block's later lines go further down from there, and a
    // glyph taller than the image starts at the top.
    int64_t y = std::max<int64_t>(0, (img->height - g) / 2);
    auto write = [&](const Value& str) {
        const char* bytes;
        int64_t n;
        string_bytes(str, &bytes, &n);
        // Each string is centred on its own width: 5 characters at scale 1 in a 100-pixel image
        // start at (100 - 30) / 2 = 35.
        int64_t x = std::max<int64_t>(0, (img->width - GLYPH_ADVANCE * n * s) / 2);
        image_write_text(img, x, y, bytes, static_cast<std::size_t>(n), static_cast<int>(s), r, gr, b);
    };
    if (text.type == T_STRING) {
        write(text);
        return;
    }
    BlockSpan lines = block_span(text);
    for (const Value* v = lines.begin; v < lines.end; v++) {
        if (v->type == T_STRING) write(*v);
        // Advances for every entry, so a non-string entry leaves a blank line.
        y += LINE_HEIGHT * s;
    }
}

// Each child object is rendered at depth + 1 and composited at its offset (0x0 when it has none)
// in block order, so later children cover earlier ones where their pixels are opaque.
void draw_panes(ImageRecord* img, const Value& face, int depth) {
    auto child = [&](const Value& c) {
        if (c.type != T_OBJECT) return;
        Value rendered = face_to_image(c, depth + 1);
        ImageRecord* sub = image_record(rendered);
        if (!sub) return;
        Value offset = field(c, face_words().offset);
        int64_t x = offset.type == T_PAIR ? offset.pair.x : 0, y = offset.type == T_PAIR ? offset.pair.y : 0;
        // Passing the child's own size composites it unscaled.
        image_composite(img, sub, x, y, sub->width, sub->height);
    };
    Value pane = field(face, face_words().pane);
    if (pane.type == T_OBJECT) {
        child(pane);
    } else if (pane.type == T_BLOCK) {
        // The pane block is read by index on every step: a child's render
        // runs no script code, but the block stays the one source of truth.
        Series* s = pane.series;
        for (int64_t i = std::max<int64_t>(0, pane.index); i < s->tail; i++) child(series_cells(s)[i]);
    }
}

}  // namespace

bool effect_draw_block(const Value& effect, Value* block) {
    if (effect.type == T_OBJECT) {
        Value d = field(effect, face_words().draw);
        if (d.type != T_BLOCK) return false;
        *block = d;
        return true;
    }
    if (effect.type != T_BLOCK) return false;
    BlockSpan fx = block_span(effect);
    // At least two values must remain so v[1] exists; a draw word in last place is ignored.
    for (const Value* v = fx.begin; fx.end - v > 1; v++) {
        if (!is_word_named(*v, face_words().draw)) continue;
        const Value& next = v[1];
        if (next.type == T_BLOCK) {
            *block = next;
            return true;
        }
        if (next.type == T_WORD || next.type == T_GET_WORD || next.type == T_LIT_WORD) {
            // The first context that has the word decides: a non-block found through the binding
            // stops the fallback to g_current and g_global, and the scan moves on to a later draw
            // word.
            const Value* found = next.word.binding ? context_resolve(next.word.binding, next.word.sym) : nullptr;
            if (!found) found = context_resolve(g_current, next.word.sym);
            if (!found) found = context_resolve(g_global, next.word.sym);
            if (found && found->type == T_BLOCK) {
                *block = *found;
                return true;
            }
        }
    }
    return false;
}

Value face_to_image(const Value& face, int depth) {
    // The depth cap also ends recursion through a pane that refers back to its own face.
    if (depth >= FACE_DEPTH_LIMIT || face.type != T_OBJECT) return make_none();
    const FaceWords& fw = face_words();

    Value size = field(face, fw.size), picture = field(face, fw.image);
    ImageRecord* pic = image_record(picture);
    // A picture without pixels or with a side below 1 is treated as absent.
    if (pic && (!pic->pixels || pic->width < 1 || pic->height < 1)) pic = nullptr;
    int64_t w = 1, h = 1;
    if (size.type == T_PAIR) {
        // A non-positive side with a picture takes the picture's size (0x50 with a 40x30 picture
        // gives 40x30); without a picture sides are raised to 1 (0x50 gives 1x50). With no size
        // pair the image is 1 by 1.
        if (pic && (size.pair.x < 1 || size.pair.y < 1)) {
            w = pic->width, h = pic->height;
        } else {
            w = std::max<int64_t>(1, size.pair.x);
            h = std::max<int64_t>(1, size.pair.y);
        }
    }
    Value result = make_image_value(w, h);
    ImageRecord* img = image_record(result);
    // Starts fully transparent (transparency 255), so a face without a colour stays see-through
    // when composited as a pane.
    fill_image(img, pack_pixel(0, 0, 0, 255));

    Value colour = field(face, fw.color);
    if (colour.type == T_TUPLE) fill_image(img, pack_pixel(colour.tuple[0], colour.tuple[1], colour.tuple[2], 0));

    Value effect = field(face, fw.effect);
    if (pic) {
        // The picture is scaled onto its own transparent layer so colorize tints only the picture,
        // then blended over the background, which shows through where the picture is transparent.
        ImageRecord* layer = image_record_new(w, h);
        fill_image(layer, pack_pixel(0, 0, 0, 255));
        image_composite(layer, pic, 0, 0, w, h);
        apply_colorize(layer, effect);
        image_composite(img, layer, 0, 0, w, h);
    }

    // draw_run turns its clip off when it ends, so the edge, text and panes painted after it are
    // not cut by that clip.
    Value block;
    if (effect_draw_block(effect, &block)) draw_run(img, block);
    draw_edge(img, field(face, fw.edge));
    draw_text(img, face);
    draw_panes(img, face, depth);
    return result;
}

}  // namespace vanto
