#pragma once
// CAPI messages through the Linux CAPI library's own coder (capi_message2cmsg,
// capi_cmsg2message, capi_message2str). The library's decoder trusts the lengths inside a
// message, so a received message is first checked here: its compounds are completed, it is
// decoded inside a scratch area large enough for any length a struct can claim, and it is
// rejected when a struct reaches past its end or re-encoding needs more bytes than it had.

#include <capi20.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "tools/isdnsim/frame.h"

namespace isdnsim {

inline constexpr std::uint8_t kReq = 0x80;
inline constexpr std::uint8_t kConf = 0x81;
inline constexpr std::uint8_t kInd = 0x82;
inline constexpr std::uint8_t kResp = 0x83;

// A message name as the library prints it ("CONNECT_REQ"), or "" for no CAPI message.
std::string messageName(std::uint8_t command, std::uint8_t subcommand);

enum class DecodeResult {
    Ok,
    Malformed,  // cannot be a CAPI message at all: the connection is closed
    BadCoding,  // a CAPI message whose parameters do not fit: answered with info 0x2007
};

struct ReceivedMessage {
    _cmsg cmsg;                          // structs point into the decoder's scratch area
    const std::uint8_t* data = nullptr;  // DATA_B3_REQ: the data behind the message
    std::size_t dataLength = 0;
    const std::uint8_t* wire = nullptr;  // the completed message (scratch area)
};

class MessageDecoder {
  public:
    MessageDecoder();
    // Decodes one frame body. The result stays valid until the next decode; `body` must
    // outlive it too (the data of DATA_B3_REQ points into it).
    DecodeResult decode(const Bytes& body, ReceivedMessage& out, std::string& error);

  private:
    std::vector<std::uint8_t> scratch_;
    Bytes completed_;
};

// One line of the library's trace text of a well-formed message.
std::string describeMessage(const std::uint8_t* message);

// An outgoing message: _cmsg fields plus the struct bytes it points at.
class OutMessage {
  public:
    OutMessage(std::uint8_t command, std::uint8_t subcommand, std::uint32_t address);
    OutMessage(const OutMessage&) = delete;
    OutMessage& operator=(const OutMessage&) = delete;
    OutMessage(OutMessage&&) = default;
    OutMessage& operator=(OutMessage&&) = default;

    _cmsg& fields() { return cmsg_; }
    const _cmsg& fields() const { return cmsg_; }
    // Sets a struct parameter to the given contents (the length prefix is added here).
    void setStruct(_cstruct _cmsg::*field, const std::string& contents);
    void setData(Bytes data) { data_ = std::move(data); }
    const Bytes& data() const { return data_; }

    // The wire form with the given application id and message number; DATA_B3_IND carries
    // its data behind the message.
    Bytes encode(std::uint16_t applId, std::uint16_t number) const;

  private:
    _cmsg cmsg_;
    std::deque<Bytes> structs_;
    Bytes data_;
};

std::string structContents(const _cstruct s);

}  // namespace isdnsim
