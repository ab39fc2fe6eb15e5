// Image records: the pixels behind image! values, 32 bits per pixel.
#pragma once
#include <cstdint>

namespace vanto {

struct ImageRecord {
    int32_t width;      // at least 1
    int32_t height;     // at least 1
    uint32_t* pixels;   // width * height pixels, row by row
};

}  // namespace vanto
