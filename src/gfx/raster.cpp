// The rasterizer (see raster.h).
#include "gfx/raster.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>
#include <numbers>
#include <vector>

#include "core/alloc.h"

namespace vanto {

namespace {

constexpr int SUB_ROWS = 32;  // a power of two: sub-row arithmetic shifts
constexpr int CAP_POINTS = 48;  // round caps and round dots are 48-gons

// The rectangle writes may touch: the image cut by the clip while a draw run
// has it on.  Inclusive bounds; empty when x0 > x1 or y0 > y1.
struct WriteArea {
    int64_t x0, y0, x1, y1;
};

WriteArea write_area(const ImageRecord* img) {
    WriteArea a{0, 0, int64_t{img->width} - 1, int64_t{img->height} - 1};
    const PixelClip& clip = pixel_clip();
    if (clip.on) {
        a.x0 = std::max<int64_t>(a.x0, clip.x1);
        a.y0 = std::max<int64_t>(a.y0, clip.y1);
        a.x1 = std::min<int64_t>(a.x1, clip.x2);
        a.y1 = std::min<int64_t>(a.y1, clip.y2);
    }
    return a;
}

bool usable(const ImageRecord* img) {
    return img && img->pixels && img->width > 0 && img->height > 0;
}

// floor and ceil of values known to be far inside the 64-bit range,
// without the library call the generic x86-64 target makes of std::floor.
inline int64_t fast_floor(double v) {
    int64_t i = static_cast<int64_t>(v);
    return i - (v < static_cast<double>(i));
}
inline int64_t fast_ceil(double v) {
    int64_t i = static_cast<int64_t>(v);
    return i + (v > static_cast<double>(i));
}

// floor/ceil of a coordinate that may be far outside any image, as an
// integer, after clamping it to [lo, hi] (a NaN counts as lo).
int64_t floor_within(double v, int64_t lo, int64_t hi) {
    if (!(v > static_cast<double>(lo))) return lo;
    if (v >= static_cast<double>(hi)) return hi;
    return fast_floor(v);
}
int64_t ceil_within(double v, int64_t lo, int64_t hi) {
    if (!(v > static_cast<double>(lo))) return lo;
    if (v >= static_cast<double>(hi)) return hi;
    return fast_ceil(v);
}

uint8_t round_byte(double v) {
    // Half away from zero: the blend keeps v within 0..255, where truncating
    // v + 0.5 is that rounding.
    return static_cast<uint8_t>(static_cast<int>(v + 0.5));
}

// ---- the coverage buffer ----------------------------------------------------------
//
// Partial coverage goes straight into `part`; the many cells a span covers
// whole get their 1/32 per sub-row as a +1/-1 pair in `full` that the blend
// sums along the row, so a wide shape costs per span rather than per cell.

struct Edge {
    int64_t lo, hi;    // the sub-rows it crosses, lo <= s < hi
    double vx, vy;     // the edge's starting point
    double slope;      // dx/dy
    int dir;           // +1 going down, -1 going up
};

struct Crossing {
    double x;
    int dir;
};

// The pending addition to one cell, kept in registers: successive sub-rows
// of an edge add to the same cell, and summing there, writing once when the
// edge moves on to the next cell, spares a read-modify-write of memory per
// sub-row.
template <typename T>
struct PendingAdd {
    std::size_t idx = SIZE_MAX;
    T sum = 0;

