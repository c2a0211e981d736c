/*
 * Turns CAPI wire messages into _cmsg fields and back, leaving the parsing and packing to the
 * telephone's coder and its TCapiMessageRecord. On the way in, MessageDecoder checks lengths and
 * command, has the compounds completed, copies the result into its scratch area and fills _cmsg
 * from the decoded record, whose structs go on pointing into that area. On the way out, OutMessage
 * owns the bytes of its structs, and encode adds application id and message number before it packs
 * the record. Three field tables drive both directions. For the log, describeMessage decodes once
 * more and folds the coder's trace text into one line.
 */
#include "tools/isdnsim/capi_message.h"

#include <algorithm>
#include <cstring>

#include "capi/coding/capi_message.h"
#include "capi/coding/capi_trace_text.h"
#include "tools/isdnsim/compound_fix.h"

namespace isdnsim {
namespace {

using korvane::CapiStructRef;
using korvane::TCapiMessageRecord;

// Every parameter of a message may claim up to 65538 bytes before anything is checked; no
// message has more than 24 parameters, so the decoder never reads beyond this area.
constexpr std::size_t kScratchSize = 2 * 1024 * 1024;

// The simulator keeps a message in the fields of the CAPI header's _cmsg; the coder is the
// telephone's own (capi/coding, checked against the Linux CAPI library's in the tests), so
// that the simulator, a server, never loads the client library with its machine-wide lock.
constexpr std::pair<_cstruct _cmsg::*, CapiStructRef TCapiMessageRecord::*> kStructFields[] = {
    {&_cmsg::B1configuration, &TCapiMessageRecord::B1configuration},
    {&_cmsg::B2configuration, &TCapiMessageRecord::B2configuration},
    {&_cmsg::B3configuration, &TCapiMessageRecord::B3configuration},
    {&_cmsg::BC, &TCapiMessageRecord::BC},
    {&_cmsg::BChannelinformation, &TCapiMessageRecord::BChannelinformation},
    {&_cmsg::CalledPartyNumber, &TCapiMessageRecord::CalledPartyNumber},
    {&_cmsg::CalledPartySubaddress, &TCapiMessageRecord::CalledPartySubaddress},
    {&_cmsg::CallingPartyNumber, &TCapiMessageRecord::CallingPartyNumber},
    {&_cmsg::CallingPartySubaddress, &TCapiMessageRecord::CallingPartySubaddress},
    {&_cmsg::ConnectedNumber, &TCapiMessageRecord::ConnectedNumber},
    {&_cmsg::ConnectedSubaddress, &TCapiMessageRecord::ConnectedSubaddress},
    {&_cmsg::FacilityConfirmationParameter, &TCapiMessageRecord::FacilityConfirmationParameter},
    {&_cmsg::Facilitydataarray, &TCapiMessageRecord::Facilitydataarray},
    {&_cmsg::FacilityIndicationParameter, &TCapiMessageRecord::FacilityIndicationParameter},
    {&_cmsg::FacilityRequestParameter, &TCapiMessageRecord::FacilityRequestParameter},
    {&_cmsg::FacilityResponseParameters, &TCapiMessageRecord::FacilityResponseParameters},
    {&_cmsg::Globalconfiguration, &TCapiMessageRecord::Globalconfiguration},
    {&_cmsg::HLC, &TCapiMessageRecord::HLC},
    {&_cmsg::InfoElement, &TCapiMessageRecord::InfoElement},
    {&_cmsg::Keypadfacility, &TCapiMessageRecord::Keypadfacility},
    {&_cmsg::LLC, &TCapiMessageRecord::LLC},
    {&_cmsg::ManuData, &TCapiMessageRecord::ManuData},
    {&_cmsg::NCPI, &TCapiMessageRecord::NCPI},
    {&_cmsg::Useruserdata, &TCapiMessageRecord::Useruserdata},
    {&_cmsg::SendingComplete, &TCapiMessageRecord::SendingComplete},
};
// Only listed fields cross between _cmsg and the record: a parameter missing from these tables is
// dropped in both directions without an error. The header, the address and the two compound
// markers are copied by hand in toRecord and fromRecord.
constexpr std::pair<_cword _cmsg::*, std::uint16_t TCapiMessageRecord::*> kWordFields[] = {
    {&_cmsg::B1protocol, &TCapiMessageRecord::B1protocol},
    {&_cmsg::B2protocol, &TCapiMessageRecord::B2protocol},
    {&_cmsg::B3protocol, &TCapiMessageRecord::B3protocol},
    {&_cmsg::CIPValue, &TCapiMessageRecord::CIPValue},
    {&_cmsg::DataHandle, &TCapiMessageRecord::DataHandle},
    {&_cmsg::DataLength, &TCapiMessageRecord::DataLength},
    {&_cmsg::FacilitySelector, &TCapiMessageRecord::FacilitySelector},
    {&_cmsg::Flags, &TCapiMessageRecord::Flags},
    {&_cmsg::Info, &TCapiMessageRecord::Info},
    {&_cmsg::InfoNumber, &TCapiMessageRecord::InfoNumber},
    {&_cmsg::Reason, &TCapiMessageRecord::Reason},
    {&_cmsg::Reason_B3, &TCapiMessageRecord::Reason_B3},
    {&_cmsg::Reject, &TCapiMessageRecord::Reject},
};
constexpr std::pair<_cdword _cmsg::*, std::uint32_t TCapiMessageRecord::*> kDWordFields[] = {
    {&_cmsg::CIPmask, &TCapiMessageRecord::CIPmask},
    {&_cmsg::CIPmask2, &TCapiMessageRecord::CIPmask2},
    {&_cmsg::Class, &TCapiMessageRecord::Class},
    {&_cmsg::Function, &TCapiMessageRecord::Function},
    {&_cmsg::InfoMask, &TCapiMessageRecord::InfoMask},
    {&_cmsg::ManuID, &TCapiMessageRecord::ManuID},
};

// Counts the length prefix as well as the contents. A first byte of 5 gives 6 in all; the bytes FF
// 2C 01 announce 300 in the long form and give 303. The pointer must not be null, which toRecord
// checks beforehand.
std::size_t structSize(const std::uint8_t* s) {
    return s[0] == 0xFF ? 3 + readLe16(s + 1) : 1 + std::size_t{s[0]};
}

// The record of the fields; its structs are those the fields point at. No B3 data: the
// simulator carries DATA_B3's data beside the message.
TCapiMessageRecord toRecord(const _cmsg& m) {
    TCapiMessageRecord record;
    korvane::CapiFillHeader(record, m.ApplId, m.Command, m.Subcommand, m.Messagenumber,
                            m.adr.adrController);
    record.AdditionalInfo = m.AdditionalInfo;
    record.BProtocol = m.BProtocol;
    for (const auto& [sim, field] : kStructFields) {
        // A null pointer means the parameter was never set; the record then keeps its default
        // reference for it.
        if (const std::uint8_t* s = m.*sim) {
            record.*field = CapiStructRef(s, structSize(s));
        }
    }
    for (const auto& [sim, field] : kWordFields) {
        record.*field = m.*sim;
    }
    for (const auto& [sim, field] : kDWordFields) {
        record.*field = m.*sim;
    }
    return record;
}

// The fields of a decoded record; the structs stay where the record has them.
void fromRecord(const TCapiMessageRecord& record, _cmsg& m) {
    // This has to come first: cmsgHeader clears the whole _cmsg, so anything copied before it
    // would be lost.
    cmsgHeader(m, record.ApplID, record.Command, record.Subcommand, record.Messagenumber,
               record.Address);
    m.AdditionalInfo = static_cast<_cmstruct>(record.AdditionalInfo);
    m.BProtocol = static_cast<_cmstruct>(record.BProtocol);
    for (const auto& [sim, field] : kStructFields) {
        const CapiStructRef s = record.*field;
        // The cast is needed because _cstruct points at non-const bytes. No bytes are copied, so
        // the pointer lives only as long as the buffer the record was decoded from.
        m.*sim = s.empty() ? nullptr : const_cast<std::uint8_t*>(s.data());
    }
    for (const auto& [sim, field] : kWordFields) {
        m.*sim = record.*field;
    }
    for (const auto& [sim, field] : kDWordFields) {
        m.*sim = record.*field;
    }
}

}  // namespace

void cmsgHeader(_cmsg& m, std::uint16_t applId, std::uint8_t command, std::uint8_t subcommand,
                std::uint16_t messageNumber, std::uint32_t address) {
    // Clearing everything also drops struct pointers left from an earlier message in the same
    // _cmsg.
    m = _cmsg{};
    m.ApplId = applId;
    m.Command = command;
    m.Subcommand = subcommand;
    m.Messagenumber = messageNumber;
    // The address members of _cmsg share one union, so this one assignment serves for a
    // controller, a PLCI or an NCCI.
    m.adr.adrController = address;
}

std::string messageName(std::uint8_t command, std::uint8_t subcommand) {
    return std::string(korvane::CapiMessageName(korvane::CapiCommandIndex(command, subcommand)));
}

// The area gets its full size once and is not resized afterwards, so pointers into it stay valid
// until the next decode overwrites the bytes.
MessageDecoder::MessageDecoder() : scratch_(kScratchSize, 0) {}

DecodeResult MessageDecoder::decode(const Bytes& body, ReceivedMessage& out, std::string& error) {
    // Twelve bytes are the 8-byte header and the 4-byte address; the fixed offsets read below rely
    // on this check.
    if (body.size() < 12) {
        error = "CAPI message of " + std::to_string(body.size()) + " bytes (needs 12)";
        return DecodeResult::Malformed;
    }
    const std::size_t length = readLe16(body.data());
    // The length field counts the message alone. The frame may be longer, since the data of
    // DATA_B3_REQ follow the message.
    if (length < 12 || length > body.size()) {
        error = "CAPI message length " + std::to_string(length) + " in a frame of " +
                std::to_string(body.size()) + " bytes";
        return DecodeResult::Malformed;
    }
    const std::uint8_t command = body[4];
    const std::uint8_t subcommand = body[5];
    if (messageName(command, subcommand).empty()) {
        char text[80];
        std::snprintf(text, sizeof text, "unknown CAPI command 0x%02x subcommand 0x%02x", command,
                      subcommand);
        error = text;
        return DecodeResult::Malformed;
    }
    // A caller may reuse the same ReceivedMessage, so data of an earlier DATA_B3_REQ must not
    // remain visible. The returns above this point leave `out` as it was.
    out.data = nullptr;
    out.dataLength = 0;
    if (command == CAPI_DATA_B3 && subcommand == kReq) {
        // Address, 32-bit data pointer, data length, handle and flags end at byte 22; the longer
        // form adds a 64-bit data pointer of 8 bytes.
        if (length != 22 && length != 30) {
            error = "DATA_B3_REQ of length " + std::to_string(length) + " (22 or 30)";
            return DecodeResult::BadCoding;
        }
        // The data length stands behind the 12 bytes of header and address and the 4-byte data
        // pointer. With a length of 22 and 2048 data bytes, the frame must hold at least 2070
        // bytes.
        out.dataLength = readLe16(body.data() + 16);
        if (length + out.dataLength > body.size()) {
            error = "DATA_B3_REQ announces " + std::to_string(out.dataLength) +
                    " data bytes, the frame holds " + std::to_string(body.size() - length);
            return DecodeResult::Malformed;
        }
        out.data = body.data() + length;
    }
    if (command == CAPI_MANUFACTURER) {
        // Vendors give the bytes after the manufacturer id forms of their own: only the
        // header and the id are read here, the rest stays with the raw message.
        if (length < 16) {
            error = "MANUFACTURER message of " + std::to_string(length) + " bytes (needs 16)";
            return DecodeResult::BadCoding;
        }
        // The message is copied so that `wire` points into the scratch area here too, as it does
        // for the other commands, and does not depend on the frame body.
        std::memcpy(scratch_.data(), body.data(), length);
        cmsgHeader(out.cmsg, readLe16(body.data() + 2), command, subcommand,
                   readLe16(body.data() + 6), readLe32(body.data() + 8));
        out.cmsg.ManuID = readLe32(body.data() + 12);
        out.wire = scratch_.data();
        return DecodeResult::Ok;
    }
    if (!completeCompounds(body.data(), length, completed_, error)) {
        return DecodeResult::BadCoding;
    }
    // The record's structs will point at the bytes it is decoded from, so decoding runs on the
    // scratch copy. From here on sizes are those of the completed message, which can differ from
    // `length`.
    std::memcpy(scratch_.data(), completed_.data(), completed_.size());
    std::uint8_t* wire = scratch_.data();
    TCapiMessageRecord record;
    const auto status = korvane::CapiMessageToRecord(
        record, std::span<const std::uint8_t>(wire, completed_.size()));
    if (status == korvane::CapiCodingStatus::Truncated) {
        // The text gives the length as received, before completion, so that it matches what the
        // sender put in the message.
        error = messageName(command, subcommand) + " of " + std::to_string(length) +
                " bytes is cut short, or a struct reaches past its end";
        return DecodeResult::BadCoding;
    }
    if (status != korvane::CapiCodingStatus::Ok) {
        error = messageName(command, subcommand) + ": " +
                std::string(korvane::CapiCodingStatusText(status));
        return DecodeResult::BadCoding;
    }
    fromRecord(record, out.cmsg);
    out.wire = wire;
    return DecodeResult::Ok;
}

// Reads as many bytes as the message's own length field says, so the caller must pass a complete
// message with that many bytes behind the pointer. A message the coder refuses still yields its
// name.
std::string describeMessage(const std::uint8_t* message) {
    TCapiMessageRecord record;
    const std::size_t length = readLe16(message);
    if (korvane::CapiMessageToRecord(record, std::span<const std::uint8_t>(message, length)) !=
        korvane::CapiCodingStatus::Ok) {
        return messageName(message[4], message[5]) + " (not decodable)";
    }
    record.Data = nullptr;  // the data lie beside the message, and are not described
    // One line per message: the trace's parameter lines joined by " | ", without its time.
    std::string text;
    korvane::CapiMessageTraceText(record, text, "\n", {});
    // The head line ends in a time of day, which the log has already.
    if (const std::size_t headEnd = text.find('\n', 1); headEnd != std::string::npos) {
        // Removes the last word of the head line with the space before it and keeps the newline.
        // For "AB 12:00\nC" the newline is at 8 and the space at 2, so 6 characters go and "AB\nC"
        // remains, which the loop below turns into "AB | C".
        const std::size_t timeAt = text.rfind(' ', headEnd);
        if (timeAt != std::string::npos && timeAt > 0) {
            text.erase(timeAt, headEnd - timeAt);
        }
    }
    std::string line;
    bool space = false;
    // Spaces and newlines only set a flag, and one space is written when the next visible
    // character arrives. Runs of blanks thus shrink to one, and none is left at either end of the
    // line.
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\n') {
            // A newline at the very start or the very end of the text separates nothing and gets
            // no bar.
            if (!line.empty() && i + 1 < text.size()) {
                line += " |";
            }
            space = true;
        } else if (c == ' ') {
            space = true;
        } else {
            if (space && !line.empty()) {
                line += ' ';
            }
            space = false;
            line += c;
        }
    }
    return line;
}

