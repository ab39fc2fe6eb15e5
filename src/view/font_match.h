// Fonts by name: fontconfig finds the file, FreeType measures it.
//
// Faces name fonts the way scripts were written for ("arial", "courier
// new"); fontconfig answers with the closest installed font, which for the
// common names is a metric-compatible one (Liberation Sans for Arial).
// Layout does not use real metrics (text_metrics.h); the renderer takes the
// height of a painted line and the glyphs from the font found here.
#pragma once
#include <string>

// FreeType's library handle, without its headers.
typedef struct FT_LibraryRec_* FT_Library;

namespace vanto::view {

struct FontFile {
    std::string path;   // the font file, empty when nothing matched
    int index = 0;      // face index inside a collection file
    std::string family; // the family fontconfig chose
};

// The installed font closest to the family name with that weight and slant.
// Results are cached per (name, bold, italic).
FontFile match_font(const std::string& family, bool bold, bool italic);

// Line height in pixels (ascender - descender, rounded up) of that font at
// a pixel size, from FreeType; 0 when the font cannot be loaded.
int font_line_height(const std::string& family, int pixel_size, bool bold = false, bool italic = false);

// The process's one FreeType library (null when it failed to start); shared
// by the metrics here and the glyph painter.
FT_Library shared_freetype();

struct FaceFont;
// The height of a painted line of a face's font: the real font's line
// height, at least 6 pixels (also when no font could be loaded).
int painted_line_height(const FaceFont& font);

}  // namespace vanto::view
