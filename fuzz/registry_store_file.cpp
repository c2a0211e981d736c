// Fuzzes the reader of the settings store's file format. Inputs that begin with the magic
// are read as whole files; other inputs are wrapped in a valid header and checksum, so that
// the key parser behind the checksum is reached too. A decoded tree must encode to a file
// that decodes to the same tree.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/registry/store_file.h"

using namespace korvane::platform;

namespace {

std::string wrapBody(std::string_view body) {
    std::string out("KVRG\x01\x00\x00\x00", 8);
    const auto n = static_cast<std::uint32_t>(body.size());
    for (int s = 0; s < 32; s += 8)
        out.push_back(static_cast<char>((n >> s) & 0xFF));
    out += body;
    const std::uint32_t c = crc32(body);
    for (int s = 0; s < 32; s += 8)
        out.push_back(static_cast<char>((c >> s) & 0xFF));
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::string file = input.substr(0, 4) == "KVRG" ? std::string(input) : wrapBody(input);
    RegKeyNode root;
    std::string why;
    if (decodeStoreFile(file, root, why) == kRegSuccess) {
        RegKeyNode again;
        if (decodeStoreFile(encodeStoreFile(root), again, why) != kRegSuccess || !(again == root)) {
            std::abort();
        }
    }
    return 0;
}
