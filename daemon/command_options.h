// TDaemonCommandOptions: the command record, the one form of a request to the program. The
// command line, a second start (through the single-instance channel), the remote control and
// the provider links all fill one; the daemon carries it out.
//
// On the wire it is 317 bytes of fixed layout, serialised field by field (integers
// little-endian, texts zero-terminated in fixed fields):
//   0 NumberGiven, 1 Number[41], 42 CfActivate, 43 CfDeactivate, 44 CfProcedure,
//   45 CfBasicService, 46 CfText1[41], 87 CfText2[41], 128 SwitchH, 129 SwitchX,
//   130 SwitchA, 131 Profile[21], 152 ParamGiven, 153 Param[128], 281 SwitchW,
//   282 MultiInstance, 283 SwitchM, 284 ShowSplash, 285 TransferGiven,
//   286 TransferTarget[21], 307 MicGainGiven, 308 MicGain i32, 312 SpkGainGiven,
//   313 SpkGain i32.
// A second start hands it over as 321 bytes: the 32-bit kind 1, then the record.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "daemon/links/tsp_records.h"

namespace korvane {

struct TDaemonCommandOptions {
    // Widths of the text fields, terminator included.
    static constexpr std::size_t kNumberField = 41;
    static constexpr std::size_t kCfTextField = 41;
    static constexpr std::size_t kProfileField = 21;
    static constexpr std::size_t kParamField = 128;
    static constexpr std::size_t kTransferField = 21;

    // Flags are bytes: 0 clear, any other value set (a record from outside may hold any).
    std::uint8_t NumberGiven = 0;
    std::string Number;
    std::uint8_t CfActivate = 0;
    std::uint8_t CfDeactivate = 0;
    std::uint8_t CfProcedure = 0;  // 0 unconditional, 1 busy, 2 no reply
    std::uint8_t CfBasicService = 0;
    std::string CfText1;
    std::string CfText2;
    std::uint8_t SwitchH = 0;
    std::uint8_t SwitchX = 0;
    std::uint8_t SwitchA = 0;
    std::string Profile;
    std::uint8_t ParamGiven = 0;
    std::string Param;
    std::uint8_t SwitchW = 0;
    std::uint8_t MultiInstance = 0;
    std::uint8_t SwitchM = 0;
    std::uint8_t ShowSplash = 0;
    std::uint8_t TransferGiven = 0;
    std::string TransferTarget;
    std::uint8_t MicGainGiven = 0;
    std::int32_t MicGain = 0;
    std::uint8_t SpkGainGiven = 0;
    std::int32_t SpkGain = 0;

    // The 317 bytes; texts longer than their fields are cut.
    std::array<std::uint8_t, kCommandRecordSize> encode() const;
    // Reads a record of exactly 317 bytes; throws ERecordError for any other length.
    static TDaemonCommandOptions decode(std::span<const std::uint8_t> data);

    bool operator==(const TDaemonCommandOptions&) const = default;
};

// The 321-byte hand-over of a second start: kind 1, then the record (zeros without one).
std::array<std::uint8_t, kHandOverRecordSize> encodeHandOver(const TDaemonCommandOptions* options);

// Reads a hand-over message. Nothing for a message that is no command hand-over (shorter
// than 4 bytes, or of another kind); throws ERecordError for a command hand-over whose
// record is not complete.
std::optional<TDaemonCommandOptions> decodeHandOver(std::span<const std::uint8_t> data);

}  // namespace korvane