    void add(T* cells, std::size_t i, T v) {
        if (i == idx) {
            sum += v;
            return;
        }
        flush(cells);
        idx = i;
        sum = v;
    }
    void flush(T* cells) {
        if (idx != SIZE_MAX) cells[idx] += sum;
        idx = SIZE_MAX;
    }
};

class Coverage {
public:
    // The box of a shape spanning [minx, maxx] x [miny, maxy] and e pixels
    // around it, cut to the image and the clip.  False when nothing of the
    // image can be written at all.
    bool open(const ImageRecord* img, double minx, double miny, double maxx, double maxy, double e) {
        WriteArea area = write_area(img);
        if (area.x0 > area.x1 || area.y0 > area.y1) return false;
        int64_t w = img->width, h = img->height;
        left_ = std::clamp(floor_within(minx - e, -1, w + 1), int64_t{0}, w);
        int64_t right = std::clamp(ceil_within(maxx + e, -1, w + 1), int64_t{0}, w);
        top_ = std::clamp(floor_within(miny - e, -1, h + 1), int64_t{0}, h);
        int64_t bottom = std::clamp(ceil_within(maxy + e, -1, h + 1), int64_t{0}, h);
        if (pixel_clip().on) {
            left_ = std::max(left_, area.x0);
            right = std::min(right, area.x1 + 1);
            top_ = std::max(top_, area.y0);
            bottom = std::min(bottom, area.y1 + 1);
        }
        // A box without area still gets one cell, which the blend then finds
        // outside the image or the clip.
        w_ = static_cast<int>(std::max<int64_t>(1, right - left_));
        h_ = static_cast<int>(std::max<int64_t>(1, bottom - top_));
        try {
            part_.assign(static_cast<std::size_t>(w_) * h_, 0.0);
            full_.assign(static_cast<std::size_t>(w_ + 1) * h_, 0);
        } catch (const std::bad_alloc&) {
            // The buffers live outside the collected heap; running out is
            // still the script's catchable error, never an abort.
            part_ = {};
            full_ = {};
            raise_no_memory();
        }
        return true;
    }

