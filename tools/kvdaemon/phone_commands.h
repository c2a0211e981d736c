// The telephone window's call buttons for a program that drives kvdaemon (a test, a script):
// with --commands every line of standard input is one action of the window (dial, accept,
// reject, hang up, hold, retrieve, park, unpark, toggle, conference, transfer, recording, the
// answering machine), carried out on the daemon's thread with the engine calls the window
// makes, and answered on standard output. "lines" shows the state of every call line, so
// that a driver can wait for a state instead of guessing how long a step takes.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "daemon/kv20_daemon.h"
#include "platform/msg/message_loop.h"

namespace kvdaemon {

class PhoneCommands {
  public:
    // Reads commands from `input` (not owned; left open) until its end.
    PhoneCommands(korvane::platform::MessageLoop& loop, korvane::TISDNDmnKV20& daemon, int input,
                  std::FILE* out);
    PhoneCommands(const PhoneCommands&) = delete;
    PhoneCommands& operator=(const PhoneCommands&) = delete;

    // One command line; the reply lines, each without its "kvdaemon: " and line end. The last
    // one begins "ok" or "error".
    std::vector<std::string> execute(const std::string& line);
    // The help text of the commands.
    static const char* help();

  private:
    void readable();
    // "line N state S "text" in|out|- own NUMBER remote NUMBER connected 0|1 ..." for every
    // call line.
    std::vector<std::string> lineStates() const;
    bool applyRecording(std::uint32_t line, bool on);

    korvane::TISDNDmnKV20& daemon_;
    int input_;
    std::FILE* out_;
    std::string pending_;
    std::unique_ptr<korvane::platform::DescriptorWatch> watch_;
};

}  // namespace kvdaemon