OutMessage::OutMessage(std::uint8_t command, std::uint8_t subcommand, std::uint32_t address) {
    // Application id and message number stay 0 here; encode puts them into its own copy.
    cmsgHeader(cmsg_, 0, command, subcommand, 0, address);
    // Compounds the simulator does not fill go out as defaults (a single 0 byte).
    cmsg_.AdditionalInfo = CAPI_DEFAULT;
    cmsg_.BProtocol = CAPI_DEFAULT;
}

// Builds the prefix and the contents in one buffer that the message owns. 254 bytes still take a
// one-byte prefix, while 255 need the long form because 0xFF marks it; 300 bytes get FF 2C 01. The
// long length has 16 bits, so contents must not exceed 65535 bytes.
void OutMessage::setStruct(_cstruct _cmsg::*field, const std::string& contents) {
    const bool longForm = contents.size() >= 255;
    const std::size_t prefix = longForm ? 3 : 1;
    Bytes s(prefix + contents.size());
    s[0] = longForm ? 0xFF : static_cast<std::uint8_t>(contents.size());
    if (longForm) {
        s[1] = static_cast<std::uint8_t>(contents.size());
        s[2] = static_cast<std::uint8_t>(contents.size() >> 8);
    }
    std::copy(contents.begin(), contents.end(), s.begin() + static_cast<std::ptrdiff_t>(prefix));
    // The field points into the stored buffer, so that buffer must not move: push_back on a deque
    // leaves the earlier elements in place. Setting a field again keeps the old bytes until the
    // message is destroyed.
    structs_.push_back(std::move(s));
    cmsg_.*field = structs_.back().data();
}

