/*
 * Codes and decodes FACILITY parameters held as byte strings: little-endian 16-bit words, then
 * structs with a length prefix. The parsers read the function word, then hand a position to
 * structAt, which checks the bounds and moves the position on. The builders go the other way and
 * join the results of word and asFacilityStruct. A parser that fails returns nothing and sets
 * error; on success error is not touched.
 */
#include "tools/isdnsim/facility.h"

#include "tools/isdnsim/frame.h"

namespace isdnsim {
namespace {

std::string word(std::uint16_t v) {
    return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
}

// Does no bounds check: the caller makes sure that pos + 2 is within the string.
std::uint16_t wordAt(const std::string& s, std::size_t pos) {
    return readLe16(reinterpret_cast<const std::uint8_t*>(s.data() + pos));
}

// A struct inside a parameter: its contents, advancing pos; nothing when it does not fit.
std::optional<std::string> structAt(const std::string& s, std::size_t& pos) {
    if (pos >= s.size()) {
        return std::nullopt;
    }
    std::size_t length = static_cast<unsigned char>(s[pos]);
    std::size_t prefix = 1;
    // A first byte of 0xFF means that the length follows as a 16-bit word: FF 2C 01 announces 300
    // bytes after a prefix of 3.
    if (length == 0xFF) {
        if (pos + 3 > s.size()) {
            return std::nullopt;
        }
        length = wordAt(s, pos + 1);
        prefix = 3;
    }
    if (pos + prefix + length > s.size()) {
        return std::nullopt;
    }
    std::string contents = s.substr(pos + prefix, length);
    pos += prefix + length;
    return contents;
}

std::string asFacilityStruct(const std::string& contents) {
    // 255 bytes already need the long form, since a length byte of 0xFF would be read as its
    // marker.
    if (contents.size() < 255) {
        return static_cast<char>(contents.size()) + contents;
    }
    return "\xFF" + word(static_cast<std::uint16_t>(contents.size())) + contents;
}

}  // namespace

std::optional<DtmfRequest> parseDtmfRequest(const std::string& parameter, std::string& error) {
    if (parameter.size() < 2) {
        error = "DTMF parameter without a function";
        return std::nullopt;
    }
    DtmfRequest request;
    request.function = wordAt(parameter, 0);
    // Tone and gap are taken only when both words are present; a parameter of 2 to 5 bytes leaves
    // them 0 and the digits empty.
    if (parameter.size() >= 6) {
        request.toneMs = wordAt(parameter, 2);
        request.gapMs = wordAt(parameter, 4);
        std::size_t pos = 6;
        if (pos < parameter.size()) {
            const auto digits = structAt(parameter, pos);
            if (!digits) {
                error = "DTMF digits run past the parameter end";
                return std::nullopt;
            }
            request.digits = *digits;
        }
    }
    return request;
}

std::string dtmfConfirmation(std::uint16_t dtmfInfo) {
    return word(dtmfInfo);
}

std::optional<SupplementaryRequest> parseSupplementaryRequest(const std::string& parameter,
                                                              std::string& error) {
    if (parameter.size() < 2) {
        error = "supplementary-service parameter without a function";
        return std::nullopt;
    }
    SupplementaryRequest request;
    request.function = wordAt(parameter, 0);
    std::size_t pos = 2;
    if (pos < parameter.size()) {
        const auto inner = structAt(parameter, pos);
        if (!inner) {
            error = "supplementary-service parameter runs past its end";
            return std::nullopt;
        }
        request.parameter = *inner;
    }
    return request;
}

std::string supplementaryParameter(std::uint16_t function, const std::string& contents) {
    return word(function) + asFacilityStruct(contents);
}

std::string supplementaryIndication(std::uint16_t function, std::uint16_t info) {
    // For function 2 and info 0x300E the bytes are 02 00, then the struct 02 0E 30.
    return word(function) + asFacilityStruct(word(info));
}

std::string leadingStruct(const std::string& parameter) {
    std::size_t pos = 0;
    return structAt(parameter, pos).value_or(std::string());
}

std::string supplementaryConfirmation(std::uint16_t function, std::uint16_t info,
                                      const std::string& rest) {
    // One struct holds both info and rest, so its length covers the two: a rest of 4 bytes gives
    // length 6.
    return word(function) + asFacilityStruct(word(info) + rest);
}

}  // namespace isdnsim
