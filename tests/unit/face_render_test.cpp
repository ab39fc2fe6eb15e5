// The face renderers without a display: canvases (background, colour,
// gradient, arrow, draw block, edge, image placement, text layout, pane
// children and their limits), window backgrounds and owner-drawn buttons,
// all checked pixel by pixel in the buffers the window layer would show.
// Expected colours are worked out by hand from the integer formulas; text
// widths come from the width model (at size 12: "a" 9, "b" 9, "c" 8,
// "d" 9, space 5; a later character of a run counts 2 less).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/eval.h"
#include "core/services.h"
#include "gfx/face_image.h"
#include "gfx/image.h"
#include "view/face_render.h"
#include "view/font_match.h"
#include "view/window_list.h"

using namespace vanto;
using namespace vanto::view;

namespace {

Value run(const std::string& source) { return do_block(load_text(source.c_str())); }

// A canvas entry for a face made by the script (an object spec).
ControlEntry canvas(const std::string& spec, int kind = KIND_CANVAS) {
    ControlEntry e{};
    e.kind = kind;
    e.face = run("make object! [" + spec + "]");
    e.font = face_font(e.face);
    return e;
}

PixelBuffer painted(const ControlEntry& e, int w, int h) {
    PixelBuffer buf;
    buf.resize(w, h);
    render_face_into(buf, e);
    return buf;
}

using Rgb = std::vector<int>;
Rgb at(const PixelBuffer& b, int x, int y) {
    const uint8_t* p = &b.rgba[(static_cast<std::size_t>(y) * b.width + x) * 4];
    return {p[0], p[1], p[2]};
}
const Rgb GREY{224, 224, 224};

struct PixelCase {
    int x, y;
    Rgb rgb;
};
void expect_pixels(const PixelBuffer& b, const std::vector<PixelCase>& cases, const std::string& what) {
    for (const PixelCase& c : cases) EXPECT_EQ(at(b, c.x, c.y), c.rgb) << what << " at " << c.x << "," << c.y;
}

// ---- canvases --------------------------------------------------------------------

TEST(FaceRender, BackgroundColourGradientAndEdge) {
    struct Case {
        const char* spec;
        int w, h;
        std::vector<PixelCase> pixels;
    } cases[] = {
        // Nothing set: the default fill, opaque.
        {"size: 4x4", 4, 4, {{0, 0, GREY}, {3, 3, GREY}}},
        // A colour covers the whole canvas; a colour that is not a tuple does not.
        {"color: 10.20.30", 3, 2, {{0, 0, {10, 20, 30}}, {2, 1, {10, 20, 30}}}},
        {"color: 'red", 2, 2, {{1, 1, GREY}}},
        // Vertical gradient: u = y*255/(H-1), channel (c1*(255-u) + c2*u)/255.
        {"effect: [gradient 1x0 0.0.0 255.100.0]", 2, 3,
         {{0, 0, {0, 0, 0}}, {1, 1, {127, 49, 0}}, {0, 2, {255, 100, 0}}}},
        // One row: u is 0.
        {"effect: [gradient 0.0.0 255.255.255]", 2, 1, {{0, 0, {0, 0, 0}}}},
        // A gradient whose colours are not both tuples is off; cut short too.
        {"effect: [gradient 0.0.0 'x]", 2, 2, {{0, 1, GREY}}},
        {"effect: [gradient 0.0.0]", 2, 2, {{0, 1, GREY}}},
        // Later settings win.
        {"effect: [gradient 0.0.0 0.0.0 gradient 9.9.9 9.9.9]", 2, 2, {{0, 1, {9, 9, 9}}}},
        // An edge of any size: one pixel, one pixel inside the border.
        {"color: 255.255.255 edge: make object! [size: 3x3 color: 1.2.3]", 6, 5,
         {{0, 0, {255, 255, 255}}, {1, 1, {1, 2, 3}}, {4, 1, {1, 2, 3}}, {1, 3, {1, 2, 3}}, {4, 3, {1, 2, 3}},
          {5, 4, {255, 255, 255}}, {2, 2, {255, 255, 255}}, {3, 2, {255, 255, 255}}}},
        {"color: 255.255.255 edge: make object! [size: 0x1]", 5, 5, {{1, 1, {110, 120, 130}}, {2, 2, {255, 255, 255}}}},
        {"color: 255.255.255 edge: make object! [size: 0x0 color: 1.2.3]", 4, 4, {{1, 1, {255, 255, 255}}}},
    };
    for (const Case& c : cases) expect_pixels(painted(canvas(c.spec), c.w, c.h), c.pixels, c.spec);
}

TEST(FaceRender, ImagePlacement) {
    // A 2x1 image of red and blue; a 4x1 image of four greys.
    run("two: make image! 2x1 poke two 1 255.0.0 poke two 2 0.0.255 "
        "four: make image! 4x1 repeat i 4 [poke four i to tuple! reduce [i * 10 i * 10 i * 10]] "
        "half: make image! 1x1 poke half 1 255.255.255.127 "
        "clear-px: make image! 1x1 poke clear-px 1 255.255.255.255");
    struct Case {
        const char* spec;
        int w, h;
        std::vector<PixelCase> pixels;
    } cases[] = {
        // Smaller than the face: stretched over all of it.
        {"image: two", 4, 2, {{0, 0, {255, 0, 0}}, {1, 1, {255, 0, 0}}, {2, 0, {0, 0, 255}}, {3, 1, {0, 0, 255}}}},
        // Wider than the face: natural size, centred ((2-4)/2 = -1), cut.
        {"image: four", 2, 1, {{0, 0, {20, 20, 20}}, {1, 0, {30, 30, 30}}}},
        // fit stretches (here shrinks) even so.
        {"image: four effect: [fit]", 2, 1, {{0, 0, {10, 10, 10}}, {1, 0, {30, 30, 30}}}},
        // tile: natural size from 0x0, row by row.
        {"image: two effect: [tile]", 5, 2,
         {{0, 0, {255, 0, 0}}, {1, 0, {0, 0, 255}}, {2, 1, {255, 0, 0}}, {4, 1, {255, 0, 0}}}},
        // Transparency: 127 mixes as a premultiplied blend, 255 leaves the background.
        {"image: half", 1, 1, {{0, 0, {128 * 255 / 255 + 224 * 127 / 255, 239, 239}}}},
        {"image: clear-px color: 1.2.3", 1, 1, {{0, 0, {1, 2, 3}}}},
        // colorize belongs to the image renderer: the screen ignores it.
        {"image: two effect: [colorize 0.255.0 255]", 2, 1, {{0, 0, {255, 0, 0}}}},
    };
    for (const Case& c : cases) expect_pixels(painted(canvas(c.spec), c.w, c.h), c.pixels, c.spec);
}

TEST(FaceRender, ArrowScaleAndRotation) {
    auto shot = [](const char* effect) { return painted(canvas(std::string("effect: [") + effect + "]"), 21, 21).rgba; };
    // A scale above 1 is a percentage; a missing colour is black.
    EXPECT_EQ(shot("arrow 70"), shot("arrow 0.7"));
    EXPECT_EQ(shot("arrow 70"), shot("arrow"));
    EXPECT_NE(shot("arrow 0.5"), shot("arrow 0.7"));

    // Unrotated the tip points up; rotated by 90 degrees it points right.
    // R = 21*0.7*0.5 = 7.35; the tip is 0.9 R from the centre (10.5, 10.5).
    PixelBuffer up = painted(canvas("effect: [arrow 255.0.0]"), 21, 21);
    expect_pixels(up, {{10, 5, {255, 0, 0}}, {10, 15, {255, 0, 0}}, {4, 10, GREY}, {16, 10, GREY}}, "up");
    PixelBuffer right = painted(canvas("effect: [arrow 255.0.0 rotate 90]"), 21, 21);
    expect_pixels(right, {{15, 10, {255, 0, 0}}, {5, 10, {255, 0, 0}}, {10, 4, GREY}, {10, 16, GREY}}, "right");
    EXPECT_EQ(painted(canvas("effect: [arrow 255.0.0 rotate 90.7]"), 21, 21).rgba, right.rgba);
    // rotate counts only right after the arrow's own values.
    EXPECT_EQ(painted(canvas("effect: [arrow 255.0.0 fit rotate 90]"), 21, 21).rgba, up.rgba);
}

// The largest difference of any channel of any pixel between a canvas and
// the image of the same face.
int largest_difference(const ControlEntry& e, const PixelBuffer& buf) {
    ImageRecord* img = image_record(face_to_image(e.face));
    EXPECT_NE(img, nullptr);
    if (!img || img->width != buf.width || img->height != buf.height) return 256;
    int most = 0;
    for (int y = 0; y < buf.height; y++)
        for (int x = 0; x < buf.width; x++) {
            uint32_t p = img->pixels[y * buf.width + x];
            Rgb want{pixel_red(p), pixel_green(p), pixel_blue(p)}, got = at(buf, x, y);
            for (int c = 0; c < 3; c++) most = std::max(most, std::abs(got[c] - want[c]));
        }
    return most;
}

TEST(FaceRender, DrawBlockMatchesTheImageOfTheFace) {
    // Where both renderers paint the same things (a colour and a draw
    // block), the canvas and `to image!` agree: exactly for whole pixels,
    // within one step for anti-aliased edges (the layer's transparency is
    // rounded once more on the way).
    const std::string shapes = "pen 255.0.0 fill-pen 0.255.0 box 3x3 12x10 line 0x15 23x0 circle 17x8 4";
    ControlEntry e = canvas("size: 24x16 color: 0.0.128 effect: [draw [" + shapes + "]]");
    PixelBuffer buf = painted(e, 24, 16);
    EXPECT_LE(largest_difference(e, buf), 1);
    ControlEntry whole = canvas("size: 24x16 color: 0.0.128 effect: [draw [anti-alias off " + shapes + "]]");
    EXPECT_EQ(largest_difference(whole, painted(whole, 24, 16)), 0);
    EXPECT_EQ(at(buf, 6, 6), (Rgb{0, 255, 0}));

    // A draw block named by a word; an effect object's draw field.
    run("shapes: [pen 255.0.0 fill-pen 255.0.0 box 0x0 3x3]");
    expect_pixels(painted(canvas("effect: [draw shapes]"), 4, 4), {{1, 1, {255, 0, 0}}}, "word");
    expect_pixels(painted(canvas("effect: make object! [draw: shapes]"), 4, 4), {{1, 1, {255, 0, 0}}}, "object");
    // draw as the last value has no block to take.
    expect_pixels(painted(canvas("effect: [draw]"), 4, 4), {{1, 1, GREY}}, "last");
}

// ---- text ------------------------------------------------------------------------

TEST(FaceRender, TextLayout) {
    const int L = painted_line_height(face_font(run("make object! []")));
    struct Case {
        const char* spec;
        const char* text;
        int w, h;
        std::vector<TextLine> lines;
    } cases[] = {
        // No para: origin 0x0, no wrap.
        {"", "abc abd", 20, 40, {{0, 0, "abc abd"}}},
        // para defaults: origin and margin 2x2, wrap on.  "abc" is 22 wide,
        // "abc a" 32: a 30-pixel line takes one word.
        {"para: make object! [origin: 0x0 margin: 0x0]", "abc abd", 30, 40, {{0, 0, "abc"}, {0, L, "abd"}}},
        {"para: make object! []", "abc abd", 34, 40, {{2, 2, "abc"}, {2, 2 + L, "abd"}}},
        // A word wider than the line breaks before the overflowing character.
        {"para: make object! [origin: 0x0 margin: 0x0]", "abcd", 20, 40, {{0, 0, "ab"}, {0, L, "cd"}}},
        {"para: make object! [origin: 0x0 margin: 0x0 wrap?: false]", "abc abd", 30, 40, {{0, 0, "abc abd"}}},
        // A tab adds spaces of 5 until the position reaches 40: 9 + 7*5 = 44.
        {"para: make object! [origin: 0x0 margin: 0x0 tabs: 40]", "a\tb", 200, 40, {{0, 0, "a       b"}}},
        // Line feeds: an empty line is a line, a final one starts none.
        {"", "a\n\nb\n", 50, 60, {{0, 0, "a"}, {0, L, ""}, {0, 2 * L, "b"}}},
        // Alignment inside the available width (at least 8).
        {"font: make object! [align: 'center]", "ab", 40, 40, {{(40 - 16) / 2, 0, "ab"}}},
        {"font: make object! [align: 'right valign: 'bottom]", "ab", 40, 40, {{40 - 16, 40 - L, "ab"}}},
        {"font: make object! [valign: 'middle]", "ab", 40, 40, {{0, (40 - L) / 2, "ab"}}},
        // Text taller than the face starts at the origin, never above it.
        {"font: make object! [valign: 'bottom]", "a\nb", 10, 3, {{0, 0, "a"}, {0, L, "b"}}},
        {"font: make object! [valign: 'middle]", "a\nb", 10, 3, {{0, 0, "a"}, {0, L, "b"}}},
    };
    for (const Case& c : cases) {
        ControlEntry e = canvas(c.spec);
        std::vector<TextLine> got = layout_face_text(e, c.text, c.w, c.h);
        ASSERT_EQ(got.size(), c.lines.size()) << c.spec << " / " << c.text;
        for (std::size_t i = 0; i < got.size(); i++) {
            EXPECT_EQ(got[i].text, c.lines[i].text) << c.spec << " / " << c.text << " line " << i;
            EXPECT_EQ(got[i].x, c.lines[i].x) << c.spec << " / " << c.text << " line " << i;
            EXPECT_EQ(got[i].y, c.lines[i].y) << c.spec << " / " << c.text << " line " << i;
        }
    }
}

// Bounding box of the pixels that differ from `bg`: x1, y1, x2, y2 (inclusive), or all -1.
std::vector<int> ink_box(const PixelBuffer& b, const Rgb& bg, int x0 = 0, int y0 = 0, int x1 = -1, int y1 = -1) {
    if (x1 < 0) x1 = b.width, y1 = b.height;
    std::vector<int> box{-1, -1, -1, -1};
    for (int y = y0; y < y1; y++)
        for (int x = x0; x < x1; x++) {
            if (at(b, x, y) == bg) continue;
            if (box[0] < 0 || x < box[0]) box[0] = x;
            if (box[1] < 0 || y < box[1]) box[1] = y;
            box[2] = std::max(box[2], x);
            box[3] = std::max(box[3], y);
        }
    return box;
}

TEST(FaceRender, TextIsPaintedWithTheFontInItsColourOnlyOnCanvases) {
    ASSERT_FALSE(match_font("arial", false, false).path.empty()) << "no scalable font installed";
    const Rgb white{255, 255, 255};
    PixelBuffer b = painted(canvas("color: 255.255.255 text: \"Hello\" font: make object! [color: 200.0.0]"), 60, 30);
    std::vector<int> box = ink_box(b, white);
    ASSERT_GE(box[0], 0) << "no text painted";
    EXPECT_LT(box[2], 45);
    EXPECT_LT(box[3], painted_line_height(face_font(run("make object! []"))));
    // Every painted pixel is a mix of the text colour into white: red stays 255 or more than the rest.
    bool pure_ink = false;
    for (int y = 0; y < 30; y++)
        for (int x = 0; x < 60; x++) pure_ink |= at(b, x, y) == Rgb{200, 0, 0};
    EXPECT_TRUE(pure_ink);
    // A shadow is a quarter of the colour, drawn first at the offset.
    PixelBuffer s = painted(canvas("color: 255.255.255 text: \"M\" font: make object! [size: 30 color: 200.0.0 shadow: 40x0]"), 80, 40);
    bool shade = false;
    for (int y = 0; y < 40; y++)
        for (int x = 40; x < 80; x++) shade |= at(s, x, y) == Rgb{50, 0, 0};
    EXPECT_TRUE(shade);
    // Many font names: the faces opened for them are let go past a limit,
    // and text still paints afterwards, with every font.
    for (int i = 0; i < 70; i++) {
        std::string spec = "color: 255.255.255 text: \"x\" font: make object! [name: \"nosuchfont" +
                           std::to_string(i) + "\"]";
        ASSERT_GE(ink_box(painted(canvas(spec), 20, 20), white)[0], 0) << spec;
    }
    EXPECT_EQ(ink_box(b, white), ink_box(painted(canvas("color: 255.255.255 text: \"Hello\" "
                                                        "font: make object! [color: 200.0.0]"), 60, 30), white));
    // Sliders and progress bars show no text.
    for (int kind : {KIND_SLIDER, KIND_PROGRESS})
        EXPECT_EQ(ink_box(painted(canvas("color: 255.255.255 text: \"Hello\"", kind), 60, 30), white)[0], -1) << kind;
}

// ---- pane children -----------------------------------------------------------------

TEST(FaceRender, PaneChildren) {
    struct Case {
        const char* spec;
        std::vector<PixelCase> pixels;
    } cases[] = {
        // Painted at its offset, cut to its own size; no background of its own.
        {"pane: reduce [make object! [offset: 2x1 size: 3x2 color: 1.1.1]]",
         {{2, 1, {1, 1, 1}}, {4, 2, {1, 1, 1}}, {5, 1, GREY}, {2, 3, GREY}, {1, 1, GREY}}},
        {"pane: make object! [offset: 1x1 size: 2x2 image: two]", {{1, 1, {255, 0, 0}}, {2, 2, {0, 0, 255}}}},
        {"pane: reduce [make object! [offset: 1x1 size: 2x2]]", {{1, 1, GREY}}},
        // Skipped: hidden, no size, a zero side, an offset past the parent, not an object.
        {"pane: reduce [make object! [visible?: false offset: 0x0 size: 2x2 color: 1.1.1]]", {{0, 0, GREY}}},
        {"pane: reduce [make object! [offset: 0x0 color: 1.1.1]]", {{0, 0, GREY}}},
        {"pane: reduce [make object! [size: 0x5 color: 1.1.1]]", {{0, 0, GREY}}},
        {"size: 8x8 pane: reduce [make object! [offset: 8x0 size: 2x2 color: 1.1.1]]", {{7, 0, GREY}}},
        {"pane: [1 \"x\" #[none]]", {{0, 0, GREY}}},
        // A child of a child: offsets add up, and the inner one is cut to its parent.
        {"pane: make object! [offset: 2x2 size: 3x3 color: 5.5.5 pane: make object! [offset: 1x1 size: 9x9 color: 6.6.6]]",
         {{2, 2, {5, 5, 5}}, {3, 3, {6, 6, 6}}, {4, 4, {6, 6, 6}}, {5, 5, GREY}}},
    };
    run("two: make image! 2x1 poke two 1 255.0.0 poke two 2 0.0.255");
    for (const Case& c : cases) expect_pixels(painted(canvas(c.spec), 8, 8), c.pixels, c.spec);
    EXPECT_EQ(render_depth, 0);
}

TEST(FaceRender, NestingStopsBelowTheDepthLimit) {
    // Face k (k = 1..13) covers the canvas in colour k.x.x: the deepest one
    // painted shows.  Panes are walked while the depth is at most 10, so
    // faces down to level 11 are painted.
    std::string spec = "color: 0.0.0";
    for (int k = 1; k <= 13; k++) spec += " pane: make object! [size: 4x4 color: " + std::to_string(k) + ".0.0";
    spec += std::string(13, ']');
    PixelBuffer b = painted(canvas(spec), 4, 4);
    EXPECT_EQ(at(b, 0, 0), (Rgb{11, 0, 0}));
    EXPECT_EQ(render_depth, 0);
}

TEST(FaceRender, IteratedPanesAndRedrawAreFeelCalls) {
    run("calls: 0 seen: none "
        "cell: make object! [offset: 0x0 size: 1x1 color: 7.7.7] "
        "forever-pane: func [f i] [calls: calls + 1 cell] "
        "three-pane: func [f i] [calls: calls + 1 if i < 3 [make cell [offset: to pair! reduce [i - 1 0]]]] "
        "failing-pane: func [f i] [calls: calls + 1 if i = 2 [1 / 0] cell]");
    struct Case {
        const char* pane;
        int64_t calls;
        std::vector<PixelCase> pixels;
    } cases[] = {
        {"forever-pane", 600, {{0, 0, {7, 7, 7}}}},
        {"three-pane", 3, {{0, 0, {7, 7, 7}}, {1, 0, {7, 7, 7}}, {2, 0, GREY}}},
        {"failing-pane", 2, {{0, 0, {7, 7, 7}}}},
    };
    for (const Case& c : cases) {
        run("calls: 0");
        PixelBuffer b = painted(canvas(std::string("pane: :") + c.pane), 4, 4);
        EXPECT_EQ(run("calls").integer, c.calls) << c.pane;
        expect_pixels(b, c.pixels, c.pane);
    }
    // A throw that no catch takes, from a pane or a redraw, ends the paint
    // but never leaves the renderer (it runs inside window system callbacks).
    run("throwing-pane: func [f i] [throw 1] "
        "thrower: make object! [offset: 0x0 size: 2x2 feel: make object! [redraw: func [f a n] [throw 2]]]");
    for (const char* spec : {"pane: :throwing-pane", "pane: thrower"}) {
        EXPECT_NO_THROW(painted(canvas(spec), 4, 4)) << spec;
        EXPECT_EQ(render_depth, 0) << spec;
    }
    // feel/redraw runs before the child is painted, with the face, 'draw and 0.
    run("seen: none kid: make object! [offset: 0x0 size: 2x2 color: 1.1.1 "
        "feel: make object! [redraw: func [f a n] [seen: reduce [same? f kid a n] f/color: 9.9.9]]]");
    PixelBuffer b = painted(canvas("pane: reduce [kid]"), 4, 4);
    EXPECT_EQ(face_text(mold_value(run("seen"))), "[true draw 0]");
    EXPECT_EQ(at(b, 0, 0), (Rgb{9, 9, 9}));
    EXPECT_EQ(render_depth, 0);
}

// ---- window backgrounds ------------------------------------------------------------

int g_client_height = 256;
ViewToolkit tall_toolkit() {
    ViewToolkit tk = headless_toolkit();
    tk.client_size = [](NativeHandle, int* w, int* h) { *w = 300, *h = g_client_height; };
    return tk;
}

TEST(FaceRender, WindowBackgroundAndCanvasesInFrontOfIt) {
    struct Case {
        const char* spec;
        int first, total;
        std::vector<PixelCase> pixels;
    } cases[] = {
        {"color: 1.2.3", 0, 4, {{0, 0, {1, 2, 3}}, {1, 3, {1, 2, 3}}}},
        {"", 0, 4, {{0, 0, GREY}}},
        // u = (first + i)*255/(total - 1).
        {"effect: [gradient 0x1 0.0.0 255.255.255] color: 1.2.3", 100, 256, {{0, 0, {100, 100, 100}}, {0, 3, {103, 103, 103}}}},
        // A gradient that is not two tuples is passed over for a later one.
        {"effect: [gradient 1.1.1 'x gradient 0.0.0 0.0.255]", 0, 2, {{0, 0, {0, 0, 0}}, {0, 1, {0, 0, 255}}}},
        {"effect: [gradient 1.1.1 'x] color: 1.2.3", 0, 2, {{0, 1, {1, 2, 3}}}},
        // Rows below the window's height keep the last colour instead of wrapping round.
        {"effect: [gradient 0.0.0 255.255.255]", 2, 2, {{0, 0, {255, 255, 255}}, {0, 3, {255, 255, 255}}}},
    };
    for (const Case& c : cases) {
        PixelBuffer b;
        b.resize(2, 4);
        render_window_background(b, run("make object! [" + std::string(c.spec) + "]"), c.first, c.total);
        expect_pixels(b, c.pixels, c.spec);
    }

    // A canvas at 0x100 in a 256-high window with a gradient continues it.
    ViewToolkit tk = tall_toolkit();
    const ViewToolkit* before = set_toolkit(&tk);
    WindowEntry owner{};
    owner.face = run("make object! [effect: [gradient 0.0.0 255.255.255]]");
    owner.window = &owner;  // any handle: the fake toolkit only reports the client size
    ControlEntry e = canvas("offset: 7x100 size: 3x3");
    e.owner = &owner;
    PixelBuffer b = painted(e, 3, 3);
    set_toolkit(before);
    expect_pixels(b, {{0, 0, {100, 100, 100}}, {2, 2, {102, 102, 102}}}, "canvas over a gradient");
}

// ---- owner-drawn buttons -----------------------------------------------------------

TEST(FaceRender, ButtonBevelAndStates) {
    struct Case {
        const char* spec;
        bool pressed, disabled;
        Rgb body, outer, light, dark;
    } cases[] = {
        {"", false, false, {212, 208, 200}, {110, 120, 130}, {218, 221, 223}, {55, 60, 65}},
        {"color: 100.40.8", false, false, {100, 40, 8}, {110, 120, 130}, {218, 221, 223}, {55, 60, 65}},
        {"color: 100.40.8", true, false, {75, 30, 6}, {110, 120, 130}, {218, 221, 223}, {55, 60, 65}},
        {"color: 100.40.8", true, true, {66, 26, 5}, {110, 120, 130}, {218, 221, 223}, {55, 60, 65}},
        // An edge colour: light (c + 765)/4, dark c/2.
        {"edge: make object! [color: 0.100.255]", false, false, {212, 208, 200}, {0, 100, 255}, {191, 216, 255},
         {0, 50, 127}},
        {"edge: make object! [size: 2x2]", false, false, {212, 208, 200}, {110, 120, 130}, {218, 221, 223}, {55, 60, 65}},
    };
    for (const Case& c : cases) {
        ControlEntry e = canvas(c.spec, KIND_BUTTON);
        PixelBuffer b;
        b.resize(8, 6);
        render_button_into(b, e, c.pressed, c.disabled);
        expect_pixels(b,
                      {{0, 0, c.outer}, {7, 0, c.outer}, {0, 5, c.outer}, {7, 5, c.outer}, {3, 0, c.outer},
                       {1, 1, c.light}, {3, 1, c.light}, {1, 3, c.light}, {6, 2, c.dark}, {3, 4, c.dark},
                       {6, 4, c.dark}, {3, 2, c.body}, {5, 3, c.body}},
                      c.spec);
    }
}

TEST(FaceRender, ButtonLabelIsCentredInsideTheBevel) {
    ASSERT_FALSE(match_font("arial", false, false).path.empty()) << "no scalable font installed";
    ControlEntry e = canvas("text: \"OK\" color: 255.255.255 font: make object! [color: 0.0.200]", KIND_BUTTON);
    PixelBuffer b;
    b.resize(80, 24);
    render_button_into(b, e, false);
    std::vector<int> box = ink_box(b, {255, 255, 255}, 2, 2, 78, 22);
    ASSERT_GE(box[0], 0) << "no label painted";
    // Centred: the ink's middle is within two pixels of the button's.
    EXPECT_NEAR((box[0] + box[2]) / 2.0, 40, 2);
    EXPECT_NEAR((box[1] + box[3]) / 2.0, 12, 3);
    bool ink = false;
    for (int y = 0; y < 24; y++)
        for (int x = 0; x < 80; x++) ink |= at(b, x, y) == Rgb{0, 0, 200};
    EXPECT_TRUE(ink);
    // Disabled text is grey whatever the font colour.
    render_button_into(b, e, false, true);
    bool grey = false;
    for (int y = 0; y < 24; y++)
        for (int x = 0; x < 80; x++) grey |= at(b, x, y) == Rgb{120, 120, 120};
    EXPECT_TRUE(grey);
    // A label longer than the button is cut to the inside of the bevel.
    ControlEntry wide = canvas("text: \"WWWWWWWWWWWWWWWWWWWW\" color: 255.255.255", KIND_BUTTON);
    b.resize(30, 24);
    render_button_into(b, wide, false);
    expect_pixels(b, {{0, 12, {110, 120, 130}}, {1, 12, {218, 221, 223}}, {2, 12, {255, 255, 255}},
                      {27, 12, {255, 255, 255}}, {28, 12, {55, 60, 65}}},
                  "cut label");
}

TEST(FaceRender, ReusedBufferStorageStartsClean) {
    // Storage of an ended buffer serves the next one; nothing of the old
    // picture may show through.
    {
        PixelBuffer big = painted(canvas("color: 9.9.9"), 200, 150);
        ASSERT_EQ(at(big, 199, 149), (Rgb{9, 9, 9}));
    }
    for (auto [w, h] : std::vector<std::pair<int, int>>{{200, 150}, {100, 100}, {300, 200}}) {
        PixelBuffer b;
        b.resize(w, h);
        ASSERT_EQ(b.rgba.size(), static_cast<std::size_t>(w) * h * 4);
        EXPECT_EQ(std::count(b.rgba.begin(), b.rgba.end(), 0), static_cast<long>(b.rgba.size())) << w << "x" << h;
    }
}

TEST(FaceRender, EmptyAndTinyBuffersAreSafe) {
    ControlEntry e = canvas("color: 1.2.3 effect: [arrow gradient 0.0.0 9.9.9 draw [box 0x0 5x5]] "
                            "edge: make object! [size: 1x1] text: \"x\" pane: make object! [size: 5x5 color: 1.1.1]");
    for (auto [w, h] : std::vector<std::pair<int, int>>{{0, 0}, {1, 1}, {0, 5}, {2, 1}}) {
        PixelBuffer b = painted(e, w, h);
        if (w > 0 && h > 0) {
            EXPECT_EQ(at(b, 0, 0), (Rgb{1, 1, 1}));
        }
        PixelBuffer k;
        k.resize(w, h);
        render_button_into(k, e, true);
    }
}

}  // namespace
