// FTP client over the shared transport.
#include "io/ftp_client.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "core/series.h"
#include "io/file_access.h"

namespace vanto {

namespace {

constexpr int DEFAULT_PORT = 21;
// A transfer cannot yield more than a series holds; a peer that sends more
// fails the transfer instead of exhausting memory.
constexpr std::size_t TRANSFER_LIMIT = INT32_MAX - 2;
constexpr std::size_t NAME_LIMIT = 2047;
constexpr int FIELD_LIMIT = 32;

// One dialogue on a control connection, with what a new connection must
// repeat to stand where this one stands.  A reply that does not come in
// time (or a connection that breaks) leaves the connection out of step: the
// late reply would be read as the answer to the next command, so a dialogue
// that goes on after such a failure goes on over a new connection.
struct Session {
    const NetUrl& url;
    int sock = -1;
    bool in_step = true;
    char type = 0;     // the TYPE sent, 0 for none
    std::string dir;   // the directory entered with CWD, "" for the login one
    int renewals = 0;  // new connections made so far
    explicit Session(const NetUrl& u) : url(u) {}
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
    ~Session() { net_close(sock); }
};

// Each failed reply costs a whole time-out: one new connection per call
// keeps a stalling server from holding us for long.
constexpr int RENEWAL_LIMIT = 1;

bool login(Session* s) {
    const NetUrl& url = s->url;
    net_close(s->sock);
    s->in_step = true;
    s->sock = net_connect(url.host, url.port ? url.port : DEFAULT_PORT);
    if (s->sock < 0) return false;
    NetReply r;
    if (!net_read_reply(s->sock, &r) || r.code != 220) return false;
    bool named = url.has_user_info && !url.user.empty();
    if (!net_command(s->sock, "USER " + (named ? url.user : std::string("anonymous")), &r)) return false;
    if (r.code == 331) {
        bool has_pass = url.has_user_info && !url.pass.empty();
        if (!net_command(s->sock, "PASS " + (has_pass ? url.pass : std::string("guestuser@")), &r)) return false;
    }
    return r.code == 200 || r.code == 202 || r.code == 230;
}

// A new control connection standing where the old one stood: logged in,
// in the same directory, with the same type.
bool renew(Session* s) {
    if (s->renewals++ >= RENEWAL_LIMIT) return false;
    NetReply r;
    s->in_step = login(s) && (s->dir.empty() || (net_command(s->sock, "CWD " + s->dir, &r) && r.code == 250)) &&
                 (!s->type || net_command(s->sock, std::string("TYPE ") + s->type, &r));
    return s->in_step;
}

// Marks the connection out of step when a reply failed to come.
bool kept_step(Session* s, bool replied) {
    if (!replied) s->in_step = false;
    return replied;
}

// Sends a command and reads its reply, first moving to a new connection
// when the old one is out of step.
bool command(Session* s, const std::string& text, NetReply* r) {
    if (!s->in_step && !renew(s)) return false;
    return kept_step(s, net_command(s->sock, text, r));
}

bool set_type(Session* s, char type) {
    NetReply r;
    s->type = type;
    return command(s, std::string("TYPE ") + type, &r);
}

// Six numbers of "(a1,a2,a3,a4,p1,p2)", each a byte.
bool passive_address(const std::string& line, std::string* host, int* port) {
    std::size_t open = line.find('(');
    if (open == std::string::npos) return false;
    int n[6];
    if (std::sscanf(line.c_str() + open, "(%d,%d,%d,%d,%d,%d)", &n[0], &n[1], &n[2], &n[3], &n[4], &n[5]) != 6)
        return false;
    for (int v : n)
        if (v < 0 || v > 255) return false;
    *host = std::to_string(n[0]) + "." + std::to_string(n[1]) + "." + std::to_string(n[2]) + "." +
            std::to_string(n[3]);
    *port = n[4] * 256 + n[5];
    return true;
}

// The port of "(|||port|)": the number after the third "|" from the "(".
int extended_passive_port(const std::string& line) {
    std::size_t at = line.find('(');
    for (int i = 0; i < 3 && at != std::string::npos; i++) at = line.find('|', at + 1);
    if (at == std::string::npos) return -1;
    long port = 0;
    bool digits = false;
    for (std::size_t i = at + 1; i < line.size() && line[i] >= '0' && line[i] <= '9'; i++) {
        digits = true;
        if ((port = port * 10 + (line[i] - '0')) > 65535) return -1;
    }
    return digits ? static_cast<int>(port) : -1;
}

int open_data(Session* s) {
    NetReply r;
    std::string host;
    int port = 0;
    if (command(s, "PASV", &r) && r.code == 227 && passive_address(r.line, &host, &port)) {
        int data = net_connect(host, port);
        if (data >= 0) return data;
    }
    if (command(s, "EPSV", &r) && r.code == 229) {
        port = extended_passive_port(r.line);
        if (port > 0) return net_connect(s->url.host, port);
    }
    return -1;
}

// Runs a command whose answer comes on a data connection.
bool transfer(Session* s, const std::string& text, NetBuffer* bytes) {
    int data = open_data(s);
    if (data < 0) return false;
    NetReply r;
    if (!command(s, text, &r) || (r.code != 125 && r.code != 150)) {
        net_close(data);
        return false;
    }
    bytes->limit = TRANSFER_LIMIT;
    bool whole = net_read_to_end(data, bytes);
    net_close(data);
    // The final reply tells whether the server sent the whole file.
    return kept_step(s, net_read_reply(s->sock, &r)) && whole && (r.code == 226 || r.code == 250);
}

bool equal_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); i++) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
        if (x != y) return false;
    }
    return true;
}

