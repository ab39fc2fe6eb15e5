// The rasterizer: shapes into the pixels of an ImageRecord.
//
// Two methods, chosen by the caller (the draw dialect, later the GUI's
// canvases):
//
//   anti-aliased   A shape is rasterized into a coverage buffer -- one float
//                  per pixel over the shape's bounding box cut to the image
//                  and the clip -- by a scanline polygon fill with 32
//                  sub-rows per pixel row and the nonzero winding rule.  The
//                  buffer is then blended into the image with the coverage,
//                  capped at 1, as the weight of the colour.  A stroke puts
//                  every segment of a polyline into one buffer, so where its
//                  segments overlap the pixel is still painted only once.
//   aliased        Whole pixels: Bresenham lines with a square pen, and the
//                  scanline fill of a quadrilateral.
//
// Every write respects the image bounds and the draw clip (pixel_clip() in
// gfx/image.h), and the work done is bounded by the part of the shape that
// lies inside the image: coordinates far outside it, however large, cost
// nothing more than a shape at the border.
//
// Pixels keep the stored format of image.h: a painted pixel gets the colour
// and becomes more opaque by the same weight.
#pragma once
#include <cstddef>
#include <cstdint>

#include "gfx/image.h"

namespace vanto {

struct RasterPoint {
    double x, y;  // pixel coordinates; (0.5, 0.5) is the centre of the top-left pixel
};

struct RasterColour {
    uint8_t r, g, b;
};

enum class LineCap { butt, round, square };

// ---- anti-aliased -------------------------------------------------------------

// Fills the polygon through n points (n > 2, closed implicitly) with the
// nonzero winding rule.
void raster_fill_polygon(ImageRecord* img, const RasterPoint* pts, std::size_t n, RasterColour colour);

// Strokes the polyline through n points (n >= 1; one point is a dot shaped by
// the cap) with a pen of the given width; closed adds the segment from the
// last point back to the first.  Widths below 0.01 draw nothing.
void raster_stroke_polyline(ImageRecord* img, const RasterPoint* pts, std::size_t n, double width, LineCap cap,
                            bool closed, RasterColour colour);

// ---- aliased ----------------------------------------------------------------------

// The Bresenham line from (x0, y0) to (x1, y1), both ends included, with a
// square pen: every visited pixel sets the square of side 2h+1 around it,
// h = max(1, width)/2.
void raster_line(ImageRecord* img, int64_t x0, int64_t y0, int64_t x1, int64_t y1, int64_t width,
                 RasterColour colour);

// Fills the quadrilateral with corners (xs[i], ys[i]) by whole pixels: on each
// row the crossings of its four edges are rounded and paired, and each pair's
// pixels, both ends included, are set.
void raster_fill_quad(ImageRecord* img, const int64_t xs[4], const int64_t ys[4], RasterColour colour);

// Sets the pixels from xa to xb (inclusive) on row y, cut to the image and
// the clip.
void raster_span(ImageRecord* img, int64_t y, int64_t xa, int64_t xb, RasterColour colour);

}  // namespace vanto
