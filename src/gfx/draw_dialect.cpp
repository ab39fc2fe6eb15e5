// The draw dialect and the `draw` native (see draw_dialect.h).
#include "gfx/draw_dialect.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "core/context.h"
#include "core/native.h"
#include "core/native_registry.h"
#include "core/series.h"
#include "core/symbol.h"
#include "gfx/raster.h"

namespace vanto {

namespace {

// ---- commands ------------------------------------------------------------------------

enum class Cmd {
    // skip_one covers dialect words that take one argument and draw nothing; none is what
    // command_of returns for any other word.
    pen, fill_pen, line_width, color, flood, line, box, polygon, triangle, circle, curve, spline, image,
    gradient, text, font, translate, scale, rotate, skip_one, arc, clip, push, pop, reset, anti_alias,
    line_cap, none
};

struct CommandName {
    const char* name;
    Cmd cmd;
};

// Several spellings share a command ("ellipse" draws as circle). Words::command is filled in this
// table's order, so entries are matched by index.
constexpr CommandName COMMANDS[] = {
    {"pen", Cmd::pen}, {"fill-pen", Cmd::fill_pen}, {"line-width", Cmd::line_width}, {"color", Cmd::color},
    {"flood", Cmd::flood}, {"line", Cmd::line}, {"box", Cmd::box}, {"polygon", Cmd::polygon},
    {"triangle", Cmd::triangle}, {"circle", Cmd::circle}, {"ellipse", Cmd::circle}, {"curve", Cmd::curve},
    {"spline", Cmd::spline}, {"image", Cmd::image}, {"gradient", Cmd::gradient}, {"text", Cmd::text},
    {"font", Cmd::font}, {"translate", Cmd::translate}, {"scale", Cmd::scale}, {"rotate", Cmd::rotate},
    {"skew", Cmd::skip_one}, {"line-join", Cmd::skip_one}, {"line-pattern", Cmd::skip_one}, {"arc", Cmd::arc},
    {"clip", Cmd::clip}, {"push", Cmd::push}, {"pop", Cmd::pop}, {"reset", Cmd::reset},
    {"anti-alias", Cmd::anti_alias}, {"line-cap", Cmd::line_cap},
};
constexpr int COMMAND_COUNT = sizeof COMMANDS / sizeof COMMANDS[0];

// Case-folded symbols of the command names and of the other words the
// dialect reads, interned once.
struct Words {
    uint32_t command[COMMAND_COUNT];
    uint32_t closed, size, off, false_, none, round, square, projecting;
    uint32_t align[6];
};

// Built once, on the first call, as a function-local static. Canonical ids make every match below
// ignore ASCII case.
const Words& words() {
    static const Words w = [] {
        Words w{};
        auto canon = [](const char* s) { return symbol_canon(intern(s)); };
        for (int i = 0; i < COMMAND_COUNT; i++) w.command[i] = canon(COMMANDS[i].name);
        w.closed = canon("closed");
        w.size = canon("size");
        w.off = canon("off");
        w.false_ = canon("false");
        w.none = canon("none");
        w.round = canon("round");
        w.square = canon("square");
        w.projecting = canon("projecting");
        const char* align[6] = {"center", "right", "middle", "top", "bottom", "left"};
        for (int i = 0; i < 6; i++) w.align[i] = canon(align[i]);
        return w;
    }();
    return w;
}

// Linear search over the 30 names; a word that is not a command gives Cmd::none.
Cmd command_of(uint32_t canon) {
    const Words& w = words();
    for (int i = 0; i < COMMAND_COUNT; i++)
        if (w.command[i] == canon) return COMMANDS[i].cmd;
    return Cmd::none;
}

// Only a plain word! matches; a set-word or lit-word of the same spelling does not.
bool is_word(const Value& v, uint32_t canon) { return v.type == T_WORD && symbol_canon(v.word.sym) == canon; }

// ---- numbers from values ------------------------------------------------------------

// A decimal truncated to an integer the dialect can compute with: NaN gives
// 0 and anything beyond 32 bits is held at the 32-bit limits.  Integers get
// the same limits, so no size, radius or angle overflows later arithmetic.
int64_t limited(double d) {
    // NaN is the only value not equal to itself.
    if (!(d == d)) return 0;
    // Example: 3e10 becomes 2147483647 and -2.7 becomes -2.
    return static_cast<int64_t>(std::clamp(std::trunc(d), -2147483648.0, 2147483647.0));
}
int64_t limited(int64_t i) { return std::clamp<int64_t>(i, INT32_MIN, INT32_MAX); }

// A pair's components as coordinates: their low 32 bits.
double pair_x(const Value& v) { return static_cast<int32_t>(v.pair.x); }
// Keeping only the low 32 bits bounds coordinates: an x of 2^32 + 5 reads as 5.
double pair_y(const Value& v) { return static_cast<int32_t>(v.pair.y); }

RasterColour colour_of(const Value& v) {
    // Any non-tuple gives black.
    if (v.type != T_TUPLE) return {0, 0, 0};
    return {v.tuple[0], v.tuple[1], v.tuple[2]};
}

// Rounds half away from zero to an integer pixel position; positions that
// far out only need to stay far out.
int64_t round_position(double v) {
    if (!(v == v)) return 0;
    // Clamping before rounding keeps the conversion to int64 defined for huge values.
    return static_cast<int64_t>(std::round(std::clamp(v, -1e15, 1e15)));
}

// ---- state ---------------------------------------------------------------------------

// What push saves and pop restores.
struct DrawState {
    double tx = 0, ty = 0;
    double sx = 1, sy = 1;
    double rotation = 0;  // degrees
    // Clip rectangle in pixels; it only takes effect once sync_clip copies it to pixel_clip.
    PixelClip clip;
};

// A push beyond this depth is ignored, and the later pop then restores an older state.
constexpr int PUSH_LIMIT = 32;

class Run {
public:
    // draw_run has already checked that the block is non-empty and its index lies before the tail.
    // The walk runs from that index to the tail.
    Run(ImageRecord* img, const Value& block)
        : img_(img), cells_(series_cells(block.series)), pos_(block.index), tail_(block.series->tail) {}

