#include "daemon/links/icom_base_thread.h"

#include <new>

namespace korvane {

TiComBaseThread::TiComBaseThread(platform::MessageLoop& loop, Clock& clock)
    : TWin32Thread(0, clock), loop_(loop) {}

void TiComBaseThread::SetStatusText(const std::string& text) {
    {
        std::lock_guard guard(statusMutex_);
        statusText_ = text;
    }
    Synchronize([this, &text] {
        if (OnStatus) {
            OnStatus(text);
        }
    });
}

std::string TiComBaseThread::StatusText() const {
    std::lock_guard guard(statusMutex_);
    return statusText_;
}

void TiComBaseThread::SocketError(const std::string& text) {
    SetStatusText(text);
}

void TiComBaseThread::Terminate() {
    TWin32Thread::Terminate();
    wake_.signal();
}

void TiComBaseThread::Execute() {
    while (!Terminated()) {
        try {
            Poll();
        } catch (const std::bad_alloc&) {
            // What came in is lost (a sender that asks for an answer sends again); the thread
            // stays, so that the link works again once memory is back. A datagram that could
            // not be taken is still there: it is tried again after a pause, not at once.
            wake_.waitFor(kShortageRetryMs);
        }
    }
    SetStatusText("ended");
}

platform::SendStatus TiComBaseThread::Synchronize(const std::function<void()>& call) {
    return loop_.invoke(call, StopToken());
}

void TiComBaseThread::SetSocket(std::unique_ptr<TiComBlockSocket> socket) {
    socket_ = std::move(socket);
    if (socket_) {
        socket_->SetOwnerThread(this);
    }
}

}  // namespace korvane
