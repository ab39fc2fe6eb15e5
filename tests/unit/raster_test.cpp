// The rasterizer against plain reference versions of its rules, and two
// small drawings against fixtures checked by eye.
//
// The rasterizer draws long lines by rows, sums whole coverage cells as
// run-length counts and walks edges in bands; the references below do the
// same work the obvious way (every Bresenham step plotted, every sub-row
// testing every edge, every cell added one at a time), so any shortcut that
// changes a pixel shows up here.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "core/services.h"
#include "gfx/draw_dialect.h"
#include "gfx/image.h"
#include "gfx/raster.h"

using namespace vanto;

namespace {

// A fresh image; the tests rely on untouched pixels reading as zero.
ImageRecord* black(int w, int h) { return image_record_new(w, h); }

std::vector<uint32_t> pixels_of(const ImageRecord* img) {
    // Copies the width times height pixels row by row, so two images compare as whole vectors.
    return std::vector<uint32_t>(img->pixels, img->pixels + img->width * img->height);
}

// Sets the shared pixel clip for one round and puts back the default on leaving scope, so a clip
// never carries over to the next round or test, even when an ASSERT returns early.
struct ClipScope {
    explicit ClipScope(PixelClip c) { pixel_clip() = c; }
    ~ClipScope() { pixel_clip() = PixelClip{}; }
};

// ---- aliased lines: every step's square plotted -------------------------------

void reference_line(ImageRecord* img, int64_t x0, int64_t y0, int64_t x1, int64_t y1, int64_t width,
                    RasterColour c) {
    int64_t adx = std::llabs(x1 - x0), ady = std::llabs(y1 - y0);
    int64_t sx = x1 >= x0 ? 1 : -1, sy = y1 >= y0 ? 1 : -1;
    // The line has n plus one points, both ends included; h is half the square's side: width 0 or
    // 1 gives a single pixel, 2 or 3 a 3 by 3 square, 4 or 5 a 5 by 5.
    int64_t n = std::max(adx, ady), h = std::max<int64_t>(1, width) / 2;
    for (int64_t i = 0; i <= n; i++) {
        int64_t x, y;
        if (adx >= ady) {
            x = x0 + sx * i;
            // The minor coordinate is i times ady over adx rounded to nearest with halves up: from
            // 0,0 to 4,1 step 1 gives (2+4)/8 = 0 and step 2 gives (4+4)/8 = 1; adx is zero only
            // for a single point.
            y = y0 + sy * (adx ? (2 * i * ady + adx) / (2 * adx) : 0);
        } else {
            y = y0 + sy * i;
            // Here ady exceeds adx, so the divisor is never zero.
            x = x0 + sx * ((2 * i * adx + ady) / (2 * ady));
        }
        // The reference does no clipping of its own; pixels outside the image or the clip are left
        // to image_set_pixel.
        for (int64_t yy = y - h; yy <= y + h; yy++)
            for (int64_t xx = x - h; xx <= x + h; xx++) image_set_pixel(img, xx, yy, c.r, c.g, c.b);
    }
}

TEST(Raster, AliasedLinesMatchEveryStepPlotted) {
    std::mt19937 rng(7);
    // Coordinates from -30 to 50 on a 20 by 15 image put many ends, and whole lines, outside it;
    // one round in four also sets a clip.
    std::uniform_int_distribution<int> coord(-30, 50), width(0, 7), coin(0, 3);
    for (int round = 0; round < 3000; round++) {
        int64_t x0 = coord(rng), y0 = coord(rng), x1 = coord(rng), y1 = coord(rng), w = width(rng);
        PixelClip clip;
        if (coin(rng) == 0) clip = {true, coord(rng) / 3, coord(rng) / 3, coord(rng) / 2, coord(rng) / 2};
        ClipScope scope(clip);
        ImageRecord* got = black(20, 15);
        ImageRecord* want = black(20, 15);
        raster_line(got, x0, y0, x1, y1, w, {255, 255, 255});
        reference_line(want, x0, y0, x1, y1, w, {255, 255, 255});
        ASSERT_EQ(pixels_of(got), pixels_of(want))
            << "line " << x0 << "," << y0 << " to " << x1 << "," << y1 << " width " << w;
    }
}

TEST(Raster, AliasedLineFarOutsideTheImageCostsOnlyItsVisibleRows) {
    // Ten billion steps if walked one by one.
    ImageRecord* img = black(8, 8);
    // A width of 1 paints only row 3: all eight pixels of it, and nothing in row 2 above.
    raster_line(img, -10'000'000'000, 3, 10'000'000'000, 3, 1, {9, 9, 9});
    for (int x = 0; x < 8; x++) EXPECT_EQ(img->pixels[3 * 8 + x], pack_pixel(9, 9, 9));
    EXPECT_EQ(img->pixels[2 * 8], 0u);
}

// ---- anti-aliased coverage: every cell added one sub-row at a time -----------------

struct ReferenceCoverage {
    // One coverage sum per pixel, row by row; overlapping shapes can push a sum past 1, which
    // blend caps.
    int w, h;
    std::vector<double> cells;
    ReferenceCoverage(int w_, int h_) : w(w_), h(h_), cells(static_cast<std::size_t>(w_) * h_, 0.0) {}

