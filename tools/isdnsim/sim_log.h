#pragma once
// The simulator's log: one line per CAPI message in each direction (the library's trace
// text), and one line per network event, each with the wall-clock time.

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>

namespace isdnsim {

class SimLog {
  public:
    // Lines go to `out` (may be null: messages are then not formatted at all); errors also
    // go to `errors` when given.
    SimLog(std::ostream* out, std::ostream* errors) : out_(out), errors_(errors) {}

    bool logsMessages() const { return out_ != nullptr && messages_; }
    void setLogData(bool on) { data_ = on; }
    void setLogMessages(bool on) { messages_ = on; }
    // Runs before each line is written (a log file that starts anew when full).
    void setBeforeLine(std::function<void()> hook) { beforeLine_ = std::move(hook); }
    // A message to (">") or from ("<") application `app`; DATA_B3 only when data logging is on.
    void message(char direction, unsigned app, const std::uint8_t* message);
    void event(const std::string& text);
    void error(const std::string& text);

  private:
    void line(const std::string& text);
    std::ostream* out_;
    std::ostream* errors_;
    bool data_ = true;
    bool messages_ = true;
    std::function<void()> beforeLine_;
};

}  // namespace isdnsim
