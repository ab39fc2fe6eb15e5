// The library scripts carried inside the executable.
//
// They are plain source files under src/boot/lib/.  The build loads each
// one and embeds the loaded block packed (text/packed_block.h); they are
// listed here in the order start-up evaluates them.
#pragma once
#include <cstddef>

namespace vanto {

struct LibraryText {
    const char* name;            // file name without ".vt"
    const unsigned char* packed;  // the loaded block, packed
    std::size_t size;
};

extern const LibraryText LIBRARY_TEXTS[];
extern const int LIBRARY_TEXT_COUNT;

// A library script by name, or null when it is not built in.
const LibraryText* library_text(const char* name);

}  // namespace vanto
