#pragma once
// What a remote party does, as a script of steps separated by ";":
//   alert; wait 1000; answer; play announcement.wav; hangup
// The steps and their arguments are listed in tools/isdnsim/README.md. A script is checked
// when it is read, so that a typo fails at start-up and not in the middle of a call.

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/isdnsim/frame.h"

namespace isdnsim {

struct ScriptStep {
    std::string verb;
    std::vector<std::string> args;
    std::shared_ptr<const Bytes> audio;  // play and loop: the file's B-channel bytes
    std::string text() const;
};

using Script = std::vector<ScriptStep>;

class ScriptError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Parses a script; file names are taken relative to `baseDir`. Throws ScriptError.
Script parseScript(const std::string& text, const std::string& baseDir);
std::string scriptText(const Script& script);

// A number argument (decimal, or hex with 0x); throws ScriptError naming `what`.
unsigned parseNumber(const std::string& text, const std::string& what);

// Splits a line into words; double quotes keep spaces inside one word.
std::vector<std::string> splitWords(const std::string& text);

}  // namespace isdnsim
