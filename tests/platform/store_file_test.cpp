// The store's file format: a tree comes back as it was written, and damaged bytes are
// refused with a reason instead of being read as settings.

#include "platform/registry/store_file.h"

#include <gtest/gtest.h>

namespace korvane::platform {
namespace {

// Encodes a small tree, decodes it again, then feeds the decoder bytes that are cut short, altered
// in one place or built by hand. The refusals go from the header through the checksum to the
// structure behind a right checksum. decodeStoreFile answers through its return code, the reason
// and the output tree, so each call gets a fresh string and tree.
RegKeyNode sampleTree() {
    RegKeyNode root;
    RegKeyNode& app = createKey(root, {"Software", "Firm", "App"});
    app.setValue("", kRegSz, {'d', 0});
    app.setValue("Count", kRegDword, {42, 0, 0, 0});
    // 300 bytes do not fit a one-byte length (300 is 0x012C), so a size cut to its low byte would
    // show.
    app.setValue("Blob", kRegBinary, std::vector<std::uint8_t>(300, 7));
    // "Another" is created after "App" but sorts before it. The decoder refuses subkeys out of
    // order, so the round trip also proves that they are written sorted.
    createKey(root, {"Software", "Another"}).setValue("x", 11, {1, 2, 3, 4, 5, 6, 7, 8});
    return root;
}

TEST(StoreFile, TreeComesBackAsWritten) {
    const RegKeyNode tree = sampleTree();
    const std::string bytes = encodeStoreFile(tree);
    EXPECT_EQ(bytes.substr(0, 4), "KVRG");
    RegKeyNode back;
    std::string why;
    ASSERT_EQ(decodeStoreFile(bytes, back, why), kRegSuccess) << why;
    EXPECT_EQ(back, tree);
}

TEST(StoreFile, EveryTruncationIsRefused) {
    const std::string bytes = encodeStoreFile(sampleTree());
    // Stops one short of the full size, the only length that must be accepted.
    for (std::size_t length = 0; length < bytes.size(); ++length) {
        RegKeyNode back;
        std::string why;
        EXPECT_EQ(decodeStoreFile(std::string_view(bytes).substr(0, length), back, why),
                  kRegCorrupt)
            << length;
        EXPECT_FALSE(why.empty());
        // A refusal must not leave a half-read tree behind.
        EXPECT_EQ(back, RegKeyNode{});
    }
}

TEST(StoreFile, DamagedBytesAreRefusedWithAReason) {
    const std::string good = encodeStoreFile(sampleTree());
    struct Case {
        const char* name;
        std::size_t offset;
        char value;
        const char* reason;
    };
    // The body starts at offset 12, so byte 30 is body byte 18, the 'r' of "Software". The altered
    // name is still well formed, and only the checksum gives it away.
    const Case cases[] = {
        {"magic", 0, 'X', "not a settings store"},
        {"version", 4, 2, "format version"},
        {"length", 8, 1, "length"},
        {"body byte", 30, 'Z', "checksum"},
    };
    for (const auto& c : cases) {
        std::string bad = good;
        bad[c.offset] = c.value;
        RegKeyNode back;
        std::string why;
        EXPECT_EQ(decodeStoreFile(bad, back, why), kRegCorrupt) << c.name;
        EXPECT_NE(why.find(c.reason), std::string::npos) << c.name << ": " << why;
    }
}

TEST(StoreFile, StructuralFaultsBehindAValidChecksumAreRefused) {
    // Build bodies by hand so that the checksum is right but the content is not.
    auto wrap = [](const std::string& body) {
        std::string out = "KVRG";
        // The length is passed because a plain literal would end at its first zero byte.
        out += std::string("\x01\x00\x00\x00", 4);
        const auto n = static_cast<std::uint32_t>(body.size());
        // Low byte first: a body of 10 bytes gives 0A 00 00 00.
        for (int s = 0; s < 32; s += 8)
            out.push_back(static_cast<char>((n >> s) & 0xFF));
        out += body;
        // Covers the body alone, not the header.
        const std::uint32_t c = crc32(body);
        for (int s = 0; s < 32; s += 8)
            out.push_back(static_cast<char>((c >> s) & 0xFF));
        return out;
    };
    const std::string noValues("\0\0\0\0", 4);
    // A key is a two-byte name length, the name, the value count and the subkeys with their count
    // in front. Names must stay below 256 bytes, as the high length byte is fixed at 0.
    auto key = [&](const std::string& name, const std::string& subkeys) {
        std::string k;
        k.push_back(static_cast<char>(name.size()));
        k.push_back(0);
        return k + name + noValues + subkeys;
    };
    auto count = [](int n) { return std::string(1, static_cast<char>(n)) + std::string(3, '\0'); };
    struct Case {
        const char* name;
        std::string body;
    };
    // "a" and "A" count as repeated because key names are compared without regard to case. The
    // last body claims 4294967295 values and then ends.
    const Case cases[] = {
        {"root with a name", key("r", count(0))},
        {"subkeys out of order", key("", count(2) + key("b", count(0)) + key("a", count(0)))},
        {"repeated subkey", key("", count(2) + key("a", count(0)) + key("A", count(0)))},
        {"backslash in a key name", key("", count(1) + key("a\\b", count(0)))},
        {"bytes after the root", key("", count(0)) + "x"},
        {"huge value count", std::string("\0\0\xFF\xFF\xFF\xFF", 6)},
    };
    for (const auto& c : cases) {
        RegKeyNode back;
        std::string why;
        EXPECT_EQ(decodeStoreFile(wrap(c.body), back, why), kRegCorrupt) << c.name;
    }
    // The same helpers must also yield an accepted file, or the cases above could be refused for a
    // mistake in the helpers.
    RegKeyNode back;
    std::string why;
    EXPECT_EQ(decodeStoreFile(wrap(key("", count(1) + key("a", count(0)))), back, why), kRegSuccess)
        << why;
}

TEST(StoreFile, CrcMatchesTheStandardCheckValue) {
    // wrap() uses the same crc32 as the code under test, so only a fixed value from outside can
    // show a wrong polynomial or bit order.
    EXPECT_EQ(crc32("123456789"), 0xCBF43926u);
}

}  // namespace
}  // namespace korvane::platform
