// The stand-in for mailslots: datagram sockets in "mailslot/" below the runtime folder.
//
// A slot id such as "Korvane\TspMailslot_144" becomes the path
// "<runtime folder>/mailslot/Korvane/TspMailslot_144" (backslashes become folders, each of
// them private). One process reads a slot; any process of the same user writes single
// messages to it. Messages from other users are dropped by the reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/localipc/named_endpoint.h"

namespace korvane::platform {

// The socket path of the local slot `slotId`; throws ELocalIpcError for an id with an empty,
// "." or ".." part.
std::filesystem::path mailslotPath(std::string_view slotId);

class MailslotServer {
  public:
    // Creates the slot `slotId` (its folders too). Throws ELocalIpcError when another live
    // process reads it already or the socket cannot be made.
    explicit MailslotServer(std::string_view slotId);

    const std::filesystem::path& path() const { return endpoint_.path(); }
    int fd() const { return endpoint_.fd(); }

    // The size of the next waiting message (GetMailslotInfo), nothing when none waits.
    // Throws ELocalIpcError on a system failure.
    std::optional<std::size_t> nextMessageSize();
    // Reads the next message into `buffer` (ReadFile); returns its full length, or nothing
    // when none waits. A message larger than the buffer is consumed and cut to the buffer
    // (the length returned then exceeds the buffer's). A message from another user is
    // dropped and the next one is read.
    std::optional<std::size_t> readMessage(std::span<std::uint8_t> buffer);

  private:
    NamedEndpoint endpoint_;
};

struct MailslotWrite {
    enum class Status {
        Written,
        NoReader,  // nobody reads the slot (opening it would fail)
        Failed,    // the reader did not take the message (full queue, too large)
    };
    Status status = Status::Failed;
    std::string error;  // the system's text for NoReader and Failed
};

// Writes one message to the local slot `slotId` without waiting. Throws ELocalIpcError only
// for an invalid id or when no socket can be made.
MailslotWrite writeMailslot(std::string_view slotId, std::span<const std::uint8_t> message);

}  // namespace korvane::platform
