// The parameter text an answering-machine script runs with: ten lines "Key=Value", each in
// double quotes, joined by ", ". A quote inside a value is doubled, so that a profile's
// name or file name can never end its line early or add a line of its own.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "foundation/records/voice_box_records.h"

namespace korvane {

// `soundFile` (when given) maps each of the profile's sound files to the file to play.
std::string ScriptParamsText(const TJVoiceBoxData& profile, const std::string& recordingFile,
                             const std::function<std::string(const std::string&)>& soundFile = {});

// One item in double quotes, quotes inside doubled.
std::string QuotedItem(std::string_view text);

}  // namespace korvane
