// Glyphs through FreeType (see glyph_paint.h).
#include "view/glyph_paint.h"


#include <algorithm>
#include <map>
#include <string>

#include "view/font_libraries.h"
#include "view/font_match.h"

namespace vanto::view {

namespace {

// One open face per font name and style; its pixel size is set per use.
FT_Face open_face(const FaceFont& font) {
    const FontLibraries* fonts = font_libraries();
    if (!fonts) return nullptr;
    static std::map<std::string, FT_Face> faces;
    std::string key = std::string(font.bold ? "B" : "-") + (font.italic ? "I" : "-") + font.name;
    auto it = faces.find(key);
    FT_Face face = nullptr;
    if (it != faces.end()) {
        face = it->second;
    } else {
        // Scripts may name any number of fonts; past a few dozen the open
        // faces are let go and reopened as they are asked for.  A face is
        // only used inside the call that asked for it, so none is in use.
        if (faces.size() >= 64) {
            for (auto& [name, open] : faces)
                if (open) fonts->FT_Done_Face(open);
            faces.clear();
        }
        FontFile file = match_font(font.name, font.bold, font.italic);
        FT_Library library = shared_freetype();
        if (!file.path.empty() && library && fonts->FT_New_Face(library, file.path.c_str(), file.index, &face) != 0)
            face = nullptr;
        // A font that failed stays null in the cache: it is not retried on every paint.
        faces.emplace(key, face);
    }
    if (face && fonts->FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(std::max(1, font.size))) != 0) return nullptr;
    return face;
}

uint8_t blend(uint8_t under, uint8_t over, unsigned coverage) {
    return static_cast<uint8_t>((over * coverage + under * (255 - coverage) + 127) / 255);
}

void blend_pixel(ImageRecord* img, const PixelBox& box, int64_t x, int64_t y, unsigned coverage, uint8_t r,
                 uint8_t g, uint8_t b) {
    if (coverage == 0 || x < box.x1 || x >= box.x2 || y < box.y1 || y >= box.y2) return;
    if (x < 0 || y < 0 || x >= img->width || y >= img->height) return;
    uint32_t& p = img->pixels[y * img->width + x];
    p = pack_pixel(blend(pixel_red(p), r, coverage), blend(pixel_green(p), g, coverage),
                   blend(pixel_blue(p), b, coverage), pixel_alpha(p));
}

}  // namespace

bool font_line_metrics(const FaceFont& font, int* ascent, int* height) {
    FT_Face face = open_face(font);
    if (!face) return false;
    // 26.6 fixed point; the descender is negative.
    *ascent = static_cast<int>((face->size->metrics.ascender + 63) / 64);
    *height = static_cast<int>((face->size->metrics.ascender - face->size->metrics.descender + 63) / 64);
    return true;
}

int64_t font_text_width(const FaceFont& font, const char* text, std::size_t n) {
    FT_Face face = open_face(font);
    if (!face) return 0;
    const FontLibraries* fonts = font_libraries();
    int64_t width = 0;
    for (std::size_t i = 0; i < n; i++) {
        auto ch = static_cast<uint8_t>(text[i]);
        if (ch < 32 || fonts->FT_Load_Char(face, ch, FT_LOAD_DEFAULT) != 0) continue;
        width += face->glyph->advance.x;
    }
    return (width + 32) / 64;
}

void paint_text(ImageRecord* img, const PixelBox& box, const FaceFont& font, int64_t x, int64_t y,
                const char* text, std::size_t n, uint8_t r, uint8_t g, uint8_t b) {
    if (!img || !img->pixels || n == 0) return;
    FT_Face face = open_face(font);
    if (!face) return;
    const FontLibraries* fonts = font_libraries();
    const int64_t baseline = y + (face->size->metrics.ascender + 63) / 64;
    int64_t pen = x * 64;  // 26.6, so advances add up without rounding drift
    for (std::size_t i = 0; i < n; i++) {
        auto ch = static_cast<uint8_t>(text[i]);
        if (ch < 32 || fonts->FT_Load_Char(face, ch, FT_LOAD_RENDER) != 0) continue;
        const FT_GlyphSlot slot = face->glyph;
        const FT_Bitmap& bm = slot->bitmap;
        const int64_t gx = (pen + 32) / 64 + slot->bitmap_left, gy = baseline - slot->bitmap_top;
        // A glyph wholly outside the box costs nothing more than its load.
        if (gx < box.x2 && gy < box.y2 && gx + bm.width > box.x1 && gy + bm.rows > box.y1 &&
            bm.pixel_mode == FT_PIXEL_MODE_GRAY) {
            for (unsigned row = 0; row < bm.rows; row++) {
                const unsigned char* src = bm.buffer + static_cast<std::ptrdiff_t>(row) * bm.pitch;
                for (unsigned col = 0; col < bm.width; col++)
                    blend_pixel(img, box, gx + col, gy + row, src[col], r, g, b);
            }
        }
        pen += slot->advance.x;
    }
    if (font.underline) {
        const int64_t end = (pen + 32) / 64;
        for (int64_t ux = x; ux < end; ux++) blend_pixel(img, box, ux, baseline + 1, 255, r, g, b);
    }
}

}  // namespace vanto::view
