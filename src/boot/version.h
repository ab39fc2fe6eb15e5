// Version texts the interpreter reports.
#pragma once

namespace vanto {

inline constexpr const char* VERSION_TEXT = "2.7.8.3.1";
inline constexpr const char* BUILD_TAG = "zora11-2026-11-10";

}  // namespace vanto
