// QtMessageBridge: runs the core's message loop inside Qt's event loop.
//
// The window thread owns both loops. Qt watches the message loop's wake-up descriptor
// (a QSocketNotifier) and handles whatever waits as soon as it becomes readable: posts and
// sends from other threads reach their targets within one turn of Qt's loop. A single-shot
// QTimer wakes Qt for the message loop's next timer. The descriptors the message loop
// watches get a QSocketNotifier each, kept current as they change. Sends from the window thread to
// its own targets are direct calls, as before.
//
// A posted message whose handler throws must not unwind through Qt's event loop: the
// exception goes to the error handler (by default it is traced and dropped) and the
// messages behind it are still handled.
#pragma once

#include <QSocketNotifier>
#include <QTimer>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

#include "platform/msg/message_loop.h"

namespace korvane {

class QtMessageBridge {
  public:
    // On the loop's thread, which must be the thread of the QCoreApplication.
    explicit QtMessageBridge(platform::MessageLoop& loop);
    ~QtMessageBridge();
    QtMessageBridge(const QtMessageBridge&) = delete;
    QtMessageBridge& operator=(const QtMessageBridge&) = delete;

    using ErrorHandler = std::function<void(std::exception_ptr)>;
    void setErrorHandler(ErrorHandler handler) { onError_ = std::move(handler); }

    platform::MessageLoop& loop() { return loop_; }
    // Handles what waits now and re-arms the timer; the descriptor does this by itself.
    void serve();

  private:
    void armTimer();
    // One notifier for each descriptor the loop watches.
    void followWatchedDescriptors();

    platform::MessageLoop& loop_;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::unique_ptr<QTimer> timer_;
    std::vector<std::unique_ptr<QSocketNotifier>> descriptorNotifiers_;
    ErrorHandler onError_;
};

}  // namespace korvane
