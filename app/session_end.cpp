#include "app/session_end.h"

#include <fcntl.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QSessionManager>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace korvane {
namespace {

// The pipe's write end for the signal handler. A handler cannot reach an object, so this one
// value is process-wide; it is set while a watch exists and -1 otherwise.
std::atomic<int> signalPipe{-1};
// Signals the window thread has not taken yet. A second one while the first still waits
// means the thread is stuck (a call that does not return): the program then ends at once,
// as it did before it was watched, rather than ignoring every further Ctrl-C or SIGTERM.
std::atomic<int> unserved{0};

extern "C" void onEndSignal(int signal) {
    if (unserved.fetch_add(1) > 0) {
        ::signal(signal, SIG_DFL);
        ::raise(signal);
        return;
    }
    const int saved = errno;  // the interrupted code may be about to read errno
    const int fd = signalPipe.load();
    if (fd >= 0) {
        const unsigned char number = static_cast<unsigned char>(signal);
        [[maybe_unused]] const auto written = ::write(fd, &number, 1);
    }
    errno = saved;
}

}  // namespace

TSessionEnd::TSessionEnd(std::function<void()> onQuery, std::function<void(int)> onEnd)
    : onQuery_(std::move(onQuery)), onEnd_(std::move(onEnd)) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        throw std::runtime_error(std::string("cannot watch for the end of the session: pipe: ") +
                                 std::strerror(errno) +
                                 " (the program ends without saving on "
                                 "SIGTERM)");
    }
    int expected = -1;
    if (!signalPipe.compare_exchange_strong(expected, fds[1])) {
        ::close(fds[0]);
        ::close(fds[1]);
        throw std::logic_error("the end of the session is watched already");
    }
    readEnd_ = fds[0];
    writeEnd_ = fds[1];
    notifier_ = std::make_unique<QSocketNotifier>(readEnd_, QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { readSignals(); });
    struct sigaction action {};
    action.sa_handler = onEndSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < kSignals.size(); ++i) {
        ::sigaction(kSignals[i], &action, &previous_[i]);
    }
    if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(application, &QGuiApplication::commitDataRequest, this, [this](QSessionManager&) {
            if (onQuery_) {
                onQuery_();
            }
        });
    }
}

TSessionEnd::~TSessionEnd() {
    for (std::size_t i = 0; i < kSignals.size(); ++i) {
        ::sigaction(kSignals[i], &previous_[i], nullptr);
    }
    signalPipe.store(-1);
    unserved.store(0);
    notifier_.reset();
    ::close(readEnd_);
    ::close(writeEnd_);
}

void TSessionEnd::readSignals() {
    unserved.store(0);
    unsigned char numbers[16];
    ssize_t got = 0;
    int last = 0;
    while ((got = ::read(readEnd_, numbers, sizeof numbers)) > 0) {
        last = numbers[got - 1];
    }
    if (last != 0 && onEnd_) {
        onEnd_(last);
    }
}

}  // namespace korvane
