#include "daemon/recording_names.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "daemon/professional_options.h"
#include "foundation/format.h"
#include "foundation/text.h"

namespace korvane {

namespace {

constexpr std::string_view kRefused = "\\/:*?\"<>|";
// The five bytes Windows-1252 leaves undefined: they would become control characters.
constexpr std::string_view kUndefinedCp1252 = "\x81\x8D\x8F\x90\x9D";
constexpr int kMaxNumbered = 100000;
// NAME_MAX of the usual file systems, for a folder that does not say.
constexpr std::size_t kDefaultNameMax = 255;
// The shortest part of the name that is kept before the number and extension.
constexpr std::size_t kShortestBase = 8;

bool taken(const std::filesystem::path& path) {
    std::error_code ignored;
    return std::filesystem::exists(std::filesystem::symlink_status(path, ignored));
}

bool refusedByte(unsigned char u) {
    return u < 0x20 || u == 0x7F || kRefused.find(static_cast<char>(u)) != std::string_view::npos;
}

std::string trimmed(std::string text) {
    const auto first = text.find_first_not_of(". ");
    if (first == std::string::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(". ");
    return text.substr(first, last - first + 1);
}

// The longest file name in bytes that `folder`'s file system takes.
std::size_t nameLimit(const std::string& folder) {
    const long limit = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    return limit > 0 ? static_cast<std::size_t>(limit) : kDefaultNameMax;
}

// `utf8` cut to at most `bytes` bytes, never inside a character, without the dots and
// blanks a cut may leave at its end.
std::string cutUtf8(const std::string& utf8, std::size_t bytes) {
    if (utf8.size() <= bytes) {
        return utf8;
    }
    std::size_t end = bytes;
    while (end > 0 && (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80) {
        --end;  // a continuation byte: the character began before
    }
    return trimmed(utf8.substr(0, end));
}

}  // namespace

std::string SanitizeFileName(std::string_view name) {
    std::string out;
    for (const char c : name) {
        if (refusedByte(static_cast<unsigned char>(c)) ||
            kUndefinedCp1252.find(c) != std::string_view::npos) {
            continue;
        }
        out.push_back(c);
    }
    return trimmed(out);
}

bool IsPlainFileName(std::string_view name) {
    return !name.empty() && std::none_of(name.begin(), name.end(), [](char c) {
        return refusedByte(static_cast<unsigned char>(c));
    }) && trimmed(std::string(name)).size() == name.size();
}

std::string BuildRecordingFileName(const std::string& folder, const TRecordingNameParts& parts,
                                   std::size_t maxPathBytes) {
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
    // Names on disk are UTF-8, as every other program of the desktop reads them.
    base = cp1252ToUtf8(SanitizeFileName(prefix + base));
    if (base.empty()) {
        return {};
    }
    const std::filesystem::path dir(folder);
    const std::size_t pathRoom =
        dir.string().size() + 1 < maxPathBytes ? maxPathBytes - dir.string().size() - 1 : 0;
    const std::size_t room = std::min(nameLimit(folder), pathRoom);
    for (int n = numbered ? 1 : 0; n < kMaxNumbered; ++n) {
        const std::string suffix =
            (n == 0 ? std::string() : formatText(numbered ? "%d" : " (%d)", n)) + extension;
        if (room < suffix.size() + std::min(base.size(), kShortestBase)) {
            return {};
        }
        const std::string cut = cutUtf8(base, room - suffix.size());
        if (cut.empty()) {
            return {};
        }
        const std::string name = cut + suffix;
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