    // Adds the polygon's coverage, nonzero winding, 32 sub-rows per row.
    void add_polygon(const RasterPoint* pts, std::size_t n) {
        if (n < 3) return;
        double miny = pts[0].y, maxy = pts[0].y;
        for (std::size_t k = 1; k < n; k++) {
            miny = std::min(miny, pts[k].y);
            maxy = std::max(maxy, pts[k].y);
        }
        int64_t r0 = std::max(floor_within(miny, top_ - 1, top_ + h_ + 1), top_);
        int64_t r1 = std::min(ceil_within(maxy, top_ - 1, top_ + h_ + 1), top_ + h_);
        if (r0 >= r1) return;

        // Each edge is crossed by the sub-rows lo <= s < hi (counted from
        // row r0): the sub-row centres y with ylo <= y < yhi.
        int64_t count = (r1 - r0) * SUB_ROWS;
        edges_.clear();
        for (std::size_t k = 0; k < n; k++) {
            const RasterPoint& v = pts[k == 0 ? n - 1 : k - 1];
            const RasterPoint& w = pts[k];
            // Horizontal edges are never crossed; nor are edges without a
            // finite height.
            if (v.y == w.y || !std::isfinite(v.y) || !std::isfinite(w.y)) continue;
            Edge e;
            e.vx = v.x;
            e.vy = v.y;
            e.slope = (w.x - v.x) / (w.y - v.y);
            e.dir = v.y < w.y ? 1 : -1;
            e.lo = first_sub_row(r0, count, std::min(v.y, w.y));
            e.hi = first_sub_row(r0, count, std::max(v.y, w.y));
            if (e.lo < e.hi) edges_.push_back(e);
        }
        std::sort(edges_.begin(), edges_.end(), [](const Edge& x, const Edge& y) { return x.lo < y.lo; });

        // Walk the sub-rows in bands over which the set of crossed edges
        // stays the same; a band crossed by two edges (every band of a convex
        // shape) is one tight loop.
        active_.clear();
        std::size_t next = 0;
        int64_t s = edges_.empty() ? count : edges_[0].lo;
        while (s < count && (next < edges_.size() || !active_.empty())) {
            while (next < edges_.size() && edges_[next].lo <= s) active_.push_back(next++);
            std::size_t keep = 0;
            int64_t band_end = next < edges_.size() ? edges_[next].lo : count;
            for (std::size_t i : active_) {
                if (edges_[i].hi <= s) continue;
                active_[keep++] = i;
                band_end = std::min(band_end, edges_[i].hi);
            }
            active_.resize(keep);
            band_end = std::min(band_end, count);
            if (active_.size() == 2) {
                // Two crossings of a closed outline wind in opposite
                // directions, so they bound the one span.  Runs of sub-rows
                // go at once; the single sub-rows between are add_span
                // written out, with the additions of each end kept pending.
                const Edge& e0 = edges_[active_[0]];
                const Edge& e1 = edges_[active_[1]];
                PendingAdd<double> left_end, right_end;
                PendingAdd<int32_t> full_start, full_end;
                double* part = part_.data();
                int32_t* full = full_.data();
                const double left = static_cast<double>(left_), limit = static_cast<double>(w_) + 1;
                constexpr double ROW = 1.0 / SUB_ROWS;
                for (; s < band_end; s++) {
                    int64_t run = add_run(r0, s, std::min(band_end, (s | (SUB_ROWS - 1)) + 1), e0, e1);
                    if (run > 0) {
                        s += run - 1;
                        continue;
                    }
                    double y = sub_row_y(r0, s);
                    double a = e0.vx + (y - e0.vy) * e0.slope, b = e1.vx + (y - e1.vy) * e1.slope;
                    if (b < a) std::swap(a, b);
                    a = std::max(a - left, -1.0);
                    b = std::min(b - left, limit);
                    if (!(b > a)) continue;
                    int64_t fa = fast_floor(a), lb = fast_ceil(b) - 1;
                    std::size_t row = static_cast<std::size_t>(r0 - top_ + (s >> 5));  // s / SUB_ROWS, s >= 0
                    std::size_t base = row * w_;
                    if (fa == lb) {
                        if (fa >= 0 && fa < w_) left_end.add(part, base + fa, (b - a) * ROW);
                        continue;
                    }
                    // Here -1 <= fa < lb <= w.
                    if (fa >= 0) left_end.add(part, base + fa, (static_cast<double>(fa + 1) - a) * ROW);
                    if (lb < w_) right_end.add(part, base + lb, (b - static_cast<double>(lb)) * ROW);
                    int64_t from = std::max<int64_t>(fa + 1, 0), to = std::min<int64_t>(lb, w_);
                    if (from < to) {
                        std::size_t full_base = row * (w_ + 1);
                        full_start.add(full, full_base + from, 1);
                        full_end.add(full, full_base + to, -1);
                    }
                }
                left_end.flush(part);
                right_end.flush(part);
                full_start.flush(full);
                full_end.flush(full);
            } else {
                for (; s < band_end; s++) {
                    double y = sub_row_y(r0, s);
                    crossings_.clear();
                    for (std::size_t i : active_) {
                        const Edge& e = edges_[i];
                        crossings_.push_back({e.vx + (y - e.vy) * e.slope, e.dir});
                    }
                    std::sort(crossings_.begin(), crossings_.end(),
                              [](const Crossing& x, const Crossing& y) { return x.x < y.x; });
                    int64_t row = r0 - top_ + (s >> 5);  // s / SUB_ROWS, s >= 0
                    int winding = 0;
                    double start = 0;
                    for (const Crossing& c : crossings_) {
                        int before = winding;
                        winding += c.dir;
                        if (before == 0 && winding != 0) start = c.x;
                        else if (before != 0 && winding == 0) add_span(row, start, c.x);
                    }
                }
            }
            if (active_.empty() && next < edges_.size()) s = std::max(s, edges_[next].lo);
        }
    }

