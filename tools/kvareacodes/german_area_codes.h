// The German area codes (Ortsnetzkennzahlen) and their place names, read from libphonenumber:
// its numbering plan says where an area code ends, its offline geocoder names the place.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace korvane::tools {

struct AreaCode {
    std::string Prefix;  // with the trunk prefix: "030", "033203"
    std::string Name;    // UTF-8, as the geocoder gives it: "Kleinmachnow"
};

struct AreaCodeScan {
    std::vector<AreaCode> Codes;         // sorted by prefix
    std::vector<std::string> Unnamed;    // area codes for which the geocoder has no name
    std::vector<std::string> Ambiguous;  // codes whose numbers the geocoder names differently
    std::size_t Probes = 0;              // numbers tried
};

// Walks the fixed-line numbering plan below `under` (national digits after the trunk 0,
// for example "332"; empty for the whole plan). `language` is the geocoder's language ("de"
// gives "München", "en" "Munich"). `progress` is told each first digit as its walk begins.
AreaCodeScan ScanGermanAreaCodes(const std::string& under, const std::string& language,
                                 const std::function<void(char digit)>& progress = {});

}  // namespace korvane::tools
