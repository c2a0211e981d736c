// What the tests of our message coder share when they hold it against the Linux CAPI
// library's coder: the messages of the table, the library's encoding, bytes as text.
#pragma once

#include <capiutils.h>

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "capi/coding/capi_message.h"

namespace korvane::testing {

using Bytes = std::vector<uint8_t>;

// The table indexes that hold a message.
inline std::vector<int> tableMessages() {
    std::vector<int> indexes;
    for (int i = 0; i < kCapiMessageTableSize; ++i) {
        if (!CapiMessageParameters(i).empty()) {
            indexes.push_back(i);
        }
    }
    return indexes;
}

// Command and subcommand of a table index: the one pair that CapiCommandIndex maps to it.
inline std::pair<uint8_t, uint8_t> commandOf(int index) {
    static const std::vector<std::pair<uint8_t, uint8_t>> pairs = [] {
        std::vector<std::pair<uint8_t, uint8_t>> all(kCapiMessageTableSize);
        for (int sub = 0x80; sub <= 0x83; ++sub) {
            for (int cmd = 0; cmd <= 0xFF; ++cmd) {
                const int i =
                    CapiCommandIndex(static_cast<uint8_t>(cmd), static_cast<uint8_t>(sub));
                if (i >= 0) {
                    all[static_cast<size_t>(i)] = {static_cast<uint8_t>(cmd),
                                                   static_cast<uint8_t>(sub)};
                }
            }
        }
        return all;
    }();
    return pairs[static_cast<size_t>(index)];
}

// The library's encoding of a message, cut to the length it writes.
inline Bytes encodeLibrary(_cmsg& message) {
    Bytes buffer(0x10000);
    capi_cmsg2message(&message, buffer.data());
    buffer.resize(CAPIMSG_LEN(buffer.data()));
    return buffer;
}

// "1e 00 01 ..." for readable failures.
inline std::string hex(std::span<const uint8_t> bytes) {
    std::string text;
    char h[4];
    for (uint8_t b : bytes) {
        std::snprintf(h, sizeof h, "%02x ", b);
        text += h;
    }
    return text;
}

}  // namespace korvane::testing