    // A run of sub-rows between two edges at once: from s, within one pixel
    // row (up to `end`), the longest run over which neither edge leaves its
    // cell and the span stays inside the buffer.  The crossings move
    // linearly with y, so the run's partial amounts add up to the run's
    // length times the amount at its middle: the same sum the sub-rows would
    // add one by one.  Returns the run's length, 0 (nothing added) when it
    // would be shorter than two sub-rows.  Steep edges cross rows in a few
    // runs instead of 32 sub-rows.
    int64_t add_run(int64_t r0, int64_t s, int64_t end, const Edge& e0, const Edge& e1) {
        if (end - s < 2) return 0;
        const double left = static_cast<double>(left_), w = static_cast<double>(w_);
        auto at = [&](const Edge& e, int64_t t) { return e.vx + (sub_row_y(r0, t) - e.vy) * e.slope - left; };
        // The left edge is fixed from the first sub-row on: b > a at both
        // ends of a run then means the edges do not cross inside it.
        bool swap = at(e1, s) < at(e0, s);
        const Edge& el = swap ? e1 : e0;
        const Edge& er = swap ? e0 : e1;
        double a = at(el, s), b = at(er, s);
        if (!(a >= 0 && b <= w && b > a)) return 0;
        int64_t fa = fast_floor(a), lb = fast_ceil(b) - 1;
        auto same = [&](int64_t t) {
            double ta = at(el, t), tb = at(er, t);
            return ta >= 0 && tb <= w && tb > ta && fast_floor(ta) == fa && fast_ceil(tb) - 1 == lb;
        };
        if (!same(s + 1)) return 0;
        int64_t last = s + 1;  // the last sub-row known to belong to the run
        if (same(end - 1)) {
            last = end - 1;
        } else {
            int64_t hi = end - 1;  // known not to belong
            while (hi - last > 1) {
                int64_t mid = last + (hi - last) / 2;
                if (same(mid)) last = mid;
                else hi = mid;
            }
        }
        int64_t n = last - s + 1;
        double y = static_cast<double>(r0) + (static_cast<double>(s + last) / 2 + 0.5) / SUB_ROWS;
        double am = el.vx + (y - el.vy) * el.slope - left, bm = er.vx + (y - er.vy) * er.slope - left;
        double share = static_cast<double>(n) / SUB_ROWS;
        std::size_t row = static_cast<std::size_t>(r0 - top_ + (s >> 5));  // s / SUB_ROWS, s >= 0
        double* part = &part_[row * w_];
        if (fa == lb) {
            part[fa] += (bm - am) * share;
            return n;
        }
        part[fa] += (static_cast<double>(fa + 1) - am) * share;
        part[lb] += (bm - static_cast<double>(lb)) * share;
        if (fa + 1 < lb) {
            int32_t* full = &full_[row * (w_ + 1)];
            full[fa + 1] += static_cast<int32_t>(n);
            full[lb] -= static_cast<int32_t>(n);
        }
        return n;
    }

    // Sub-row s counted from row r0: the y it samples.
    // Row + (j + 0.5)/32 for the row's sub-row j, computed in one step:
    // both forms are exact in a double for any row an image can have.
    static double sub_row_y(int64_t r0, int64_t s) {
        return static_cast<double>(r0) + (static_cast<double>(s) + 0.5) * (1.0 / SUB_ROWS);
    }
    // First sub-row from r0 (within [0, count]) whose y is at least v.
    static int64_t first_sub_row(int64_t r0, int64_t count, double v) {
        int64_t s = std::clamp<int64_t>(fast_floor(std::clamp((v - static_cast<double>(r0)) * SUB_ROWS - 0.5, -1.0,
                                                              static_cast<double>(count) + 1)),
                                        0, count);
        while (s > 0 && sub_row_y(r0, s - 1) >= v) s--;
        while (s < count && sub_row_y(r0, s) < v) s++;
        return s;
    }

