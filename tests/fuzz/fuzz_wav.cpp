// Fuzz target for the WAV parser behind `load` of sounds and sound ports:
// any bytes must parse or be refused without reading outside them, and what
// it accepts must be playable data: samples inside the input, a rate and a
// channel count above zero.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "io/sound.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    // A copy of exactly the input's size, so that ASan sees any read past it.
    uint8_t* bytes = static_cast<uint8_t*>(std::malloc(size ? size : 1));
    if (size) std::memcpy(bytes, data, size);
    vanto::WavInfo wav;
    if (vanto::parse_wav(bytes, size, &wav)) {
        if (wav.rate <= 0 || wav.channels <= 0) std::abort();
        if (wav.data < bytes || wav.data + wav.size > bytes + size) std::abort();
        if (!vanto::looks_like_wav(bytes, size)) std::abort();
    }
    std::free(bytes);
    return 0;
}
