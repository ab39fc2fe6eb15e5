// Fuzz target for what the network clients read from a server or a URL:
// any text must split (or fail to) as a URL, parse as an FTP listing, and
// come through the line and reply readers as a server's bytes, without
// crashing, overrunning a buffer or breaking the limits the readers keep.
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "io/ftp_client.h"
#include "io/net_transport.h"

namespace {

// The bytes as a server's answer: written into a socket pair whose other
// end then closes, read back through the transport.
void read_as_server_bytes(std::string_view bytes) {
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) return;
    // Fuzz inputs are small (-max_len), far below a socket buffer, so the
    // write never blocks.
    if (!vanto::net_send_all(pair[1], bytes)) std::abort();
    close(pair[1]);
    vanto::NetReply reply;
    std::string line, text;
    for (int round = 0; round < 4; round++) {
        switch (round) {
            case 0:
                if (vanto::net_read_line(pair[0], &line, 64) > 64 || line.size() > 64) std::abort();
                break;
            case 1:
                vanto::net_read_reply(pair[0], &reply);
                break;
            case 2:
                vanto::net_read_multiline_reply(pair[0], &reply, &text, 256);
                if (text.size() > 256) std::abort();
                break;
            default: {
                vanto::NetBuffer rest;
                rest.limit = 100;
                vanto::net_read_to_end(pair[0], &rest);
                if (rest.size() > 100) std::abort();
            }
        }
    }
    close(pair[0]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    vanto::NetUrl url;
    if (vanto::split_url(text, &url)) {
        if (url.host.empty() || url.host.size() > 255 || url.user.size() > 255 || url.pass.size() > 255 ||
            url.path.size() > 2047 || url.scheme.empty() || url.scheme.size() > 15)
            std::abort();
    }
    if (vanto::percent_decode(text).size() > size) std::abort();
    for (const std::string& name : vanto::ftp_listing_names(text))
        if (name.empty() || name == "." || name == ".." || name.size() > 2048) std::abort();
    read_as_server_bytes(text);
    return 0;
}