    // Blends the colour into the image, each cell weighted by its coverage
    // (capped at 1); uncovered cells leave their pixels alone.
    void blend(ImageRecord* img, RasterColour colour) const {
        WriteArea area = write_area(img);
        int64_t c0 = std::max<int64_t>(0, area.x0 - left_), c1 = std::min<int64_t>(w_, area.x1 + 1 - left_);
        int64_t r0 = std::max<int64_t>(0, area.y0 - top_), r1 = std::min<int64_t>(h_, area.y1 + 1 - top_);
        for (int64_t r = r0; r < r1; r++) {
            const double* part = &part_[static_cast<std::size_t>(r) * w_];
            const int32_t* full = &full_[static_cast<std::size_t>(r) * (w_ + 1)];
            uint8_t* px = reinterpret_cast<uint8_t*>(img->pixels + (top_ + r) * img->width + left_);
            int32_t run = 0;
            for (int64_t c = 0; c < c1; c++) {
                run += full[c];
                if (c < c0) continue;
                double k = part[c] + run / static_cast<double>(SUB_ROWS);
                if (!(k > 0)) continue;
                uint8_t* p = px + c * 4;
                if (k >= 1) {  // covered: the colour itself, opaque
                    p[0] = colour.r, p[1] = colour.g, p[2] = colour.b, p[3] = 0;
                    continue;
                }
                double kk = k, keep = 1.0 - kk;
                p[0] = round_byte(keep * p[0] + kk * colour.r);
                p[1] = round_byte(keep * p[1] + kk * colour.g);
                p[2] = round_byte(keep * p[2] + kk * colour.b);
                p[3] = round_byte(keep * p[3]);
            }
        }
    }

private:
    // Span [a, b) of one sub-row of buffer row `row`, in image columns,
    // added to the row's cells: the partly covered end cells into `part`,
    // the whole cells between as a +1 where they start and a -1 where they
    // end into `full`.
    void add_span(int64_t row, double a, double b) {
        double* part = &part_[static_cast<std::size_t>(row) * w_];
        int32_t* full = &full_[static_cast<std::size_t>(row) * (w_ + 1)];
        a -= static_cast<double>(left_);
        b -= static_cast<double>(left_);
        // Only cells 0 .. w-1 are kept, so the ends can be pulled in to just
        // outside them without changing any kept cell.
        a = std::max(a, -1.0);
        b = std::min(b, static_cast<double>(w_) + 1);
        if (!(b > a)) return;
        int64_t fa = fast_floor(a);
        int64_t lb = fast_ceil(b) - 1;
        constexpr double ROW = 1.0 / SUB_ROWS;
        if (fa == lb) {
            if (fa >= 0 && fa < w_) part[fa] += (b - a) * ROW;
            return;
        }
        if (fa >= 0 && fa < w_) part[fa] += (static_cast<double>(fa + 1) - a) * ROW;
        if (lb >= 0 && lb < w_) part[lb] += (b - static_cast<double>(lb)) * ROW;
        int64_t s = std::max<int64_t>(fa + 1, 0), e = std::min<int64_t>(lb, w_);
        if (s < e) {
            full[s] += 1;
            full[e] -= 1;
        }
    }

