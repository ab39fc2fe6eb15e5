/*
 * Finds a built-in library script by exact name with a linear search.
 */
#include "boot/library.h"

#include <cstring>

namespace vanto {

const LibraryText* library_text(const char* name) {
    for (int i = 0; i < LIBRARY_TEXT_COUNT; i++)
        if (std::strcmp(LIBRARY_TEXTS[i].name, name) == 0) return &LIBRARY_TEXTS[i];
    return nullptr;
}

}  // namespace vanto
