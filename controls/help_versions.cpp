/*
 * Turns a file version text into a release name by looking it up in one of two tables. Both
 * lookups parse the text first and return an empty string when that fails, then walk their table
 * from the top and take the first entry the version reaches. The order of the entries is therefore
 * part of the logic: a newer version also reaches the older entries below its own. The browser
 * lookup first moves the numbers of some old versions into their usual places. Nothing is kept
 * between calls.
 */
#include "controls/help_versions.h"

#include <charconv>
#include <cstdio>

namespace korvane {

namespace {

// One table row: `from` is the lowest version that gets `name`, and the row above it sets where
// its range ends.
struct Release {
    TFileVersion from;
    const char* name;
};

// From the newest: the first release whose version is not above the file's names it.
constexpr Release kHtmlHelpReleases[] = {
    {{{5, 2, 3626, 0}}, "1.4"},    {{{4, 74, 9273, 0}}, "1.33"}, {{{4, 74, 8857, 0}}, "1.32"},
    {{{4, 74, 8793, 0}}, "1.31"},  {{{4, 74, 8702, 0}}, "1.3"},  {{{4, 73, 8561, 0}}, "1.22"},
    {{{4, 73, 8474, 0}}, "1.21a"}, {{{4, 73, 8412, 0}}, "1.21"}, {{{4, 73, 8252, 0}}, "1.2"},
    {{{4, 72, 8164, 0}}, "1.1b"},  {{{4, 72, 7325, 0}}, "1.1a"}, {{{4, 72, 7323, 0}}, "1.1"},
    {{{4, 72, 7290, 0}}, "1.0"},
};
// Kept out of the table because its name holds for this exact version: 5.2.3668.0 is still "1.4",
// and 5.2.3669.1 is already "> 1.4a".
constexpr TFileVersion kHtmlHelp14a{{5, 2, 3669, 0}};

// The releases' component versions as their installations leave them.
constexpr Release kBrowserReleases[] = {
    {{{6, 0, 3790, 0}}, "Internet Explorer 6 (Windows Server 2003)"},
    {{{6, 0, 3718, 0}}, "Internet Explorer 6 (Windows Server 2003 RC2)"},
    {{{6, 0, 3663, 0}}, "Internet Explorer 6 (Windows Server 2003 RC1)"},
    {{{6, 0, 2900, 2180}}, "Internet Explorer 6 (Windows XP SP2)"},
    {{{6, 0, 2800, 1106}}, "Internet Explorer 6 SP1"},
    {{{6, 0, 2700, 0}}, "Internet Explorer 6 (Windows XP + minor update)"},
    {{{6, 0, 2600, 0}}, "Internet Explorer 6 (Windows XP)"},
    {{{6, 0, 2479, 6}}, "Internet Explorer 6 Public Preview (Beta) Refresh"},
    {{{6, 0, 2462, 0}}, "Internet Explorer 6 Public Preview (Beta)"},
    {{{5, 50, 4807, 2300}}, "Internet Explorer 5.5 Service Pack 2"},
    {{{5, 50, 4522, 1800}}, "Internet Explorer 5.5 Service Pack 1"},
    {{{5, 50, 4308, 2900}}, "Internet Explorer 5.5 Advanced Security Privacy Beta"},
    {{{5, 50, 4134, 600}}, "Internet Explorer 5.5"},
    {{{5, 50, 4134, 100}}, "Internet Explorer 5.5 for Windows Me (4.90.3000)"},
    {{{5, 50, 4030, 2400}}, "Internet Explorer 5.5 & Internet Tools Beta"},
    {{{5, 50, 3825, 1300}}, "Internet Explorer 5.5 Developer Preview"},
    {{{5, 0, 2920, 0}}, "Internet Explorer 5.01"},
    {{{5, 0, 2919, 3800}}, "Internet Explorer 5.01 (Windows 2000 RC2, build 5.00.2128)"},
    {{{5, 0, 2919, 800}}, "Internet Explorer 5.01 (Windows 2000 RC1, build 5.00.2072)"},
    {{{5, 0, 2721, 1400}}, "Internet Explorer 5.0 updated"},
    {{{5, 0, 2614, 3500}}, "Internet Explorer 5.0b"},
    {{{5, 0, 2314, 1003}}, "Internet Explorer 5.0a"},
    {{{5, 0, 2014, 216}}, "Internet Explorer 5.0"},
    {{{5, 0, 910, 1309}}, "Internet Explorer 5 Beta (Beta 2)"},
    {{{5, 0, 518, 10}}, "Internet Explorer 5 Developer Preview (Beta 1)"},
    {{{4, 72, 3612, 1713}}, "Internet Explorer 4.01 Service Pack 2 (SP2)"},
    {{{4, 72, 3110, 8}}, "Internet Explorer 4.01 Service Pack 1 (SP1)"},
    {{{4, 72, 2106, 8}}, "Internet Explorer 4.01"},
    {{{4, 71, 1712, 6}}, "Internet Explorer 4.0"},
    {{{4, 71, 1008, 3}}, "Internet Explorer 4.0 Platform Preview 2.0 (PP2)"},
    {{{4, 71, 544, 0}}, "Internet Explorer 4.0 Platform Preview 1.0 (PP1)"},
    {{{4, 70, 1300, 0}}, "Internet Explorer 3.02"},
    {{{4, 70, 1215, 0}}, "Internet Explorer 3.01"},
    {{{4, 70, 1158, 0}}, "Internet Explorer 3.0 (OSR2)"},
    {{{4, 70, 1155, 0}}, "Internet Explorer 3.0"},
    {{{4, 40, 520, 0}}, "Internet Explorer 2.0"},
    {{{4, 40, 308, 0}}, "Internet Explorer 1.0 (Plus!)"},
};

}  // namespace

std::optional<TFileVersion> ParseFileVersion(std::string_view text) {
    TFileVersion version;
    const char* at = text.data();
    const char* const end = text.data() + text.size();
    for (std::size_t part = 0; part < version.Parts.size(); ++part) {
        if (part > 0) {
            // Too few parts end here: "5.2.3669" is used up before the fourth part, and a missing
            // part is not taken as 0.
            if (at == end || *at != '.') {
                return std::nullopt;
            }
            ++at;
        }
        const auto [next, error] = std::from_chars(at, end, version.Parts[part]);
        // from_chars accepts no sign or blank here and reports a value too big for 32 bits. The
        // last test limits a part to 16 bits: 65535 passes, 65536 fails.
        if (error != std::errc() || next == at || version.Parts[part] > 0xFFFF) {
            return std::nullopt;
        }
        at = next;
    }
    // Text left after the fourth part, as in "5.2.3669.0.1" or a blank at the end, rejects the
    // whole version.
    if (at != end) {
        return std::nullopt;
    }
    return version;
}

std::string FileVersionText(const TFileVersion& version) {
    // Four numbers of at most ten digits, three points and the closing zero take 44 bytes, so the
    // text is not cut.
    char text[48];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", version.Parts[0], version.Parts[1],
                  version.Parts[2], version.Parts[3]);
    return text;
}

