/*
 * Drives a platform message loop from Qt's event loop. The wake-up descriptor, the timer and the
 * notifiers of the watched descriptors all end in serve(), which processes the waiting messages
 * and then sets the timer for the loop's next one. The bridge holds the loop by reference, so the
 * loop must outlive it.
 */
#include "controls/message_bridge.h"

#include <stdexcept>

#include "foundation/trace.h"

namespace korvane {

namespace {

// An exception_ptr shows its type only when rethrown, hence the throw and catch in one place. The
// pointer must not be null.
void traceError(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        DebugWrite(std::string("EXCEPTION TRACED: ") + e.what());
    } catch (...) {
        DebugWrite("EXCEPTION TRACED: unknown exception in a message handler");
    }
}

}  // namespace

QtMessageBridge::QtMessageBridge(platform::MessageLoop& loop)
    : loop_(loop),
      notifier_(std::make_unique<QSocketNotifier>(loop.wakeFd(), QSocketNotifier::Read)),
      timer_(std::make_unique<QTimer>()),
      onError_(traceError) {
    if (!loop.isLoopThread()) {
        throw std::logic_error("the message bridge must be created on the message loop's thread");
    }
    timer_->setSingleShot(true);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { serve(); });
    QObject::connect(timer_.get(), &QTimer::timeout, [this] { serve(); });
    loop_.setWatchesChangedHandler([this] { followWatchedDescriptors(); });
    // Picks up descriptors that were watched before the handler above was set.
    followWatchedDescriptors();
    armTimer();
}

void QtMessageBridge::followWatchedDescriptors() {
    for (auto& notifier : descriptorNotifiers_) {
        // The notifier whose signal is being handled may be among them: Qt deletes it later.
        notifier->setEnabled(false);
        // Ownership leaves the unique_ptr here, so clear() below finds only empty pointers.
        notifier.release()->deleteLater();
    }
    descriptorNotifiers_.clear();
    for (const int fd : loop_.watchedDescriptors()) {
        auto notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        QObject::connect(notifier.get(), &QSocketNotifier::activated, [this, fd] {
            loop_.descriptorReadable(fd);
            serve();
        });
        descriptorNotifiers_.push_back(std::move(notifier));
    }
}

QtMessageBridge::~QtMessageBridge() {
    // The handler captures this, so the loop, which lives on, must drop it first.
    loop_.setWatchesChangedHandler({});
    for (auto& notifier : descriptorNotifiers_) {
        notifier->setEnabled(false);
    }
    notifier_->setEnabled(false);
    timer_->stop();
}

void QtMessageBridge::serve() {
    try {
        loop_.processMessages();
    } catch (...) {
        // The posts behind the failed one are still queued; come back for them at once.
        QTimer::singleShot(0, timer_.get(), [this] { serve(); });
        try {
            onError_(std::current_exception());
        } catch (...) {
            traceError(std::current_exception());
        }
    }
    armTimer();
}

void QtMessageBridge::armTimer() {
    const Millis delay = loop_.nextTimerDelay();
    if (delay == kInfinite) {
        timer_->stop();
        return;
    }
    constexpr Millis kLongest = 24 * 60 * 60 * 1000;
    // A delay of 30 hours starts a 24-hour timer; serve() then arms it again with what is left.
    timer_->start(static_cast<int>(delay < kLongest ? delay : kLongest));
}

}  // namespace korvane
