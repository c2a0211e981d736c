// The records that the program and the telephony service provider exchange, shared by both
// sides (header only, so the provider can include it without the daemon's library).
//
// - TSPMessage: the 136-byte copy-data record of the two-way link (dwData 2975).
// - TSPLineStateNotice: the line state the program tells the two-way link's server window.
// - TSPMailslotMessage: one message of the provider mailslot "Korvane\TspMailslot_144".
// - The sizes of the 317-byte command record and of the 321-byte hand-over of a second start,
//   which the command-record code checks its layout against.
//
// Every decoder is bounded by the length it is given and leaves nothing undefined: a short
// record is refused with ERecordError, a text without a terminator ends at its field's end.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "daemon/links/record_text.h"
#include "platform/base/bytes.h"

namespace korvane {

// A record from another process is too short or malformed; nothing was taken from it.
class ERecordError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// ---- Command record and hand-over -------------------------------------------------------

inline constexpr std::size_t kCommandRecordSize = 317;
inline constexpr std::uint32_t kHandOverKindCommand = 1;
inline constexpr std::size_t kHandOverRecordSize = 4 + kCommandRecordSize;
static_assert(kHandOverRecordSize == 321);

// ---- Copy-data record ---------------------------------------------------------------------

inline constexpr std::uint32_t kTspCopyDataMagic = 2975;  // COPYDATASTRUCT.dwData
inline constexpr std::size_t kTspTextSize = 128;
inline constexpr std::size_t kTspMessageSize = 4 + 4 + kTspTextSize;
static_assert(kTspMessageSize == 136);

// Function codes.
inline constexpr std::uint32_t TSP_CONNECT = 1;
inline constexpr std::uint32_t TSP_DISCONNECT = 2;
inline constexpr std::uint32_t TSP_LINEMAKECALL = 3;
inline constexpr std::uint32_t TSP_LINEDROPCALL = 4;
inline constexpr std::uint32_t TSP_LINECLOSECALL = 5;
inline constexpr std::uint32_t TSP_LINESETSTATE = 6;
inline constexpr std::uint32_t TSP_LINEGETSTATE = 7;
inline constexpr std::uint32_t TSP_LINEDIAL = 8;
inline constexpr std::uint32_t TSP_GETINFO = 9;
inline constexpr std::uint32_t TSP_SETTSPDATA = 10;
inline constexpr std::uint32_t TSP_INCOMINGCALL = 11;
inline constexpr std::uint32_t TSP_ANSWERCALL = 12;
inline constexpr std::uint32_t TSP_LINEMAKECALL_COMPLETE = 13;
inline constexpr std::uint32_t kTspFunctionCount = 14;  // codes from here on are unknown

// Result codes (what a copy-data send returns).
inline constexpr std::int32_t TSPERR_UNKNOWN = 0;
inline constexpr std::int32_t TSPERR_NOERROR = 1;
inline constexpr std::int32_t TSPERR_NOCLIENT = 2;
inline constexpr std::int32_t TSPERR_ALREADYCONNECTED = 3;
inline constexpr std::int32_t TSPERR_UNKNOWNMSG = 4;
inline constexpr std::int32_t TSPERR_NOTINITIALISED = 5;
inline constexpr std::int32_t TSPERR_WRONGMAGIC = 6;
inline constexpr std::int32_t TSPERR_INVALIDMSG = 7;
inline constexpr std::int32_t TSPERR_INVALIDPARAM = 8;
inline constexpr std::int32_t TSPERR_NOSERVER = 9;
inline constexpr std::int32_t TSPERR_CLIENT_UNKNOWN = 10;
inline constexpr std::int32_t TSPERR_CLIENT_UNAVAIL = 11;
inline constexpr std::int32_t TSPERR_CLIENT_BUSY = 12;
inline constexpr std::int32_t TSPERR_SYSTEM_GENERAL = 20;
inline constexpr std::int32_t TSPERR_SYSTEM_CREATEWND = 21;
inline constexpr std::int32_t TSPERR_SYSTEM_REGISTERCLASS = 22;
inline constexpr std::int32_t TSPERR_TAPI_NOMEMORY = 23;  // TAPI gave no handle for a new call

// The trace name of a function code; empty for codes outside 1..13.
inline std::string TspFunctionName(std::uint32_t function) {
    static constexpr std::array<const char*, kTspFunctionCount> names = {
        "",
        "TSP_CONNECT",
        "TSP_DISCONNECT",
        "TSP_LINEMAKECALL",
        "TSP_LINEDROPCALL",
        "TSP_LINECLOSECALL",
        "TSP_LINESETSTATE",
        "TSP_LINEGETSTATE",
        "TSP_LINEDIAL",
        "TSP_GETINFO",
        "TSP_SETTSPDATA",
        "TSP_INCOMINGCALL",
        "TSP_ANSWERCALL",
        "TSP_LINEMAKECALL_COMPLETE",
    };
    return function < names.size() ? names[function] : "";
}

// The name of a result code; empty for 13..19, 23 and above, and negative codes.
inline std::string TspResultName(std::int32_t code) {
    static constexpr std::array<const char*, 23> names = {
        "TSPERR_UNKNOWN",
        "TSPERR_NOERROR",
        "TSPERR_NOCLIENT",
        "TSPERR_ALREADYCONNECTED",
        "TSPERR_UNKNOWNMSG",
        "TSPERR_NOTINITIALISED",
        "TSPERR_WRONGMAGIC",
        "TSPERR_INVALIDMSG",
        "TSPERR_INVALIDPARAM",
        "TSPERR_NOSERVER",
        "TSPERR_CLIENT_UNKNOWN",
        "TSPERR_CLIENT_UNAVAIL",
        "TSPERR_CLIENT_BUSY",
        "",
        "",
        "",
        "",
        "",
        "",
        "",
        "TSPERR_SYSTEM_GENERAL",
        "TSPERR_SYSTEM_CREATEWND",
        "TSPERR_SYSTEM_REGISTERCLASS",
    };
    return code >= 0 && static_cast<std::size_t>(code) < names.size() ? names[code] : "";
}

// The copy-data record: bytes 0-3 Function, 4-7 dwParam1, 8-135 szText (at most 127
// characters, zero-filled).
struct TSPMessage {
    std::uint32_t Function = 0;
    std::uint32_t dwParam1 = 0;
    std::string szText;

