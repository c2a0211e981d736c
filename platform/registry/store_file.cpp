/*
 * Turns a key tree into the bytes of one root's file and back. Encoding writes the tree depth
 * first into a body, then puts a header before it and a checksum behind it. Decoding checks size,
 * header, length and checksum in that order before it builds any node, and then still checks
 * names, counts and nesting as it recurses. The first problem ends the decode with a text saying
 * what failed and an empty tree. The fields carry no tags, so encodeKey and Decoder::key must keep
 * the same order.
 */
#include "platform/registry/store_file.h"

#include <array>

#include "platform/base/case_fold.h"

namespace korvane::platform {
namespace {

constexpr std::string_view kMagic = "KVRG";
constexpr std::uint16_t kVersion = 1;
// Magic, version, reserved field and body length: 12 bytes in front of the body.
constexpr std::size_t kHeaderSize = 4 + 2 + 2 + 4;

// Each entry is what eight single-bit steps make of one byte value, so crc32 can advance a whole
// byte at a time. For i = 128, seven shifts leave 1 and the eighth step gives 0xEDB88320.
constexpr std::array<std::uint32_t, 256> makeCrcTable() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[i] = c;
    }
    return table;
}
constexpr auto kCrcTable = makeCrcTable();

void putU16(std::string& out, std::uint16_t v) {
    // Low byte first on any machine: 0x1234 goes out as 34 12.
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>(v >> 8));
}

void putU32(std::string& out, std::uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<char>((v >> shift) & 0xFF));
}

void putName(std::string& out, std::string_view name) {
    putU16(out, static_cast<std::uint16_t>(name.size()));
    out.append(name);
}

// Subkeys are written in the order the node holds them, so they must already be sorted and free of
// duplicates, or Decoder::key refuses the file.
void encodeKey(std::string& out, const RegKeyNode& key) {
    putName(out, key.name);
    putU32(out, static_cast<std::uint32_t>(key.values.size()));
    for (const auto& value : key.values) {
        putName(out, value.name);
        putU32(out, value.type);
        putU32(out, static_cast<std::uint32_t>(value.data.size()));
        out.append(reinterpret_cast<const char*>(value.data.data()), value.data.size());
    }
    putU32(out, static_cast<std::uint32_t>(key.subkeys.size()));
    for (const auto& sub : key.subkeys)
        encodeKey(out, sub);
}

// Reads little-endian fields from a byte range; every read is checked against its end.
class Reader {
  public:
    explicit Reader(std::string_view bytes) : bytes_(bytes) {}
    // The position moves only after a successful check and so never passes the end, which keeps
    // the subtraction from wrapping. A failed read leaves both the position and v as they were.
    bool u16(std::uint16_t& v) {
        if (bytes_.size() - pos_ < 2)
            return false;
        v = static_cast<std::uint16_t>(byte(0) | byte(1) << 8);
        pos_ += 2;
        return true;
    }
    bool u32(std::uint32_t& v) {
        if (bytes_.size() - pos_ < 4)
            return false;
        v = byte(0) | byte(1) << 8 | byte(2) << 16 | static_cast<std::uint32_t>(byte(3)) << 24;
        pos_ += 4;
        return true;
    }
    bool take(std::size_t n, std::string_view& out) {
        if (bytes_.size() - pos_ < n)
            return false;
        // The view points into the input, so it is usable only while those bytes live;
        // Decoder::key copies what it keeps.
        out = bytes_.substr(pos_, n);
        pos_ += n;
        return true;
    }
    std::size_t remaining() const { return bytes_.size() - pos_; }

  private:
    // Without the cast through unsigned char, bytes from 0x80 up could be sign-extended and spoil
    // the higher bits of the number.
    std::uint32_t byte(std::size_t i) const { return static_cast<unsigned char>(bytes_[pos_ + i]); }
    std::string_view bytes_;
    std::size_t pos_ = 0;
};

struct Decoder {
    Reader in;
    std::string& detail;

    bool fail(std::string what) {
        detail = std::move(what);
        return false;
    }

    bool name(std::string_view& out, const char* what) {
        std::uint16_t length = 0;
        if (!in.u16(length) || !in.take(length, out))
            return fail(std::string("truncated ") + what);
        return true;
    }

