// The face renderers (see face_render.h).
#include "view/face_render.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>
#include <string>

#include "core/context.h"
#include "core/error.h"
#include "core/series.h"
#include "core/services.h"
#include "core/symbol.h"
#include "gfx/draw_dialect.h"
#include "gfx/face_image.h"
#include "gfx/raster.h"
#include "view/event_dispatch.h"
#include "view/font_match.h"
#include "view/glyph_paint.h"
#include "view/text_metrics.h"

namespace vanto::view {

namespace {

struct Rgb {
    uint8_t r, g, b;
};

// Colours used when a face names none.
constexpr Rgb WINDOW_FILL{224, 224, 224};
constexpr Rgb BUTTON_FACE{212, 208, 200};
constexpr Rgb BEVEL_OUTER{110, 120, 130};  // also the edge outline
constexpr Rgb BEVEL_LIGHT{218, 221, 223};
constexpr Rgb BEVEL_DARK{55, 60, 65};
constexpr Rgb DISABLED_TEXT{120, 120, 120};
constexpr Rgb BLACK{0, 0, 0};

// Where a face paints: the pixels, where the face's 0x0 lies in them, and the
// part of them it may touch (its own area cut by every ancestor's).
struct Target {
    ImageRecord* img;
    int64_t ox, oy;
    PixelBox clip;
};

Target whole(ImageRecord* img) { return {img, 0, 0, {0, 0, img->width, img->height}}; }

bool tuple_rgb(const Value& v, Rgb* c) {
    if (v.type != T_TUPLE) return false;
    *c = {v.tuple[0], v.tuple[1], v.tuple[2]};
    return true;
}

bool word_named(const Value& v, const char* name) {
    return v.type == T_WORD && same_word(v.word.sym, intern(name));
}

bool is_number(const Value& v) { return v.type == T_INTEGER || v.type == T_DECIMAL; }

double number_of(const Value& v) {
    if (v.type == T_INTEGER) return static_cast<double>(v.integer);
    return v.decimal == v.decimal ? v.decimal : 0.0;
}

// Values of a block from its index.
const Value* block_begin(const Value& b) {
    return series_cells(b.series) + std::clamp<int64_t>(b.index, 0, b.series->tail);
}
const Value* block_end(const Value& b) { return series_cells(b.series) + b.series->tail; }
bool is_walkable_block(const Value& v) { return v.type == T_BLOCK && v.series; }

std::string molded(const Value& v) { return face_text(mold_value(v)); }

// ---- primitive painting ---------------------------------------------------------

// Fills x1,y1 .. x2,y2 (right and bottom excluded) in face coordinates.
void fill_rect(const Target& t, int64_t x1, int64_t y1, int64_t x2, int64_t y2, Rgb c) {
    x1 = std::max(x1 + t.ox, t.clip.x1), x2 = std::min(x2 + t.ox, t.clip.x2);
    y1 = std::max(y1 + t.oy, t.clip.y1), y2 = std::min(y2 + t.oy, t.clip.y2);
    if (x1 >= x2) return;
    const uint32_t p = pack_pixel(c.r, c.g, c.b, 0);
    for (int64_t y = y1; y < y2; y++) {
        uint32_t* row = t.img->pixels + y * t.img->width;
        std::fill(row + x1, row + x2, p);
    }
}

// Lays an image, stretched to nearest pixels, over the target: the integer
// mixing of a per-pixel alpha blend.  A picture's colours are straight and
// are weighted by their opacity here; a draw layer's are already weighted,
// because the rasterizer mixes partly covered pixels with the layer's
// transparent black, so weighting them again would darken every
// anti-aliased edge.
void blend_image(const Target& t, const ImageRecord* src, int64_t x, int64_t y, int64_t w, int64_t h,
                 bool premultiplied = false) {
    if (!src || !src->pixels || src->width < 1 || src->height < 1 || w < 1 || h < 1) return;
    const int64_t x1 = std::max(x + t.ox, t.clip.x1), x2 = std::min(x + t.ox + w, t.clip.x2);
    const int64_t y1 = std::max(y + t.oy, t.clip.y1), y2 = std::min(y + t.oy + h, t.clip.y2);
    const int64_t sw = src->width, sh = src->height;
    for (int64_t dy = y1; dy < y2; dy++) {
        const int64_t sy = sh == h ? dy - y - t.oy : (dy - y - t.oy) * sh / h;
        const uint32_t* srow = src->pixels + sy * sw;
        uint32_t* drow = t.img->pixels + dy * t.img->width;
        const bool unscaled = sw == w;  // the common case: no division per pixel
        for (int64_t dx = x1; dx < x2; dx++) {
            const uint32_t s = srow[unscaled ? dx - x - t.ox : (dx - x - t.ox) * sw / w];
            const unsigned a = 255 - pixel_alpha(s);  // opacity
            // Nothing shows through a fully transparent pixel (a draw
            // layer's untouched pixels are transparent black).
            if (a == 0) continue;
            uint32_t& d = drow[dx];
            if (a == 255) {
                d = pack_pixel(pixel_red(s), pixel_green(s), pixel_blue(s), pixel_alpha(d));
                continue;
            }
            auto mix = [a, premultiplied](unsigned sc, unsigned dc) {
                const unsigned top = premultiplied ? sc : sc * a / 255;
                return static_cast<uint8_t>(std::min(255u, top + (dc * (255 - a) + (premultiplied ? 127 : 0)) / 255));
            };
            d = pack_pixel(mix(pixel_red(s), pixel_red(d)), mix(pixel_green(s), pixel_green(d)),
                           mix(pixel_blue(s), pixel_blue(d)), pixel_alpha(d));
        }
    }
}

// Runs `paint` with the shared pixel clip set to the target's clip, so the
// rasterizer's own cutting applies; the previous clip comes back after.
template <typename F>
void with_pixel_clip(const Target& t, F&& paint) {
    if (t.clip.x2 <= t.clip.x1 || t.clip.y2 <= t.clip.y1) return;
    PixelClip saved = pixel_clip();
    pixel_clip() = {true, static_cast<int32_t>(t.clip.x1), static_cast<int32_t>(t.clip.y1),
                    static_cast<int32_t>(t.clip.x2 - 1), static_cast<int32_t>(t.clip.y2 - 1)};
    paint();
    pixel_clip() = saved;
}

// A filled polygon with a one-pixel outline of the same colour, whole pixels:
// a pixel is inside when its centre is (even-odd rule), and the outline is
// the Bresenham line through every edge, both ends included.
void fill_outlined_polygon(const Target& t, const int64_t (*pts)[2], int n, Rgb c) {
    int64_t top = pts[0][1], bottom = pts[0][1];
    for (int i = 1; i < n; i++) top = std::min(top, pts[i][1]), bottom = std::max(bottom, pts[i][1]);
    top = std::max(top, t.clip.y1 - t.oy), bottom = std::min(bottom, t.clip.y2 - t.oy);
    for (int64_t y = top; y < bottom; y++) {
        const double cy = y + 0.5;
        double xs[16];
        int k = 0;
        for (int i = 0; i < n; i++) {
            const int64_t* a = pts[i];
            const int64_t* b = pts[(i + 1) % n];
            if ((a[1] <= cy) == (b[1] <= cy)) continue;
            xs[k++] = a[0] + (cy - a[1]) * (b[0] - a[0]) / static_cast<double>(b[1] - a[1]);
        }
        std::sort(xs, xs + k);
        for (int i = 0; i + 1 < k; i += 2)
            fill_rect(t, static_cast<int64_t>(std::ceil(xs[i] - 0.5)), y,
                      static_cast<int64_t>(std::ceil(xs[i + 1] - 0.5)), y + 1, c);
    }
    with_pixel_clip(t, [&] {
        for (int i = 0; i < n; i++) {
            const int64_t* a = pts[i];
            const int64_t* b = pts[(i + 1) % n];
            raster_line(t.img, a[0] + t.ox, a[1] + t.oy, b[0] + t.ox, b[1] + t.oy, 1, {c.r, c.g, c.b});
        }
    });
}

// Rows of a vertical gradient: row i of n gets u = (first + i) * 255 / span.
void gradient_rows(const Target& t, int64_t w, int64_t first, int64_t n, int64_t span, Rgb c1, Rgb c2) {
    span = std::max<int64_t>(1, span);
    for (int64_t i = 0; i < n; i++) {
        // A canvas reaching below its window continues past the second
        // colour; channels are held to bytes instead of wrapping around.
        const int64_t u = (first + i) * 255 / span;
        auto ch = [u](int64_t a, int64_t b) {
            return static_cast<uint8_t>(std::clamp<int64_t>((a * (255 - u) + b * u) / 255, 0, 255));
        };
        fill_rect(t, 0, i, w, i + 1, {ch(c1.r, c2.r), ch(c1.g, c2.g), ch(c1.b, c2.b)});
    }
}

// ---- the window background ---------------------------------------------------------

void paint_window_rows(const Target& t, const Value& face, int64_t first, int64_t w, int64_t n, int64_t total) {
    Value effect = face_get(face, "effect");
    if (is_walkable_block(effect)) {
        const Value* end = block_end(effect);
        for (const Value* v = block_begin(effect); v < end; v++) {
            if (!word_named(*v, "gradient")) continue;
            const Value* p = v + 1;
            if (p < end && p->type == T_PAIR) p++;
            Rgb c1, c2;
            if (end - p >= 2 && tuple_rgb(p[0], &c1) && tuple_rgb(p[1], &c2)) {
                if (n > 0) gradient_rows(t, w, first, n, total - 1, c1, c2);
                return;
            }
        }
    }
    Rgb c = WINDOW_FILL;
    tuple_rgb(face_get(face, "color"), &c);
    fill_rect(t, 0, 0, w, n, c);
}

// ---- the canvas renderer -------------------------------------------------------------

struct Effects {
    bool fit = false, tile = false, gradient = false, arrow = false;
    Rgb c1{}, c2{}, arrow_colour = BLACK;
    double scale = 0.7;
    int64_t angle = 0;
};

Effects parse_effects(const Value& effect) {
    Effects fx;
    if (!is_walkable_block(effect)) return fx;
    const Value* end = block_end(effect);
    for (const Value* v = block_begin(effect); v < end;) {
        if (word_named(*v, "fit")) {
            fx.fit = true, v++;
        } else if (word_named(*v, "tile") || word_named(*v, "tile-view")) {
            fx.tile = true, v++;
        } else if (word_named(*v, "colorize")) {
            v += end - v >= 2 ? 2 : 1;  // the image renderer applies it, not the screen
        } else if (word_named(*v, "gradient")) {
            v++;
            if (v < end && v->type == T_PAIR) v++;  // the direction: always vertical here
            // Both colours are consumed whatever they are; a gradient cut
            // short by the end of the block is off.
            fx.gradient = end - v >= 2 && tuple_rgb(v[0], &fx.c1) && tuple_rgb(v[1], &fx.c2);
            v += std::min<std::ptrdiff_t>(2, end - v);
        } else if (word_named(*v, "arrow")) {
            fx.arrow = true, v++;
            fx.arrow_colour = BLACK;
            if (v < end && tuple_rgb(*v, &fx.arrow_colour)) v++;
            if (v < end && is_number(*v)) {
                double s = number_of(*v++);
                fx.scale = s > 1 ? s / 100 : s;
            }
            if (end - v >= 2 && word_named(*v, "rotate") && is_number(v[1])) {
                fx.angle = static_cast<int64_t>(std::clamp(std::trunc(number_of(v[1])), -1e9, 1e9));
                v += 2;
            }
        } else {
            v++;
        }
    }
    return fx;
}

void paint_arrow(const Target& t, const Effects& fx, int64_t w, int64_t h) {
    static const double TEMPLATE[7][2] = {{-0.2, 0.9}, {0.2, 0.9}, {0.2, -0.15}, {0.5, -0.15},
                                          {0.0, -0.9}, {-0.5, -0.15}, {-0.2, -0.15}};
    // A huge scale would only push the points far outside; keep them in range.
    const double r = std::clamp(static_cast<double>(std::min(w, h)) * fx.scale * 0.5, -1e7, 1e7);
    const double cx = w * 0.5, cy = h * 0.5, theta = fx.angle * M_PI / 180.0;
    int64_t pts[7][2];
    for (int i = 0; i < 7; i++) {
        const double x = TEMPLATE[i][0] * r, y = TEMPLATE[i][1] * r;
        pts[i][0] = static_cast<int64_t>(std::round(cx + x * std::cos(theta) - y * std::sin(theta)));
        pts[i][1] = static_cast<int64_t>(std::round(cy + x * std::sin(theta) + y * std::cos(theta)));
    }
    fill_outlined_polygon(t, pts, 7, fx.arrow_colour);
}

void paint_draw_block(const Target& t, const Value& block, int64_t w, int64_t h) {
    if (w <= 0 || h <= 0 || !image_size_ok(w, h)) return;
    // A scratch layer of our own memory, not the collector's: a paint
    // happens for every mouse event, and the layer is done with as soon as
    // it is laid over the target.
    PixelBuffer scratch;
    scratch.resize(static_cast<int>(w), static_cast<int>(h));
    ImageRecord layer = scratch.record();
    std::fill(layer.pixels, layer.pixels + w * h, pack_pixel(0, 0, 0, 255));
    draw_run(&layer, block);
    blend_image(t, &layer, 0, 0, w, h, true);
}

void paint_edge(const Target& t, const Value& edge, int64_t w, int64_t h) {
    if (edge.type != T_OBJECT) return;
    int32_t sx, sy;
    if (!face_pair(edge, "size", sx, sy) || (sx <= 0 && sy <= 0)) return;
    Rgb c = BEVEL_OUTER;
    tuple_rgb(face_get(edge, "color"), &c);
    // The rectangle 1,1 .. w-1,h-1 with its right and bottom excluded: one
    // pixel inside the border, whatever the edge's size.
    const int64_t r = w - 2, b = h - 2;
    if (r < 1 || b < 1) return;
    fill_rect(t, 1, 1, r + 1, 2, c);
    fill_rect(t, 1, b, r + 1, b + 1, c);
    fill_rect(t, 1, 1, 2, b + 1, c);
    fill_rect(t, r, 1, r + 1, b + 1, c);
}

void paint_image(const Target& t, const Value& image, const Effects& fx, int64_t w, int64_t h) {
    const ImageRecord* img = image_record(image);
    if (!img || !img->pixels || img->width < 1 || img->height < 1) return;
    const int64_t iw = img->width, ih = img->height;
    if (fx.tile) {
        // Only the tiles that can reach the clip are drawn.
        for (int64_t y = 0; y < h && y + t.oy < t.clip.y2; y += ih) {
            if (y + ih + t.oy <= t.clip.y1) continue;
            for (int64_t x = 0; x < w && x + t.ox < t.clip.x2; x += iw)
                if (x + iw + t.ox > t.clip.x1) blend_image(t, img, x, y, iw, ih);
        }
    } else if (fx.fit || (iw <= w && ih <= h)) {
        blend_image(t, img, 0, 0, w, h);
    } else {
        blend_image(t, img, (w - iw) / 2, (h - ih) / 2, iw, ih);
    }
}

// ---- face text ----------------------------------------------------------------------

struct Segment {
    std::string text;
    int64_t width;
};

// One source line, tabs expanded, cut into segments no wider than `avail`
// where it can be (wrap on).
void wrap_line(const std::string& src, const TextModel& m, int64_t tabs, bool wrap, int64_t avail,
               std::vector<Segment>& out) {
    const int64_t space = std::max<int64_t>(1, char_width(m, ' '));
    std::string line;
    int64_t p = 0;
    for (unsigned char ch : src) {
        if (ch == '\t') {
            const int64_t stop = (p / tabs + 1) * tabs;
            while (p < stop) line += ' ', p += space;
        } else {
            line += static_cast<char>(ch), p += char_width(m, ch);
        }
    }
    auto width = [&m](const std::string& s, std::size_t from, std::size_t to) {
        return run_width(m, reinterpret_cast<const uint8_t*>(s.data()) + from, to - from);
    };
    if (!wrap || line.empty()) {
        out.push_back({line, width(line, 0, line.size())});
        return;
    }
    std::size_t s = 0;
    const std::size_t n = line.size();
    while (s < n) {
        std::size_t end = n, last_space = std::string::npos;
        int64_t w = 0;
        for (std::size_t i = s; i < n; i++) {
            if (line[i] == ' ') last_space = i;
            // The run's first character counts whole, later ones overlap.
            w += std::max<int64_t>(0, char_width(m, static_cast<uint8_t>(line[i])) - (i == s ? 0 : 2));
            if (w > avail) {
                end = last_space != std::string::npos && last_space > s ? last_space : i > s ? i : s + 1;
                break;
            }
        }
        out.push_back({line.substr(s, end - s), width(line, s, end)});
        s = end;
        while (s < n && line[s] == ' ') s++;
    }
}

// The text and shadow colours and the shadow offset of a face's font.
struct TextInk {
    Rgb colour = BLACK, shade = BLACK;
    int32_t shx = 0, shy = 0;
};

TextInk text_ink(const Value& face) {
    TextInk ink;
    Value font = face_get(face, "font");
    if (font.type != T_OBJECT) return ink;
    tuple_rgb(face_get(font, "color"), &ink.colour);
    ink.shade = {static_cast<uint8_t>(ink.colour.r / 4), static_cast<uint8_t>(ink.colour.g / 4),
                 static_cast<uint8_t>(ink.colour.b / 4)};
    if (!face_pair(font, "shadow", ink.shx, ink.shy)) ink.shx = ink.shy = 0;
    return ink;
}

void paint_face_text(const Target& t, const ControlEntry& e, const std::string& text, int64_t w, int64_t h) {
    const TextInk ink = text_ink(e.face);
    for (const TextLine& line : layout_face_text(e, text, w, h)) {
        auto draw = [&](int64_t px, int64_t py, Rgb c) {
            paint_text(t.img, t.clip, e.font, px + t.ox, py + t.oy, line.text.data(), line.text.size(), c.r, c.g, c.b);
        };
        if (ink.shx != 0 || ink.shy != 0) draw(line.x + ink.shx, line.y + ink.shy, ink.shade);
        draw(line.x, line.y, ink.colour);
    }
}

// ---- canvases and pane children ---------------------------------------------------

void paint_canvas(const Target& t, const ControlEntry& e, int64_t w, int64_t h);

// Keeps the render depth balanced however the nested paint ends.
struct DepthStep {
    DepthStep() { render_depth++; }
    ~DepthStep() { render_depth--; }
    DepthStep(const DepthStep&) = delete;
    DepthStep& operator=(const DepthStep&) = delete;
};

// The child is taken by value: script code run on the way (its redraw) may
// grow the pane block it came from and move the block's cells.
void paint_child(const Target& t, const ControlEntry& parent, const Value child) {
    if (child.type != T_OBJECT) return;
    int32_t offx = 0, offy = 0, w = 0, h = 0;
    const bool has_off = face_pair(child, "offset", offx, offy), has_size = face_pair(child, "size", w, h);
    if (view_debug()) {
        Value text = face_get(child, "text");
        view_trace("[child-draw] depth=%d text=%s pane=%d size=%s off=%s\n", 1,
                   text.type == T_STRING ? face_text(text).c_str() : "?", face_get(child, "pane").type,
                   has_size ? molded(face_get(child, "size")).c_str() : "?",
                   has_off ? molded(face_get(child, "offset")).c_str() : "?");
    }
    Value visible = face_get(child, "visible?");
    if (visible.type == T_LOGIC && !visible.logic) return;
    if (!has_off) offx = offy = 0;
    if (!has_size || w <= 0 || h <= 0) return;
    int32_t pw, ph;
    if (face_pair(parent.face, "size", pw, ph) && (offx >= pw || offy >= ph)) return;

    Value feel = face_get(child, "feel");
    Value redraw = feel.type == T_OBJECT ? face_get(feel, "redraw") : make_none();
    if (redraw.type == T_FUNCTION || redraw.type == T_NATIVE) {
        Value args[3] = {child, make_word(T_WORD, "draw"), make_integer(0)}, ignored;
        feel_call(redraw, args, 3, &ignored);
    }
    // Offset and size were taken before the redraw call: a redraw that
    // moves or resizes its face shows at the next paint.
    ControlEntry entry{};
    entry.kind = KIND_CANVAS;
    entry.face = child;
    entry.owner = parent.owner;
    entry.font = face_font(child);

    Target inner = t;
    inner.ox += offx, inner.oy += offy;
    inner.clip = {std::max(t.clip.x1, inner.ox), std::max(t.clip.y1, inner.oy),
                  std::min(t.clip.x2, inner.ox + w), std::min(t.clip.y2, inner.oy + h)};
    DepthStep step;
    paint_canvas(inner, entry, w, h);
}

void paint_panes(const Target& t, const ControlEntry& e) {
    const Value face = e.face;
    Value pane = face_get(face, "pane");
    if (pane.type == T_OBJECT) {
        paint_child(t, e, pane);
    } else if (is_walkable_block(pane)) {
        // By index on every step: a child's feel/redraw may change the block.
        for (int64_t i = std::max<int64_t>(0, pane.index); i < pane.series->tail; i++)
            paint_child(t, e, series_cells(pane.series)[i]);
    } else if (pane.type == T_FUNCTION || pane.type == T_NATIVE) {
        for (int64_t i = 1; i <= ITERATED_PANE_LIMIT; i++) {
            Value args[2] = {face, make_integer(i)}, got = make_none();
            const bool ok = feel_call(pane, args, 2, &got);
            if (view_debug()) {
                Value text = face_get(got, "text");
                int32_t a, b;
                view_trace("[pane-draw] id=%d ok=%d type=%d text=%s size=%s off=%s\n", static_cast<int>(i), ok ? 1 : 0,
                           ok ? static_cast<int>(got.type) : static_cast<int>(T_NONE),
                           text.type == T_STRING ? face_text(text).c_str() : "?",
                           face_pair(got, "size", a, b) ? molded(face_get(got, "size")).c_str() : "?",
                           face_pair(got, "offset", a, b) ? molded(face_get(got, "offset")).c_str() : "?");
            }
            if (!ok || got.type != T_OBJECT) break;
            paint_child(t, e, got);
        }
    }
}

void paint_canvas(const Target& t, const ControlEntry& e, int64_t w, int64_t h) {
    const Value face = e.face;
    const Value effect = face_get(face, "effect");
    const Effects fx = parse_effects(effect);

    Rgb colour;
    const bool coloured = tuple_rgb(face_get(face, "color"), &colour);
    // A colour covers the whole canvas, so what lies behind it need not be
    // painted first.
    if (render_depth == 0 && !coloured) {
        int cw = 0, ch = 0;
        int32_t cx = 0, cy = 0;
        if (e.owner && e.owner->window) {
            // The window's rows behind the canvas, so a window gradient
            // runs on behind it.
            toolkit().client_size(e.owner->window, &cw, &ch);
            face_pair(face, "offset", cx, cy);
            paint_window_rows(t, e.owner->face, cy, w, h, ch);
        } else {
            fill_rect(t, 0, 0, w, h, WINDOW_FILL);
        }
    }
    if (coloured) fill_rect(t, 0, 0, w, h, colour);
    if (fx.gradient && h > 0) gradient_rows(t, w, 0, h, h - 1, fx.c1, fx.c2);
    if (fx.arrow) paint_arrow(t, fx, w, h);
    Value block;
    if (effect_draw_block(effect, &block)) paint_draw_block(t, block, w, h);
    paint_edge(t, face_get(face, "edge"), w, h);
    paint_image(t, face_get(face, "image"), fx, w, h);
    if (e.kind == KIND_CANVAS) {
        // Sliders and progress bars are canvases that show no text.
        const std::string text = face_text(face_get(face, "text"));
        if (!text.empty()) paint_face_text(t, e, text, w, h);
    }
    if (face.type == T_OBJECT && render_depth <= RENDER_DEPTH_LIMIT) paint_panes(t, e);
}

// Runs a paint so that nothing escapes into the window system's callback
// that called it: a paint is cut short by an error it could not avoid (the
// draw dialect running out of memory), which is reported as event errors
// are, and the depth counter is back where it was.
template <typename F>
void contained(F&& paint) {
    const int depth = render_depth;
    try {
        paint();
    } catch (const ScriptError& e) {
        std::fflush(stdout);
        std::fprintf(stderr, "** Didu event error: %s %s\n", e.id.empty() ? "?" : e.id.c_str(), e.arg1.c_str());
        std::fflush(stderr);
    } catch (const ThrowSignal&) {
        // A throw nobody catches inside a paint has nowhere to go.
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "** Didu event error: no-memory\n");
    }
    render_depth = depth;
}

}  // namespace

