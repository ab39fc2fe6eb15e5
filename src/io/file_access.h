// Reading files and directories: the part of `read` that `load` shares.
//
// Files are read whole, in binary mode, without line-end translation.  Both
// natives treat a directory the same way: named with a trailing "/" (or as
// "." or "..") it gives its listing; named like a file it is an error, so a
// script never mistakes a directory for an empty file.
#pragma once
#include <cstdint>
#include <string>

#include "core/series.h"

namespace vanto {

// When path names an existing directory: a path ending in "/", ".", or ".."
// sets *listing to the block of its entries (file! names, directories with a
// trailing "/", in the order the system lists them) and gives true; any other
// spelling raises "cannot-open" with the absolute path.  False when path is
// not a directory.
bool list_if_directory(const std::string& path, Value* listing);

// The bytes of the file, at most `limit` of them (all when limit < 0), in a
// new series of the given kind; null when the file cannot be opened or read,
// or holds more than a series can.
Series* read_file(const std::string& path, int64_t limit, SeriesKind kind);

// One string per line, as `read/lines` gives them: a line ends at LF, a CR
// just before it goes, and text after the last LF makes a last line.
Value split_lines(const Series* s);

}  // namespace vanto