    // 136 bytes; a longer text is cut to 127 characters.
    std::vector<std::uint8_t> encode() const {
        ByteWriter writer;
        writer.u32(Function).u32(dwParam1);
        writeFixedText(writer, szText, kTspTextSize);
        return writer.take();
    }

    // Reads the first 136 bytes of `data`; throws ERecordError when there are fewer.
    static TSPMessage decode(std::span<const std::uint8_t> data) {
        if (data.size() < kTspMessageSize) {
            throw ERecordError("a copy-data record of " + std::to_string(data.size()) +
                               " bytes is shorter than the " + std::to_string(kTspMessageSize) +
                               " bytes of a TSP message; it is ignored");
        }
        ByteReader reader(data.first(kTspMessageSize), "TSP message");
        TSPMessage message;
        message.Function = reader.u32();
        message.dwParam1 = reader.u32();
        message.szText = readFixedText(reader, kTspTextSize);
        return message;
    }
};

// ---- Line-state notice --------------------------------------------------------------------

// The program tells the provider's server window every line state it broadcasts to the
// monitor clients, as window message 0x6567 with wParam the line (1 or 2) and lParam the
// call state number. Between processes it goes as a copy-data request of that dwData whose
// data are wParam and lParam, 32 bits each, little-endian. The providers do not act on it.
inline constexpr std::uint32_t kTspLineStateNotice = 0x6567;
inline constexpr std::size_t kTspLineStateNoticeSize = 8;

struct TSPLineStateNotice {
    std::uint32_t Line = 0;
    std::int32_t CallState = 0;

    std::vector<std::uint8_t> encode() const {
        ByteWriter writer;
        writer.u32(Line).i32(CallState);
        return writer.take();
    }
    // Reads the first 8 bytes of `data`; throws ERecordError when there are fewer.
    static TSPLineStateNotice decode(std::span<const std::uint8_t> data) {
        if (data.size() < kTspLineStateNoticeSize) {
            throw ERecordError("a line-state notice of " + std::to_string(data.size()) +
                               " bytes is shorter than its 8 bytes; it is ignored");
        }
        ByteReader reader(data.first(kTspLineStateNoticeSize), "line-state notice");
        TSPLineStateNotice notice;
        notice.Line = reader.u32();
        notice.CallState = reader.i32();
        return notice;
    }
};

// ---- Mailslot record ----------------------------------------------------------------------

inline constexpr const char* kTspMailslotId = "Korvane\\TspMailslot_144";
inline constexpr std::size_t kTspMailslotHeaderSize = 4;

inline constexpr std::uint16_t TSPMAILSLOT_PING = 0;
inline constexpr std::uint16_t TSPMAILSLOT_MAKECALL = 2;
inline constexpr std::uint16_t TSPMAILSLOT_HANGUPALL = 3;
inline constexpr std::uint16_t TSPMAILSLOT_GETSTATE = 4;

// One mailslot message: bytes 0-1 command, 2-3 a parameter the program does not use, from
// byte 4 a zero-terminated text (which ends at the message's end when it has no zero).
struct TSPMailslotMessage {
    std::uint16_t Command = 0;
    std::uint16_t Param = 0;
    std::string Text;

    std::vector<std::uint8_t> encode() const {
        ByteWriter writer;
        writer.u16(Command).u16(Param).chars(untilZero(Text)).u8(0);
        return writer.take();
    }

    // Throws ERecordError for a message shorter than 4 bytes.
    static TSPMailslotMessage decode(std::span<const std::uint8_t> data) {
        if (data.size() < kTspMailslotHeaderSize) {
            throw ERecordError("a mailslot message of " + std::to_string(data.size()) +
                               " bytes is shorter than the 4 bytes of its header; it is ignored");
        }
        ByteReader reader(data, "mailslot message");
        TSPMailslotMessage message;
        message.Command = reader.u16();
        message.Param = reader.u16();
        message.Text = untilZero(reader.chars(reader.remaining()));
        return message;
    }
};

}  // namespace korvane