    void go();

private:
    // ---- walking ----
    bool at_end() const { return pos_ >= tail_; }
    // Callers must check at_end first; peek_is does this itself.
    const Value& peek() const { return cells_[pos_]; }
    bool peek_is(uint8_t type) const { return !at_end() && peek().type == type; }
    const Value& take() { return cells_[pos_++]; }

    // Gathers the run of pairs at the walk position, transformed.
    void take_points(bool centred);
    // Applies scale, then rotation about the origin, then translation. With sx = 2, rotation 90
    // and tx = 10, the point 1x0 maps to about 10x2. The centred form adds half a pixel so that
    // integer points fall on pixel centres for the anti-aliased rasteriser.
    RasterPoint transform(double x, double y, bool centred) const;
    void transform_rounded(double x, double y, int64_t& ox, int64_t& oy) const;

    // ---- painting ----
    void fill_and_stroke(const std::vector<RasterPoint>& pts, bool fill, bool closed);
    void aliased_polyline();
    void fill_all(RasterColour c);
    // The rasteriser reads only the global pixel_clip, so it must be refreshed after every change
    // to st_.clip.
    void sync_clip() const { pixel_clip() = st_.clip; }

    // ---- commands; false ends the run ----
    bool run_command(Cmd cmd);
    bool cmd_line();
    void cmd_box();
    bool cmd_triangle();
    bool cmd_circle();
    void circle_aliased(double cx, double cy, int64_t rx, int64_t ry);
    void cmd_curve(bool spline);
    bool cmd_image();
    void cmd_gradient();
    bool cmd_text();
    void cmd_font(const Value& v);
    void cmd_clip();

    // cells_ and tail_ are read when the run starts, and the walk never goes past tail_.
    ImageRecord* img_;
    const Value* cells_;
    int64_t pos_, tail_;

    DrawState st_;
    DrawState stack_[PUSH_LIMIT];
    int depth_ = 0;
    bool anti_alias_ = true;
    LineCap cap_ = LineCap::butt;
    RasterColour pen_{255, 255, 255};
    RasterColour fill_{255, 255, 255};
    // Shapes are filled only after fill-pen has been given; until then they are only stroked.
    bool filling_ = false;
    int64_t line_width_ = 1;
    int64_t font_size_ = 12;

