// A small HTTP server for the HTTP client's tests: it listens on 127.0.0.1 only, on a port
// the system picks, serves one connection at a time on its own thread, and answers each
// request with the handler the test gave for its path. Handlers may wait on the server's
// gate, which the test opens, so that "slow" and "stalled" responses need no timing.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace korvane::testing {

// Answers HTTP requests on a loopback port with functions that a test registers by target. The
// server's thread accepts a connection, reads one request into an HttpTestRequest, records it and
// calls the handler with an HttpTestConnection to write the answer; then it closes the connection.
// The test's thread and the server's thread share the handlers, the recorded requests and the gate
// under one mutex. A handler should be registered before its request is sent, or the answer is a
// 404.
struct HttpTestRequest {
    std::string method;
    std::string target;  // as sent: "/path", or "http://host/path" through a proxy
    std::map<std::string, std::string> headers;  // names in lower case
    std::string body;

    // The name must be given in lower case. A missing header and an empty one both give an empty
    // string.
    std::string header(const std::string& name) const {
        auto it = headers.find(name);
        return it == headers.end() ? std::string() : it->second;
    }
};

class HttpTestServer;

// The handler's end of one connection. It does not own the socket: serve() closes it after the
// handler returns, so a handler must not keep the connection.
class HttpTestConnection {
  public:
    HttpTestConnection(int fd, HttpTestServer& server) : fd_(fd), server_(server) {}
    void send(const std::string& bytes) {
        std::size_t sent = 0;
        while (sent < bytes.size()) {
            // The system may take fewer bytes than offered, so the rest is offered again.
            // MSG_NOSIGNAL turns a client that has gone into an error result; without it SIGPIPE
            // would end the test program.
            const ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) {
                // The rest is dropped silently, since clients that leave early are part of what
                // the tests do.
                return;
            }
            sent += static_cast<std::size_t>(n);
        }
    }
    // A whole response with Content-Length.
    void respond(int status, const std::string& reason, const std::string& body,
                 const std::string& extraHeaders = {}) {
        // Each extra header must bring its own line end, such as "Location: /new\r\n"; the "\r\n"
        // after them is the blank line that ends the head.
        send("HTTP/1.0 " + std::to_string(status) + " " + reason + "\r\nContent-Length: " +
             std::to_string(body.size()) + "\r\n" + extraHeaders + "\r\n" + body);
    }
    // Waits until the test opens the gate (or the server stops).
    void waitForGate();

  private:
    int fd_;
    HttpTestServer& server_;
};

using HttpTestHandler = std::function<void(const HttpTestRequest&, HttpTestConnection&)>;

// Listens from construction to destruction. Connections that come while a handler is running wait
// in the system's queue until it has returned.
class HttpTestServer {
  public:
    HttpTestServer() {
        listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // The port stays zero, which lets the system choose a free one; getsockname then reads
        // back which it was.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (listen_ < 0 || ::bind(listen_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
            ::listen(listen_, 8) != 0 ||
            ::getsockname(listen_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
            throw std::runtime_error("the test HTTP server cannot listen on 127.0.0.1");
        }
        port_ = ntohs(address.sin_port);
        // Started last, when the socket is listening and the port is known.
        thread_ = std::thread([this] { serve(); });
    }
    ~HttpTestServer() {
        {
            // The gate opens together with the stop flag, or a handler waiting there would never
            // return and the join below would hang.
            std::lock_guard lock(mutex_);
            stopping_ = true;
            gateOpen_ = true;
        }
        gate_.notify_all();
        ::shutdown(listen_, SHUT_RDWR);
        // The shutdown above wakes the thread from accept4. The socket is closed only after the
        // thread has ended, so it never accepts on a number the system has given to something
        // else.
        thread_.join();
        ::close(listen_);
    }

