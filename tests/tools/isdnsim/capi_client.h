#pragma once
// A CAPI application for the tests, written against the Linux CAPI library directly: it
// registers through libcapi20, puts messages built with the library's coder and takes the
// messages the simulator sends, answering the routine indications on request.

#include <capi20.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace isdnsim::test {

using Bytes = std::vector<std::uint8_t>;

// One received message: the raw bytes as libcapi20 delivered them, and for DATA_B3_IND its data.
struct Message {
    Bytes raw;
    Bytes data;
    _cmsg decoded() const;  // decoded again on each call: the structs point into raw
    std::uint8_t command() const { return raw.size() > 5 ? raw[4] : 0; }
    std::uint8_t subcommand() const { return raw.size() > 5 ? raw[5] : 0; }
    std::uint32_t address() const;
    std::string name() const;
    std::string structOf(_cstruct _cmsg::*field) const;
};

class CapiApp {
  public:
    explicit CapiApp(unsigned maxConnections = 2, unsigned maxBlocks = 7, unsigned maxSize = 2048);
    ~CapiApp();
    CapiApp(const CapiApp&) = delete;
    CapiApp& operator=(const CapiApp&) = delete;

    unsigned registerInfo() const { return registerInfo_; }
    unsigned id() const { return appl_; }

    // Puts a message (ApplId and a fresh message number are filled in); returns the info.
    unsigned put(_cmsg& message);
    // The next message within `timeoutMs`, or nothing.
    std::optional<Message> next(int timeoutMs = 5000);
    // Waits for a message of this command and subcommand; indications that arrive first are
    // answered (INFO, DATA_B3 - its data is kept -, FACILITY) and collected in `seen`.
    Message expect(std::uint8_t command, std::uint8_t subcommand, int timeoutMs = 5000);
    // The standard response to an indication.
    void respond(const Message& indication, std::uint16_t reject = 0);

    // What `expect` answered on its way.
    std::vector<Message> seen;
    Bytes receivedData;
    std::vector<std::string> receivedDtmf;

    // Requests used by many tests.
    _cmsg listenReq(unsigned controller, std::uint32_t cipMask, std::uint32_t infoMask);
    _cmsg connectReq(unsigned controller, const std::string& called, const std::string& calling);

  private:
    void answerRoutine(const Message& m);
    unsigned appl_ = 0;
    unsigned registerInfo_ = 0;
    std::uint16_t number_ = 1;
};

// Struct bytes with their length prefix, for _cstruct fields (kept alive by the caller).
Bytes capiStruct(const std::string& contents);
std::string toString(const Bytes& bytes);

// Numbers as the CAPI messages carry them: little-endian, 16 and 32 bits.
inline std::string le16(unsigned v) {
    return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
}
inline std::string le32(std::uint32_t v) {
    return le16(v & 0xFFFF) + le16(v >> 16);
}

// The parameter of a supplementary service (FACILITY selector 3): the function, then the
// struct of its contents.
inline std::string supplementary(unsigned function, const std::string& contents) {
    return le16(function) + static_cast<char>(contents.size()) + contents;
}

}  // namespace isdnsim::test
