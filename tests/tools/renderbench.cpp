// vanto-renderbench: repaints a canvas face into a pixel buffer, the path
// every canvas repaint takes before the window layer shows the buffer, for
// bench/run-canvas.sh.
//
//   vanto-renderbench SCRIPT FRAMES
//
// SCRIPT must set `canvas-face`; its `size` is the buffer size.  Prints the
// best and the mean time of one frame and the frames per second of the
// mean, and a checksum of the last frame so a wrong paint shows.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "boot/startup.h"
#include "core/error.h"
#include "core/eval.h"
#include "core/services.h"
#include "text/load.h"
#include "view/face_render.h"
#include "view/window_list.h"

int main(int argc, char** argv) {
    using namespace vanto;
    if (argc != 3 || std::atoi(argv[2]) < 1) {
        std::fprintf(stderr, "usage: vanto-renderbench SCRIPT FRAMES\n");
        return 2;
    }
    const int frames = std::atoi(argv[2]);
    std::ifstream in(argv[1], std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    if (!in) {
        std::fprintf(stderr, "vanto-renderbench: cannot read %s\n", argv[1]);
        return 1;
    }
    startup();
    view::ControlEntry entry{};
    int32_t w = 0, h = 0;
    try {
        do_block(load_text(text.str().c_str()));
        entry.face = do_block(load_text("canvas-face"));
    } catch (const ScriptError& e) {
        std::fprintf(stderr, "vanto-renderbench: ** %s %s\n", e.id.c_str(), e.arg1.c_str());
        return 1;
    }
    if (!view::face_pair(entry.face, "size", w, h) || w < 1 || h < 1) {
        std::fprintf(stderr, "vanto-renderbench: canvas-face has no size\n");
        return 1;
    }
    entry.kind = view::KIND_CANVAS;
    entry.font = view::face_font(entry.face);
    view::PixelBuffer buf;
    double best = 1e30, total = 0;
    for (int i = 0; i < frames; i++) {
        auto t0 = std::chrono::steady_clock::now();
        buf.resize(w, h);  // as the layer does: a fresh buffer per paint
        view::render_face_into(buf, entry);
        double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        best = std::min(best, ms);
        total += ms;
    }
    unsigned long sum = 0;
    for (unsigned char b : buf.rgba) sum = sum * 31 + b;
    const double mean = total / frames;
    std::printf("frames %d size %dx%d best %.3f ms mean %.3f ms fps %.1f checksum %lx\n", frames, w, h, best, mean,
                1000.0 / mean, sum);
    return 0;
}
