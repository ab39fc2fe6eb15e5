// The url! branches of read, write, dir? and load: one place that picks the
// client for a URL's scheme.
//
// `read` serves dns, ftp, pop and imap itself and hands every other scheme
// to the HTTP client (which accepts only http and https).  `write` and
// `dir?` serve ftp only.  Every failure gives none (or false), like a file
// that cannot be read.
#pragma once
#include <string_view>

#include "core/value.h"

namespace vanto {

// `read url`: a string! (binary! with `binary`, block of lines with
// `lines`), a block for listings and mailboxes, or none.
Value read_url(const Value& url, bool binary, bool lines);

// `write url bytes`: the url when the server took the bytes, else none.
Value write_url(const Value& url, std::string_view bytes, bool append);

// `dir? url`.
bool url_is_directory(const Value& url);

// The first address of a name as numeric text ("192.0.2.7"), IPv4
// preferred; the local host name for an empty name; none when the name
// does not resolve.
Value dns_lookup(std::string_view name);

}  // namespace vanto
