// The SMTP client behind SMTP ports: greeting, EHLO or HELO, AUTH PLAIN or
// AUTH LOGIN, and messages sent with dot-stuffing and CR LF line ends.
//
// Every reply is read as a multi-line reply ("250-..." lines up to the one
// with a space), which is how EHLO answers with its list of extensions.
#include <unistd.h>

#include <climits>
#include <string>

#include "io/mail_clients.h"

namespace vanto {

namespace {

int smtp_command(int sock, std::string_view text) {
    NetReply reply;
    return net_command_multiline(sock, text, &reply) ? reply.code : -1;
}

// The name we greet with: this machine's name, or the name every resolver
// keeps for the loopback host when the system will not say.
std::string local_name() {
    char name[HOST_NAME_MAX + 1] = {};
    if (gethostname(name, sizeof name - 1) != 0 || !name[0]) return "localhost";
    return name;
}

bool authenticate(int sock, const std::string& user, const std::string& pass) {
    std::string plain;
    plain += '\0';
    plain += user;
    plain += '\0';
    plain += pass;
    if (smtp_command(sock, "AUTH PLAIN " + net_base64(plain)) == 235) return true;
    return smtp_command(sock, "AUTH LOGIN") == 334 && smtp_command(sock, net_base64(user)) == 334 &&
           smtp_command(sock, net_base64(pass)) == 235;
}

bool accepted(int code) { return code == 250 || code == 251; }

// The DATA section: a line ends at each LF, a CR just before it goes, a
// line starting with "." gets a second one, and every line ends in CR LF.
// Sent in pieces so a large message is not held twice.
bool send_data(int sock, std::string_view message) {
    if (message.empty()) return net_send_all(sock, "\r\n");
    std::string out;
    std::size_t at = 0;
    while (at < message.size()) {
        std::size_t lf = message.find('\n', at);
        std::size_t end = lf == std::string_view::npos ? message.size() : lf;
        std::size_t stop = end > at && message[end - 1] == '\r' ? end - 1 : end;
        if (stop > at && message[at] == '.') out += '.';
        out.append(message.data() + at, stop - at);
        out += "\r\n";
        at = end + 1;
        if (out.size() >= 65536) {
            if (!net_send_all(sock, out)) return false;
            out.clear();
        }
    }
    return net_send_all(sock, out);
}

}  // namespace

int smtp_connect(const std::string& host, int port, const std::string& user, const std::string& pass) {
    if (host.empty() || port <= 0) return -1;
    int sock = net_connect(host, port);
    if (sock < 0) return -1;
    NetReply greeting;
    bool ok = net_read_multiline_reply(sock, &greeting) && greeting.code == 220;
    if (ok) {
        std::string name = local_name();
        ok = smtp_command(sock, "EHLO " + name) == 250 || smtp_command(sock, "HELO " + name) == 250;
    }
    if (ok && !user.empty()) ok = authenticate(sock, user, pass);
    if (!ok) {
        net_close(sock);
        return -1;
    }
    return sock;
}

bool smtp_send(int sock, std::string_view from, const std::vector<std::string>& recipients,
               std::string_view message) {
    if (from.empty() || !accepted(smtp_command(sock, "MAIL FROM:<" + std::string(from) + ">"))) return false;
    for (const std::string& to : recipients)
        if (!to.empty() && !accepted(smtp_command(sock, "RCPT TO:<" + to + ">"))) return false;
    if (smtp_command(sock, "DATA") != 354) return false;
    if (!send_data(sock, message)) return false;
    return smtp_command(sock, ".") == 250;
}

void smtp_quit(int sock) {
    smtp_command(sock, "QUIT");
    net_close(sock);
}

}  // namespace vanto
