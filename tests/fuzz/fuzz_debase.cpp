// Fuzz target for debase and enbase: any text must decode in every base
// without crashing or touching memory out of bounds, and the bytes it gives
// must come back unchanged through enbase and debase again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "core/native_registry.h"
#include "core/alloc.h"
#include "core/native.h"
#include "core/series.h"

namespace {

void start_once() {
    static const bool started = [] {
        vanto::mem_init();
        vanto::register_codec_natives();
        return true;
    }();
    (void)started;
}

vanto::Value call(const char* native, const vanto::Value& value, int base) {
    vanto::Value args[3] = {value, vanto::make_logic(true), vanto::make_integer(base)};
    vanto::Value result;
    vanto::native_handler(vanto::native_row_index(native))(&result, args, 3);
    return result;
}

bool same_bytes(const vanto::Value& a, const vanto::Value& b) {
    return a.series->tail == b.series->tail &&
           std::memcmp(vanto::series_bytes(a.series), vanto::series_bytes(b.series),
                       static_cast<std::size_t>(a.series->tail)) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    // Only the codec natives are needed, and start-up's records would not
    // survive mem_release_all(), so nothing else is started.
    start_once();
    // The first byte picks the text's position, so decoding from a position
    // is exercised too.
    std::size_t skip = size ? data[0] % 4 : 0;
    vanto::Value text = vanto::make_string(reinterpret_cast<const char*>(data), size);
    text.index = static_cast<int32_t>(skip < size ? skip : size);

    for (int base : {2, 16, 64}) {
        vanto::Value bytes = call("debase", text, base);
        vanto::Value again = call("debase", call("enbase", bytes, base), base);
        if (bytes.type != vanto::T_BINARY || !same_bytes(bytes, again)) std::abort();
    }

    vanto::mem_release_all();
    return 0;
}
