// The IMAP4 reader: LOGIN, SELECT of the mailbox, then one FETCH of every
// message's whole text, which arrives as literals ("{size}" and then that
// many raw bytes).  BODY.PEEK leaves the messages unread on the server.
#include <algorithm>
#include <cstdlib>
#include <string>

#include "core/series.h"
#include "io/mail_clients.h"
#include "io/mail_line.h"

namespace vanto {

namespace {

// Literals above this size are not taken as message text.
constexpr long LITERAL_LIMIT = 33554431;
// Untagged lines tolerated before the answer to a command; a server that
// talks on and on without answering is treated as lost.
constexpr int UNTAGGED_LINE_LIMIT = 100000;

// A quoted string: double quotes around, a backslash before every double
// quote and backslash.  Cut (never inside an escape) so that the result
// stays within `limit` bytes.
std::string quoted(std::string_view text, std::size_t limit) {
    std::string out = "\"";
    for (char c : text) {
        bool escape = c == '"' || c == '\\';
        if (out.size() + (escape ? 2 : 1) + 1 > limit) break;
        if (escape) out += '\\';
        out += c;
    }
    out += '"';
    return out;
}

bool tagged(const std::string& line, std::string_view tag) {
    return line.compare(0, tag.size(), tag) == 0 && (line.size() == tag.size() || line[tag.size()] == ' ');
}

// Sends a tagged command and reads up to its tagged answer, which must
// contain " OK".
bool imap_command(int sock, std::string_view tag, const std::string& command) {
    if (!send_mail_line(sock, std::string(tag) + " " + command)) return false;
    std::string line;
    for (int i = 0; i < UNTAGGED_LINE_LIMIT; i++) {
        if (net_read_line(sock, &line) < 0) return false;
        if (tagged(line, tag)) return line.find(" OK") != std::string::npos;
    }
    return false;
}

// The size a FETCH line announces: the number after its last "{", or -1.
long literal_size(const std::string& line) {
    if (line.find("FETCH") == std::string::npos) return -1;
    std::size_t brace = line.rfind('{');
    if (brace == std::string::npos) return -1;
    char* end = nullptr;
    long n = std::strtol(line.c_str() + brace + 1, &end, 10);
    return end != line.c_str() + brace + 1 ? n : -1;
}

// Exactly n bytes, read in pieces so that an announced size costs memory
// only as the bytes really arrive.
bool read_literal(int sock, long n, std::string* out) {
    out->clear();
    std::size_t want = static_cast<std::size_t>(n);
    char piece[65536];
    while (out->size() < want) {
        std::size_t ask = std::min(sizeof piece, want - out->size());
        std::size_t got = net_read_exact(sock, piece, ask);
        out->append(piece, got);
        if (got < ask) return false;
    }
    return true;
}

// The messages of the FETCH answer, up to the line tagged a3; false when
// the connection is lost first or the mailbox outgrows its bound, so that
// a cut-off answer is not taken for the whole mailbox.
bool read_fetch(int sock, Series* block) {
    std::string line;
    std::string text;
    std::size_t total = 0;
    for (;;) {
        if (net_read_line(sock, &line) < 0) return false;
        if (tagged(line, "a3")) return true;
        total += line.size() + 2;  // endless chatter counts against the bound too
        long n = literal_size(line);
        if (n >= 1 && n <= LITERAL_LIMIT) total += static_cast<std::size_t>(n);
        if (total > MAILBOX_BYTE_LIMIT) return false;
        if (n < 1 || n > LITERAL_LIMIT) continue;
        if ( !read_literal(sock, n, &text)) return false;
        series_append_cell(block, make_string(text.data(), text.size()));
        if (net_read_line(sock, &line) < 0) return false;  // the rest of that response
    }
}

}  // namespace

Value imap_read(const NetUrl& url) {
    if (!url.has_user_info || url.user.empty()) return make_none();
    std::size_t skip = url.path.find_first_not_of('/');
    std::string mailbox = skip == std::string::npos ? "INBOX" : url.path.substr(skip);
    int sock = net_connect(url.host, url.port ? url.port : 143);
    if (sock < 0) return make_none();
    std::string greeting;
    Value block = make_block(16);
    bool ok = net_read_line(sock, &greeting) >= 0 && greeting.find("OK") != std::string::npos &&
              imap_command(sock, "a1", "LOGIN " + quoted(url.user, 600) + " " + quoted(url.pass, 600)) &&
              imap_command(sock, "a2", "SELECT " + quoted(mailbox, 1200)) &&
              send_mail_line(sock, "a3 FETCH 1:* BODY.PEEK[]") && read_fetch(sock, block.series);
    if (ok) send_mail_line(sock, "a4 LOGOUT");
    net_close(sock);
    return ok ? block : make_none();
}

}  // namespace vanto
