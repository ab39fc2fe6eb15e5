// The shared transport: URL splitting, sockets with time-outs, lines and
// numbered replies.  See net_transport.h for the rules every reader keeps.
#include "io/net_transport.h"

#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>

#include "codec/base.h"

namespace vanto {

namespace {

constexpr std::size_t FIELD_LIMIT = 255;   // user, password, host
constexpr std::size_t PATH_LIMIT = 2047;
// Bytes of one line read and dropped past the caller's limit before the
// peer counts as hostile; no real reply line comes near this.
constexpr std::size_t LINE_CEILING = 1 << 20;
// Continuation lines one numbered reply may have.
constexpr int REPLY_LINE_CEILING = 10000;
constexpr std::size_t BASE64_INPUT_LIMIT = 1533;

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

using Clock = std::chrono::steady_clock;

// Waits until sock is readable or the deadline passes.
bool wait_readable(int sock, Clock::time_point deadline) {
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return false;
        pollfd p{sock, POLLIN, 0};
        int r = poll(&p, 1, static_cast<int>(left));
        if (r > 0) return true;
        if (r == 0) return false;
        if (errno != EINTR) return false;
    }
}

// One recv that waits at most until the deadline; 0 at the end of the
// stream, -1 on failure or time-out.
long recv_by(int sock, void* data, std::size_t size, int flags, Clock::time_point deadline) {
    if (!wait_readable(sock, deadline)) return -1;
    for (;;) {
        long n = recv(sock, data, size, flags);
        if (n >= 0) return n;
        if (errno != EINTR) return -1;
    }
}

void set_timeouts(int sock) {
    timeval tv{NET_TIMEOUT_MS / 1000, (NET_TIMEOUT_MS % 1000) * 1000};
    setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    setsockopt(sock, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

// A connect that gives up after the time-out, so an address that swallows
// the handshake does not hold us for the system's minutes-long limit.
bool connect_within(int sock, const sockaddr* addr, socklen_t len) {
    timeval tv{NET_TIMEOUT_MS / 1000, (NET_TIMEOUT_MS % 1000) * 1000};
    setsockopt(sock, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    for (;;) {
        if (connect(sock, addr, len) == 0) return true;
        if (errno != EINTR) return false;
        // An interrupted connect goes on in the background; wait for it.
        pollfd p{sock, POLLOUT, 0};
        if (poll(&p, 1, NET_TIMEOUT_MS) <= 0) return false;
        int err = 0;
        socklen_t el = sizeof err;
        return getsockopt(sock, SOL_SOCKET, SO_ERROR, &err, &el) == 0 && err == 0;
    }
}

bool reply_continues(const std::string& line) { return line.size() >= 4 && line[3] == '-'; }

int reply_code(const std::string& line) {
    if (line.empty() || line[0] < '0' || line[0] > '9') return -1;
    int code = 0;
    for (std::size_t i = 0; i < line.size() && i < 9 && line[i] >= '0' && line[i] <= '9'; i++)
        code = code * 10 + (line[i] - '0');
    return code;
}

}  // namespace

// ---- URLs -------------------------------------------------------------------

std::string percent_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); i++) {
        if (text[i] == '%' && i + 2 < text.size()) {
            int hi = hex_digit_value(static_cast<unsigned char>(text[i + 1]));
            int lo = hex_digit_value(static_cast<unsigned char>(text[i + 2]));
            if (hi >= 0 && lo >= 0) {
                out += static_cast<char>(hi * 16 + lo);
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

bool split_url(std::string_view text, NetUrl* url) {
    *url = NetUrl{};
    std::size_t sep = text.find("://");
    if (sep == std::string_view::npos || sep < 1 || sep > 15) return false;
    for (std::size_t i = 0; i < sep; i++) url->scheme += lower(text[i]);
    std::string_view rest = text.substr(sep + 3);
    std::size_t slash = rest.find('/');
    std::string_view authority = rest.substr(0, slash);
    std::size_t at = authority.rfind('@');
    if (at != std::string_view::npos) {
        std::string_view info = authority.substr(0, at);
        std::size_t colon = info.find(':');
        std::string_view user = info.substr(0, colon);
        std::string_view pass = colon == std::string_view::npos ? std::string_view{} : info.substr(colon + 1);
        url->user = percent_decode(user.substr(0, FIELD_LIMIT)).substr(0, FIELD_LIMIT);
        url->pass = percent_decode(pass.substr(0, FIELD_LIMIT)).substr(0, FIELD_LIMIT);
        url->has_user_info = true;
        authority = authority.substr(at + 1);
    }
    std::string_view after_host;
    if (!authority.empty() && authority[0] == '[') {
        std::size_t close = authority.find(']');
        if (close == std::string_view::npos) return false;
        url->host = std::string(authority.substr(1, close - 1).substr(0, FIELD_LIMIT));
        after_host = authority.substr(close + 1);
    } else {
        std::size_t colon = authority.find(':');
        url->host = std::string(authority.substr(0, colon).substr(0, FIELD_LIMIT));
        after_host = colon == std::string_view::npos ? std::string_view{} : authority.substr(colon);
    }
    if (!after_host.empty() && after_host[0] == ':') {
        // Digits as far as they go; a port beyond 16 bits is kept out of
        // int range so connect refuses it instead of wrapping to another.
        int64_t port = 0;
        for (std::size_t i = 1; i < after_host.size() && after_host[i] >= '0' && after_host[i] <= '9'; i++)
            if ((port = port * 10 + (after_host[i] - '0')) > 1000000) port = 1000000;
        url->port = static_cast<int32_t>(port);
    }
    if (slash != std::string_view::npos)
        url->path = percent_decode(rest.substr(slash)).substr(0, PATH_LIMIT);
    return !url->host.empty();
}

// ---- sockets ----------------------------------------------------------------

int net_connect(const std::string& host, int port) {
    if (host.empty() || port < 1 || port > 65535) return -1;
    // A peer that closes while we write must fail the send, not kill the
    // interpreter.
    static const bool ignore_pipe = [] { return std::signal(SIGPIPE, SIG_IGN) != SIG_ERR; }();
    (void)ignore_pipe;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    std::string service = std::to_string(port);
    if (getaddrinfo(host.c_str(), service.c_str(), &hints, &found) != 0) return -1;
    int sock = -1;
    for (addrinfo* a = found; a; a = a->ai_next) {
        sock = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (sock < 0) continue;
        if (connect_within(sock, a->ai_addr, a->ai_addrlen)) break;
        close(sock);
        sock = -1;
    }
    freeaddrinfo(found);
    if (sock >= 0) set_timeouts(sock);
    return sock;
}

void net_close(int sock) {
    if (sock >= 0) close(sock);
}

bool net_send_all(int sock, const void* data, std::size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        long n = send(sock, p, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool net_send_all(int sock, std::string_view bytes) { return net_send_all(sock, bytes.data(), bytes.size()); }

// Peeks at what has arrived, then takes exactly the bytes up to and with
// the LF: two system calls per line instead of one per byte, and nothing
// past the line leaves the socket.
long net_read_line(int sock, std::string* line, std::size_t limit) {
    line->clear();
    auto deadline = Clock::now() + std::chrono::milliseconds(NET_TIMEOUT_MS);
    std::size_t seen = 0;
    char chunk[4096];
    for (;;) {
        long n = recv_by(sock, chunk, sizeof chunk, MSG_PEEK, deadline);
        if (n <= 0) {
            // The end of the stream right after some bytes still ends a line.
            return n == 0 && seen > 0 ? static_cast<long>(line->size()) : -1;
        }
        auto* lf = static_cast<char*>(std::memchr(chunk, '\n', static_cast<std::size_t>(n)));
        std::size_t take = lf ? static_cast<std::size_t>(lf - chunk) + 1 : static_cast<std::size_t>(n);
        long got = recv_by(sock, chunk, take, 0, deadline);
        if (got != static_cast<long>(take)) return -1;
        std::size_t body = lf ? take - 1 : take;
        for (std::size_t i = 0; i < body; i++)
            if (chunk[i] != '\r' && line->size() < limit) *line += chunk[i];
        seen += take;
        if (lf) return static_cast<long>(line->size());
        if (seen - line->size() > LINE_CEILING) return -1;  // bytes dropped so far
    }
}

std::size_t net_read_exact(int sock, void* data, std::size_t size) {
    char* p = static_cast<char*>(data);
    std::size_t got = 0;
    while (got < size) {
        long n = recv(sock, p + got, size - got, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    return got;
}

bool net_read_to_end(int sock, std::string* bytes, std::size_t max_bytes) {
    bytes->clear();
    std::size_t cap = 16384;
    bytes->resize(cap);
    std::size_t got = 0;
    for (;;) {
        if (got == cap) {
            if (cap >= max_bytes) return false;
            cap = cap * 2 < max_bytes ? cap * 2 : max_bytes;
            bytes->resize(cap);
        }
        std::size_t want = cap - got < 65536 ? cap - got : 65536;
        long n = recv(sock, bytes->data() + got, want, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    bytes->resize(got);
    return true;
}

bool net_read_to_end(int sock, NetBuffer* bytes) {
    constexpr std::size_t PIECE = 256 * 1024;
    for (;;) {
        std::size_t want = bytes->limit - bytes->size() < PIECE ? bytes->limit : bytes->size() + PIECE;
        if (bytes->size() >= want) {
            // Full to the limit: the transfer is good only if nothing follows.
            char probe;
            long n;
            while ((n = recv(sock, &probe, 1, 0)) < 0 && errno == EINTR) {
            }
            return n == 0;
        }
        if (!bytes->reserve(want)) return false;
        std::size_t room = (bytes->capacity() < bytes->limit ? bytes->capacity() : bytes->limit) - bytes->size();
        long n = recv(sock, bytes->data() + bytes->size(), room, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        bytes->grow(static_cast<std::size_t>(n));
    }
}

// ---- replies and commands ---------------------------------------------------

bool net_read_reply(int sock, NetReply* reply) {
    reply->code = -1;
    if (net_read_line(sock, &reply->line) < 0) return false;
    reply->code = reply_code(reply->line);
    if (!reply_continues(reply->line)) return true;
    std::string code = reply->line.substr(0, 3);
    std::string next;
    for (int i = 0; i < REPLY_LINE_CEILING; i++) {
        if (net_read_line(sock, &next) < 0) return false;
        if (next.size() >= 4 && next.compare(0, 3, code) == 0 && next[3] == ' ') return true;
    }
    return false;
}

bool net_read_multiline_reply(int sock, NetReply* reply, std::string* text, std::size_t text_limit) {
    reply->code = -1;
    std::string line;
    for (int i = 0; i < REPLY_LINE_CEILING; i++) {
        if (net_read_line(sock, &line) < 0) return false;
        if (i == 0) {
            reply->line = line;
            reply->code = reply_code(line);
        }
        if (text && text->size() + line.size() + 1 <= text_limit) {
            *text += line;
            *text += '\n';
        }
        if (!reply_continues(line)) return true;
    }
    return false;
}

namespace {

bool send_command(int sock, std::string_view text, std::size_t max_command) {
    if (text.size() > max_command || text.find_first_of("\r\n") != std::string_view::npos) return false;
    std::string line(text);
    line += "\r\n";
    return net_send_all(sock, line);
}

}  // namespace

bool net_command(int sock, std::string_view text, NetReply* reply, std::size_t max_command) {
    reply->code = -1;
    reply->line.clear();
    return send_command(sock, text, max_command) && net_read_reply(sock, reply);
}

bool net_command_multiline(int sock, std::string_view text, NetReply* reply, std::size_t max_command) {
    reply->code = -1;
    reply->line.clear();
    return send_command(sock, text, max_command) && net_read_multiline_reply(sock, reply);
}

std::string net_base64(std::string_view bytes) {
    std::size_t n = bytes.size() < BASE64_INPUT_LIMIT ? bytes.size() : BASE64_INPUT_LIMIT;
    std::string out(base_text_length(64, n), '\0');
    char* end = base_encode(64, reinterpret_cast<const uint8_t*>(bytes.data()), n, out.data());
    out.resize(static_cast<std::size_t>(end - out.data()));
    return out;
}

}  // namespace vanto
