/*
 * Runs one HTTP request on the calling thread and passes the response to the caller's sink.
 * performHttpRequest sets up a libcurl handle, and easyPerform then blocks while calling back into
 * onBody for data and onProgress in between. Both callbacks share one Transfer on the caller's
 * stack, where they note the response head and any reason for ending early. Once easyPerform
 * returns, that Transfer and the curl code together decide the outcome.
 */
#include "platform/http/http_request.h"

#include <memory>

#include "platform/http/curl_entries.h"
#include "platform/http/curl_library.h"

namespace korvane::platform {

namespace {

struct Transfer {
    const CurlEntries& curl;
    CURL* handle;
    const HttpSink& sink;
    HttpResponseHead head;
    bool headSeen = false;
    bool refused = false;  // the sink or a stop ended the request
    std::string refusal;
};

// Asks the handle for what it knows of the latest response. The initial values 0 and -1 stand when
// curl cannot answer, and mean no response and no known length.
void readHead(Transfer& t) {
    long status = 0;
    t.curl.easyGetinfo(t.handle, CURLINFO_RESPONSE_CODE, &status);
    curl_off_t length = -1;
    t.curl.easyGetinfo(t.handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    t.head.status = status;
    t.head.contentLength = length;
    t.headSeen = true;
}

std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const std::size_t bytes = size * count;
    // libcurl does not deliver the bodies of redirects it follows, so the first block belongs to
    // the final response and the head read here is the final one.
    if (!t.headSeen) {
        readHead(t);
        if (t.sink.onHead && !t.sink.onHead(t.head)) {
            t.refused = true;
            t.refusal = "the response was refused";
            // Returning a count other than the block's size makes libcurl end the transfer with a
            // write error; the refusal text keeps the real reason for the outcome.
            return 0;
        }
    }
    if (t.sink.stopRequested && t.sink.stopRequested()) {
        t.refused = true;
        t.refusal = "the request was aborted";
        return 0;
    }
    if (t.sink.onData && !t.sink.onData(std::string_view(data, bytes))) {
        t.refused = true;
        t.refusal = "the body could not be kept";
        return 0;
    }
    return bytes;
}

// libcurl calls this also while no data flows, which lets a stop request end a connection that is
// still waiting. A non-zero result aborts the transfer.
int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto& t = *static_cast<Transfer*>(user);
    if (t.sink.stopRequested && t.sink.stopRequested()) {
        t.refused = true;
        t.refusal = "the request was aborted";
        return 1;
    }
    return 0;
}

struct SlistDeleter {
    const CurlEntries* curl;
    void operator()(curl_slist* list) const { curl->slistFreeAll(list); }
};
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;

void append(Slist& list, const std::string& line) {
    // On failure libcurl leaves the list as it was; the header is then left out.
    if (curl_slist* grown = list.get_deleter().curl->slistAppend(list.get(), line.c_str())) {
        // slistAppend returns the head of the list, which is the same pointer from the second line
        // on. Without the release, reset would free the very list it is about to hold.
        list.release();
        list.reset(grown);
    }
}

}  // namespace

HttpOutcome performHttpRequest(const HttpRequest& request, const HttpSink& sink) {
    HttpOutcome outcome;
    const CurlEntries* curl = curlEntries();
    if (curl == nullptr) {
        outcome.error = curlLibraryProblem();
        return outcome;
    }
    std::unique_ptr<CURL, void (*)(CURL*)> handle(curl->easyInit(), curl->easyCleanup);
    if (!handle) {
        outcome.error = "the HTTP library could not start a request";
        return outcome;
    }
    CURL* h = handle.get();
    Transfer transfer{*curl, h, sink, {}, false, false, {}};
    auto set = curl->easySetopt;

    set(h, CURLOPT_URL, request.url.c_str());
    set(h, CURLOPT_NOSIGNAL, 1L);
    set(h, CURLOPT_PROTOCOLS_STR, "http,https");
    set(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    set(h, CURLOPT_FOLLOWLOCATION, 1L);
    set(h, CURLOPT_MAXREDIRS, 10L);
    set(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_0));
    set(h, CURLOPT_CONNECTTIMEOUT_MS, request.connectTimeoutMs);
    set(h, CURLOPT_TIMEOUT_MS, request.timeoutMs);
    // Fewer than 1 byte per second over the whole period counts as a stall. The option takes whole
    // seconds, so the time is rounded up: 1500 ms gives (1500 + 999) / 1000 = 2 s, and 1 ms gives
    // 1 s rather than 0, which would switch the check off.
    if (request.stallTimeoutMs > 0) {
        set(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
        set(h, CURLOPT_LOW_SPEED_TIME, (request.stallTimeoutMs + 999) / 1000);
    }
    if (!request.agent.empty()) {
        set(h, CURLOPT_USERAGENT, request.agent.c_str());
    }
    if (!request.referer.empty()) {
        set(h, CURLOPT_REFERER, request.referer.c_str());
    }
    if (!request.userName.empty()) {
        set(h, CURLOPT_USERNAME, request.userName.c_str());
        set(h, CURLOPT_PASSWORD, request.password.c_str());
    }

    Slist headers(nullptr, SlistDeleter{curl});
    if (!request.acceptTypes.empty()) {
        append(headers, "Accept: " + request.acceptTypes);
    }
    if (!request.useCache) {
        append(headers, "Cache-Control: no-cache");
        append(headers, "Pragma: no-cache");
    }
    // The explicit size lets the body hold zero bytes. libcurl does not copy a body set with
    // POSTFIELDS, so request.postBody must stay unchanged until easyPerform returns.
    if (request.post) {
        append(headers, "Content-Type: application/x-www-form-urlencoded");
        set(h, CURLOPT_POST, 1L);
        set(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.postBody.size()));
        set(h, CURLOPT_POSTFIELDS, request.postBody.c_str());
    }
    // libcurl adds "Expect: 100-continue" to larger bodies; the servers this talks to may
    // not know it.
    append(headers, "Expect:");
    set(h, CURLOPT_HTTPHEADER, headers.get());

    set(h, CURLOPT_WRITEFUNCTION, &onBody);
    set(h, CURLOPT_WRITEDATA, &transfer);
    set(h, CURLOPT_NOPROGRESS, 0L);
    set(h, CURLOPT_XFERINFOFUNCTION, &onProgress);
    set(h, CURLOPT_XFERINFODATA, &transfer);

    char detail[CURL_ERROR_SIZE] = {};
    set(h, CURLOPT_ERRORBUFFER, detail);

    const CURLcode code = curl->easyPerform(h);
    // Without a body onBody may never have run, and onHead is then not called either; the outcome
    // still gets the status, or 0 when no response arrived.
    if (!transfer.headSeen) {
        readHead(transfer);
    }
    outcome.head = transfer.head;
    // HTTP error statuses are not failures here: a 404 that arrives whole is completed, and the
    // caller has to look at head.status.
    if (code == CURLE_OK && !transfer.refused) {
        outcome.completed = true;
        return outcome;
    }
    if (transfer.refused) {
        outcome.error = transfer.refusal;
    } else {
        // detail starts out empty, so text in it comes from this transfer and says more than the
        // general wording for the code.
        outcome.error = detail[0] != '\0' ? detail : curl->easyStrerror(code);
    }
    return outcome;
}

}  // namespace korvane::platform
