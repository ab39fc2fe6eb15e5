// Turning file! and string! values into operating-system paths.
//
// A file! holds a path in the language's own form, "/"-separated.  On this
// platform that is already the operating system's form, so a path stays
// POSIX: an absolute text is used as written (/c/x stays /c/x, there are no
// drive letters), a backslash is an ordinary name character, and a relative
// text is joined to the script's directory (system/script/path, else "./").
#pragma once
#include <string>
#include <string_view>

#include "core/value.h"

namespace vanto {

// The longest path handed to the operating system, in bytes.
constexpr std::size_t LOCAL_PATH_LIMIT = 4095;

// The path a file or string names, relative names resolved against the
// script's directory; any other value names that directory itself.  A text
// the operating system cannot take whole -- longer than the limit, or with a
// 0 byte inside -- gives the empty path, which names no file: cutting it short
// would quietly name a different one.
std::string local_path(const Value& v);

// The bytes of a byte-series value from its position to its tail; empty for
// other values and for a position past the tail.
std::string_view value_text(const Value& v);

// The absolute form of a path: a relative text is joined to the working
// directory, then empty and "." segments are dropped and ".." removes the
// segment before it (never climbing above "/").  At most 256 segments of
// at most 255 bytes are kept.  False when the working directory cannot be
// read.
bool absolute_path(std::string_view text, std::string* out);

}  // namespace vanto
