// The library scripts carried inside the executable.
//
// They are plain source files under src/boot/lib/, embedded at build time
// and listed here in the order start-up evaluates them.
#pragma once
#include <cstddef>

namespace vanto {

struct LibraryText {
    const char* name;            // file name without ".vt"
    const unsigned char* text;   // the bytes, followed by a 0
    std::size_t size;
};

extern const LibraryText LIBRARY_TEXTS[];
extern const int LIBRARY_TEXT_COUNT;

// The text of a library script by name, or null when it is not built in.
const LibraryText* library_text(const char* name);

}  // namespace vanto
