#pragma once
// The file format of one root of the store. Little-endian, field by field:
//
//   "KVRG"            4 bytes magic
//   version           u16 (1)
//   reserved          u16 (0)
//   body length       u32
//   body              the root key, see below
//   checksum          u32, CRC-32 (IEEE) of the body
//
// A key is: name length u16, name bytes (empty for the root); value count u32, then per value
// name length u16, name bytes, type u32, data length u32, data bytes; subkey count u32, then
// the subkeys, each a key in the same form. Names are Windows-1252 bytes.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/registry/key_tree.h"
#include "platform/registry/result_codes.h"

namespace korvane::platform {

// A store file larger than this is refused as damaged.
constexpr std::size_t kStoreFileMaxBytes = 256u * 1024u * 1024u;

std::string encodeStoreFile(const RegKeyNode& root);

// Decodes `bytes` into `root`. kRegSuccess, or kRegCorrupt with `detail` saying what is wrong
// (then `root` is left empty). Never reads outside `bytes`.
RegResult decodeStoreFile(std::string_view bytes, RegKeyNode& root, std::string& detail);

// CRC-32 as zlib computes it (polynomial 0xEDB88320).
std::uint32_t crc32(std::string_view bytes);

}  // namespace korvane::platform