Bytes OutMessage::encode(std::uint16_t applId, std::uint16_t number) const {
    // Working on a copy leaves the message unchanged, so it can be encoded again for another
    // application or number.
    _cmsg copy = cmsg_;
    copy.ApplId = applId;
    copy.Messagenumber = number;
    if (copy.Command == CAPI_DATA_B3 && copy.Subcommand == kInd) {
        // The length is taken from the stored data, whatever the field held before, so the two
        // cannot disagree on the wire.
        copy.DataLength = static_cast<_cword>(data_.size());
        copy.Data = nullptr;
    }
    TCapiMessageRecord record = toRecord(copy);
    // The buffer limits the message without its B3 data, which are appended separately below. An
    // empty result tells the caller that coding failed.
    std::uint8_t buffer[4096];
    if (korvane::CapiRecordToMessage(record, buffer) != korvane::CapiCodingStatus::Ok) {
        return {};  // the simulator's own messages always fit
    }
    // This length is the coder's and is read before the data are appended, so the length field of
    // a DATA_B3_IND leaves its data out, just as decode expects for DATA_B3_REQ.
    const std::size_t length = readLe16(buffer);
    Bytes out(buffer, buffer + length);
    if (copy.Command == CAPI_DATA_B3 && copy.Subcommand == kInd) {
        out.insert(out.end(), data_.begin(), data_.end());
    }
    return out;
}

// The reverse of setStruct: strips the short or long prefix. A null pointer and an empty struct
// both give an empty string, so callers cannot tell them apart. The contents may hold zero bytes.
std::string structContents(const _cstruct s) {
    if (s == nullptr || s[0] == 0) {
        return {};
    }
    if (s[0] == 0xFF) {
        return std::string(reinterpret_cast<const char*>(s + 3), readLe16(s + 1));
    }
    return std::string(reinterpret_cast<const char*>(s + 1), s[0]);
}

}  // namespace isdnsim
