// One HTTP request through libcurl, run to its end on the calling thread (a worker).
//
// Redirects are followed (HTTP and HTTPS only); proxies come from the environment as libcurl
// reads them (http_proxy, https_proxy, all_proxy, no_proxy). The body is handed to the sink
// as it arrives; before its first byte the sink sees the final response's status and length
// and may refuse it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace korvane::platform {

struct HttpRequest {
    std::string url;          // "http://host[:port]/path" or "https://..."
    std::string agent;        // User-Agent; empty sends none
    std::string acceptTypes;  // Accept; empty sends none
    std::string referer;      // Referer; empty sends none
    std::string userName;     // basic credentials when not empty
    std::string password;
    bool post = false;  // POST `postBody` as a form-encoded body; otherwise GET
    std::string postBody;
    bool useCache = false;  // false asks caches for a fresh copy
    long connectTimeoutMs = 30000;
    long stallTimeoutMs = 60000;  // no byte for this long ends the request (whole seconds)
    long timeoutMs = 0;           // the whole request; 0: no limit
};

// The final response, once its headers are in.
struct HttpResponseHead {
    long status = 0;
    std::int64_t contentLength = -1;  // -1: the response gives none
};

struct HttpSink {
    // Before the first byte of the body; false ends the request.
    std::function<bool(const HttpResponseHead&)> onHead;
    // A block of the body; false ends the request.
    std::function<bool(std::string_view block)> onData;
    // Asked often while the request runs (also while waiting); true ends it.
    std::function<bool()> stopRequested;
};

struct HttpOutcome {
    bool completed = false;  // the whole response arrived and nothing ended it early
    HttpResponseHead head;   // status 0 when no response arrived
    std::string error;       // what failed, when not completed
};

// Runs the request; never throws for network failures (they are in the outcome). A
// missing library gives an outcome with the library's problem as the error.
HttpOutcome performHttpRequest(const HttpRequest& request, const HttpSink& sink);

}  // namespace korvane::platform
