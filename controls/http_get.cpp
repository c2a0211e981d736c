/*
 * Runs one HTTP request at a time on a worker thread and brings its outcome back to the thread
 * that owns the component. Start hands a copy of the settings to a worker, whose Run feeds the
 * transport callbacks and collects either a text in memory or a file on disk. Progress is sent and
 * the end is posted as messages to target_, and HandleMessage turns them into events. The worker's
 * result fields have no lock: the window thread reads them only while the worker waits in a
 * progress message or after its done message, so that post has to stay the worker's last step.
 */
#include "controls/http_get.h"

#include <algorithm>
#include <climits>
#include <optional>
#include <stdexcept>
#include <system_error>

#include "foundation/trace.h"
#include "platform/http/curl_library.h"
#include "platform/http/download_file.h"
#include "platform/http/http_request.h"

namespace korvane {

namespace {

// The progress and done messages carry the worker's address in lParam. The start-failure message
// carries none, because no worker is left by then, so HandleMessage has to sort it out first.
constexpr std::uint32_t kWmHttpProgress = platform::kWmUser + 0x61;
constexpr std::uint32_t kWmHttpDone = platform::kWmUser + 0x62;
constexpr std::uint32_t kWmHttpStartFailed = platform::kWmUser + 0x63;

// Used to initialise loop_, so on a thread without a loop the exception ends construction before
// target_ is built on it.
platform::MessageLoop& windowLoop() {
    platform::MessageLoop* loop = platform::MessageLoop::current();
    if (loop == nullptr) {
        throw std::logic_error("THTTPGet needs the message loop of the window thread");
    }
    return *loop;
}

bool startsWithNoCase(const std::string& text, std::string_view prefix) {
    if (text.size() < prefix.size()) {
        return false;
    }
    // The casts matter: std::tolower is undefined for negative values, which a plain char holds
    // for non-ASCII bytes where char is signed.
    return std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) ==
               std::tolower(static_cast<unsigned char>(b));
    });
}

// Fits a 64-bit size into the int the events take: -1 (unknown) becomes 0 and 3000000000 becomes
// 2147483647.
int clampToInt(std::int64_t value) {
    return static_cast<int>(std::clamp<std::int64_t>(value, 0, INT_MAX));
}

bool isSuccessStatus(long status) {
    return status >= 200 && status <= 299;
}

}  // namespace

bool WinInetAvailable() {
    return platform::curlLibraryAvailable();
}

std::string httpGetRequestUrl(const std::string& url) {
    std::string scheme = "http://";
    std::string rest;
    if (startsWithNoCase(url, "http://")) {
        rest = url.substr(7);
    } else if (startsWithNoCase(url, "https://")) {
        scheme = "https://";
        rest = url.substr(8);
    } else if (url.find("://") != std::string::npos) {
        return {};  // another scheme
    } else {
        rest = url;
    }
    const std::size_t slash = rest.find('/');
    const std::string host = rest.substr(0, slash);
    // "http://host" asks for the server's root.
    const std::string path = slash == std::string::npos ? "/" : rest.substr(slash);
    if (host.empty()) {
        return {};
    }
    return scheme + host + path;
}

// ---------------------------------------------------------------------------------------
// THTTPGetThread

THTTPGetThread::THTTPGetThread(THTTPGetSettings settings, bool fileMode,
                               TOnProgressEvent onProgress, platform::TargetHandle reportTo)
    : settings_(std::move(settings)),
      fileMode_(fileMode),
      onProgress_(std::move(onProgress)),
      reportTo_(reportTo) {}

// Any standard exception from Run, including one thrown by PrepareText, ends here as a failed
// request instead of leaving the thread function. A termination overrides even a finished Run, and
// its text is used only when no earlier cause was recorded.
void THTTPGetThread::Execute() {
    bool success = false;
    try {
        success = Run();
    } catch (const std::exception& e) {
        error_ = e.what();
    }
    if (Terminated()) {
        success = false;
        if (error_.empty()) {
            error_ = "the request was aborted";
        }
    }
    success_.store(success);
    if (!success) {
        DebugWrite("HTTP request for \"" + settings_.URL + "\" failed: " + error_);
    }
    // The component may be gone: then the post finds no target and nobody hears of it.
    platform::postMessage(reportTo_, kWmHttpDone, 0, reinterpret_cast<platform::LParam>(this));
}

// Needs no test for an empty handler: Run sends progress only when onProgress_ is set, and the
// member is const.
void THTTPGetThread::CallProgress() {
    onProgress_(this, contentLength_, total_);
}

void THTTPGetThread::ReportProgress() {
    // Synchronous, like the worker's Synchronize; an abort stops the wait.
    platform::sendMessage(reportTo_, kWmHttpProgress, 0, reinterpret_cast<platform::LParam>(this),
                          StopToken());
}

