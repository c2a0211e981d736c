// The receive path of TCapiCore without a receive thread: the window thread's message loop
// watches the application's descriptor, and each time it is readable every waiting message
// is fetched and the batch handled in arrival order. A request that waits for its
// confirmation fetches from the descriptor itself meanwhile.
#include <poll.h>

#include <algorithm>
#include <cstdlib>

#include "capi/core.h"
#include "capi/receive_threads.h"
#include "platform/msg/message_loop.h"

namespace korvane {

namespace {

bool receiveThreadAsked() {
    const char* value = std::getenv("KORVANE_CAPI_RECEIVE_THREAD");
    return value != nullptr && *value != '\0' && *value != '0';
}

// One wait slice of a request waiting for its confirmation: how long one poll lasts before
// the clock is asked again.
constexpr Millis kWaitSliceMs = 100;

}  // namespace

bool TCapiCore::startReceiveOnLoop() {
    platform::MessageLoop* loop = WindowLoop();
    const auto fileno = binding_.Functions().Fileno;
    if (loop == nullptr || !loop->isLoopThread() || fileno == nullptr || receiveThreadAsked()) {
        return false;
    }
    const int fd = fileno(applId_);
    if (fd < 0) {
        return false;
    }
    receiveFd_ = fd;
    receiveWatch_ = loop->watchDescriptor(fd, [this] { receiveWaiting(); });
    return true;
}

void TCapiCore::stopReceiveOnLoop() {
    receiveWatch_.reset();
    receiveFd_ = -1;
}

void TCapiCore::receiveWaiting() {
    if (receiveWatch_ == nullptr || ShuttingDown()) {
        return;
    }
    if (fetchWaiting(0) != 0) {
        fallBackToReceiveThread();
    }
    HandleQueuedMessages();
}

std::uint16_t TCapiCore::fetchWaiting(int timeoutMs) {
    // The library's get blocks on a descriptor with nothing to read: it is asked only for
    // what the descriptor shows, until nothing more waits.
    for (int fetched = 0; fetched < kReceiveBatch; ++fetched) {
        pollfd readable{receiveFd_, POLLIN, 0};
        if (::poll(&readable, 1, fetched == 0 ? timeoutMs : 0) <= 0) {
            return 0;
        }
        stepTrace("AsyncHandle_CAPI_Message:Start");
        const std::uint16_t info = fetchMessage().Info;
        stepTrace("AsyncHandle_CAPI_Message:End");
        stepTrace("");
        if (info != 0) {
            // Readable, yet nothing to hand out: a closed peer, or a library in trouble.
            return info;
        }
    }
    return 0;
}

bool TCapiCore::waitOnWindowThread(TAsyncWaitData& waiter) {
    const Millis deadline = clock().deadlineAfter(kWaiterTimeoutMs);
    while (!waiter.Take()) {
        if (receiveWatch_ == nullptr) {
            // The descriptor failed meanwhile: the receive thread fetches from here on.
            const Millis now = clock().nowMs();
            return waiter.Wait(clock(), deadline > now ? deadline - now : 0);
        }
        const Millis now = clock().nowMs();
        if (now >= deadline) {
            return false;
        }
        const int slice = static_cast<int>(std::min(deadline - now, kWaitSliceMs));
        if (fetchWaiting(slice) != 0) {
            fallBackToReceiveThread();
        }
    }
    return true;
}

void TCapiCore::fallBackToReceiveThread() {
    // The thread reports the failure (once for each run of failures) and retries at its pace.
    stopReceiveOnLoop();
    if (!ShuttingDown() && !waitThread_) {
        waitThread_ = TWin32Thread::Create<TCapiWaitForSignalThread>(false, *this);
    }
}

}  // namespace korvane