    int64_t left_ = 0, top_ = 0;
    int w_ = 0, h_ = 0;
    std::vector<double> part_;
    std::vector<int32_t> full_;
    std::vector<Edge> edges_;
    std::vector<std::size_t> active_;
    std::vector<Crossing> crossings_;
};

// One buffer reused by every shape: nothing the rasterizer runs can start
// another shape while one is open, and a fresh buffer per circle would cost
// more than the circle.
Coverage& scratch() {
    static Coverage coverage;
    return coverage;
}

void bounds(const RasterPoint* pts, std::size_t n, double& minx, double& miny, double& maxx, double& maxy) {
    minx = maxx = pts[0].x;
    miny = maxy = pts[0].y;
    for (std::size_t k = 1; k < n; k++) {
        minx = std::min(minx, pts[k].x);
        maxx = std::max(maxx, pts[k].x);
        miny = std::min(miny, pts[k].y);
        maxy = std::max(maxy, pts[k].y);
    }
}

void add_round(Coverage& cov, RasterPoint c, double radius) {
    RasterPoint pts[CAP_POINTS];
    for (int k = 0; k < CAP_POINTS; k++) {
        double a = 2 * std::numbers::pi * k / CAP_POINTS;
        pts[k] = {c.x + radius * std::cos(a), c.y + radius * std::sin(a)};
    }
    cov.add_polygon(pts, CAP_POINTS);
}

void add_segment(Coverage& cov, RasterPoint p0, RasterPoint p1, double w, LineCap cap) {
    double dx = p1.x - p0.x, dy = p1.y - p0.y;
    double len = std::hypot(dx, dy);
    double half = w / 2;
    if (!(len >= 1e-9)) {
        if (cap == LineCap::round) {
            add_round(cov, p0, half);
        } else {
            RasterPoint sq[4] = {{p0.x - half, p0.y - half}, {p0.x + half, p0.y - half},
                                 {p0.x + half, p0.y + half}, {p0.x - half, p0.y + half}};
            cov.add_polygon(sq, 4);
        }
        return;
    }
    double ux = dx / len, uy = dy / len;
    double nx = -uy * half, ny = ux * half;
    RasterPoint a = p0, b = p1;
    if (cap == LineCap::square) {
        a = {a.x - ux * half, a.y - uy * half};
        b = {b.x + ux * half, b.y + uy * half};
    }
    RasterPoint quad[4] = {{a.x + nx, a.y + ny}, {b.x + nx, b.y + ny}, {b.x - nx, b.y - ny}, {a.x - nx, a.y - ny}};
    cov.add_polygon(quad, 4);
    if (cap == LineCap::round) {
        add_round(cov, p0, half);
        add_round(cov, p1, half);
    }
}

}  // namespace

// ---- anti-aliased --------------------------------------------------------------------

void raster_fill_polygon(ImageRecord* img, const RasterPoint* pts, std::size_t n, RasterColour colour) {
    if (!usable(img) || n < 3) return;
    double minx, miny, maxx, maxy;
    bounds(pts, n, minx, miny, maxx, maxy);
    Coverage& cov = scratch();
    if (!cov.open(img, minx, miny, maxx, maxy, 0)) return;
    cov.add_polygon(pts, n);
    cov.blend(img, colour);
}

void raster_stroke_polyline(ImageRecord* img, const RasterPoint* pts, std::size_t n, double width, LineCap cap,
                            bool closed, RasterColour colour) {
    if (!usable(img) || n == 0 || !(width >= 0.01)) return;
    double minx, miny, maxx, maxy;
    bounds(pts, n, minx, miny, maxx, maxy);
    Coverage& cov = scratch();
    if (!cov.open(img, minx, miny, maxx, maxy, 0.75 * width + 1)) return;
    if (n == 1) add_segment(cov, pts[0], pts[0], width, cap);
    for (std::size_t k = 0; k + 1 < n; k++) add_segment(cov, pts[k], pts[k + 1], width, cap);
    if (closed && n >= 2) add_segment(cov, pts[n - 1], pts[0], width, cap);
    cov.blend(img, colour);
}

// ---- aliased ----------------------------------------------------------------------------

void raster_span(ImageRecord* img, int64_t y, int64_t xa, int64_t xb, RasterColour colour) {
    if (!usable(img)) return;
    WriteArea area = write_area(img);
    if (y < area.y0 || y > area.y1) return;
    xa = std::max(xa, area.x0);
    xb = std::min(xb, area.x1);
    uint32_t p = pack_pixel(colour.r, colour.g, colour.b, 0);
    uint32_t* row = img->pixels + y * img->width;
    for (int64_t x = xa; x <= xb; x++) row[x] = p;
}

namespace {

// Bresenham's line as a function of the step: step i along the major axis
// moves the minor axis by i*minor/major rounded half up, which is the pixel
// the error-accumulating loop picks.  Having it in closed form lets a line
// thousands of times longer than the image be drawn by rows, each row's
// visible steps found by bisection, at the cost of the rows it crosses.
struct LineWalk {
    int64_t x0, y0, sx, sy, adx, ady;
    bool x_major;