    // Reads one key with all its descendants and leaves the position just behind it. On failure
    // the node may be half filled; decodeStoreFile then empties the root.
    bool key(RegKeyNode& node, std::size_t depth) {
        std::string_view keyName;
        if (!name(keyName, "key name"))
            return false;
        // The root must have no name, while a key below it must have a valid one.
        if (depth == 0 ? !keyName.empty() : !isValidKeyName(keyName)) {
            return fail("invalid key name at depth " + std::to_string(depth));
        }
        node.name = std::string(keyName);

        std::uint32_t valueCount = 0;
        if (!in.u32(valueCount))
            return fail("truncated value count");
        // Every value takes at least 10 bytes, so a larger count cannot be right.
        if (valueCount > in.remaining() / 10)
            return fail("value count beyond the file's end");
        for (std::uint32_t i = 0; i < valueCount; ++i) {
            std::string_view valueName;
            std::uint32_t type = 0;
            std::uint32_t length = 0;
            std::string_view data;
            if (!name(valueName, "value name"))
                return false;
            if (!in.u32(type) || !in.u32(length) || !in.take(length, data)) {
                return fail("truncated value \"" + std::string(valueName) + "\"");
            }
            // The lookup sees the values added so far, so a repeated name is caught at its second
            // occurrence.
            if (!isValidValueName(valueName) || node.findValue(valueName) != nullptr) {
                return fail("invalid or repeated value name in key \"" + node.name + "\"");
            }
            node.values.push_back(RegValue{std::string(valueName), type,
                                           std::vector<std::uint8_t>(data.begin(), data.end())});
        }

        std::uint32_t subkeyCount = 0;
        if (!in.u32(subkeyCount))
            return fail("truncated subkey count");
        // A key at the maximum depth may exist but hold no subkeys, which also bounds the
        // recursion.
        if (subkeyCount > 0 && depth >= kRegMaxKeyDepth)
            return fail("keys nested too deeply");
        // Every subkey takes at least 11 bytes.
        if (subkeyCount > in.remaining() / 11)
            return fail("subkey count beyond the file's end");
        for (std::uint32_t i = 0; i < subkeyCount; ++i) {
            RegKeyNode sub;
            if (!key(sub, depth + 1))
                return false;
            // Comparing with the last subkey is enough: when each name is greater than the one
            // before, no two can be equal.
            if (!node.subkeys.empty() &&
                compareIgnoreCase1252(node.subkeys.back().name, sub.name) >= 0) {
                return fail("subkeys of \"" + node.name + "\" out of order or repeated");
            }
            node.subkeys.push_back(std::move(sub));
        }
        return true;
    }
};

}  // namespace

std::uint32_t crc32(std::string_view bytes) {
    // Starts from all ones and inverts at the end, so empty input gives 0.
    std::uint32_t c = 0xFFFFFFFFu;
    for (char ch : bytes)
        c = kCrcTable[(c ^ static_cast<unsigned char>(ch)) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

std::string encodeStoreFile(const RegKeyNode& root) {
    // The body is built first because its length goes in front of it and its checksum behind. The
    // checksum does not cover the header.
    std::string body;
    encodeKey(body, root);
    std::string out(kMagic);
    putU16(out, kVersion);
    putU16(out, 0);
    putU32(out, static_cast<std::uint32_t>(body.size()));
    out += body;
    putU32(out, crc32(body));
    return out;
}

RegResult decodeStoreFile(std::string_view bytes, RegKeyNode& root, std::string& detail) {
    root = RegKeyNode{};
    auto corrupt = [&](std::string what) {
        detail = std::move(what);
        root = RegKeyNode{};
        return kRegCorrupt;
    };
    if (bytes.size() > kStoreFileMaxBytes)
        return corrupt("larger than the store's limit");
    Reader header(bytes);
    std::string_view magic;
    std::uint16_t version = 0;
    std::uint16_t reserved = 0;
    std::uint32_t bodyLength = 0;
    if (!header.take(4, magic) || magic != kMagic)
        return corrupt("not a settings store file");
    if (!header.u16(version) || !header.u16(reserved) || !header.u32(bodyLength)) {
        return corrupt("truncated header");
    }
    if (version != kVersion) {
        return corrupt("format version " + std::to_string(version) + " is not known");
    }
    // The header was read, so the file has at least 12 bytes, and the first test keeps the second
    // subtraction from wrapping. Exactly four bytes must follow the body: an empty root has a body
    // of 10, and 26 - 12 - 10 = 4.
    if (bodyLength > bytes.size() - kHeaderSize || bytes.size() - kHeaderSize - bodyLength != 4) {
        return corrupt("length does not match the file size");
    }
    const std::string_view body = bytes.substr(kHeaderSize, bodyLength);
    Reader trailer(bytes.substr(kHeaderSize + bodyLength));
    std::uint32_t checksum = 0;
    // The length test left exactly four bytes, so this read cannot fail.
    trailer.u32(checksum);
    if (checksum != crc32(body))
        return corrupt("checksum mismatch");

    Decoder decoder{Reader(body), detail};
    if (!decoder.key(root, 0))
        return corrupt(detail);
    if (decoder.in.remaining() != 0)
        return corrupt("bytes after the root key");
    return kRegSuccess;
}

}  // namespace korvane::platform
