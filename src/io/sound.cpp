/*
 * Turns WAV bytes into sound objects and plays PCM samples in the background through ALSA, which
 * is loaded from libasound at run time. parse_wav walks the RIFF chunks after the 12-byte header,
 * taking the format from "fmt " and the samples from the first "data" chunk; load_wav_bytes and
 * load_wav_file wrap that into a sound object or none. sound_play raises a shared generation
 * counter, copies the samples and starts a detached thread that writes them while the counter
 * still matches; sound_stop only raises the counter.
 */
#include "io/sound.h"

#include <alsa/asoundlib.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "core/context.h"
#include "core/series.h"
#include "core/shared_library.h"
#include "core/symbol.h"
#include "io/file_access.h"

namespace vanto {

namespace {

uint32_t le16(const uint8_t* p) { return p[0] | p[1] << 8; }
// p[3] is widened before the shift because a uint8_t promotes to int, and shifting 0x80 or more
// into bit 31 would overflow it.
uint32_t le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

}  // namespace

// The RIFF length in bytes 4 to 7 is not checked.
bool looks_like_wav(const uint8_t* bytes, std::size_t n) {
    return n >= 12 && std::memcmp(bytes, "RIFF", 4) == 0 && std::memcmp(bytes + 8, "WAVE", 4) == 0;
}

bool parse_wav(const uint8_t* bytes, std::size_t n, WavInfo* out) {
    *out = WavInfo{};
    // 20 bytes is the 12-byte header plus one 8-byte chunk header.
    if (n < 20 || !looks_like_wav(bytes, n)) return false;
    bool have_data = false;
    std::size_t at = 12;
    // at never passes n, because each length is cut to what remains, so n - at cannot wrap.
    while (n - at >= 8) {
        const uint8_t* id = bytes + at;
        // A length beyond the end is cut to what is there: truncated files
        // are common and their samples still play.
        std::size_t len = le32(bytes + at + 4);
        at += 8;
        // For example, n = 100 and a chunk at 12 claiming 1000 bytes: at becomes 20, len is cut to
        // 80, at reaches 100 and the loop ends.
        if (len > n - at) len = n - at;
        const uint8_t* body = bytes + at;
        // Channels sit at offset 2, the rate at 4 and the bits at 14; a later "fmt " chunk
        // overwrites an earlier one.
        if (std::memcmp(id, "fmt ", 4) == 0 && len >= 16) {
            out->channels = static_cast<int>(le16(body + 2));
            out->rate = le32(body + 4);
            out->bits = static_cast<int>(le16(body + 14));
        } else if (std::memcmp(id, "data", 4) == 0 && !have_data) {
            out->data = body;
            out->size = len;
            have_data = true;
        }
        at += len;
        // The pad byte is skipped only while bytes remain, which keeps at within n.
        if (len % 2 && at < n) at++;  // chunks are padded to even lengths
    }
    // Bits are not checked here; sound_play refuses widths it has no format for.
    return have_data && out->rate > 0 && out->channels > 0;
}

Value make_sound_object(const WavInfo& wav) {
    Context* ctx = context_new(g_current, 8);
    context_append(ctx, intern("type"), make_word(T_WORD, "sound"));
    context_append(ctx, intern("rate"), make_integer(wav.rate));
    context_append(ctx, intern("channels"), make_integer(wav.channels));
    context_append(ctx, intern("bits"), make_integer(wav.bits));
    context_append(ctx, intern("volume"), make_decimal(0.5));
    context_append(ctx, intern("data"), make_binary(wav.data, wav.size));
    return make_object(ctx);
}

bool load_wav_bytes(const uint8_t* bytes, std::size_t n, Value* out) {
    if (!looks_like_wav(bytes, n)) return false;
    WavInfo wav;
    *out = parse_wav(bytes, n, &wav) ? make_sound_object(wav) : make_none();
    return true;
}

bool load_wav_file(const char* path, Value* out) {
    constexpr long LARGEST_SOUND_FILE = 64L << 20;
    std::FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    uint8_t head[12];
    // Only the 12-byte head and the file size are checked before read_file loads the whole file; a
    // failed ftell gives -1 and so false.
    bool wav = std::fread(head, 1, sizeof head, f) == sizeof head && looks_like_wav(head, sizeof head);
    long size = wav && std::fseek(f, 0, SEEK_END) == 0 ? std::ftell(f) : -1;
    std::fclose(f);
    if (size < 0 || size > LARGEST_SOUND_FILE) return false;
    Series* s = read_file(path, -1, SER_BYTES);
    return s && load_wav_bytes(series_bytes(s), static_cast<std::size_t>(s->tail), out);
}

// ---- the player -------------------------------------------------------------

namespace {

struct Alsa {
    decltype(&snd_pcm_open) open = nullptr;
    decltype(&snd_pcm_set_params) set_params = nullptr;
    decltype(&snd_pcm_writei) writei = nullptr;
    decltype(&snd_pcm_recover) recover = nullptr;
    decltype(&snd_pcm_drain) drain = nullptr;
    decltype(&snd_pcm_drop) drop = nullptr;
    decltype(&snd_pcm_close) close = nullptr;
    // Playback is attempted only when all seven entry points were found.
    bool ok() const { return open && set_params && writei && recover && drain && drop && close; }
};

// ALSA reports a missing card on standard error by default; no device is
// an ordinary situation here, not something to print.
void quiet_alsa(const char*, int, const char*, int, const char*, ...) {}

const Alsa& alsa() {
    // A function-local static is initialised once, even with several threads, so the library is
    // opened and the error handler installed a single time.
    static const Alsa loaded = [] {
        Alsa a;
        void* lib = open_shared_library("libasound.so.2");
        find_symbol(lib, "snd_pcm_open", a.open);
        find_symbol(lib, "snd_pcm_set_params", a.set_params);
        find_symbol(lib, "snd_pcm_writei", a.writei);
        find_symbol(lib, "snd_pcm_recover", a.recover);
        find_symbol(lib, "snd_pcm_drain", a.drain);
        find_symbol(lib, "snd_pcm_drop", a.drop);
        find_symbol(lib, "snd_pcm_close", a.close);
        decltype(&snd_lib_error_set_handler) set_handler = nullptr;
        find_symbol(lib, "snd_lib_error_set_handler", set_handler);
        if (set_handler) set_handler(quiet_alsa);
        return a;
    }();
    return loaded;
}

// Each play gets a new generation; a player thread stops as soon as the
// current generation is no longer its own.
std::atomic<uint64_t> g_generation{0};

bool pcm_format(int bits, snd_pcm_format_t* format) {
    switch (bits) {
        // 8-bit WAV samples are unsigned, and 24-bit ones are packed in 3 bytes.
        case 8: *format = SND_PCM_FORMAT_U8; return true;
        case 16: *format = SND_PCM_FORMAT_S16_LE; return true;
        case 24: *format = SND_PCM_FORMAT_S24_3LE; return true;
        case 32: *format = SND_PCM_FORMAT_S32_LE; return true;
        default: return false;
    }
}

void play_on_thread(uint64_t generation, snd_pcm_format_t format, unsigned rate, unsigned channels,
                    std::size_t frame_bytes, uint8_t* samples, std::size_t frames) {
    const Alsa& a = alsa();
    snd_pcm_t* pcm = nullptr;
    if (a.open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, 0) == 0) {
        // Soft resampling is allowed and the latency is 100000 microseconds.
        if (a.set_params(pcm, format, SND_PCM_ACCESS_RW_INTERLEAVED, channels, rate, 1, 100000) == 0) {
            std::size_t done = 0;
            // Small pieces, so that a stop is noticed within a few
            // hundredths of a second.
            const std::size_t piece = rate / 50 + 1;
            while (done < frames && g_generation.load() == generation) {
                std::size_t n = frames - done < piece ? frames - done : piece;
                snd_pcm_sframes_t w = a.writei(pcm, samples + done * frame_bytes, n);
                // A failed write, such as an underrun, is recovered quietly once; if that fails
                // too the sound ends early.
                if (w < 0) w = a.recover(pcm, static_cast<int>(w), 1);
                if (w < 0) break;
                done += static_cast<std::size_t>(w);
            }
            // A sound still current plays out what is buffered; a superseded one is dropped at
            // once.
            if (g_generation.load() == generation) a.drain(pcm);
            else a.drop(pcm);
        }
        a.close(pcm);
    }
    // The thread owns the copy, so it is freed here on every path.
    std::free(samples);
}

}  // namespace