std::vector<TextLine> layout_face_text(const ControlEntry& e, const std::string& text, int64_t w, int64_t h) {
    const Value face = e.face, font = face_get(face, "font"), para = face_get(face, "para");
    int32_t ox = 0, oy = 0, mx = 0, my = 0;
    int64_t tabs = 40;
    bool wrap = false;
    if (para.type == T_OBJECT) {
        if (!face_pair(para, "origin", ox, oy)) ox = oy = 2;
        if (!face_pair(para, "margin", mx, my)) mx = my = 2;
        Value tv = face_get(para, "tabs"), wv = face_get(para, "wrap?");
        if (tv.type == T_INTEGER && tv.integer > 0) tabs = tv.integer;
        wrap = wv.type == T_LOGIC ? wv.logic != 0 : true;
    }
    enum { LEFT, CENTRE, RIGHT } across = LEFT;
    enum { TOP, MIDDLE, BOTTOM } down = TOP;
    if (font.type == T_OBJECT) {
        Value a = face_get(font, "align"), va = face_get(font, "valign");
        across = word_named(a, "center") ? CENTRE : word_named(a, "right") ? RIGHT : LEFT;
        down = word_named(va, "middle") ? MIDDLE : word_named(va, "bottom") ? BOTTOM : TOP;
    }
    const int64_t line_h = painted_line_height(e.font);
    const int64_t avail = std::max<int64_t>(8, w - ox - mx);
    const TextModel model = text_model(face);

    // Source lines at line feeds; one at the very end starts no new line.
    std::vector<Segment> segments;
    std::size_t from = 0;
    while (from < text.size()) {
        std::size_t lf = text.find('\n', from);
        if (lf == std::string::npos) lf = text.size();
        wrap_line(text.substr(from, lf - from), model, tabs, wrap, avail, segments);
        from = lf + 1;
    }
    const int64_t n = static_cast<int64_t>(segments.size());
    int64_t y = oy;
    if (down == MIDDLE) y = std::max<int64_t>(oy, oy + (h - oy - my - n * line_h) / 2);
    else if (down == BOTTOM) y = std::max<int64_t>(oy, h - my - n * line_h);

    std::vector<TextLine> lines;
    for (Segment& s : segments) {
        const int64_t x = across == CENTRE ? ox + (avail - s.width) / 2 : across == RIGHT ? ox + avail - s.width : ox;
        lines.push_back({x, y, std::move(s.text)});
        y += line_h;
    }
    return lines;
}

