// How the picture decoder (stb_image, from Debian's libstb-dev) is built.
//
// Only the formats with an unmistakable signature are compiled in -- PNG,
// JPEG, GIF and BMP -- so that loading arbitrary bytes never mistakes them for
// a picture (TGA, for one, has no signature at all).  The decoder's memory
// goes through a budget the caller sets before each decode: a picture whose
// header promises a small image but whose data would inflate to far more (a
// zip bomb in a PNG) fails at the first allocation beyond the budget instead
// of taking the machine's memory.
//
// The decoder's own inflate is left out (STBI_NO_ZLIB): the PNG path calls
// stbi_zlib_decode_malloc_guesssize_headerflag, which stb_image_impl.cpp
// supplies on top of zlib's raw inflate -- several times faster, and the
// same library our PNG writer and `decompress` trust.
#pragma once
#include <cstddef>

#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_ONLY_GIF
#define STBI_ONLY_BMP
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STBI_NO_ZLIB
#define STBI_MAX_DIMENSIONS 32768

namespace vanto {

// The largest single allocation the decoder may make from now on.
void set_picture_decode_budget(std::size_t bytes);

void* picture_malloc(std::size_t bytes);
void* picture_realloc(void* p, std::size_t bytes);
void picture_free(void* p);

}  // namespace vanto

#define STBI_MALLOC(sz) ::vanto::picture_malloc(sz)
#define STBI_REALLOC(p, newsz) ::vanto::picture_realloc(p, newsz)
#define STBI_FREE(p) ::vanto::picture_free(p)
