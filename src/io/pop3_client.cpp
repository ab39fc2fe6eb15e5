// The POP3 reader: USER and PASS, STAT, then RETR of every message.
// Messages are read, never deleted.
#include <cstdlib>
#include <string>

#include "core/series.h"
#include "io/mail_clients.h"
#include "io/mail_line.h"

namespace vanto {

namespace {

// At most this many messages are fetched, however many STAT counts.
constexpr long POP_MESSAGE_LIMIT = 2000;

bool pop_ok(const std::string& line) { return line.compare(0, 3, "+OK") == 0; }

bool pop_command(int sock, std::string_view text, std::string* reply) {
    return send_mail_line(sock, text) && net_read_line(sock, reply) >= 0 && pop_ok(*reply);
}

// The message count of a STAT reply: the number after "+OK".
long stat_count(const std::string& reply) {
    std::size_t at = 3;
    while (at < reply.size() && reply[at] == ' ') at++;
    long n = std::strtol(reply.c_str() + at, nullptr, 10);
    return n < 0 ? 0 : n > POP_MESSAGE_LIMIT ? POP_MESSAGE_LIMIT : n;
}

// The lines of one message up to the line ".", with the stuffed "." of
// lines starting with one taken off.  False when the connection is lost,
// a line is too long to keep whole or the mailbox outgrows its bound.
bool read_message(int sock, std::string* text, std::size_t* total) {
    std::string line;
    bool first = true;
    for (;;) {
        long n = net_read_line(sock, &line, MAIL_LINE_LIMIT);
        if (n < 0 || static_cast<std::size_t>(n) >= MAIL_LINE_LIMIT) return false;
        if (line == ".") return true;
        if (!first) *text += '\n';
        first = false;
        *text += line[0] == '.' ? std::string_view(line).substr(1) : std::string_view(line);
        *total += line.size() + 1;
        if (*total > MAILBOX_BYTE_LIMIT) return false;
    }
}

}  // namespace

Value pop3_read(const NetUrl& url) {
    if (!url.has_user_info || url.user.empty()) return make_none();
    int sock = net_connect(url.host, url.port ? url.port : 110);
    if (sock < 0) return make_none();
    std::string reply;
    if (net_read_line(sock, &reply) < 0 || !pop_ok(reply) || !pop_command(sock, "USER " + url.user, &reply) ||
        !pop_command(sock, "PASS " + url.pass, &reply)) {
        net_close(sock);
        return make_none();
    }
    Value block = make_block(16);
    long count = pop_command(sock, "STAT", &reply) ? stat_count(reply) : 0;
    std::size_t total = 0;
    for (long n = 1; n <= count; n++) {
        if (!send_mail_line(sock, "RETR " + std::to_string(n)) || net_read_line(sock, &reply) < 0) {
            net_close(sock);
            return make_none();
        }
        if (!pop_ok(reply)) continue;  // a message the server refuses is left out
        std::string text;
        if (!read_message(sock, &text, &total)) {
            net_close(sock);
            return make_none();
        }
        series_append_cell(block.series, make_string(text.data(), text.size()));
    }
    pop_command(sock, "QUIT", &reply);
    net_close(sock);
    return block;
}

}  // namespace vanto
