/*
 * Sends single messages to the program's mailslot. The ping and the call request both go through
 * WriteMailslot, which turns a failed write, whether returned or thrown as ELocalIpcError, into a
 * trace line and false.
 */
#include "tsp/mailslot_link.h"

#include "daemon/links/tsp_records.h"
#include "platform/base/bytes.h"
#include "platform/localipc/mailslot_socket.h"
#include "platform/localipc/runtime_folder.h"
#include "tsp/trace.h"

namespace korvane::tsp {

bool WriteMailslot(const std::string& name, std::uint16_t command, std::uint16_t param,
                   const std::string& payload) {
    ByteWriter writer;
    // Two 16-bit fields form the 4-byte header; the payload follows directly.
    writer.u16(command).u16(param).chars(payload);
    try {
        const auto written = platform::writeMailslot(name, writer.data());
        if (written.status != platform::MailslotWrite::Status::Written) {
            TraceLine("mailslot " + name + ": " + written.error);
        }
        return written.status == platform::MailslotWrite::Status::Written;
    } catch (const platform::ELocalIpcError& e) {
        TraceLine(std::string("mailslot ") + name + ": " + e.what());
        return false;
    }
}

bool WriteMailslotPing(const std::string& name) {
    return WriteMailslot(name, TSPMAILSLOT_PING, 0, {});
}

bool WriteMailslotMakeCall(const std::string& name, const std::string& number) {
    // The appended zero is part of the string's length and so is sent: "123" makes 4 payload
    // bytes, 8 in all.
    return WriteMailslot(name, TSPMAILSLOT_MAKECALL, 0, number + '\0');
}

}  // namespace korvane::tsp
