#pragma once
// ESystemFailure: an error of the system with its number (errno, 0 when the system gave none)
// beside a text for the trace. The windows tell the user the system's reason in the user's
// language, never this text.

#include <stdexcept>
#include <string>

namespace korvane::platform {

class ESystemFailure : public std::runtime_error {
  public:
    explicit ESystemFailure(const std::string& text, int error = 0)
        : std::runtime_error(text), error_(error) {}
    int SystemError() const { return error_; }

  private:
    int error_;
};

}  // namespace korvane::platform