    void add_polygon(const std::vector<RasterPoint>& p) {
        std::size_t n = p.size();
        // Each pixel row is sampled at 32 sub-row centres, so a cell covered in all of them sums
        // to exactly 1.
        for (int row = 0; row < h; row++)
            for (int j = 0; j < 32; j++) {
                double y = row + (j + 0.5) / 32;
                std::vector<std::pair<double, int>> cross;
                for (std::size_t k = 0; k < n; k++) {
                    // Edges run from the previous vertex to each vertex, closing the polygon; the
                    // half-open test counts a shared vertex once and skips horizontal edges.
                    RasterPoint v = p[(k + n - 1) % n], q = p[k];
                    if (std::min(v.y, q.y) <= y && y < std::max(v.y, q.y))
                        cross.push_back({v.x + (y - v.y) * (q.x - v.x) / (q.y - v.y), v.y < q.y ? 1 : -1});
                }
                // Sorted by x, the crossings are walked with a nonzero winding count: a span opens
                // where the count leaves 0 and closes where it returns to 0.
                std::sort(cross.begin(), cross.end());
                int winding = 0;
                double a = 0;
                for (auto [x, dir] : cross) {
                    int before = winding;
                    winding += dir;
                    if (before == 0 && winding != 0) a = x;
                    // The span from a to x adds its overlap with each cell: from 2.25 to 3.5, cell
                    // 2 gets 0.75/32 and cell 3 gets 0.5/32.
                    if (before != 0 && winding == 0)
                        for (int m = static_cast<int>(std::floor(a)); m <= static_cast<int>(std::ceil(x)) - 1; m++)
                            if (m >= 0 && m < w) cells[row * w + m] += (std::min(x, m + 1.0) - std::max(a, double(m))) / 32;
                }
            }
    }

