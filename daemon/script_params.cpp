/*
 * Turns a voice box profile and a recording's file name into one parameter text: the pairs are
 * gathered in a fixed order, then each is quoted whole, key included, and joined.
 */
#include "daemon/script_params.h"

#include <utility>
#include <vector>

namespace korvane {

std::string QuotedItem(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        out.push_back(c);
        // The quote itself is already out, so one more doubles it: a"b becomes "a""b".
        if (c == '"') {
            out.push_back('"');
        }
    }
    return out + "\"";
}

std::string ScriptParamsText(const TJVoiceBoxData& profile, const std::string& recordingFile,
                             const std::function<std::string(const std::string&)>& soundFile) {
    const auto flag = [](bool on) { return std::string(on ? "1" : "0"); };
    // Calling an empty std::function would throw, so without a mapping the profile's file name
    // passes unchanged.
    const auto sound = [&](const std::string& file) { return soundFile ? soundFile(file) : file; };
    const std::vector<std::pair<const char*, std::string>> lines = {
        {"ScriptDescription", profile.Name},
        {"DelayUntilAccept", std::to_string(profile.DelayUntilAccept)},
        {"HardReject", flag(profile.HardReject > 0)},
        {"AnnouncementFile", sound(profile.AnnouncementFile)},
        {"BeepFile", sound(profile.BeepFile)},
        {"RecordingFile", recordingFile},
        {"BeforeHangUpAnnouncementFile", sound(profile.BeforeHangUpAnnouncementFile)},
        {"MaxRecordTime", std::to_string(profile.MaxRecordTime)},
        {"AnnouncementOnly", flag(profile.AnnouncementOnly != 0)},
        {"StartRecordingWithAnnouncement", flag(profile.StartRecordingWithAnnouncement != 0)},
    };
    std::string text;
    for (const auto& [key, value] : lines) {
        // Even an item with an empty value has its key and quotes, so the text is empty only
        // before the first one.
        if (!text.empty()) {
            text += ", ";
        }
        text += QuotedItem(std::string(key) + "=" + value);
    }
    return text;
}

}  // namespace korvane
