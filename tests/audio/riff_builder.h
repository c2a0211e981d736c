#pragma once
// Builds RIFF files byte by byte for the reader tests.

#include <cstdint>
#include <string>
#include <vector>

namespace korvane::testing {

inline void appendLe(std::vector<std::uint8_t>& out, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
}

// One chunk: identifier, size (the body's unless given), body, pad byte when odd.
inline std::vector<std::uint8_t> chunk(const std::string& id, const std::vector<std::uint8_t>& body,
                                       std::int64_t claimedSize = -1) {
    std::vector<std::uint8_t> out(id.begin(), id.end());
    appendLe(out, static_cast<std::uint32_t>(claimedSize < 0 ? body.size() : claimedSize), 4);
    out.insert(out.end(), body.begin(), body.end());
    if (body.size() & 1u) {
        out.push_back(0);
    }
    return out;
}

// A "fmt " body: PCM with the given fields; cbSize only when withCbSize.
inline std::vector<std::uint8_t> pcmFormatBody(int rate, int bits, int channels, bool withCbSize,
                                               int cbSize = 0) {
    std::vector<std::uint8_t> body;
    appendLe(body, 1, 2);
    appendLe(body, static_cast<std::uint32_t>(channels), 2);
    appendLe(body, static_cast<std::uint32_t>(rate), 4);
    appendLe(body, static_cast<std::uint32_t>(rate * channels * bits / 8), 4);
    appendLe(body, static_cast<std::uint32_t>(channels * bits / 8), 2);
    appendLe(body, static_cast<std::uint32_t>(bits), 2);
    if (withCbSize) {
        appendLe(body, static_cast<std::uint32_t>(cbSize), 2);
    }
    return body;
}

// "RIFF" + size + form type + the chunks.
inline std::vector<std::uint8_t> riff(const std::string& form,
                                      const std::vector<std::vector<std::uint8_t>>& chunks) {
    std::vector<std::uint8_t> body(form.begin(), form.end());
    for (const auto& c : chunks) {
        body.insert(body.end(), c.begin(), c.end());
    }
    return chunk("RIFF", body);
}

}  // namespace korvane::testing