TFileVersion BrowserComponentVersion(TFileVersion version) {
    // 4.70.0.1300 becomes 4.70.1300.0 and is found as 3.02; unchanged, it would fall below the
    // 4.70 entries and be named 2.0.
    if (version.Parts[0] == 4 && version.Parts[1] < 71 && version.Parts[2] == 0) {
        version.Parts[2] = version.Parts[3];
        version.Parts[3] = 0;
    }
    return version;
}

std::string HtmlHelpReleaseName(std::string_view versionText) {
    const std::optional<TFileVersion> version = ParseFileVersion(versionText);
    if (!version) {
        return {};
    }
    // Both tests must come before the loop, which would give these versions the name of its first
    // entry, "1.4".
    if (*version > kHtmlHelp14a) {
        return "> 1.4a";
    }
    if (*version == kHtmlHelp14a) {
        return "1.4a";
    }
    for (const Release& release : kHtmlHelpReleases) {
        if (*version >= release.from) {
            return release.name;
        }
    }
    return "< 1.0";
}

std::string BrowserReleaseName(std::string_view versionText) {
    const std::optional<TFileVersion> read = ParseFileVersion(versionText);
    if (!read) {
        return {};
    }
    const TFileVersion version = BrowserComponentVersion(*read);
    // Without this test version 7 and above would get the name of the first entry, a release of 6.
    if (version.Parts[0] >= 7) {
        return ">= Internet Explorer " + FileVersionText(version);
    }
    for (const Release& release : kBrowserReleases) {
        if (version >= release.from) {
            return release.name;
        }
    }
    return "< Internet Explorer 1.0 (Plus!)";
}

}  // namespace korvane
