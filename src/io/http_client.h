// HTTP and HTTPS GET through libcurl.
//
// One request per call with a fixed profile: our user agent, every redirect
// followed (only to http or https), 15-second connect and receive time-outs,
// certificates verified against the system's bundle or one named by
// CURL_CA_BUNDLE or SSL_CERT_FILE.  The status code is not looked at, so an
// error page's body comes back like any other.
#pragma once
#include <string>

#include "core/value.h"

namespace vanto {

// The body as a string!, or none when the request failed, the transfer was
// cut off, or the body is empty.
Value http_fetch(const std::string& url);

}  // namespace vanto
