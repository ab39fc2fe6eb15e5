// HTTP client on libcurl, opened on first use (see core/shared_library.h).
//
// The body is gathered in malloc'd memory, never in the collector's heap,
// so libcurl's callback holds no pointer the collector could move or free
// and never needs to raise an error; it is copied into one string at the
// end.  When the server names the length the buffer is sized once.
#include "io/http_client.h"

#include <curl/curl.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/series.h"
#include "core/shared_library.h"
#include "io/net_buffer.h"

namespace vanto {

namespace {

constexpr long TIMEOUT_S = 15;
constexpr long MAX_REDIRECTS = 50;  // a redirect loop must end somewhere
// A string cannot hold more than this; a larger body fails the request.
constexpr std::size_t BODY_LIMIT = INT32_MAX - 2;
// Announced lengths up to this are allocated at once; a larger one, which
// a hostile server may claim without sending it, grows with what arrives.
constexpr curl_off_t PRESIZE_LIMIT = curl_off_t{256} << 20;
const char USER_AGENT[] = "VANTO2-clone/1.0";

struct Curl {
    CURLcode (*global_init)(long);
    CURL* (*easy_init)();
    CURLcode (*easy_setopt)(CURL*, CURLoption, ...);
    CURLcode (*easy_perform)(CURL*);
    CURLcode (*easy_getinfo)(CURL*, CURLINFO, ...);
    void (*easy_cleanup)(CURL*);
};

// libcurl's functions, or null when the library is missing.
const Curl* curl_library() {
    static Curl curl;
    static const bool ready = [] {
        void* lib = open_shared_library("libcurl.so.4");
        find_symbol(lib, "curl_global_init", curl.global_init);
        find_symbol(lib, "curl_easy_init", curl.easy_init);
        find_symbol(lib, "curl_easy_setopt", curl.easy_setopt);
        find_symbol(lib, "curl_easy_perform", curl.easy_perform);
        find_symbol(lib, "curl_easy_getinfo", curl.easy_getinfo);
        find_symbol(lib, "curl_easy_cleanup", curl.easy_cleanup);
        return curl.global_init && curl.easy_init && curl.easy_setopt && curl.easy_perform &&
               curl.easy_getinfo && curl.easy_cleanup && curl.global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    }();
    return ready ? &curl : nullptr;
}

struct Body {
    // With an announced length the body goes straight into the string that
    // `read` returns (reachable from this frame for the collector); without
    // one, or when the server sends more than it announced, into `bytes`.
    Series* text = nullptr;
    NetBuffer bytes;
    bool sized = false;  // the announced length was looked at
    const Curl* curl = nullptr;
    CURL* handle = nullptr;
    // For the receive time-out: when data (or the connection) last came.
    std::chrono::steady_clock::time_point last_activity = std::chrono::steady_clock::now();
    curl_off_t last_count = 0;
    bool connected = false;
};

// Returning fewer bytes than offered makes libcurl abort the transfer.
std::size_t take_body(char* bytes, std::size_t size, std::size_t count, void* user) {
    auto* body = static_cast<Body*>(user);
    std::size_t n = size * count;
    if (!body->sized) {
        body->sized = true;
        curl_off_t length = -1;
        body->curl->easy_getinfo(body->handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        if (length > 0 && length <= PRESIZE_LIMIT) {
            // No error may cross libcurl: without the memory, use the buffer.
            try {
                body->text = series_make(SER_TEXT, length);
            } catch (...) {
                body->text = nullptr;
            }
        }
    }
    if (Series* s = body->text) {
        if (n <= static_cast<std::size_t>(s->capacity - s->tail)) {
            std::memcpy(series_chars(s) + s->tail, bytes, n);
            s->tail += static_cast<int32_t>(n);
            return n;
        }
        body->text = nullptr;
        if (!body->bytes.append(series_chars(s), static_cast<std::size_t>(s->tail))) return 0;
    }
    return body->bytes.append(bytes, n) ? n : 0;
}

// libcurl's own low-speed check averages over seconds, so a body that
// stops after its first bytes would be waited on for far longer than the
// time-out; this ends the transfer 15 seconds after the last byte, or after
// the connection was made when no byte came at all.
int watch_receive(void* user, curl_off_t, curl_off_t received, curl_off_t, curl_off_t) {
    auto* body = static_cast<Body*>(user);
    auto now = std::chrono::steady_clock::now();
    if (!body->connected) {
        curl_off_t connect_time = 0;
        body->curl->easy_getinfo(body->handle, CURLINFO_CONNECT_TIME_T, &connect_time);
        if (connect_time > 0) {
            body->connected = true;
            body->last_activity = now;
        }
    }
    if (received != body->last_count) {
        body->last_count = received;
        body->last_activity = now;
        return 0;
    }
    return body->connected && now - body->last_activity > std::chrono::seconds(TIMEOUT_S) ? 1 : 0;
}

// The CA bundle to trust instead of the system's, as the curl tool finds it.
const char* ca_bundle() {
    for (const char* name : {"CURL_CA_BUNDLE", "SSL_CERT_FILE"}) {
        const char* path = std::getenv(name);
        if (path && *path) return path;
    }
    return nullptr;
}

}  // namespace

Value http_fetch(const std::string& url) {
    const Curl* curl = curl_library();
    if (!curl || url.empty() || url.find('\0') != std::string::npos) return make_none();
    CURL* h = curl->easy_init();
    if (!h) return make_none();
    Body body;
    body.bytes.limit = BODY_LIMIT;
    body.curl = curl;
    body.handle = h;
    auto set = curl->easy_setopt;
    set(h, CURLOPT_URL, url.c_str());
    // Only web protocols: `read` sends every scheme it does not know here,
    // and a file:// or a redirect to one must not read local files.
    set(h, CURLOPT_PROTOCOLS_STR, "http,https");
    set(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    set(h, CURLOPT_USERAGENT, USER_AGENT);
    set(h, CURLOPT_FOLLOWLOCATION, 1L);
    set(h, CURLOPT_MAXREDIRS, MAX_REDIRECTS);
    set(h, CURLOPT_CONNECTTIMEOUT, TIMEOUT_S);
    set(h, CURLOPT_NOPROGRESS, 0L);
    set(h, CURLOPT_XFERINFOFUNCTION, watch_receive);
    set(h, CURLOPT_XFERINFODATA, &body);
    set(h, CURLOPT_NOSIGNAL, 1L);
    // Fewer, larger pieces: a big body costs fewer callbacks and copies.
    set(h, CURLOPT_BUFFERSIZE, 512L * 1024);
    set(h, CURLOPT_SSL_VERIFYPEER, 1L);
    set(h, CURLOPT_SSL_VERIFYHOST, 2L);
    if (const char* bundle = ca_bundle()) set(h, CURLOPT_CAINFO, bundle);
    set(h, CURLOPT_WRITEFUNCTION, take_body);
    set(h, CURLOPT_WRITEDATA, &body);
    CURLcode rc = curl->easy_perform(h);
    curl->easy_cleanup(h);
    // A body cut off by a time-out or a dropped connection is not the page:
    // handing it back would pass off a truncated download as a whole one.
    if (rc != CURLE_OK) return make_none();
    if (body.text && body.text->tail > 0) {
        series_set_tail(body.text, body.text->tail);  // writes the terminator
        return make_series_value(T_STRING, body.text);
    }
    if (body.bytes.size() == 0) return make_none();
    return make_string(body.bytes.data(), body.bytes.size());
}

}  // namespace vanto