// Does the whole request on the worker thread. The two plain Terminated() exits return false
// without a text and leave it to Execute to supply one.
bool THTTPGetThread::Run() {
    if (!WinInetAvailable()) {
        error_ = platform::curlLibraryProblem();
        return false;
    }
    const std::string url = httpGetRequestUrl(settings_.URL);
    if (url.empty()) {
        error_ = "the URL \"" + settings_.URL + "\" names no host";
        return false;
    }
    if (Terminated()) {
        return false;
    }

    platform::HttpRequest request;
    request.url = url;
    request.agent = settings_.Agent;
    request.acceptTypes = settings_.AcceptTypes;
    request.referer = settings_.Referer;
    request.userName = settings_.UserName;
    request.password = settings_.Password;
    request.post = !settings_.PostQuery.empty();
    request.postBody = settings_.PostQuery;
    request.useCache = settings_.UseCache;
    request.connectTimeoutMs = settings_.ConnectTimeoutMs;
    request.stallTimeoutMs = settings_.StallTimeoutMs;
    request.timeoutMs = settings_.TimeoutMs;

    // Opened before the request, so a target that can't be written fails without asking the
    // server. From here on, whether `file` holds a value also tells the callbacks which mode they
    // work in.
    std::optional<platform::DownloadFile> file;
    if (fileMode_) {
        file.emplace(settings_.FileName);
        if (!file->Ok()) {
            error_ = file->Error();
            return false;
        }
    }

    // These 64-bit counts stand beside the clamped members because the completeness test needs
    // exact numbers: 2500000000 of 3000000000 bytes would both clamp to 2147483647 and look
    // complete.
    std::int64_t contentLength = -1;
    std::int64_t total = 0;
    // A text is held whole: one longer than the most it may be is refused as soon as its
    // length shows, before it takes the memory.
    const auto tooLong = [&](std::int64_t bytes) {
        // Downloads and a limit of 0 are exempt, and an unknown length (-1) passes because it is
        // below any limit. With the default limit 1048576 bytes pass and 1048577 are refused.
        if (file || settings_.MaxTextBytes == 0 ||
            bytes <= static_cast<std::int64_t>(settings_.MaxTextBytes)) {
            return false;
        }
        tooLarge_ = true;
        error_ = "the answer is longer than the " + std::to_string(settings_.MaxTextBytes) +
                 " bytes a text may have (" + std::to_string(bytes) + " bytes or more)";
        return true;
    };
    auto acceptHead = [&](const platform::HttpResponseHead& head) {
        // Tested first, so the body of an error page such as a 404 is refused and never becomes
        // the result.
        if (!isSuccessStatus(head.status)) {
            error_ = "the server answered with status " + std::to_string(head.status);
            return false;
        }
        if (head.contentLength < 0 && !settings_.BinaryData) {
            error_ = "the response gives no Content-Length";
            return false;
        }
        if (tooLong(head.contentLength)) {
            return false;
        }
        contentLength = head.contentLength;
        contentLength_ = clampToInt(head.contentLength);
        return true;
    };
    platform::HttpSink sink;
    sink.onHead = acceptHead;
    sink.onData = [&](std::string_view block) {
        if (file) {
            if (!file->Write(block)) {
                error_ = file->Error();
                return false;
            }
        } else {
            // Tested before the append, so result_ never grows past the limit: with 1040000 bytes
            // held, a block of 16384 would make 1056384 and is refused under the default limit.
            if (tooLong(total + static_cast<std::int64_t>(block.size()))) {
                return false;
            }
            result_.append(block);
        }
        total += static_cast<std::int64_t>(block.size());
        total_ = clampToInt(total);
        // Comes after both counts are updated, since the handler reads them through CallProgress.
        // The worker waits for the handler at each block, so a slow handler slows the transfer.
        if (onProgress_) {
            ReportProgress();
        }
        return true;
    };
    sink.stopRequested = [this] { return Terminated(); };

    const platform::HttpOutcome outcome = platform::performHttpRequest(request, sink);
    if (!outcome.completed) {
        // A callback that refused the head or a block has already written the exact cause; the
        // transport's own text only fills the gap.
        if (error_.empty()) {
            error_ = outcome.error;
        }
        return false;
    }
    if (total == 0 && !acceptHead(outcome.head)) {
        return false;  // a response without a body: its head was not looked at yet
    }
    if (Terminated()) {
        return false;
    }
    if (!file) {
        if (total == 0) {
            error_ = "the response has an empty body";
            return false;
        }
        // Still on the worker and before the done message, so the window thread can't see a
        // half-prepared text.
        if (settings_.PrepareText) {
            settings_.PrepareText(result_);
        }
        return true;
    }
    // Has to come before Commit, which puts the new file in place: with 1000 bytes announced and
    // 600 received, the request ends here. An unknown length can't be checked this way.
    if (contentLength >= 0 && total != contentLength) {
        error_ = "the download ended after " + std::to_string(total) + " of " +
                 std::to_string(contentLength) + " bytes";
        return false;
    }
    if (contentLength < 0) {
        contentLength_ = total_;  // no Content-Length: the size is what arrived
    }
    if (!file->Commit()) {
        error_ = file->Error();
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------
// THTTPGet

THTTPGet::THTTPGet(TComponent* owner)
    : TComponent(owner),
      loop_(windowLoop()),
      target_(
          loop_, [this](const platform::Message& m) { return HandleMessage(m); }, "THTTPGet") {}

// The worker can outlive the component because it holds its own copy of the settings and a target
// handle, not a pointer back to this object.
THTTPGet::~THTTPGet() {
    if (worker_) {
        worker_->ClearSuccess();
        worker_->Terminate();
        worker_.reset();
    }
}

void THTTPGet::StartRequest() {
    Start(false);
}

void THTTPGet::StartDownload() {
    Start(true);
}

void THTTPGet::Start(bool fileMode) {
    if (worker_) {
        return;
    }
    if (startFailurePending_) {
        return;  // the request that could not start has not reported yet
    }
    // The component is its own settings object; this reference picks out that base part for the
    // copy. Changes made to the properties later affect only the next request.
    const THTTPGetSettings& settings = *this;
    worker_ = TWin32Thread::Create<THTTPGetThread>(true, settings, fileMode, OnProgress,
                                                   target_.handle());
    // Remembers which request this call began. Complete empties worker_ before it runs the event,
    // and a handler may start another request at once; comparing with `started` keeps the wait
    // below from going on for that new one.
    const std::shared_ptr<THTTPGetThread> started = worker_;
    try {
        started->Start();
    } catch (const std::system_error& e) {
        // Reported as every failure is, from the loop: the caller sees the request start.
        worker_.reset();
        // Stored now because no worker remains for the message handler to ask. The pending flag
        // keeps Running() true and blocks another start until OnError has been raised.
        lastError_ = e.what();
        DebugWrite("HTTP request for \"" + URL + "\" failed: " + lastError_);
        startFailurePending_ = true;
        platform::postMessage(target_.handle(), kWmHttpStartFailed);
    }
    if (!WaitThread) {
        return;
    }
    while ((worker_ == started || startFailurePending_) && platform::isTarget(target_.handle())) {
        loop_.waitAndProcess(100);
    }
}

// Only asks the worker to stop. worker_ stays set, so Running() remains true until the done
// message arrives and Complete raises the event.
void THTTPGet::Abort() {
    if (worker_) {
        worker_->Terminate();
        worker_->ClearSuccess();
    }
}

platform::LResult THTTPGet::HandleMessage(const platform::Message& message) {
    if (message.Msg == kWmHttpStartFailed) {
        CompleteStartFailure();
        return 0;
    }
    auto* from = reinterpret_cast<THTTPGetThread*>(message.lParam);
    // The address is only compared until it proves to be the current worker; it must not be
    // dereferenced before that.
    if (from == nullptr || from != worker_.get()) {
        return 0;  // a worker this component no longer waits for
    }
    if (message.Msg == kWmHttpProgress) {
        from->CallProgress();
    } else if (message.Msg == kWmHttpDone) {
        Complete();
    }
    return 0;
}

void THTTPGet::CompleteStartFailure() {
    if (!startFailurePending_) {
        return;
    }
    // Cleared before the event, so the OnError handler can start a new request right away.
    startFailurePending_ = false;
    lastSuccess_ = false;
    lastFailure_ = THttpGetFailure::NoThread;
    if (OnError) {
        OnError(this);
    }
}

void THTTPGet::Complete() {
    // Moving the worker out first lets an event handler start the next request. The local pointer
    // keeps the old worker, and the result text passed by reference, alive until the handler
    // returns.
    const std::shared_ptr<THTTPGetThread> worker = std::move(worker_);
    // Terminated is asked again because Abort may come after the worker posted its success but
    // before this message is handled.
    lastSuccess_ = worker->Success() && !worker->Terminated();
    lastError_ = lastSuccess_ ? std::string() : worker->Error();
    lastFailure_ = lastSuccess_         ? THttpGetFailure::None
                   : worker->TooLarge() ? THttpGetFailure::TooLarge
                                        : THttpGetFailure::Request;
    if (!lastSuccess_) {
        if (OnError) {
            OnError(this);
        }
    } else if (worker->FileMode()) {
        if (OnDoneFile) {
            OnDoneFile(this, worker->FileName(), worker->ContentLength());
        }
    } else if (OnDoneString) {
        OnDoneString(this, worker->Result());
    }
}

}  // namespace korvane
