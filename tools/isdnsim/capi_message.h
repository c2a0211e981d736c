#pragma once
// CAPI messages in the fields of the CAPI header's _cmsg, coded by the telephone's own message
// coder (capi/coding, which the tests check against the Linux CAPI library's): the simulator
// is a server and never loads the client library, whose machine-wide lock it would hold as
// long as it runs. A received message has its compounds completed first; one whose struct
// reaches past its end or that ends before its last parameter is refused.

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

// A message name ("CONNECT_REQ"), or "" for no CAPI message.
std::string messageName(std::uint8_t command, std::uint8_t subcommand);

// Clears `m` and sets its header and address.
void cmsgHeader(_cmsg& m, std::uint16_t applId, std::uint8_t command, std::uint8_t subcommand,
                std::uint16_t messageNumber, std::uint32_t address);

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

// The trace text of a well-formed message in one line.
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
