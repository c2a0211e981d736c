#pragma once
// Who sent a datagram. A datagram from an address of this machine was sent by one of its
// sockets, and the kernel lists every UDP socket with the user that owns it: IPv4 sockets in
// /proc/net/udp, IPv6 sockets in /proc/net/udp6 (an IPv6 socket sends to an IPv4 address as
// ::ffff:a.b.c.d, so a loopback datagram may come from either). The sender is found there by
// its port and address; a socket that was closed before the lookup is found no more, so a
// sender has to keep its socket open until its datagram was taken (as one that waits for an
// answer does).

#include <netinet/in.h>
#include <sys/types.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/unique_fd.h"

namespace korvane::platform {

// Whether `address` is one of this machine's: the loopback network 127.0.0.0/8 or an address
// of one of its network interfaces.
bool isAddressOfThisMachine(in_addr address);

// One socket of a kernel UDP table.
struct UdpSocketEntry {
    // The local address as IPv6 bytes; an IPv4 socket's address in the mapped form
    // ::ffff:a.b.c.d, an IPv4 socket bound to any address as ::ffff:0.0.0.0.
    std::array<std::uint8_t, 16> address{};
    std::uint16_t port = 0;
    uid_t uid = 0;
};

// The sockets of a table as /proc/net/udp (`ipv6` false) or /proc/net/udp6 (`ipv6` true)
// lists them; the heading and any line that does not parse are skipped.
std::vector<UdpSocketEntry> parseUdpTable(std::string_view text, bool ipv6);

// The kernel's UDP tables ("udp" and "udp6" of a folder such as /proc/self/net), opened once
// and read afresh from their start at each read: a receiver that keeps them open still finds
// a datagram's sender when its descriptors have run out (a limit reached) after it started.
class UdpSocketTables {
  public:
    explicit UdpSocketTables(const std::filesystem::path& folder = "/proc/self/net");
    // The table's text as it is now; empty when it could not be opened or read.
    std::string read(bool ipv6) const;

  private:
    UniqueFd udp_;
    UniqueFd udp6_;
};

// The owners of the sockets in `tables` that can have sent from `sender`: bound to its port,
// and to its address or to any address. Empty when none is.
std::vector<uid_t> udpSenderOwners(const sockaddr_in& sender, const UdpSocketTables& tables);
// The same, in the tables of a folder holding "udp" and "udp6".
std::vector<uid_t> udpSenderOwners(const sockaddr_in& sender,
                                   const std::filesystem::path& tables = "/proc/self/net");

// The owners of the sockets in `tables` bound to `port`, on any address: who holds a port
// that a bind found taken. Empty when none is (any more).
std::vector<uid_t> udpPortOwners(std::uint16_t port,
                                 const std::filesystem::path& tables = "/proc/self/net");

struct DatagramSender {
    enum class Origin {
        OtherMachine,  // the sender's address is none of this machine's
        SameUser,      // a socket of this machine owned by the given user
        OtherUser,     // a socket of this machine owned by another user (`otherUid`)
        Vanished,      // an address of this machine, but no socket holds the port any more
    };
    Origin origin = Origin::OtherMachine;
    uid_t otherUid = 0;
};

// Where the datagram from `sender` came from, seen from `user` (the receiving process's
// user). Looked up at once after the receive: the sender may close its socket soon.
DatagramSender findDatagramSender(const sockaddr_in& sender, uid_t user);
// The same, in tables the receiver keeps open.
DatagramSender findDatagramSender(const sockaddr_in& sender, uid_t user,
                                  const UdpSocketTables& tables);

}  // namespace korvane::platform