    int port() const { return port_; }
    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }
    void on(const std::string& target, HttpTestHandler handler) {
        std::lock_guard lock(mutex_);
        // A second registration for the same target replaces the first.
        handlers_[target] = std::move(handler);
    }
    void openGate() {
        {
            std::lock_guard lock(mutex_);
            // There is no way to shut the gate again: later waits return at once.
            gateOpen_ = true;
        }
        gate_.notify_all();
    }
    std::vector<HttpTestRequest> requests() const {
        std::lock_guard lock(mutex_);
        // A copy made under the lock, as the server's thread may add to the list meanwhile.
        return requests_;
    }

  private:
    friend class HttpTestConnection;

    void serve() {
        for (;;) {
            const int fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) {
                // A failed accept ends the thread only when the server is stopping; otherwise the
                // next connection is tried.
                std::lock_guard lock(mutex_);
                if (stopping_) {
                    return;
                }
                continue;
            }
            HttpTestRequest request;
            if (readRequest(fd, request)) {
                HttpTestHandler handler;
                {
                    std::lock_guard lock(mutex_);
                    // Recorded before the handler runs, so a request shows up even while its
                    // answer is held back, or when no handler matches.
                    requests_.push_back(request);
                    auto it = handlers_.find(request.target);
                    if (it != handlers_.end()) {
                        // The handler is copied and called after the lock is released.
                        // waitForGate() takes the same mutex, and the test needs it to open the
                        // gate.
                        handler = it->second;
                    }
                }
                HttpTestConnection connection(fd, *this);
                if (handler) {
                    handler(request, connection);
                } else {
                    connection.respond(404, "Not Found", "no such page");
                }
            }
            ::shutdown(fd, SHUT_RDWR);
            ::close(fd);
        }
    }

    // Reads the head and a body of Content-Length bytes; false on a broken request.
    static bool readRequest(int fd, HttpTestRequest& request) {
        std::string data;
        std::size_t headEnd = std::string::npos;
        // The head may come in several pieces, so the search for its closing blank line is
        // repeated after each read.
        while ((headEnd = data.find("\r\n\r\n")) == std::string::npos) {
            if (!readMore(fd, data)) {
                return false;
            }
        }
        std::size_t lineEnd = data.find("\r\n");
        const std::string first = data.substr(0, lineEnd);
        const std::size_t space = first.find(' ');
        request.method = first.substr(0, space);
        // The target lies between the first and the last space. In "GET /version.txt HTTP/1.0"
        // these are at 3 and 16, giving 12 characters from position 4.
        request.target = first.substr(space + 1, first.rfind(' ') - space - 1);
        std::size_t at = lineEnd + 2;
        // headEnd is where the last header line ends, so after that line at is headEnd + 2 and the
        // loop stops. Without headers it starts there and does not run.
        while (at < headEnd) {
            lineEnd = data.find("\r\n", at);
            const std::string line = data.substr(at, lineEnd - at);
            const std::size_t colon = line.find(':');
            std::string name = line.substr(0, colon);
            for (char& c : name) {
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            }
            std::string value = colon == std::string::npos ? "" : line.substr(colon + 1);
            // Drops the spaces after the colon; a value of spaces alone becomes empty.
            value.erase(0, value.find_first_not_of(' '));
            request.headers[name] = value;
            at = lineEnd + 2;
        }
        // Reading the head may already have brought in the start of the body, which must count
        // towards its length.
        request.body = data.substr(headEnd + 4);
        const std::string length = request.header("content-length");
        const std::size_t want = length.empty() ? 0 : std::stoul(length);
        while (request.body.size() < want) {
            if (!readMore(fd, request.body)) {
                return false;
            }
        }
        return true;
    }
    static bool readMore(int fd, std::string& data) {
        pollfd p{fd, POLLIN, 0};
        // Gives a silent client ten seconds. A timeout and an error both end the request as
        // broken, so the thread is not held for good.
        if (::poll(&p, 1, 10000) <= 0) {
            return false;
        }
        char buffer[4096];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        // Zero means the client closed its side before the request was complete.
        if (n <= 0) {
            return false;
        }
        data.append(buffer, static_cast<std::size_t>(n));
        return true;
    }

    int listen_ = -1;
    int port_ = 0;
    std::thread thread_;
    // Guards the gate, the stop flag, the handlers and the requests; mutable so that requests()
    // can lock it while const.
    mutable std::mutex mutex_;
    std::condition_variable gate_;
    bool gateOpen_ = false;
    bool stopping_ = false;
    std::map<std::string, HttpTestHandler> handlers_;
    std::vector<HttpTestRequest> requests_;
};

// Defined down here because it needs the server's members, which are not yet declared where the
// connection class stands.
inline void HttpTestConnection::waitForGate() {
    std::unique_lock lock(server_.mutex_);
    // The condition is checked before sleeping, so a gate opened earlier is not missed.
    server_.gate_.wait(lock, [this] { return server_.gateOpen_; });
}

}  // namespace korvane::testing
