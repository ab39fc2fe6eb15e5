// The draw dialect: a block of commands painted into an image.
//
// A run walks the block once, from its index to its tail, keeping a small
// graphics state (transform, clip, pen and fill colours, line width, cap,
// font size, anti-aliasing) that starts fresh every run; there is no retained
// scene.  The dialect never raises an error: values of unexpected types are
// skipped or replaced by defaults, a command that meets the end of the block
// where it needs an argument ends the run, and drawing outside the image is
// cut.  Shapes go through the rasterizer (raster.h); text uses the bitmap
// font of image.h.
//
// The run's clip is the process-wide pixel_clip() of image.h, so image_set_pixel
// and the font honour it while a run is in progress; it is turned off when the
// run ends, however it ends.
#pragma once

#include "core/value.h"
#include "gfx/image.h"

namespace vanto {

// Paints the commands of block (a block! value, from its index) into img.
// Anything else, a null image or an empty block does nothing.
void draw_run(ImageRecord* img, const Value& block);

}  // namespace vanto