    int64_t minor_offset(int64_t i) const {
        int64_t major = x_major ? adx : ady, minor = x_major ? ady : adx;
        if (major == 0) return 0;
        __int128 num = static_cast<__int128>(2) * i * minor + major;
        return static_cast<int64_t>(num / (2 * static_cast<__int128>(major)));
    }
    int64_t steps() const { return std::max(adx, ady); }
    // Distance moved down (sy > 0) or up (sy < 0) after i steps: nondecreasing.
    int64_t dy_at(int64_t i) const { return x_major ? minor_offset(i) : i; }
    int64_t x_at(int64_t i) const { return x0 + sx * (x_major ? i : minor_offset(i)); }
};

// First step in [0, n] whose dy is at least v (n + 1 when none).
int64_t first_step_at_least(const LineWalk& w, int64_t v) {
    int64_t lo = 0, hi = w.steps() + 1;
    while (lo < hi) {
        int64_t mid = lo + (hi - lo) / 2;
        if (w.dy_at(mid) >= v) hi = mid;
        else lo = mid + 1;
    }
    return lo;
}

// Coordinates of aliased shapes are kept well inside what the step
// arithmetic can multiply; a shape that far out has no pixel in any image.
constexpr int64_t COORD_LIMIT = int64_t{1} << 40;
int64_t tame(int64_t v) { return std::clamp(v, -COORD_LIMIT, COORD_LIMIT); }

}  // namespace

void raster_line(ImageRecord* img, int64_t x0, int64_t y0, int64_t x1, int64_t y1, int64_t width,
                 RasterColour colour) {
    if (!usable(img)) return;
    x0 = tame(x0), y0 = tame(y0), x1 = tame(x1), y1 = tame(y1);
    int64_t h = std::clamp<int64_t>(width, 1, COORD_LIMIT) / 2;
    LineWalk w{x0, y0, x1 >= x0 ? 1 : -1, y1 >= y0 ? 1 : -1, std::abs(x1 - x0), std::abs(y1 - y0), false};
    w.x_major = w.adx >= w.ady;
    WriteArea area = write_area(img);
    // The pen squares of the steps whose y is within h of a row cover, on
    // that row, one unbroken run from the smallest of their x minus h to the
    // largest plus h: x moves at most one pixel per step.
    int64_t ymin = std::min(y0, y1) - h, ymax = std::max(y0, y1) + h;
    for (int64_t row = std::max(ymin, area.y0); row <= std::min(ymax, area.y1); row++) {
        int64_t lo = w.sy > 0 ? row - h - y0 : y0 - row - h;   // dy range of the steps touching the row
        int64_t hi = lo + 2 * h;
        int64_t ia = first_step_at_least(w, lo);
        int64_t ib = first_step_at_least(w, hi + 1) - 1;
        if (ia > ib) continue;
        int64_t xa = w.x_at(ia), xb = w.x_at(ib);
        raster_span(img, row, std::min(xa, xb) - h, std::max(xa, xb) + h, colour);
    }
}

void raster_fill_quad(ImageRecord* img, const int64_t xs[4], const int64_t ys[4], RasterColour colour) {
    if (!usable(img)) return;
    WriteArea area = write_area(img);
    int64_t ymin = tame(ys[0]), ymax = tame(ys[0]);
    for (int k = 1; k < 4; k++) {
        ymin = std::min(ymin, tame(ys[k]));
        ymax = std::max(ymax, tame(ys[k]));
    }
    for (int64_t y = std::max(ymin, area.y0); y <= std::min(ymax, area.y1); y++) {
        int64_t cross[4];
        int count = 0;
        for (int k = 0; k < 4; k++) {
            double ax = static_cast<double>(tame(xs[k])), ay = static_cast<double>(tame(ys[k]));
            double bx = static_cast<double>(tame(xs[(k + 1) % 4])), by = static_cast<double>(tame(ys[(k + 1) % 4]));
            double fy = static_cast<double>(y);
            if (!(std::min(ay, by) <= fy && fy < std::max(ay, by))) continue;
            cross[count++] = static_cast<int64_t>(std::round((fy - ay) / (by - ay) * (bx - ax) + ax));
        }
        for (int k = 1; k < count; k++)  // at most four: insertion sort
            for (int j = k; j > 0 && cross[j] < cross[j - 1]; j--) std::swap(cross[j], cross[j - 1]);
        for (int k = 0; k + 1 < count; k += 2) raster_span(img, y, cross[k], cross[k + 1], colour);
    }
}

}  // namespace vanto
