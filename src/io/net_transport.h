// The transport the FTP, POP3, IMAP4 and SMTP clients share.
//
// A connection is a plain socket descriptor (an int, -1 for none), because
// an SMTP port keeps its connection in an integer field across inserts and
// nothing else needs to outlive one call.  Nothing is buffered on our side:
// a line is taken off the socket only up to its LF, so a caller may switch
// to raw reads (an IMAP literal, an FTP data stream) at any point without
// losing bytes that some reader had already pulled in.
//
// Every operation fails instead of waiting for ever: sockets carry 12-second
// send and receive time-outs, one line must arrive within that time as a
// whole (a server trickling a byte every few seconds does not keep us), a
// line longer than the caller's limit is cut and the rest discarded up to a
// hard ceiling, after which the connection counts as broken, and a
// numbered reply ends after a bounded number of continuation lines.
// Failures are reported by return values only; the clients turn them into
// none, and no text read from a server ever reaches an error message.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "io/net_buffer.h"

namespace vanto {

// Send and receive time-out of every socket, in milliseconds.
constexpr int NET_TIMEOUT_MS = 12000;

// Longest line kept by default; longer lines are cut to this many bytes.
constexpr std::size_t NET_LINE_LIMIT = 4095;

// The parts of a URL, as the clients need them.  Text fields are cut to the
// sizes a server can be expected to accept: user, password and host to 255
// bytes, the path to 2047.
struct NetUrl {
    std::string scheme;          // text before "://", lower-cased, 1 to 15 characters
    std::string user;            // user name of the user information, percent-decoded
    std::string pass;            // password of the user information, percent-decoded
    std::string host;            // host name or address; an IPv6 literal without brackets
    std::string path;            // from the first "/" after the host, percent-decoded
    int32_t port = 0;            // port number, 0 when the URL names none
    bool has_user_info = false;  // the URL had "user[:pass]@" before the host
};

// Splits text into *url; false (and *url unspecified) when there is no
// scheme of 1 to 15 characters, an IPv6 literal lacks its "]", or the host
// is empty.
bool split_url(std::string_view text, NetUrl* url);

// "%" and two hexadecimal digits become that byte; any other "%" stays.
std::string percent_decode(std::string_view text);

// Connects to every address the name resolves to, in order, until one
// accepts; the socket gets the send and receive time-outs.  -1 when the host
// is empty, the port outside 1..65535, the name unknown or nobody accepts.
int net_connect(const std::string& host, int port);

// Closes a socket; -1 is ignored.
void net_close(int sock);

// Sends every byte; false when the peer is gone or a send times out.
bool net_send_all(int sock, const void* data, std::size_t size);
bool net_send_all(int sock, std::string_view bytes);

// Reads one line up to its LF into *line without the LF and without CR
// bytes, keeping at most `limit` bytes of it (the rest is read and dropped).
// Gives the length kept, or -1 when the connection ends, fails or times out
// before the line is complete.  A partial line followed by the end of the
// connection still counts as a line when some byte of it arrived.
long net_read_line(int sock, std::string* line, std::size_t limit = NET_LINE_LIMIT);

// Reads up to `size` raw bytes; gives the count, which is less than size
// only when the connection ended, failed or timed out.
std::size_t net_read_exact(int sock, void* data, std::size_t size);

// Reads until the peer closes the connection (or `max_bytes` arrived, which
// counts as failure) into *bytes; false when a receive failed or timed out.
bool net_read_to_end(int sock, std::string* bytes, std::size_t max_bytes);
// The same into a NetBuffer, bounded by its limit: the form for big
// transfers, which it receives without copying or zero-filling.
bool net_read_to_end(int sock, NetBuffer* bytes);

// A numbered reply: the code at the start of the first line, -1 when the
// line does not start with a number.
struct NetReply {
    int code = -1;
    std::string line;  // the first line of the reply
};

// Reads a single-code reply: a first line "ddd-..." continues until a line
// starting with the same code and a space.  False when the connection is
// lost or the continuation never ends within the line bound.
bool net_read_reply(int sock, NetReply* reply);

// Reads the lines of a reply (used by SMTP) while the fourth byte is "-";
// the code comes from the first line.  When `text` is not null each line is
// appended to it followed by LF while the total stays within `text_limit`.
bool net_read_multiline_reply(int sock, NetReply* reply, std::string* text = nullptr,
                              std::size_t text_limit = 4096);

// Sends text plus CR LF and reads a single-code reply.  Commands longer than
// `max_command` bytes (2300 for FTP, POP3 and IMAP4, 4096 for SMTP) are
// refused rather than cut, so a long path never becomes another command.
// A CR or LF inside the text is refused as well: it would start a second
// command the caller never meant to send.
bool net_command(int sock, std::string_view text, NetReply* reply, std::size_t max_command = 2300);

// As net_command, with the reply read as a multi-line reply (SMTP).
bool net_command_multiline(int sock, std::string_view text, NetReply* reply,
                           std::size_t max_command = 4096);

// Base-64 text of the bytes, standard alphabet, "=" padded.  Only the first
// 1533 bytes are encoded, the most an authentication line needs.
std::string net_base64(std::string_view bytes);

}  // namespace vanto