bool contains_ignoring_case(std::string_view text, std::string_view part) {
    for (std::size_t i = 0; i + part.size() <= text.size(); i++)
        if (equal_ignoring_case(text.substr(i, part.size()), part)) return true;
    return false;
}

// The name of one listing line, "" when the line lists nothing.
std::string listed_name(std::string_view line, bool* is_dir) {
    if (line.find(';') != std::string_view::npos) {
        // Machine listing: "fact=value;fact=value; name".
        std::size_t sep = line.find("; ");
        if (sep == std::string_view::npos) return "";
        *is_dir = contains_ignoring_case(line.substr(0, sep), "type=dir");
        return std::string(line.substr(sep + 2));
    }
    std::string_view fields[FIELD_LIMIT];
    int count = 0;
    std::size_t i = 0;
    while (i < line.size() && count < FIELD_LIMIT) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) i++;
        std::size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') i++;
        if (i > start) fields[count++] = line.substr(start, i - start);
    }
    if (count < 9) return "";
    char kind = line[0];
    if (kind != 'd' && kind != 'l' && kind != '-') return "";
    *is_dir = kind == 'd';
    std::string name(fields[8]);
    for (int f = 9; f < count; f++) {
        name += ' ';
        name.append(fields[f]);
    }
    return name.substr(0, NAME_LIMIT);
}

Value listing(Session* s, const std::string& path) {
    set_type(s, 'A');
    std::string dir = path.empty() ? "." : path;
    NetBuffer text, fallback;
    NetBuffer* got = &text;
    if (!transfer(s, "MLSD " + dir, &text)) {
        got = &fallback;
        if (!transfer(s, "LIST " + dir, &fallback)) return make_none();
    }
    Value block = make_block(16);
    for (const std::string& name : ftp_listing_names({got->data(), got->size()}))
        series_append_cell(block.series, make_text(T_FILE, name.data(), name.size()));
    return block;
}

Value fetched_value(const NetBuffer& bytes, bool binary, bool lines) {
    if (binary) {
        Series* s = series_make(SER_BYTES, static_cast<int64_t>(bytes.size()));
        series_append_bytes(s, bytes.data(), bytes.size());
        return make_series_value(T_BINARY, s);
    }
    Value text = make_string(bytes.data(), bytes.size());
    return lines ? split_lines(text.series) : text;
}

}  // namespace

std::vector<std::string> ftp_listing_names(std::string_view text) {
    std::vector<std::string> names;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t lf = text.find('\n', start);
        std::size_t end = lf == std::string_view::npos ? text.size() : lf;
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line.size() > NAME_LIMIT || line.substr(0, 6) == "total ") continue;
        bool is_dir = false;
        std::string name = listed_name(line, &is_dir);
        if (name.empty() || name == "." || name == "..") continue;
        if (is_dir) name += '/';
        names.push_back(std::move(name));
    }
    return names;
}

Value ftp_read(const NetUrl& url, bool binary, bool lines) {
    Session s(url);
    if (!login(&s)) return make_none();
    const std::string& path = url.path;
    if (path.empty() || path.back() == '/') return listing(&s, path);
    set_type(&s, 'I');
    NetBuffer bytes;
    if (transfer(&s, "RETR " + path, &bytes)) {
        net_close(s.sock);
        s.sock = -1;
        return fetched_value(bytes, binary, lines);
    }
    // Named like a file, but it may be a directory.
    NetReply r;
    if (!command(&s, "CWD " + path, &r) || r.code != 250) return make_none();
    s.dir = path;
    return listing(&s, ".");
}

bool ftp_write(const NetUrl& url, std::string_view bytes, bool append) {
    if (url.path.empty()) return false;
    Session s(url);
    if (!login(&s) || !set_type(&s, 'I')) return false;
    int data = open_data(&s);
    if (data < 0) return false;
    NetReply r;
    if (!command(&s, std::string(append ? "APPE " : "STOR ") + url.path, &r) || (r.code != 125 && r.code != 150)) {
        net_close(data);
        return false;
    }
    bool sent = net_send_all(data, bytes);
    net_close(data);
    return net_read_reply(s.sock, &r) && sent && (r.code == 226 || r.code == 250);
}

bool ftp_is_directory(const NetUrl& url) {
    if (url.path.empty() || url.path == "/") return true;
    Session s(url);
    if (!login(&s)) return false;
    NetReply r;
    return net_command(s.sock, "CWD " + url.path, &r) && r.code == 250;
}

}  // namespace vanto
