// TISDNDaemonCommandLine: turns command-line switches into the command record.
//
// A switch is a word of at least two characters that begins with "-" or "/"; its letter
// (the second character, in upper case) selects what it sets, the rest of the word is its
// value. Later words overwrite what earlier words set. The program's own command line, a
// remote command and the provider's start line ("-m -q") are all parsed here.
#pragma once

#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "daemon/command_options.h"

namespace korvane {

// A number in a switch (-CFB, -S...=) is not an integer. Words before it have been applied.
class EConvertError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Whether a program argument asks for the program's help ("--help", "-?" or "/?"). "-h" is
// no such word: switches take either case, and -h hangs up like -H.
bool IsHelpRequest(std::string_view word);

class TISDNDaemonCommandLine {
  public:
    // Create: a cleared record.
    TISDNDaemonCommandLine() = default;

    // Zero-fills the record.
    void Clear() { options_ = TDaemonCommandOptions{}; }
    // Splits `text` into blank-separated words and passes each, in order, to ParseSwitch.
    // Raises EConvertError for a switch whose number is no integer.
    void Parse(std::string_view text);
    // Passes a program's arguments, in order and each as it came, to ParseSwitch: a switch
    // with blanks in it ("-N+49 (30) 123456") stays one switch. Raises as Parse does.
    void ParseArguments(std::span<const std::string> arguments);
    // True when `word` is a switch (and applies it); false and nothing changes otherwise.
    bool ParseSwitch(std::string_view word);

    TDaemonCommandOptions& Options() { return options_; }
    const TDaemonCommandOptions& Options() const { return options_; }

  private:
    void parseCallForwarding(std::string_view word, std::string_view rest);
    void parseSetting(std::string_view rest);

    TDaemonCommandOptions options_;
};

}  // namespace korvane