void sound_play(int64_t rate, int channels, int bits, const uint8_t* samples, std::size_t size) {
    // Raised before any check, so even a rejected call silences the sound playing now.
    uint64_t generation = ++g_generation;  // stops the sound playing now
    snd_pcm_format_t format;
    if (rate <= 0 || rate > 1000000 || channels <= 0 || channels > 64 || !pcm_format(bits, &format)) return;
    std::size_t frame_bytes = static_cast<std::size_t>(channels) * static_cast<std::size_t>(bits / 8);
    // A partial frame at the end is dropped: 2 channels of 16 bits make 4-byte frames, so 10 bytes
    // give 2 frames.
    std::size_t frames = size / frame_bytes;
    if (frames == 0 || !alsa().ok()) return;
    uint8_t* copy = static_cast<uint8_t*>(std::malloc(frames * frame_bytes));
    if (!copy) return;
    std::memcpy(copy, samples, frames * frame_bytes);
    try {
        std::thread(play_on_thread, generation, format, static_cast<unsigned>(rate), static_cast<unsigned>(channels),
                    frame_bytes, copy, frames)
            .detach();
    } catch (...) {
        // std::thread reports failure to start by throwing.
        std::free(copy);  // no thread to be had: the sound just does not play
    }
}

// The player notices at its next piece and drops what is left.
void sound_stop() { ++g_generation; }

}  // namespace vanto