    // Scratch buffer reused by every command that gathers points.
    std::vector<RasterPoint> pts_;
};

RasterPoint Run::transform(double x, double y, bool centred) const {
    double X = x * st_.sx, Y = y * st_.sy;
    double t = st_.rotation * std::numbers::pi / 180;
    double c = std::cos(t), s = std::sin(t);
    RasterPoint p{X * c - Y * s + st_.tx, X * s + Y * c + st_.ty};
    if (centred) p = {p.x + 0.5, p.y + 0.5};
    return p;
}

void Run::transform_rounded(double x, double y, int64_t& ox, int64_t& oy) const {
    RasterPoint p = transform(x, y, false);
    ox = round_position(p.x);
    oy = round_position(p.y);
}

// Takes pairs until the first value that is not a pair. That value is left for the main walk.
void Run::take_points(bool centred) {
    pts_.clear();
    while (peek_is(T_PAIR)) {
        const Value& v = take();
        pts_.push_back(transform(pair_x(v), pair_y(v), centred));
    }
}

void Run::fill_and_stroke(const std::vector<RasterPoint>& pts, bool fill, bool closed) {
    if (fill && filling_) raster_fill_polygon(img_, pts.data(), pts.size(), fill_);
    raster_stroke_polyline(img_, pts.data(), pts.size(), static_cast<double>(line_width_), cap_, closed, pen_);
}

void Run::fill_all(RasterColour c) {
    // Paints every row across the full image width.
    for (int64_t y = 0; y < img_->height; y++) raster_span(img_, y, 0, img_->width - 1, c);
}

// Values that are not words, and words that are not commands, are stepped over silently. A command
// that returns false ends the whole run.
void Run::go() {
    sync_clip();
    while (!at_end()) {
        const Value& v = take();
        if (v.type != T_WORD) continue;
        Cmd cmd = command_of(symbol_canon(v.word.sym));
        if (cmd == Cmd::none) continue;
        if (!run_command(cmd)) return;
    }
}

bool Run::run_command(Cmd cmd) {
    switch (cmd) {
        case Cmd::pen:
            // A command that needs an argument but finds the block exhausted ends the run.
            if (at_end()) return false;
            pen_ = colour_of(take());
            return true;
        case Cmd::fill_pen:
            if (at_end()) return false;
            fill_ = colour_of(take());
            filling_ = true;
            return true;
        case Cmd::line_width: {
            if (at_end()) return false;
            const Value& v = take();
            // A value that is not a number is still consumed, and the width falls back to 1.
            line_width_ = v.type == T_INTEGER ? limited(v.integer) : v.type == T_DECIMAL ? limited(v.decimal) : 1;
            return true;
        }
        case Cmd::color:
            if (at_end()) return false;
            fill_all(colour_of(take()));
            return true;
        case Cmd::flood:
            // flood uses the fill colour once fill-pen has been set, and the pen otherwise.
            fill_all(filling_ ? fill_ : pen_);
            return true;
        case Cmd::line: return cmd_line();
        case Cmd::box: cmd_box(); return true;
        case Cmd::polygon:
            take_points(true);
            if (pts_.size() >= 3) fill_and_stroke(pts_, true, true);
            return true;
        case Cmd::triangle: return cmd_triangle();
        case Cmd::circle: return cmd_circle();
        case Cmd::curve: cmd_curve(false); return true;
        case Cmd::spline: cmd_curve(true); return true;
        case Cmd::image: return cmd_image();
        case Cmd::gradient: cmd_gradient(); return true;
        case Cmd::text: return cmd_text();
        case Cmd::font:
            if (at_end()) return false;
            cmd_font(take());
            return true;
        case Cmd::translate:
            if (at_end()) return false;
            // A non-pair argument is not consumed; the walk reads it next as an ordinary value.
            if (peek().type == T_PAIR) {
                const Value& v = take();
                st_.tx = pair_x(v);
                st_.ty = pair_y(v);
            }
            return true;
        case Cmd::scale: {
            if (at_end()) return false;
            const Value& v = take();
            if (v.type == T_PAIR) {
                st_.sx = pair_x(v);
                st_.sy = pair_y(v);
            } else {
                double s = v.type == T_INTEGER   ? static_cast<double>(limited(v.integer))
                           : v.type == T_DECIMAL ? static_cast<double>(limited(v.decimal))
                                                 : 1;
                // A numeric scale is applied evenly to both axes; a value that is not a number is
                // consumed and resets the scale to 1.
                st_.sx = st_.sy = s;
            }
            return true;
        }
        case Cmd::rotate: {
            if (at_end()) return false;
            const Value& v = take();
            // Rotation is in degrees, and a value that is not a number sets it back to 0.
            st_.rotation = v.type == T_INTEGER   ? static_cast<double>(limited(v.integer))
                           : v.type == T_DECIMAL ? static_cast<double>(limited(v.decimal))
                                                 : 0;
            return true;
        }
        case Cmd::skip_one:
            if (at_end()) return false;
            pos_++;
            return true;
        case Cmd::arc:
            // arc draws nothing. It consumes up to six leading pairs, words or numbers so that
            // they are not read as commands.
            for (int n = 0; n < 6 && !at_end(); n++) {
                uint8_t t = peek().type;
                if (t != T_PAIR && t != T_WORD && t != T_INTEGER && t != T_DECIMAL) break;
                pos_++;
            }
            return true;
        case Cmd::clip: cmd_clip(); return true;
        case Cmd::push:
            if (depth_ < PUSH_LIMIT) stack_[depth_++] = st_;
            return true;
        case Cmd::pop:
            if (depth_ > 0) {
                // Restoring a state also restores its clip, which is why the clip is synced here.
                st_ = stack_[--depth_];
                sync_clip();
            }
            return true;
        case Cmd::reset:
            // Resets the transform, the clip, anti-aliasing, the line cap and the push stack; pen,
            // fill, line width and font size are kept.
            st_ = DrawState{};
            anti_alias_ = true;
            cap_ = LineCap::butt;
            depth_ = 0;
            sync_clip();
            return true;
        case Cmd::anti_alias: {
            if (at_end()) return false;
            // Only a logic or a word is consumed. The words off, false and none turn anti-aliasing
            // off, and any other word turns it on.
            const Value& v = peek();
            if (v.type == T_LOGIC) {
                anti_alias_ = v.logic != 0;
            } else if (v.type == T_WORD) {
                uint32_t c = symbol_canon(v.word.sym);
                const Words& w = words();
                anti_alias_ = !(c == w.off || c == w.false_ || c == w.none);
            } else {
                return true;
            }
            pos_++;
            return true;
        }
        case Cmd::line_cap: {
            if (at_end()) return false;
            // A non-word is left in place. An unknown word sets the butt cap.
            if (peek().type != T_WORD) return true;
            uint32_t c = symbol_canon(take().word.sym);
            const Words& w = words();
            cap_ = c == w.round ? LineCap::round : (c == w.square || c == w.projecting) ? LineCap::square
                                                                                         : LineCap::butt;
            return true;
        }
        case Cmd::none: return true;
    }
    return true;
}

// ---- shapes ----------------------------------------------------------------------------

bool Run::cmd_line() {
    // Anti-aliased lines go through the polyline stroker; otherwise each segment is drawn by
    // raster_line between rounded, transformed points.
    if (at_end()) return false;
    if (anti_alias_) {
        take_points(true);
        if (!pts_.empty()) fill_and_stroke(pts_, false, false);
        return true;
    }
    aliased_polyline();
    return true;
}

void Run::aliased_polyline() {
    int64_t px = 0, py = 0;
    bool first = true;
    while (peek_is(T_PAIR)) {
        const Value& v = take();
        int64_t x, y;
        transform_rounded(pair_x(v), pair_y(v), x, y);
        // The first point is only remembered, so a single point draws nothing.
        if (!first) raster_line(img_, px, py, x, y, line_width_, pen_);
        px = x, py = y;
        first = false;
    }
}

void Run::cmd_box() {
    // Missing corners default to 0x0. The four corners are transformed one by one, so under
    // rotation the box is drawn as a rotated quadrilateral.
    Value zero = make_pair(0, 0);
    Value p1 = peek_is(T_PAIR) ? take() : zero;
    Value p2 = peek_is(T_PAIR) ? take() : zero;
    const double cx[4] = {pair_x(p1), pair_x(p2), pair_x(p2), pair_x(p1)};
    const double cy[4] = {pair_y(p1), pair_y(p1), pair_y(p2), pair_y(p2)};
    int64_t xs[4], ys[4];
    for (int k = 0; k < 4; k++) transform_rounded(cx[k], cy[k], xs[k], ys[k]);
    if (filling_) raster_fill_quad(img_, xs, ys, fill_);
    // Edge k joins corner k to corner k+1, and the modulo closes the outline from corner 3 back to
    // corner 0.
    for (int k = 0; k < 4; k++) raster_line(img_, xs[k], ys[k], xs[(k + 1) % 4], ys[(k + 1) % 4], line_width_, pen_);
}

bool Run::cmd_triangle() {
    pts_.clear();
    for (int k = 0; k < 3; k++) {
        if (at_end()) return false;
        // With fewer than three pairs and the block exhausted, the run ends instead.
        if (peek().type != T_PAIR) return true;  // dropped; the walk goes on from this value
        const Value& v = take();
        pts_.push_back(transform(pair_x(v), pair_y(v), true));
    }
    fill_and_stroke(pts_, true, true);
    return true;
}

bool Run::cmd_circle() {
    // The centre is optional and the radius is required. A radius that is not a number or a pair
    // is consumed and gives 0.
    Value centre = peek_is(T_PAIR) ? take() : make_pair(0, 0);
    if (at_end()) return false;
    const Value& r = take();
    double rx = 0, ry = 0;
    if (r.type == T_INTEGER) rx = ry = static_cast<double>(limited(r.integer));
    else if (r.type == T_DECIMAL) rx = ry = static_cast<double>(limited(r.decimal));
    else if (r.type == T_PAIR) rx = pair_x(r), ry = pair_y(r);

    if (!anti_alias_) {
        // The aliased path scales the radii by the absolute scale factors, and the rotation does
        // not change them.
        circle_aliased(pair_x(centre), pair_y(centre), limited(rx * std::fabs(st_.sx)), limited(ry * std::fabs(st_.sy)));
        return true;
    }
    RasterPoint c = transform(pair_x(centre), pair_y(centre), true);
    double rxs = std::fabs(rx * st_.sx), rys = std::fabs(ry * st_.sy);
    // Two points per pixel of the larger radius, clamped to 32..720: a radius of 50 at scale 1
    // gives 100 points.
    int n = static_cast<int>(std::clamp(std::trunc(2 * std::max(rxs, rys)), 32.0, 720.0));
    pts_.resize(n);
    for (int k = 0; k < n; k++) {
        double a = 2 * std::numbers::pi * k / n;
        pts_[k] = {c.x + rxs * std::cos(a), c.y + rys * std::sin(a)};
    }
    fill_and_stroke(pts_, true, true);
    return true;
}

void Run::circle_aliased(double x, double y, int64_t rx, int64_t ry) {
    int64_t cx, cy;
    transform_rounded(x, y, cx, cy);
    auto half_width = [&](int64_t dy) -> int64_t {
        if (ry <= 0) return 0;
        double f = static_cast<double>(dy) / static_cast<double>(ry);
        // Half-width of the ellipse at row offset dy. With rx = ry = 10 and dy = 6, f = 0.6 and
        // sqrt(0.64) = 0.8, so h = 8.
        return static_cast<int64_t>(std::sqrt(std::max(0.0, 1 - f * f)) * static_cast<double>(rx));
    };
    // Rows outside the image draw nothing, so only the visible ones are visited.
    int64_t from = std::max(-ry, -cy), to = std::min(ry, int64_t{img_->height} - 1 - cy);
    if (filling_)
        for (int64_t dy = from; dy <= to; dy++) {
            int64_t h = half_width(dy);
            raster_span(img_, cy + dy, cx - h, cx + h, fill_);
        }
    for (int64_t dy = from; dy <= to; dy++) {
        int64_t h = half_width(dy);
        // Only the two end pixels of each row are painted in the pen colour, forming the outline.
        raster_span(img_, cy + dy, cx - h, cx - h, pen_);
        raster_span(img_, cy + dy, cx + h, cx + h, pen_);
    }
    raster_span(img_, cy - ry, cx - rx, cx + rx, pen_);
    raster_span(img_, cy + ry, cx - rx, cx + rx, pen_);
}

// ---- curves ------------------------------------------------------------------------------

constexpr int CURVE_STEPS = 24;

RasterPoint lerp_mid(RasterPoint a, RasterPoint b) { return {(a.x + b.x) / 2, (a.y + b.y) / 2}; }

// Quadratic Bezier point for t in 0..1; it starts at p0, ends at p2 and is pulled toward p1.
RasterPoint quadratic(RasterPoint p0, RasterPoint p1, RasterPoint p2, double t) {
    double u = 1 - t;
    return {u * u * p0.x + 2 * u * t * p1.x + t * t * p2.x, u * u * p0.y + 2 * u * t * p1.y + t * t * p2.y};
}

// Cubic Bezier through p[0] and p[3] with control points p[1] and p[2], using Bernstein weights.
RasterPoint cubic(const RasterPoint* p, double t) {
    double u = 1 - t;
    double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
    return {a * p[0].x + b * p[1].x + c * p[2].x + d * p[3].x, a * p[0].y + b * p[1].y + c * p[2].y + d * p[3].y};
}

// Uniform Catmull-Rom segment: t = 0 gives p1 and t = 1 gives p2.
RasterPoint catmull_rom(RasterPoint p0, RasterPoint p1, RasterPoint p2, RasterPoint p3, double t) {
    double t2 = t * t, t3 = t2 * t;
    auto axis = [&](double a, double b, double c, double d) {
        return 0.5 * (2 * b + (c - a) * t + (2 * a - 5 * b + 4 * c - d) * t2 + (3 * b - a - 3 * c + d) * t3);
    };
    return {axis(p0.x, p1.x, p2.x, p3.x), axis(p0.y, p1.y, p2.y, p3.y)};
}

void sample_catmull_rom(const std::vector<RasterPoint>& p, bool closed, std::vector<RasterPoint>& out) {
    std::size_t n = p.size();
    auto at = [&](std::ptrdiff_t i) -> RasterPoint {
        // For a closed curve the index wraps, so i = -1 reads the last point.
        if (closed) return p[static_cast<std::size_t>((i % static_cast<std::ptrdiff_t>(n) + n) % n)];
        // Open curves extend their ends straight on.
        if (i < 0) return {2 * p[0].x - p[1].x, 2 * p[0].y - p[1].y};
        if (i >= static_cast<std::ptrdiff_t>(n)) return {2 * p[n - 1].x - p[n - 2].x, 2 * p[n - 1].y - p[n - 2].y};
        return p[static_cast<std::size_t>(i)];
    };
    // An open curve has n - 1 spans and a closed one has n. Three open points give 2 * 24 samples
    // plus the final point, 49 in all.
    std::ptrdiff_t spans = closed ? static_cast<std::ptrdiff_t>(n) : static_cast<std::ptrdiff_t>(n) - 1;
    for (std::ptrdiff_t i = 0; i < spans; i++)
        for (int k = 0; k < CURVE_STEPS; k++)
            out.push_back(catmull_rom(at(i - 1), at(i), at(i + 1), at(i + 2), static_cast<double>(k) / CURVE_STEPS));
    out.push_back(closed ? p[0] : p[n - 1]);
}

// One quadratic per control point, running from the midpoint before it to the midpoint after it.
// The curve therefore passes through the midpoints and not the points, except at the ends of an
// open curve.
void sample_spline(const std::vector<RasterPoint>& p, bool closed, std::vector<RasterPoint>& out) {
    std::size_t n = p.size();
    for (std::size_t i = 0; i < n; i++) {
        RasterPoint from, to;
        if (closed) {
            from = lerp_mid(p[(i + n - 1) % n], p[i]);
            to = lerp_mid(p[i], p[(i + 1) % n]);
        } else {
            from = i == 0 ? p[0] : lerp_mid(p[i - 1], p[i]);
            to = i == n - 1 ? p[n - 1] : lerp_mid(p[i], p[i + 1]);
        }
        for (int k = 0; k < CURVE_STEPS; k++)
            out.push_back(quadratic(from, p[i], to, static_cast<double>(k) / CURVE_STEPS));
    }
    // A closed spline is finished by repeating its first sample.
    out.push_back(closed ? out.front() : p[n - 1]);
}

// Reads an optional closed word, then skips one optional integer. With fewer than two points the
// points are consumed and nothing is drawn.
void Run::cmd_curve(bool spline) {
    bool closed = false;
    if (!at_end() && is_word(peek(), words().closed)) {
        closed = true;
        pos_++;
    }
    if (peek_is(T_INTEGER)) pos_++;
    take_points(true);
    if (pts_.size() < 2) return;
    std::vector<RasterPoint> out;
    out.reserve(pts_.size() * CURVE_STEPS + 1);
    if (spline) {
        sample_spline(pts_, closed, out);
    } else if (!closed && (pts_.size() == 3 || pts_.size() == 4)) {
        for (int k = 0; k <= CURVE_STEPS; k++) {
            double t = static_cast<double>(k) / CURVE_STEPS;
            out.push_back(pts_.size() == 3 ? quadratic(pts_[0], pts_[1], pts_[2], t) : cubic(pts_.data(), t));
        }
    } else {
        sample_catmull_rom(pts_, closed, out);
    }
    if (closed && filling_) raster_fill_polygon(img_, out.data(), out.size(), fill_);
    // The stroke is never asked to close, since a closed sample list already ends at its start.
    raster_stroke_polyline(img_, out.data(), out.size(), static_cast<double>(line_width_), cap_, false, pen_);
}

// ---- images, gradients, text --------------------------------------------------------------

bool Run::cmd_image() {
    if (at_end()) return false;
    // A non-image value is not consumed.
    const ImageRecord* src = peek().type == T_IMAGE ? peek().image : nullptr;
    if (!src) return true;  // dropped; the walk goes on from this value
    pos_++;
    int64_t x = 0, y = 0;
    if (peek_is(T_PAIR)) {
        const Value& p = take();
        transform_rounded(pair_x(p), pair_y(p), x, y);
    }
    if (!src->pixels || src->width < 1 || src->height < 1) {
        // For an empty source image, a following size pair is skipped and nothing is drawn.
        if (peek_is(T_PAIR)) pos_++;
        return true;
    }
    // The default size is the source size times the absolute scale. Non-zero components of a size
    // pair override it, and anything below 1 falls back to the source size.
    int64_t dw = limited(std::fabs(st_.sx) * src->width), dh = limited(std::fabs(st_.sy) * src->height);
    if (peek_is(T_PAIR)) {
        const Value& size = take();
        int64_t sw = static_cast<int32_t>(size.pair.x), sh = static_cast<int32_t>(size.pair.y);
        if (sw != 0) dw = sw;
        if (sh != 0) dh = sh;
    }
    if (dw < 1) dw = src->width;
    if (dh < 1) dh = src->height;
    // Only the target pixels inside the image are visited.
    int64_t i0 = std::max<int64_t>(0, -x), i1 = std::min<int64_t>(dw, int64_t{img_->width} - x);
    int64_t j0 = std::max<int64_t>(0, -y), j1 = std::min<int64_t>(dh, int64_t{img_->height} - y);
    for (int64_t j = j0; j < j1; j++) {
        // Nearest-neighbour sampling: with source width 4 and drawn width 8, target column 5 reads
        // source column 5 * 4 / 8 = 2.
        const uint32_t* row = src->pixels + (j * src->height / dh) * src->width;
        for (int64_t i = i0; i < i1; i++) {
            uint32_t p = row[i * src->width / dw];
            image_set_pixel(img_, x + i, y + j, pixel_red(p), pixel_green(p), pixel_blue(p));
        }
    }
    return true;
}

void Run::cmd_gradient() {
    // An optional pair is skipped. The colours default to pen and fill, and the blend runs from
    // top to bottom across every row.
    if (peek_is(T_PAIR)) pos_++;
    RasterColour c1 = pen_, c2 = fill_;
    if (!at_end()) {
        c1 = colour_of(take());
        if (!at_end()) c2 = colour_of(take());
    }
    int64_t n = img_->height;
    for (int64_t y = 0; y < n; y++) {
        // u runs from 0 on the top row to 255 on the bottom row: a height of 3 gives 0, 127 and
        // 255.
        int64_t u = n == 1 ? 0 : y * 255 / (n - 1);
        // Example: a = 0, b = 255 and u = 127 give 127.
        auto mix = [u](uint8_t a, uint8_t b) { return static_cast<uint8_t>((b * u + a * (255 - u)) / 255); };
        raster_span(img_, y, 0, img_->width - 1, {mix(c1.r, c2.r), mix(c1.g, c2.g), mix(c1.b, c2.b)});
    }
}

bool Run::cmd_text() {
    const Words& w = words();
    // Alignment words are skipped.
    while (!at_end() && peek().type == T_WORD &&
           std::find(std::begin(w.align), std::end(w.align), symbol_canon(peek().word.sym)) != std::end(w.align))
        pos_++;
    int64_t x = 0, y = 0;
    if (peek_is(T_PAIR)) {
        const Value& p = take();
        transform_rounded(pair_x(p), pair_y(p), x, y);
    }
    // Exhausting the block before the string ends the run; a non-string is left for the walk.
    if (at_end()) return false;
    if (peek().type != T_STRING) return true;  // dropped; the walk goes on from this value
    const Value& s = take();
    // A block after the string is skipped.
    if (peek_is(T_BLOCK)) pos_++;
    // Font size maps to an integer text scale: sizes below 5 give 1, 12 gives 1, 14 gives 2 and 24
    // gives 3. That is multiplied by the absolute x scale, rounded and held to 1..TEXT_SCALE_MAX,
    // and NaN gives 1.
    int64_t scale = font_size_ < 5 ? 1 : (font_size_ + 4) / 9;
    double scaled = std::round(static_cast<double>(scale) * std::fabs(st_.sx));
    int sc = scaled == scaled ? static_cast<int>(std::clamp(scaled, 1.0, static_cast<double>(TEXT_SCALE_MAX))) : 1;
    Series* ser = s.series;
    // Text starts at the string's index, clamped to the series, and runs to its tail.
    int64_t from = std::clamp<int64_t>(s.index, 0, ser->tail);
    RasterColour c = filling_ ? fill_ : pen_;
    image_write_text(img_, x, y, series_chars(ser) + from, static_cast<std::size_t>(ser->tail - from), sc, c.r, c.g,
                     c.b);
    return true;
}

// Accepts an integer size, a block holding size: followed by an integer, or a word naming an
// object with an integer size field. Any other value leaves the size unchanged.
void Run::cmd_font(const Value& v) {
    const Words& w = words();
    if (v.type == T_INTEGER) {
        font_size_ = limited(v.integer);
    } else if (v.type == T_BLOCK) {
        const Series* s = v.series;
        // In a block, the first size: that is followed by an integer wins.
        for (int64_t i = std::max<int64_t>(0, v.index); i + 1 < s->tail; i++) {
            const Value& k = series_cells(s)[i];
            if (k.type == T_SET_WORD && symbol_canon(k.word.sym) == w.size && series_cells(s)[i + 1].type == T_INTEGER) {
                font_size_ = limited(series_cells(s)[i + 1].integer);
                break;
            }
        }
    } else if (v.type == T_WORD) {
        // The word is looked up from g_current, not from its own binding.
        Value* found = context_resolve(g_current, v.word.sym);
        if (found && found->type == T_OBJECT) {
            Value* size = context_find(found->context, intern("size"));
            if (size && size->type == T_INTEGER) font_size_ = limited(size->integer);
        }
    }
}

void Run::cmd_clip() {
    // clip turns clipping on even without pairs, and then keeps the previous rectangle.
    st_.clip.on = true;
    if (peek_is(T_PAIR)) {
        const Value& p1 = take();
        st_.clip.x1 = static_cast<int32_t>(p1.pair.x);
        st_.clip.y1 = static_cast<int32_t>(p1.pair.y);
        if (peek_is(T_PAIR)) {
            const Value& p2 = take();
            // The second pair is a size added to the first corner: 10x10 20x30 gives a corner of
            // 30x40. Without it, x2 and y2 keep their earlier values.
            st_.clip.x2 = static_cast<int32_t>(limited(int64_t{st_.clip.x1} + static_cast<int32_t>(p2.pair.x)));
            st_.clip.y2 = static_cast<int32_t>(limited(int64_t{st_.clip.y1} + static_cast<int32_t>(p2.pair.y)));
        }
    }
    sync_clip();
}

// The clip belongs to the run: it ends with it, even when the run is left
// by an error (an allocation that fails).
struct ClipOffAtExit {
    // Clears the global clip so that later drawing outside this run is not clipped.
    ~ClipOffAtExit() { pixel_clip() = PixelClip{}; }
};

// ---- the native -------------------------------------------------------------------------

void native_draw(Value* result, Value* args, int) {
    // A pair target makes a new image of at least 1x1. Any other non-image target is returned
    // unchanged.
    Value target = args[0];
    if (target.type == T_PAIR) {
        int64_t w = std::max<int64_t>(1, target.pair.x), h = std::max<int64_t>(1, target.pair.y);
        target = make_image_value(w, h);
    } else if (target.type != T_IMAGE) {
        *result = target;
        return;
    }
    draw_run(image_record(target), args[1]);
    *result = target;
}

const NativeBinding DRAW_NATIVES[] = {
    {"draw", native_draw},
};

}  // namespace

void draw_run(ImageRecord* img, const Value& block) {
    // An empty or pixel-less image, or a block that is empty at its index, draws nothing.
    if (!img || !img->pixels || img->width < 1 || img->height < 1) return;
    if (block.type != T_BLOCK || block.index < 0 || block.index >= block.series->tail) return;
    // Declared before run, so the global clip is cleared after the run ends, whether it returns
    // normally or by an exception.
    ClipOffAtExit clip_off;
    Run run(img, block);
    run.go();
}

void register_draw_natives() { register_natives(DRAW_NATIVES); }

}  // namespace vanto
