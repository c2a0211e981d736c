#include "tools/isdnsim/capi_message.h"

#include <algorithm>
#include <cstring>

#include "tools/isdnsim/capi_library.h"
#include "tools/isdnsim/compound_fix.h"

namespace isdnsim {
namespace {

// Every parameter of a message may claim up to 65538 bytes before anything is checked; no
// message has more than 24 parameters, so the decoder never reads beyond this area.
constexpr std::size_t kScratchSize = 2 * 1024 * 1024;

bool isKnownCommand(std::uint8_t command) {
    switch (command) {
        case 0x01:
        case 0x02:
        case 0x03:
        case 0x04:
        case 0x05:
        case 0x08:
        case 0x41:
        case 0x80:
        case 0x82:
        case 0x83:
        case 0x84:
        case 0x86:
        case 0x87:
        case 0x88:
        case 0xFF:
            return true;
        default:
            return false;
    }
}

// All struct members of _cmsg, for the bounds check after decoding.
constexpr _cstruct _cmsg::*kStructFields[] = {
    &_cmsg::B1configuration,
    &_cmsg::B2configuration,
    &_cmsg::B3configuration,
    &_cmsg::BC,
    &_cmsg::BChannelinformation,
    &_cmsg::CalledPartyNumber,
    &_cmsg::CalledPartySubaddress,
    &_cmsg::CallingPartyNumber,
    &_cmsg::CallingPartySubaddress,
    &_cmsg::ConnectedNumber,
    &_cmsg::ConnectedSubaddress,
    &_cmsg::FacilityConfirmationParameter,
    &_cmsg::Facilitydataarray,
    &_cmsg::FacilityIndicationParameter,
    &_cmsg::FacilityRequestParameter,
    &_cmsg::FacilityResponseParameters,
    &_cmsg::Globalconfiguration,
    &_cmsg::HLC,
    &_cmsg::InfoElement,
    &_cmsg::Keypadfacility,
    &_cmsg::LLC,
    &_cmsg::ManuData,
    &_cmsg::NCPI,
    &_cmsg::Useruserdata,
    &_cmsg::SendingComplete,
};

bool structInside(const std::uint8_t* s, const std::uint8_t* begin, const std::uint8_t* end) {
    if (s < begin || s >= end) {
        return false;
    }
    std::size_t size = 1 + s[0];
    if (s[0] == 0xFF) {
        if (s + 3 > end) {
            return false;
        }
        size = 3 + readLe16(s + 1);
    }
    return s + size <= end;
}

}  // namespace

std::string messageName(std::uint8_t command, std::uint8_t subcommand) {
    if (!isKnownCommand(command) || subcommand < kReq || subcommand > kResp) {
        return {};
    }
    const char* name = capiLibrary().cmd2str(command, subcommand);
    return name ? name : "";
}

MessageDecoder::MessageDecoder() : scratch_(kScratchSize, 0) {}

DecodeResult MessageDecoder::decode(const Bytes& body, ReceivedMessage& out, std::string& error) {
    if (body.size() < 12) {
        error = "CAPI message of " + std::to_string(body.size()) + " bytes (needs 12)";
        return DecodeResult::Malformed;
    }
    const std::size_t length = readLe16(body.data());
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
    out.data = nullptr;
    out.dataLength = 0;
    if (command == CAPI_DATA_B3 && subcommand == kReq) {
        if (length != 22 && length != 30) {
            error = "DATA_B3_REQ of length " + std::to_string(length) + " (22 or 30)";
            return DecodeResult::BadCoding;
        }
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
        std::memcpy(scratch_.data(), body.data(), length);
        capiLibrary().cmsg_header(&out.cmsg, readLe16(body.data() + 2), command, subcommand,
                                  readLe16(body.data() + 6), readLe32(body.data() + 8));
        out.cmsg.ManuID = readLe32(body.data() + 12);
        out.wire = scratch_.data();
        return DecodeResult::Ok;
    }
    if (!completeCompounds(body.data(), length, completed_, error)) {
        return DecodeResult::BadCoding;
    }
    std::memcpy(scratch_.data(), completed_.data(), completed_.size());
    std::uint8_t* wire = scratch_.data();
    const std::uint8_t* end = wire + completed_.size();
    capiLibrary().message2cmsg(&out.cmsg, wire);
    for (const auto field : kStructFields) {
        const _cstruct s = out.cmsg.*field;
        if (s != nullptr && !structInside(s, wire + 8, end)) {
            error = messageName(command, subcommand) + ": a struct reaches past the message end";
            return DecodeResult::BadCoding;
        }
    }
    // Every struct lies inside, so re-encoding stays within a few bytes of the message; more
    // bytes than the message had means a fixed parameter was missing.
    std::uint8_t again[8192];
    _cmsg copy = out.cmsg;
    capiLibrary().cmsg2message(&copy, again);
    const std::size_t encoded = readLe16(again);
    if (encoded > completed_.size() && !(command == CAPI_DATA_B3 && subcommand == kReq)) {
        error = messageName(command, subcommand) + " of " + std::to_string(length) +
                " bytes is cut short (its parameters need " + std::to_string(encoded) + ")";
        return DecodeResult::BadCoding;
    }
    out.wire = wire;
    return DecodeResult::Ok;
}

std::string describeMessage(const std::uint8_t* message) {
    // The library's text has one line per parameter; the log wants one line per message.
    const char* text = capiLibrary().message2str(const_cast<std::uint8_t*>(message));
    std::string line;
    bool space = false;
    for (const char* p = text; *p != '\0'; ++p) {
        const char c = *p;
        if (c == '\n') {
            if (p[1] != '\0') {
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
    capiLibrary().cmsg_header(&cmsg_, 0, command, subcommand, 0, address);
    // Compounds the simulator does not fill go out as defaults (a single 0 byte).
    cmsg_.AdditionalInfo = CAPI_DEFAULT;
    cmsg_.BProtocol = CAPI_DEFAULT;
}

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
    structs_.push_back(std::move(s));
    cmsg_.*field = structs_.back().data();
}

Bytes OutMessage::encode(std::uint16_t applId, std::uint16_t number) const {
    _cmsg copy = cmsg_;
    copy.ApplId = applId;
    copy.Messagenumber = number;
    if (copy.Command == CAPI_DATA_B3 && copy.Subcommand == kInd) {
        copy.DataLength = static_cast<_cword>(data_.size());
        copy.Data = nullptr;
    }
    std::uint8_t buffer[4096];
    capiLibrary().cmsg2message(&copy, buffer);
    const std::size_t length = readLe16(buffer);
    Bytes out(buffer, buffer + length);
    if (copy.Command == CAPI_DATA_B3 && copy.Subcommand == kInd) {
        out.insert(out.end(), data_.begin(), data_.end());
    }
    return out;
}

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
