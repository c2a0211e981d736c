/*
 * Turns a line-status record into one text of key=value pairs and sends it to the peer through the
 * inherited client, leaving out a message equal to the one sent before.
 */
#include "daemon/links/remote_transmitter.h"

#include "daemon/links/record_text.h"

namespace korvane {

std::string FormatLineState(const TLineStatusRecord& record) {
    // Cuts to the field width before looking for the zero byte, so a text without one still ends
    // at its field.
    auto field = [](const std::string& text, std::size_t width) {
        return untilZero(text.substr(0, std::min(text.size(), width)));
    };
    return "Line=" + std::to_string(static_cast<std::int32_t>(record.Line)) +
           ";CallState=" + std::to_string(record.CallState) +
           ";CallStateAsString=" + field(record.CallStateText, TLineStatusRecord::kShortText) +
           ";CallIdName=" + field(record.PartyName, TLineStatusRecord::kLongText) +
           ";CallIdNumber=" + field(record.PartyNumber, TLineStatusRecord::kLongText) +
           ";MSNName=" + field(record.MsnName, TLineStatusRecord::kLongText) +
           ";MSNNumber=" + field(record.MsnNumber, TLineStatusRecord::kLongText);
}

void TISDNDaemonRemoteControlAndTransmitter::SendValue(const std::string& key,
                                                       const std::string& value) {
    if ((IsDaemonActive && !IsDaemonActive()) || Client() == nullptr) {
        return;
    }
    const std::string message = GetPrefix() + "|" + key + "|{" + value + "}";
    // One message is remembered for all keys: A, A, B, A goes out as A, B, A. A message dropped
    // above is not remembered, so it can still be sent later.
    if (message == lastSent_) {
        return;
    }
    lastSent_ = message;
    Client()->SendMessage(message, false);
}

void TISDNDaemonRemoteControlAndTransmitter::SendLineState(const TLineStatusRecord& record) {
    SendValue("LINESTATE", FormatLineState(record));
}

}  // namespace korvane
