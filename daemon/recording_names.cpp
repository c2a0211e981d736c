#include "daemon/recording_names.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "daemon/professional_options.h"
#include "foundation/format.h"

namespace korvane {

namespace {

constexpr std::string_view kRefused = "\\/:*?\"<>|";
constexpr int kMaxNumbered = 100000;

bool taken(const std::filesystem::path& path) {
    std::error_code ignored;
    return std::filesystem::exists(path, ignored);
}

std::string trimmed(std::string text) {
    const auto first = text.find_first_not_of(". ");
    if (first == std::string::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(". ");
    return text.substr(first, last - first + 1);
}

}  // namespace

std::string SanitizeFileName(std::string_view name) {
    std::string out;
    for (const char c : name) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F || kRefused.find(c) != std::string_view::npos) {
            continue;
        }
        out.push_back(c);
    }
    return trimmed(out);
}

std::string BuildRecordingFileName(const std::string& folder, const TRecordingNameParts& parts) {
    if (folder.empty()) {
        return {};
    }
    const std::string extension = parts.Mp3 ? ".MP3" : ".WAV";
    const std::string prefix =
        parts.AddPrefix ? kRecordingPrefixes[parts.Kind == 1 ? 1 : 0] : std::string();
    const DateTimeParts t = DecodeDateTime(parts.Start);
    const std::string date = formatText("%02d.%02d.%04d", t.Day, t.Month, t.Year);
    const std::string party = !parts.Name.empty()     ? parts.Name + " "
                              : !parts.Number.empty() ? parts.Number + " "
                                                      : std::string();
    std::string base;
    bool numbered = false;
    switch (parts.Convention) {
        case 1:
            base = formatText("%s - [%s] %s- %s, %02dh%02dm%02ds", parts.OwnNumber.c_str(),
                              parts.Number.c_str(), party.c_str(), date.c_str(), t.Hour, t.Minute,
                              t.Second);
            break;
        case 2:
            base = formatText("%04d%02d%02d%02d%02d", t.Year, t.Month, t.Day, t.Hour, t.Minute);
            break;
        case 3:
            base =
                formatText("%s, %02d:%02d:%02d - %s - [%s] %s", date.c_str(), t.Hour, t.Minute,
                           t.Second, parts.OwnNumber.c_str(), parts.Number.c_str(), party.c_str());
            break;
        default:
            base = "tape";
            numbered = true;
            break;
    }
    base = SanitizeFileName(prefix + base);
    if (base.empty()) {
        return {};
    }
    const std::filesystem::path dir(folder);
    for (int n = numbered ? 1 : 0; n < kMaxNumbered; ++n) {
        const std::string name =
            base + (n == 0 ? std::string() : formatText(numbered ? "%d" : " (%d)", n)) + extension;
        const std::filesystem::path path = dir / name;
        // The name is one component: it cannot leave the folder.
        if (path.parent_path() != dir || path.filename() != name) {
            return {};
        }
        if (!taken(path)) {
            return path.string();
        }
    }
    return {};
}

}  // namespace korvane
