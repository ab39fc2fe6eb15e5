// Sound: WAV data and the background player behind sound ports.
//
// A sound is an ordinary object (type rate channels bits volume data) whose
// data is the bare PCM sample bytes of a WAV file's "data" chunk.  The same
// parser serves `load` of WAV bytes and `insert` of a binary into a sound
// port, so both accept exactly the same files.
//
// Playback runs on a thread of its own through ALSA, which is opened when
// first needed.  The thread works on a malloc'd copy of the samples: the
// interpreter's series may move or be collected while it plays.  Without a
// sound device nothing plays and no error is reported; the duration the
// port computes, and so `wait` on the port, does not depend on the device.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/value.h"

namespace vanto {

// What the WAV parser found: the format and where the samples lie.
struct WavInfo {
    int channels = 0;
    int64_t rate = 0;            // samples per second
    int bits = 0;                // bits per sample
    const uint8_t* data = nullptr;  // into the parsed bytes
    std::size_t size = 0;
};

// Parses RIFF/WAVE bytes; false for anything else, for a file without a
// "data" chunk, and for a rate or channel count of 0.
bool parse_wav(const uint8_t* bytes, std::size_t n, WavInfo* out);

// A sound object (fields type, rate, channels, bits, volume 0.5 and data
// holding a copy of the samples) from parsed WAV data.
Value make_sound_object(const WavInfo& wav);

// Whether bytes start like a WAV file ("RIFF", a length, "WAVE").
bool looks_like_wav(const uint8_t* bytes, std::size_t n);

// What `load` makes of WAV bytes: true when they start like a WAV file,
// with *out the sound object, or none when the file holds no playable
// samples; false for bytes that are not WAV data at all.
bool load_wav_bytes(const uint8_t* bytes, std::size_t n, Value* out);

// The same for a file whose first bytes are a WAV header and that holds at
// most 64 MB; false (and nothing read beyond the header) otherwise.
bool load_wav_file(const char* path, Value* out);

// Starts playing PCM samples in the background, replacing whatever plays
// now.  Formats the device cannot take play nothing.
void sound_play(int64_t rate, int channels, int bits, const uint8_t* samples, std::size_t size);

// Stops the sound being played, if any; returns at once.
void sound_stop();

}  // namespace vanto
