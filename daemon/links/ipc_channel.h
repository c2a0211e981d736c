// The state that the single-instance channel shares with its thread, and the packets that
// the two parties exchange over their connection.
//
// Packets (little-endian, one per SOCK_SEQPACKET message), each led by a u32 kind:
//   1 welcome  u32 users, u32 channel size   the first party accepts a second
//   2 full                                   the first party refuses a third
//   3 data     the message bytes             a message for the other party
//   4 result   i32                           the answer to a data packet
// The channel size is that of the original shared mapping: a message may hold at most
// size - 20 bytes and is cut to that.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "platform/base/unique_fd.h"
#include "platform/localipc/named_endpoint.h"

namespace korvane {

inline constexpr std::uint32_t kIpcHeaderSize = 20;
inline constexpr std::size_t kIpcMaxPacket = 1 << 20;

enum class TIpcPacketKind : std::uint32_t { Welcome = 1, Full = 2, Data = 3, Result = 4 };

struct TIpcPacket {
    TIpcPacketKind kind = TIpcPacketKind::Data;
    std::uint32_t users = 0;         // welcome
    std::uint32_t channelSize = 0;   // welcome
    std::int32_t result = 0;         // result
    std::vector<std::uint8_t> data;  // data

    std::vector<std::uint8_t> encode() const;
    // Nothing for a packet that is too short for its kind or of an unknown kind.
    static std::optional<TIpcPacket> decode(std::span<const std::uint8_t> bytes);
};

// Shared by TIPC (main thread) and its TIPCThread; every field under `mutex`.
struct TIpcChannelState {
    using TReceive = std::function<std::int32_t(const std::uint8_t* data, std::uint32_t size)>;

    std::mutex mutex;
    std::condition_variable changed;  // result arrived, or the peer went away

    bool first = false;                // this party holds the channel's name
    platform::NamedEndpoint endpoint;  // first party: the listening socket
    platform::UniqueFd peer;           // the connection to the other party
    std::uint32_t users = 0;
    std::uint32_t channelSize = 0;

    bool waitingForResult = false;
    std::optional<std::int32_t> result;

    // Runs on the main thread only; cleared there when the channel is disconnected.
    TReceive receive;
};

}  // namespace korvane
