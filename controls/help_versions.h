// The release names the help log gives the help viewer and the browser component behind it:
// a file version (major.minor.release.build) looked up in the tables of the releases, newest
// first.
#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korvane {

struct TFileVersion {
    std::array<std::uint32_t, 4> Parts{};

    // Compared part by part, major first.
    auto operator<=>(const TFileVersion&) const = default;
};

// "5.2.3669.0" (four decimal numbers joined by points); nothing for any other text.
std::optional<TFileVersion> ParseFileVersion(std::string_view text);
std::string FileVersionText(const TFileVersion& version);

// The browser component's file of versions 4.0 to 4.70 keeps the release in the build's
// place: 4.(below 71).0.x becomes 4.(minor).x.0. Other versions stay as they are.
TFileVersion BrowserComponentVersion(TFileVersion version);

// The help viewer's release for its file version: "1.4a", "> 1.4a", "< 1.0"...; empty for an
// empty or unreadable version.
std::string HtmlHelpReleaseName(std::string_view versionText);
// The browser's release for its component's file version (before BrowserComponentVersion):
// "Internet Explorer 6 SP1", ">= Internet Explorer 7.0.5730.13", "< Internet Explorer 1.0
// (Plus!)"; empty for an empty or unreadable version.
std::string BrowserReleaseName(std::string_view versionText);

}  // namespace korvane