namespace {

// Spare pixel storage of ended buffers and draw layers (see PixelBuffer).
// Plain bytes, never pointers into the collected heap.
constexpr std::size_t SPARE_LIMIT = 4;
constexpr std::size_t SPARE_MIN_BYTES = 64 * 1024;  // smaller ones come cheap from malloc
std::vector<std::vector<uint8_t>>& spare_storage() {
    static std::vector<std::vector<uint8_t>> spare;
    return spare;
}

// Storage of at least `bytes` capacity, from the pool when it has one.
std::vector<uint8_t> take_storage(std::size_t bytes) {
    auto& spare = spare_storage();
    for (std::size_t i = 0; i < spare.size(); i++) {
        if (spare[i].capacity() < bytes) continue;
        std::vector<uint8_t> v = std::move(spare[i]);
        spare.erase(spare.begin() + static_cast<std::ptrdiff_t>(i));
        return v;
    }
    return {};
}

void give_storage(std::vector<uint8_t>&& v) {
    if (v.capacity() < SPARE_MIN_BYTES) return;
    auto& spare = spare_storage();
    if (spare.size() == SPARE_LIMIT) {
        // Keep the largest: a full-window repaint needs those.
        auto smallest = std::min_element(spare.begin(), spare.end(), [](const auto& a, const auto& b) {
            return a.capacity() < b.capacity();
        });
        if (smallest->capacity() >= v.capacity()) return;
        spare.erase(smallest);
    }
    spare.push_back(std::move(v));
}

}  // namespace