    void blend(ImageRecord* img, RasterColour c) const {
        for (int i = 0; i < w * h; i++) {
            // Sums cap at 1, and zero or NaN cells are skipped.
            double k = std::min(cells[i], 1.0);
            if (!(k > 0)) continue;
            uint8_t* p = reinterpret_cast<uint8_t*>(img->pixels + i);
            const uint8_t col[3] = {c.r, c.g, c.b};
            // Each colour byte is mixed with rounding: k 0.5 over 0 toward 255 gives floor(127.5 +
            // 0.5) = 128; the fourth byte is only scaled by 1 - k.
            for (int ch = 0; ch < 3; ch++) p[ch] = static_cast<uint8_t>(std::floor((1 - k) * p[ch] + k * col[ch] + 0.5));
            p[3] = static_cast<uint8_t>(std::floor((1 - k) * p[3] + 0.5));
        }
    }
};

std::vector<RasterPoint> random_points(std::mt19937& rng, int n, double lo, double hi) {
    std::uniform_real_distribution<double> d(lo, hi);
    std::vector<RasterPoint> p(n);
    for (auto& q : p) q = {d(rng), d(rng)};
    return p;
}

TEST(Raster, FillMatchesCoverageAddedCellByCell) {
    std::mt19937 rng(11);
    for (int round = 0; round < 400; round++) {
        // From 3 to 11 vertices spread past every edge of the 20 by 20 image, so polygons often
        // cross themselves and get cut.
        auto pts = random_points(rng, 3 + round % 9, -6, 26);
        ImageRecord* got = black(20, 20);
        ImageRecord* want = black(20, 20);
        raster_fill_polygon(got, pts.data(), pts.size(), {255, 128, 7});
        ReferenceCoverage ref(20, 20);
        ref.add_polygon(pts);
        ref.blend(want, {255, 128, 7});
        ASSERT_EQ(pixels_of(got), pixels_of(want)) << "round " << round;
    }
}

// One stroke segment as the reference fills it.
void reference_segment(ReferenceCoverage& ref, RasterPoint a, RasterPoint b, double w, LineCap cap) {
    // A round cap or dot is a 48-sided polygon of radius w/2.
    auto round_dot = [&](RasterPoint c) {
        std::vector<RasterPoint> dot;
        for (int k = 0; k < 48; k++)
            dot.push_back({c.x + w / 2 * std::cos(2 * M_PI * k / 48), c.y + w / 2 * std::sin(2 * M_PI * k / 48)});
        ref.add_polygon(dot);
    };
    double len = std::hypot(b.x - a.x, b.y - a.y);
    // A zero-length segment is a round dot, or for butt and square caps a square of side w centred
    // on the point.
    if (len < 1e-9) {
        if (cap == LineCap::round) round_dot(a);
        else ref.add_polygon({{a.x - w / 2, a.y - w / 2}, {a.x + w / 2, a.y - w / 2}, {a.x + w / 2, a.y + w / 2}, {a.x - w / 2, a.y + w / 2}});
        return;
    }
    // (ux, uy) is the unit direction and (nx, ny) the normal scaled to w/2, so the quad is w wide.
    double ux = (b.x - a.x) / len, uy = (b.y - a.y) / len, nx = -uy * w / 2, ny = ux * w / 2;
    RasterPoint p = a, q = b;
    // A square cap lengthens both ends by w/2.
    if (cap == LineCap::square) p = {a.x - ux * w / 2, a.y - uy * w / 2}, q = {b.x + ux * w / 2, b.y + uy * w / 2};
    ref.add_polygon({{p.x + nx, p.y + ny}, {q.x + nx, q.y + ny}, {q.x - nx, q.y - ny}, {p.x - nx, p.y - ny}});
    // Caps and body all go into one buffer, so where they overlap the coverage counts twice and is
    // capped only when blended.
    if (cap == LineCap::round) round_dot(a), round_dot(b);
}

TEST(Raster, StrokeMatchesSegmentsAddedIntoOneBuffer) {
    std::mt19937 rng(5);
    const LineCap caps[3] = {LineCap::butt, LineCap::round, LineCap::square};
    for (int round = 0; round < 300; round++) {
        auto pts = random_points(rng, 1 + round % 6, -4, 24);
        // Widths run from 0.5 to 5 in steps of 0.75.
        double width = 0.5 + (round % 7) * 0.75;
        LineCap cap = caps[round % 3];
        bool closed = round % 4 == 0;
        ImageRecord* got = black(20, 20);
        ImageRecord* want = black(20, 20);
        raster_stroke_polyline(got, pts.data(), pts.size(), width, cap, closed, {10, 200, 90});
        ReferenceCoverage ref(20, 20);
        // A single point is drawn as a zero-length segment; a closed stroke adds the segment from
        // the last point back to the first.
        if (pts.size() == 1) reference_segment(ref, pts[0], pts[0], width, cap);
        for (std::size_t k = 0; k + 1 < pts.size(); k++) reference_segment(ref, pts[k], pts[k + 1], width, cap);
        if (closed && pts.size() >= 2) reference_segment(ref, pts.back(), pts[0], width, cap);
        ref.blend(want, {10, 200, 90});
        ASSERT_EQ(pixels_of(got), pixels_of(want)) << "round " << round;
    }
}

TEST(Raster, OverlappingSegmentsOfOneStrokePaintOnce) {
    // A half-pixel line covers half of row 5.  Drawn forth, back and forth
    // again in one stroke its coverage adds up to 1.5, capped at 1: the
    // colour exactly, where blending each segment on its own would give a
    // mix of 7/8.
    const RasterPoint pts[4] = {{1.5, 5.25}, {8.5, 5.25}, {1.5, 5.25}, {8.5, 5.25}};
    ImageRecord* once = image_record_new(10, 10);
    raster_stroke_polyline(once, pts, 2, 0.5, LineCap::butt, false, {200, 200, 200});
    // With two points there is one segment, coverage 0.5 in pixel 4 of row 5: half of 200 is 100.
    EXPECT_EQ(once->pixels[5 * 10 + 4], pack_pixel(100, 100, 100));
    ImageRecord* thrice = image_record_new(10, 10);
    // Four points make three segments through the same pixel.
    raster_stroke_polyline(thrice, pts, 4, 0.5, LineCap::butt, false, {200, 200, 200});
    EXPECT_EQ(thrice->pixels[5 * 10 + 4], pack_pixel(200, 200, 200));
}

TEST(Raster, HugeAndNonFiniteCoordinatesStayInsideTheImage) {
    const double inf = INFINITY, nan = NAN;
    const std::vector<std::vector<RasterPoint>> shapes = {
        {{-1e300, -1e300}, {1e300, 5}, {3, 1e300}},
        {{nan, 1}, {5, nan}, {9, 9}, {1, 8}},
        {{inf, 0}, {-inf, 3}, {5, inf}},
        {{0, 0}, {1e18, 1}, {1e18, 2}, {0, 3}},
    };
    // For these shapes nothing is checked beyond the calls returning, with NaN and 1e300 widths as
    // well.
    for (const auto& s : shapes) {
        ImageRecord* img = image_record_new(6, 6);
        raster_fill_polygon(img, s.data(), s.size(), {1, 2, 3});
        raster_stroke_polyline(img, s.data(), s.size(), 3, LineCap::round, true, {4, 5, 6});
        raster_stroke_polyline(img, s.data(), s.size(), nan, LineCap::round, true, {4, 5, 6});
        raster_stroke_polyline(img, s.data(), s.size(), 1e300, LineCap::square, false, {4, 5, 6});
    }
    ImageRecord* img = image_record_new(6, 6);
    // After those, a rectangle as wide as the image and 1e18 tall must still cover every pixel
    // fully, giving exactly the fill colour.
    const RasterPoint tall[4] = {{0, 0}, {6, 0}, {6, 1e18}, {0, 1e18}};
    raster_fill_polygon(img, tall, 4, {1, 2, 3});
    for (int i = 0; i < 36; i++) ASSERT_EQ(img->pixels[i], pack_pixel(1, 2, 3));
}

// ---- fixtures: whole drawings, checked by eye once --------------------------------

// The red channel of every pixel in hexadecimal, one text row per image row.
std::string red_map(const ImageRecord* img) {
    std::string out;
    // Two hex digits and the terminator.
    char buf[4];
    for (int y = 0; y < img->height; y++) {
        for (int x = 0; x < img->width; x++) {
            std::snprintf(buf, sizeof buf, "%02x", pixel_red(img->pixels[y * img->width + x]));
            out += buf;
        }
        out += '\n';
    }
    return out;
}

// Red 80 is the fill, ff the pen; the rest is the edges' coverage.
const char* const FIXTURE_ANTI_ALIASED =
    "000000000000000000000000\n"
    "00000979e2fbe27909000000\n"
    "0009cbd3998399d3cb090000\n"
    "0079d38080808080d3790000\n"
    "00e299808080808099e20000\n"
    "00fb83808080808083fb0000\n"
    "00e299808080808099e20000\n"
    "0079d38080808080d7ac9b14\n"
    "0009cbd4adb6daf9ffffff74\n"
    "14d3d4f9fffffffff4d2d314\n"
    "74fffffedba2693104000000\n"
    "149b61150000000000000000\n";
const char* const FIXTURE_ALIASED =
    "000000000000000000000000\n"
    "00ffffffffffff0000000000\n"
    "00ff80808080ff0000000000\n"
    "00ff80808080ff0000000000\n"
    "00ffffffffffff0000000000\n"
    "00000000ffffffffffffffff\n"
    "0000000000ff80ffffffffff\n"
    "0000000000ffffffffffffff\n"
    "000000ffffffffffffffff00\n"
    "00ffffffffffffffffff0000\n"
    "ffffffffffffff8080ff0000\n"
    "ffffffffffffffffffffff00\n";

std::string drawn(int w, int h, const char* commands) {
    // The commands are loaded as a block and run on a fresh image; each row of the result has two
    // digits per pixel, 24 for a 12-wide image.
    ImageRecord* img = image_record_new(w, h);
    draw_run(img, load_text(commands));
    return red_map(img);
}

TEST(DrawFixture, AntiAliasedShapes) {
    // A filled circle with a one-pixel outline and a round-capped stroke.
    EXPECT_EQ(drawn(12, 12, "pen 255.0.0 fill-pen 128.0.0 circle 5x5 4 line-cap round line-width 2 line 1x10 10x8"),
              FIXTURE_ANTI_ALIASED);
}

TEST(DrawFixture, AliasedShapes) {
    EXPECT_EQ(drawn(12, 12, "anti-alias off fill-pen 128.0.0 pen 255.0.0 box 1x1 6x4 circle 7x8 3 line-width 2 line 0x11 11x6"),
              FIXTURE_ALIASED);
}

}  // namespace
