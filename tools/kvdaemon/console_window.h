// The console client window of kvdaemon: a message target registered with the daemon that
// prints every daemon message decoded, one line each with a time stamp: the message's name,
// its line and, for line data, errors and traces, the texts. Trace notices also go into the
// trace file, as the windowed program's hidden main form writes them.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "daemon/isdn_daemon.h"
#include "platform/msg/message_loop.h"

namespace kvdaemon {

class ConsoleWindow {
  public:
    ConsoleWindow(korvane::platform::MessageLoop& loop, korvane::TISDNDaemon& daemon,
                  std::FILE* out);
    ~ConsoleWindow();
    ConsoleWindow(const ConsoleWindow&) = delete;
    ConsoleWindow& operator=(const ConsoleWindow&) = delete;

    korvane::platform::TargetHandle handle() const { return target_.handle(); }
    // The last error the daemon reported (service: text, UTF-8), for the failure message.
    const std::string& lastError() const { return lastError_; }
    // Called when the daemon asks the program to end.
    std::function<void()> onTerminate;
    // Whether the one-second ticks are printed too (they would bury what matters).
    bool printTicks = false;
    // Until a start knows whether another telephone runs, what the console would print
    // waits: a start that goes on shows it all once its services start (or at
    // releaseHeldStart); one that only hands its command line over shows nothing of a start
    // of its own, only the errors it met (at dropHeldStart, after saying so).
    void holdStart();
    void releaseHeldStart();
    void dropHeldStart();

  private:
    korvane::platform::LResult handle(const korvane::platform::Message& message);
    std::string describe(const korvane::platform::Message& message);

    void print(const std::string& line);

    korvane::TISDNDaemon& daemon_;
    std::FILE* out_;
    bool holdingStart_ = false;
    struct HeldLine {
        std::uint32_t msg;
        std::string text;
    };
    std::vector<HeldLine> heldStart_;
    std::string lastError_;
    korvane::platform::MessageTarget target_;
};

// "hh:mm:ss.mmm" of the local time.
std::string timeStamp();

}  // namespace kvdaemon