PixelBuffer::~PixelBuffer() { give_storage(std::move(rgba)); }

void PixelBuffer::resize(int w, int h) {
    width = w < 0 ? 0 : w;
    height = h < 0 ? 0 : h;
    const std::size_t bytes = static_cast<std::size_t>(width) * height * 4;
    if (rgba.capacity() < bytes) {
        give_storage(std::move(rgba));
        rgba = take_storage(bytes);
    }
    rgba.assign(bytes, 0);
}

void PixelBuffer::fill(uint8_t r, uint8_t g, uint8_t b) {
    ImageRecord img = record();
    std::fill(img.pixels, img.pixels + static_cast<std::size_t>(width) * height, pack_pixel(r, g, b, 0));
}

ImageRecord PixelBuffer::record() {
    // The bytes come from the vector's allocator, aligned for any scalar.
    return {width, height, reinterpret_cast<uint32_t*>(rgba.data())};
}

void render_face_into(PixelBuffer& buf, const ControlEntry& c) {
    ImageRecord img = buf.record();
    if (buf.width < 1 || buf.height < 1) return;
    contained([&] { paint_canvas(whole(&img), c, buf.width, buf.height); });
}

void render_window_background(PixelBuffer& buf, const Value& window_face, int first_row, int total_height) {
    ImageRecord img = buf.record();
    if (buf.width < 1 || buf.height < 1) return;
    contained([&] { paint_window_rows(whole(&img), window_face, first_row, buf.width, buf.height, total_height); });
}

