// Turning file! and string! values into operating-system paths.
#pragma once
#include <string>

#include "core/value.h"

namespace vanto {

// The path a file or string names, relative names resolved against the
// script's directory (system/script/path, else "./").  Paths stay POSIX.
std::string local_path(const Value& v);

}  // namespace vanto
