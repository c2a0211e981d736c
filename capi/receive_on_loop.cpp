// The receive path of TCapiCore without a receive thread: the window thread's message loop
// watches the application's descriptor, and each time it is readable every waiting message
// is fetched and the batch handled in arrival order. A request that waits for its
// confirmation fetches from the descriptor itself meanwhile. While a call's data flows, the
// loop's waits leave the descriptor out and every turn fetches instead (see kDataFlowingMs).
#include <poll.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <system_error>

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
    auto watch = loop->watchDescriptor(fd, [this] { receiveWaiting(); });
    std::lock_guard guard(receiveWatchMutex_);
    receiveWatch_ = std::move(watch);
    return true;
}

void TCapiCore::stopReceiveOnLoop() {
    std::unique_ptr<platform::DescriptorWatch> watch;
    {
        std::lock_guard guard(receiveWatchMutex_);
        watch = std::move(receiveWatch_);
    }
    watch.reset();
    receiveFd_ = -1;
}

bool TCapiCore::ReceivesEachTurn() const {
    return receiveWatch_ != nullptr && receiveWatch_->lookedAtEachTurn();
}

TCapiCore::TSentKind TCapiCore::sentKind(std::uint8_t command, std::uint8_t subcommand) {
    if (command != kCommandDataB3) {
        return TSentKind::Signalling;
    }
    return subcommand == kCapiReq ? TSentKind::Data : TSentKind::DataResponse;
}

void TCapiCore::noteSent(TSentKind kind) {
    if (kind == TSentKind::DataResponse) {
        return;  // answers what arrived; says nothing about what comes next
    }
    platform::MessageLoop* loop = WindowLoop();
    if (loop == nullptr || !loop->isLoopThread()) {
        if (kind == TSentKind::Signalling) {
            signallingUntil_.store(clock().deadlineAfter(kSignallingActiveMs));
            std::lock_guard guard(receiveWatchMutex_);
            if (receiveWatch_ != nullptr) {
                receiveWatch_->wakeOnReadable();
            }
        }
        return;
    }
    if (receiveWatch_ == nullptr) {
        return;
    }
    if (kind == TSentKind::Signalling) {
        signallingUntil_.store(clock().deadlineAfter(kSignallingActiveMs));
        receiveWatch_->wakeOnReadable();
    } else if (clock().nowMs() >= signallingUntil_.load()) {
        receiveWatch_->lookEachTurn(kDataFlowingMs, kDataBlockMs);
    }
}

void TCapiCore::receiveWaiting() {
    if (receiveWatch_ == nullptr || ShuttingDown()) {
        return;
    }
    // The turn's look that found the descriptor readable is the first fetch's look too.
    if (fetchWaiting(0, receiveWatch_->readableForCertain()) != 0) {
        if (CheckConnectionLost()) {
            // The server is gone: the descriptor stays readable with nothing in it.
            stopReceiveOnLoop();
        } else {
            fallBackToReceiveThread();
        }
    }
    HandleQueuedMessages();
}

std::uint16_t TCapiCore::fetchWaiting(int timeoutMs, bool readable) {
    // The library's get blocks on a descriptor with nothing to read: it is asked only for
    // what the descriptor shows, until nothing more waits.
    for (int fetched = 0; fetched < kReceiveBatch; ++fetched) {
        pollfd look{receiveFd_, POLLIN, 0};
        if ((fetched > 0 || !readable) && ::poll(&look, 1, fetched == 0 ? timeoutMs : 0) <= 0) {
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
            if (CheckConnectionLost()) {
                stopReceiveOnLoop();
                return false;  // no confirmation comes from a server that is gone
            }
            fallBackToReceiveThread();
        }
    }
    return true;
}

void TCapiCore::fallBackToReceiveThread() {
    // The thread reports the failure (once for each run of failures) and retries at its pace.
    stopReceiveOnLoop();
    if (!ShuttingDown() && !waitThread_) {
        try {
            waitThread_ = TWin32Thread::Create<TCapiWaitForSignalThread>(false, *this);
        } catch (const std::system_error& e) {
            // Nothing receives now; the loss of the connection is found by the next request.
            Trace(std::string("the CAPI receive thread could not be started: ") + e.what());
        }
    }
}

}  // namespace korvane