void blend_image_into(PixelBuffer& buf, const ImageRecord* src, int64_t x, int64_t y, int64_t w, int64_t h) {
    ImageRecord img = buf.record();
    if (buf.width < 1 || buf.height < 1) return;
    blend_image(whole(&img), src, x, y, w, h);
}

namespace {

void paint_button(PixelBuffer& buf, const ControlEntry& c, bool pressed, bool disabled) {
    ImageRecord img = buf.record();
    if (buf.width < 1 || buf.height < 1) return;
    const Target t = whole(&img);
    const Value face = c.face;
    Rgb body = BUTTON_FACE, edge_colour, text_colour = BLACK;
    tuple_rgb(face_get(face, "color"), &body);
    Value edge = face_get(face, "edge"), font = face_get(face, "font");
    const bool has_edge = edge.type == T_OBJECT && tuple_rgb(face_get(edge, "color"), &edge_colour);
    if (font.type == T_OBJECT) tuple_rgb(face_get(font, "color"), &text_colour);

    Rgb outer = BEVEL_OUTER, light = BEVEL_LIGHT, dark = BEVEL_DARK;
    if (has_edge) {
        outer = edge_colour;
        auto lighter = [](uint8_t v) { return static_cast<uint8_t>((v + 765) / 4); };
        light = {lighter(edge_colour.r), lighter(edge_colour.g), lighter(edge_colour.b)};
        dark = {static_cast<uint8_t>(edge_colour.r / 2), static_cast<uint8_t>(edge_colour.g / 2),
                static_cast<uint8_t>(edge_colour.b / 2)};
    }
    auto scaled = [](Rgb v, int num, int den) {
        return Rgb{static_cast<uint8_t>(v.r * num / den), static_cast<uint8_t>(v.g * num / den),
                   static_cast<uint8_t>(v.b * num / den)};
    };
    if (disabled) {
        body = scaled(body, 2, 3);
        text_colour = DISABLED_TEXT;
    } else if (pressed) {
        body = scaled(body, 3, 4);
    }
    const int64_t L = 0, T = 0, R = buf.width, B = buf.height;
    fill_rect(t, L, T, R, B, body);
    for (int r = 0; r < 2; r++) {
        const Rgb top_left = r == 0 ? outer : light, bottom_right = r == 0 ? outer : dark;
        fill_rect(t, L + r, T + r, R - r, T + r + 1, top_left);
        fill_rect(t, L + r, T + r, L + r + 1, B - r, top_left);
        fill_rect(t, L + r, B - r - 1, R - r, B - r, bottom_right);
        fill_rect(t, R - r - 1, T + r, R - r, B - r, bottom_right);
    }
    const std::string text = face_text(face_get(face, "text"));
    if (text.empty()) return;
    // One line, centred both ways in the rectangle inside the bevel, cut to it.
    const PixelBox box{L + 3, T + 1, R - 3, B - 1};
    int ascent = 0, line_h = 0;
    if (!font_line_metrics(c.font, &ascent, &line_h)) return;
    const int64_t tw = font_text_width(c.font, text.data(), text.size());
    const int64_t x = box.x1 + (box.x2 - box.x1 - tw) / 2, y = box.y1 + (box.y2 - box.y1 - line_h) / 2;
    paint_text(&img, box, c.font, x, y, text.data(), text.size(), text_colour.r, text_colour.g, text_colour.b);
}

}  // namespace

void render_button_into(PixelBuffer& buf, const ControlEntry& c, bool pressed, bool disabled) {
    contained([&] { paint_button(buf, c, pressed, disabled); });
}

}  // namespace vanto::view
