// What the POP3 and IMAP4 readers share beyond the transport: sending one
// protocol line and the bound on what a mailbox read may keep.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

#include "io/net_transport.h"

namespace vanto {

// A mailbox larger than this is not read at all: a server that keeps
// sending must not make the interpreter grow without bound.
constexpr std::size_t MAILBOX_BYTE_LIMIT = std::size_t{128} << 20;

// Longest message line kept whole; longer lines end the read as failed
// rather than arrive cut.
constexpr std::size_t MAIL_LINE_LIMIT = std::size_t{1} << 20;

// Sends text and CR LF.  A CR, LF or NUL inside the text is refused: user
// names and mailbox names come from URLs, and such a byte would end the
// command early and start another one the script never wrote.
inline bool send_mail_line(int sock, std::string_view text) {
    if (text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos) return false;
    std::string line(text);
    line += "\r\n";
    return net_send_all(sock, line);
}

}  // namespace vanto
