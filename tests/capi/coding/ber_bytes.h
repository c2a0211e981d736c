// Building BER components by hand in the tests: an element of one tag and its contents
// (short length form), and pieces joined; the recorded components of tests/capi/data.
#pragma once

#include <cstdint>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

namespace korvane::test {

inline std::vector<std::uint8_t> tlv(std::uint8_t tag, const std::vector<std::uint8_t>& contents) {
    std::vector<std::uint8_t> out = {tag, static_cast<std::uint8_t>(contents.size())};
    out.insert(out.end(), contents.begin(), contents.end());
    return out;
}

inline std::vector<std::uint8_t> cat(std::initializer_list<std::vector<std::uint8_t>> parts) {
    std::vector<std::uint8_t> out;
    for (const auto& p : parts) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

// Public party numbers as the ETSI layout writes them: 301 (subscriber) and 0897 (national).
inline const std::vector<std::uint8_t> kPublic301 = {0xA1, 0x08, 0x0A, 0x01, 0x04,
                                                     0x12, 0x03, '3',  '0',  '1'};
inline const std::vector<std::uint8_t> kPublic0897 = {0xA1, 0x09, 0x0A, 0x01, 0x02, 0x12,
                                                      0x04, '0',  '8',  '9',  '7'};

// A file of tests/capi/data as bytes (empty when it is missing).
inline std::vector<std::uint8_t> berFixture(const std::string& name) {
    std::ifstream in(std::string(KORVANE_TEST_DATA) + "/capi/data/" + name, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

}  // namespace korvane::test
