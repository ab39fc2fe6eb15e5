// FreeType and fontconfig, opened the first time a font is needed.
//
// Linked outright, the two and the four libraries they pull in (expat,
// libpng, brotli) were loaded and relocated by every start-up, also by the
// scripts that never measure or paint text.  The functions the renderer
// calls are looked up once instead (see core/shared_library.h).
#pragma once
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

namespace vanto::view {

struct FontLibraries {
    decltype(&::FcInit) FcInit;
    decltype(&::FcPatternCreate) FcPatternCreate;
    decltype(&::FcPatternDestroy) FcPatternDestroy;
    decltype(&::FcPatternAddString) FcPatternAddString;
    decltype(&::FcPatternAddInteger) FcPatternAddInteger;
    decltype(&::FcPatternAddBool) FcPatternAddBool;
    decltype(&::FcPatternGetString) FcPatternGetString;
    decltype(&::FcPatternGetInteger) FcPatternGetInteger;
    decltype(&::FcConfigSubstitute) FcConfigSubstitute;
    decltype(&::FcDefaultSubstitute) FcDefaultSubstitute;
    decltype(&::FcFontMatch) FcFontMatch;
    decltype(&::FT_Init_FreeType) FT_Init_FreeType;
    decltype(&::FT_New_Face) FT_New_Face;
    decltype(&::FT_Done_Face) FT_Done_Face;
    decltype(&::FT_Set_Pixel_Sizes) FT_Set_Pixel_Sizes;
    decltype(&::FT_Load_Char) FT_Load_Char;
};

// The functions of both libraries, or null when either is missing: then no
// font matches and no text is painted, as with no fonts installed.
const FontLibraries* font_libraries();

}  // namespace vanto::view
