/*
 * Looks up the fontconfig and FreeType functions the renderer calls, once per process, through
 * open_shared_library and find_symbol, and hands out the filled table only when every function was
 * found.
 */
#include "view/font_libraries.h"

#include "core/shared_library.h"

namespace vanto::view {

const FontLibraries* font_libraries() {
    // Static storage keeps the returned pointer valid for the life of the process.
    static FontLibraries f;
    // The lambda runs only on the first call, as the initializer of a function-local static, so a
    // failed lookup is never retried and later calls just test the stored flag.
    static const bool ready = [] {
        void* fc = open_shared_library("libfontconfig.so.1");
        void* ft = open_shared_library("libfreetype.so.6");
        find_symbol(fc, "FcInit", f.FcInit);
        find_symbol(fc, "FcPatternCreate", f.FcPatternCreate);
        find_symbol(fc, "FcPatternDestroy", f.FcPatternDestroy);
        find_symbol(fc, "FcPatternAddString", f.FcPatternAddString);
        find_symbol(fc, "FcPatternAddInteger", f.FcPatternAddInteger);
        find_symbol(fc, "FcPatternAddBool", f.FcPatternAddBool);
        find_symbol(fc, "FcPatternGetString", f.FcPatternGetString);
        find_symbol(fc, "FcPatternGetInteger", f.FcPatternGetInteger);
        find_symbol(fc, "FcConfigSubstitute", f.FcConfigSubstitute);
        find_symbol(fc, "FcDefaultSubstitute", f.FcDefaultSubstitute);
        find_symbol(fc, "FcFontMatch", f.FcFontMatch);
        find_symbol(ft, "FT_Init_FreeType", f.FT_Init_FreeType);
        find_symbol(ft, "FT_New_Face", f.FT_New_Face);
        find_symbol(ft, "FT_Done_Face", f.FT_Done_Face);
        find_symbol(ft, "FT_Set_Pixel_Sizes", f.FT_Set_Pixel_Sizes);
        find_symbol(ft, "FT_Load_Char", f.FT_Load_Char);
        // One missing function makes the whole table unavailable, so callers never need to test
        // entries one by one.
        return f.FcInit && f.FcPatternCreate && f.FcPatternDestroy && f.FcPatternAddString &&
               f.FcPatternAddInteger && f.FcPatternAddBool && f.FcPatternGetString && f.FcPatternGetInteger &&
               f.FcConfigSubstitute && f.FcDefaultSubstitute && f.FcFontMatch && f.FT_Init_FreeType &&
               f.FT_New_Face && f.FT_Done_Face && f.FT_Set_Pixel_Sizes && f.FT_Load_Char;
    }();
    return ready ? &f : nullptr;
}

}  // namespace vanto::view
