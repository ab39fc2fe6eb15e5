// Font lookup through fontconfig and line metrics through FreeType.
#include "view/font_match.h"


#include <map>
#include <tuple>

#include "view/font_libraries.h"
#include "view/window_list.h"

namespace vanto::view {

namespace {

using Key = std::tuple<std::string, bool, bool>;

std::map<Key, FontFile>& match_cache() {
    static std::map<Key, FontFile> cache;
    return cache;
}

FontFile fontconfig_match(const std::string& family, bool bold, bool italic) {
    FontFile found;
    const FontLibraries* fonts = font_libraries();
    if (!fonts || !fonts->FcInit()) return found;
    FcPattern* pattern = fonts->FcPatternCreate();
    if (!pattern) return found;
    fonts->FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    fonts->FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    fonts->FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    // Only outline fonts: FreeType must scale them to any face size.
    fonts->FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    fonts->FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    fonts->FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = fonts->FcFontMatch(nullptr, pattern, &result);
    if (match) {
        FcChar8* file = nullptr;
        FcChar8* name = nullptr;
        int index = 0;
        if (fonts->FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file) {
            found.path = reinterpret_cast<const char*>(file);
            if (fonts->FcPatternGetInteger(match, FC_INDEX, 0, &index) == FcResultMatch) found.index = index;
            if (fonts->FcPatternGetString(match, FC_FAMILY, 0, &name) == FcResultMatch && name)
                found.family = reinterpret_cast<const char*>(name);
        }
        fonts->FcPatternDestroy(match);
    }
    fonts->FcPatternDestroy(pattern);
    return found;
}

}  // namespace

FT_Library shared_freetype() {
    static FT_Library library = nullptr;
    static bool tried = false;
    if (!tried) {
        tried = true;
        const FontLibraries* fonts = font_libraries();
        if (!fonts || fonts->FT_Init_FreeType(&library) != 0) library = nullptr;
    }
    return library;
}

FontFile match_font(const std::string& family, bool bold, bool italic) {
    Key key{family, bold, italic};
    auto& cache = match_cache();
    auto it = cache.find(key);
    if (it != cache.end()) return it->second;
    FontFile f = fontconfig_match(family.empty() ? std::string("Arial") : family, bold, italic);
    cache.emplace(key, f);
    return f;
}

int font_line_height(const std::string& family, int pixel_size, bool bold, bool italic) {
    if (pixel_size <= 0) return 0;
    FontFile f = match_font(family, bold, italic);
    FT_Library library = shared_freetype();
    if (f.path.empty() || !library) return 0;
    const FontLibraries* fonts = font_libraries();  // there, since the library started
    FT_Face face = nullptr;
    if (fonts->FT_New_Face(library, f.path.c_str(), f.index, &face) != 0) return 0;
    int height = 0;
    if (fonts->FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixel_size)) == 0) {
        // 26.6 fixed point; the descender is negative.
        long units = face->size->metrics.ascender - face->size->metrics.descender;
        height = static_cast<int>((units + 63) / 64);
    }
    fonts->FT_Done_Face(face);
    return height;
}

int painted_line_height(const FaceFont& font) {
    int h = font_line_height(font.name, font.size, font.bold, font.italic);
    return h < 6 ? 6 : h;
}

}  // namespace vanto::view

// fontconfig keeps its configuration for the life of the process and frees
// it only in FcFini, which cannot be called while FLTK may still use it; the
// leak checker of the sanitizer build would report that one allocation at
// every exit.  Only that library's own allocations are excused.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
