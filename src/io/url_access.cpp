// Scheme dispatch for URLs, and the dns scheme, which needs no client.
#include "io/url_access.h"

#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "core/series.h"
#include "io/file_access.h"
#include "io/ftp_client.h"
#include "io/http_client.h"
#include "io/local_path.h"
#include "io/mail_clients.h"
#include "io/net_transport.h"

namespace vanto {

namespace {

bool has_scheme(std::string_view text, std::string_view scheme) {
    if (text.size() < scheme.size()) return false;
    for (std::size_t i = 0; i < scheme.size(); i++) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
        if (c != scheme[i]) return false;
    }
    return true;
}

// A 0 byte cannot be part of a host or a command; such a URL names nothing.
bool split(std::string_view text, NetUrl* url) {
    // The 0-byte check runs first, so split_url only ever sees text without an embedded 0.
    return text.find('\0') == std::string_view::npos && split_url(text, url);
}

// The first address getaddrinfo gives for the name and family, as text.
bool first_address(const std::string& name, int family, std::string* text) {
    // Asking for stream sockets only keeps the same address from coming back once per socket type.
    // Only the first entry of the list is used.
    addrinfo hints{};
    hints.ai_family = family;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0 || !found) return false;
    char host[NI_MAXHOST];
    // NI_NUMERICHOST makes getnameinfo write the address as digits rather than a looked-up name.
    // The list is freed whether or not this succeeds.
    bool ok = getnameinfo(found->ai_addr, found->ai_addrlen, host, sizeof host, nullptr, 0, NI_NUMERICHOST) == 0;
    freeaddrinfo(found);
    if (ok) *text = host;
    return ok;
}

}  // namespace

Value dns_lookup(std::string_view name) {
    // An embedded 0 would cut the name short once it is passed on as a C string, so it resolves to
    // nothing.
    if (name.find('\0') != std::string_view::npos) return make_none();
    if (name.empty()) {
        // The buffer is zeroed and gethostname is given one byte less than its size, so the result
        // stays terminated even when the name is truncated.
        char host[256] = {};
        if (gethostname(host, sizeof host - 1) != 0) return make_none();
        return make_string(host);
    }
    std::string text;
    std::string n(name);
    // IPv4 is tried first. The second, family-free try lets a name that has only IPv6 addresses
    // still resolve.
    if (first_address(n, AF_INET, &text) || first_address(n, AF_UNSPEC, &text)) return make_string(text.c_str());
    return make_none();
}

Value read_url(const Value& url, bool binary, bool lines) {
    std::string_view text = value_text(url);
    if (has_scheme(text, "dns://")) return dns_lookup(text.substr(6));
    bool ftp = has_scheme(text, "ftp://"), pop = has_scheme(text, "pop://"), imap = has_scheme(text, "imap://");
    if (ftp || pop || imap) {
        NetUrl parts;
        if (!split(text, &parts)) return make_none();
        if (ftp) return ftp_read(parts, binary, lines);
        return pop ? pop3_read(parts) : imap_read(parts);
    }
    // Every other scheme, including text with no scheme, goes to http_fetch. A result that is not
    // a string is returned unchanged.
    Value page = http_fetch(std::string(text));
    if (page.type != T_STRING) return page;
    // `binary` is checked before `lines`, so it wins when both are set.
    if (binary) return make_series_value(T_BINARY, page.series);
    if (lines) return split_lines(page.series);
    return page;
}

Value write_url(const Value& url, std::string_view bytes, bool append) {
    std::string_view text = value_text(url);
    NetUrl parts;
    // Only ftp can be written. On success the caller's own url value is returned.
    if (!has_scheme(text, "ftp://") || !split(text, &parts)) return make_none();
    return ftp_write(parts, bytes, append) ? url : make_none();
}

bool url_is_directory(const Value& url) {
    std::string_view text = value_text(url);
    NetUrl parts;
    // Short-circuiting means no ftp request is made unless the scheme matches and the URL splits.
    return has_scheme(text, "ftp://") && split(text, &parts) && ftp_is_directory(parts);
}

}  // namespace vanto
