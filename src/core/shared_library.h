// Shared libraries opened when first needed rather than linked: a library
// linked outright is loaded and relocated by every start-up, with the
// libraries it pulls in, even by the scripts that never use it.
#pragma once
#include <dlfcn.h>

namespace vanto {

// The library of that soname, or null when it cannot be opened.
inline void* open_shared_library(const char* soname) { return dlopen(soname, RTLD_NOW | RTLD_LOCAL); }

// The function `name` of a library opened so, as a pointer of to's type;
// null when the library or the function is missing.
template <typename F>
void find_symbol(void* library, const char* name, F& to) {
    to = library ? reinterpret_cast<F>(dlsym(library, name)) : nullptr;
}

}  // namespace vanto
