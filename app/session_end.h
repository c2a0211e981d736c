// TSessionEnd: tells the program that the desktop session ends. Two ways lead here: the
// session manager asks the program to save its state (the session may still be cancelled),
// and the signals with which a session, a service manager or a terminal ends a program
// (SIGTERM, SIGHUP, SIGINT). A signal handler may do next to nothing: it writes the signal's
// number into a pipe, whose other end is read on the window thread; there the program ends
// as it ends normally, saving what it saves then. Should the window thread not take a
// signal before the next one comes (it is stuck), that next one ends the program at once.
#pragma once

#include <signal.h>

#include <QObject>
#include <QSocketNotifier>
#include <array>
#include <functional>
#include <memory>

class QSessionManager;

namespace korvane {

class TSessionEnd : public QObject {
  public:
    // `onQuery`: the session manager asks before the session ends (nothing is ended yet).
    // `onEnd`: the program is to end now, with the signal's number. Both run on the window
    // thread. One watch at a time: a second one throws std::logic_error.
    TSessionEnd(std::function<void()> onQuery, std::function<void(int signal)> onEnd);
    ~TSessionEnd() override;
    TSessionEnd(const TSessionEnd&) = delete;
    TSessionEnd& operator=(const TSessionEnd&) = delete;

    // The signals that end the program.
    static constexpr std::array<int, 3> kSignals{SIGTERM, SIGHUP, SIGINT};

  private:
    void readSignals();

    std::function<void()> onQuery_;
    std::function<void(int)> onEnd_;
    int readEnd_ = -1;
    int writeEnd_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::array<struct sigaction, kSignals.size()> previous_{};
};

}  // namespace korvane
