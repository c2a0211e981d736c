// THTTPGet: fetches one document over HTTP (GET, or POST with a form-encoded body) in a
// worker thread and reports the outcome on the window thread through events. The update
// check is its user. The HTTP library (libcurl) is bound at run time: without it
// WinInetAvailable is false and every request ends in OnError.
//
// The component belongs to the thread whose message loop exists when it is created (the
// window thread); its events run there. Exactly one of OnDoneFile, OnDoneString and OnError
// ends each request:
//  - a response whose status is not 2xx, a body cut short, an empty body in text mode, a
//    response without Content-Length (unless BinaryData), a time-out and Abort all end in
//    OnError;
//  - a text longer than MaxTextBytes ends in OnError as soon as its length shows it (its
//    Content-Length, or the bytes that arrived), with LastFailure() TooLarge: a text is held
//    in memory whole, and no answer of a server may take the program's memory;
//  - a download (StartDownload) writes a temp file beside FileName and renames it over
//    FileName only when the whole document has arrived, so a failed download leaves
//    FileName as it was.
// URLs: "http://host[:port]/path" ("http://" in any letter case; the host alone fetches
// "/"); "https://" works too. Redirects are followed; proxies come from the environment
// (http_proxy, https_proxy, no_proxy) as libcurl reads them.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "foundation/component.h"
#include "foundation/win32_thread.h"
#include "platform/msg/message_loop.h"

namespace korvane {

// The default agent; the update check sets its own.
inline constexpr const char* kHttpGetDefaultAgent = "Korvane THTTPGet";
// The most a request in text mode reads by default: 1 MB.
inline constexpr std::size_t kHttpGetMaxTextBytes = std::size_t{1} << 20;

// Why the last request failed.
enum class THttpGetFailure : std::uint8_t {
    None,      // it did not fail
    Request,   // the network, the server or an abort (LastError says which)
    TooLarge,  // the text is longer than MaxTextBytes
    NoThread,  // the system started no thread for the request
};

// True when the HTTP library is loaded and complete.
bool WinInetAvailable();

class THTTPGetThread;

using TOnProgressEvent = std::function<void(THTTPGetThread* sender, int totalSize, int readed)>;

// The request settings, copied into the worker at start.
struct THTTPGetSettings {
    std::string AcceptTypes = "*/*";
    std::string Agent = kHttpGetDefaultAgent;
    bool BinaryData = false;  // read the body even when the response has no Content-Length
    std::string URL;
    bool UseCache = false;  // false asks caches for a fresh copy
    std::string FileName;   // target of StartDownload
    std::string UserName;
    std::string Password;
    std::string PostQuery;  // empty: GET; otherwise POST with this body
    std::string Referer;
    long ConnectTimeoutMs = 30000;
    long StallTimeoutMs = 60000;                      // no byte for this long ends the request
    long TimeoutMs = 0;                               // the whole request; 0: no limit
    std::size_t MaxTextBytes = kHttpGetMaxTextBytes;  // text mode: a longer answer fails
    // Text mode: run by the worker on the whole text before OnDoneString gets it, for work
    // on the text that should not hold up the window thread (which may carry calls).
    std::function<void(std::string& text)> PrepareText;
};

// "http://host:port/path" from the component's URL text; "" when no host is given.
std::string httpGetRequestUrl(const std::string& url);

class THTTPGetThread : public TWin32Thread {
  public:
    THTTPGetThread(THTTPGetSettings settings, bool fileMode, TOnProgressEvent onProgress,
                   platform::TargetHandle reportTo);

    bool FileMode() const { return fileMode_; }
    bool Success() const { return success_.load(); }
    void ClearSuccess() { success_.store(false); }
    int ContentLength() const { return contentLength_; }
    int Total() const { return total_; }
    const std::string& Result() const { return result_; }
    const std::string& FileName() const { return settings_.FileName; }
    // Runs the progress event taken at start; on the window thread, while the worker waits.
    void CallProgress();
    // What failed ("" after success), for the trace.
    const std::string& Error() const { return error_; }
    bool TooLarge() const { return tooLarge_; }

  protected:
    void Execute() override;

  private:
    bool Run();
    void ReportProgress();

    const THTTPGetSettings settings_;
    const bool fileMode_;
    const TOnProgressEvent onProgress_;
    const platform::TargetHandle reportTo_;
    std::atomic<bool> success_{false};
    int contentLength_ = 0;
    int total_ = 0;
    std::string result_;
    std::string error_;
    bool tooLarge_ = false;
};

class THTTPGet : public TComponent, public THTTPGetSettings {
  public:
    using TOnDoneFileEvent =
        std::function<void(THTTPGet* sender, const std::string& fileName, int fileSize)>;
    using TOnDoneStringEvent = std::function<void(THTTPGet* sender, const std::string& result)>;
    using TNotifyEvent = std::function<void(THTTPGet* sender)>;

    // On a thread with a message loop (the window thread); throws std::logic_error
    // elsewhere.
    explicit THTTPGet(TComponent* owner = nullptr);
    // Aborts a running request; its worker then ends on its own and reports to nobody.
    ~THTTPGet() override;

    // Starts a request in text mode (OnDoneString) unless one is running. With WaitThread
    // it returns after the request's event has run, serving the message loop meanwhile.
    void StartRequest();
    // The same in file mode: the body goes to FileName (OnDoneFile).
    void StartDownload();
    // Ends a running request in OnError.
    void Abort();

    bool Running() const { return worker_ != nullptr || startFailurePending_; }
    // The outcome of the last request, why it failed and what failed (for the trace; English).
    bool LastSuccess() const { return lastSuccess_; }
    THttpGetFailure LastFailure() const { return lastFailure_; }
    const std::string& LastError() const { return lastError_; }

    bool WaitThread = false;
    TOnProgressEvent OnProgress;
    TOnDoneFileEvent OnDoneFile;
    TOnDoneStringEvent OnDoneString;
    TNotifyEvent OnError;

  private:
    void Start(bool fileMode);
    platform::LResult HandleMessage(const platform::Message& message);
    void Complete();
    // Ends a request whose worker could not start in OnError, as any failure ends.
    void CompleteStartFailure();

    platform::MessageLoop& loop_;
    platform::MessageTarget target_;
    std::shared_ptr<THTTPGetThread> worker_;
    bool startFailurePending_ = false;
    bool lastSuccess_ = false;
    THttpGetFailure lastFailure_ = THttpGetFailure::None;
    std::string lastError_;
};

}  // namespace korvane
