/*
 * Finds which users own the UDP sockets that could have sent a datagram, by matching its source
 * address and port against the kernel's socket tables. Table text is read from its start, parsed
 * line by line into entries, filtered by a predicate and reduced to distinct uids, which
 * findDatagramSender turns into an origin. IPv4 and IPv6 addresses are brought to one 16-byte
 * form, so a single comparison serves both tables. Ports are held in host byte order after
 * parsing.
 */
#include "platform/net/datagram_sender.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

namespace korvane::platform {
namespace {

using Address = std::array<std::uint8_t, 16>;

// ::ffff:a.b.c.d, the form in which IPv6 sockets name IPv4 addresses.
Address mappedAddress(in_addr address) {
    Address mapped{};
    mapped[10] = 0xff;
    mapped[11] = 0xff;
    std::memcpy(mapped.data() + 12, &address.s_addr, 4);
    return mapped;
}

// A hexadecimal number of exactly `digits` digits.
bool parseHex(std::string_view text, std::size_t digits, std::uint32_t& value) {
    // The length check bounds the value to what 32 bits hold (at most 8 digits are asked for), and
    // the end check below refuses text such as "1F9G", where from_chars stops early without an
    // error.
    if (text.size() != digits) {
        return false;
    }
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    return error == std::errc() && end == text.data() + text.size();
}

// "0100007F:1F90" (IPv4) or 32 hex digits and a port (IPv6). The kernel prints each 32-bit
// word of the address as the number its bytes make in this machine's order, so the parsed
// number's bytes in memory are the address's bytes.
bool parseLocalAddress(std::string_view text, bool ipv6, UdpSocketEntry& entry) {
    const auto colon = text.find(':');
    if (colon == std::string_view::npos) {
        return false;
    }
    // The port is printed as a plain number, unlike the address, so "1F90" is 8080 with no byte
    // swap.
    std::uint32_t port = 0;
    if (!parseHex(text.substr(colon + 1), 4, port)) {
        return false;
    }
    const std::string_view hex = text.substr(0, colon);
    const std::size_t words = ipv6 ? 4 : 1;
    if (hex.size() != words * 8) {
        return false;
    }
    Address address{};
    for (std::size_t word = 0; word < words; ++word) {
        std::uint32_t value = 0;
        if (!parseHex(hex.substr(word * 8, 8), 8, value)) {
            return false;
        }
        // On a little-endian machine "0100007F" parses to 0x0100007F, which lies in memory as 7f
        // 00 00 01, or 127.0.0.1. IPv6 words go to offsets 0, 4, 8 and 12; the one IPv4 word goes
        // to 12, behind the mapped prefix.
        std::memcpy(address.data() + (ipv6 ? word * 4 : 12), &value, 4);
    }
    if (!ipv6) {
        address[10] = 0xff;
        address[11] = 0xff;
    }
    // The entry is written after the whole text has parsed, so a failure leaves it untouched.
    entry.address = address;
    entry.port = static_cast<std::uint16_t>(port);
    return true;
}

}  // namespace

bool isAddressOfThisMachine(in_addr address) {
    if ((ntohl(address.s_addr) >> 24) == 127) {
        return true;
    }
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) {
        // With no interface list the address counts as foreign, and findDatagramSender then
        // answers OtherMachine.
        return false;
    }
    const std::unique_ptr<ifaddrs, decltype(&::freeifaddrs)> owned(list, &::freeifaddrs);
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        // An interface may come without an address, so the pointer is checked before its family is
        // read.
        if (entry->ifa_addr != nullptr && entry->ifa_addr->sa_family == AF_INET &&
            reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr.s_addr ==
                address.s_addr) {
            return true;
        }
    }
    return false;
}

std::vector<UdpSocketEntry> parseUdpTable(std::string_view text, bool ipv6) {
    std::vector<UdpSocketEntry> entries;
    std::istringstream lines{std::string(text)};
    std::string line;
    while (std::getline(lines, line)) {
        // sl local_address rem_address st tx_queue:rx_queue tr:tm->when retrnsmt uid ...
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues, timer, retransmits, uid;
        // The queue pair and the timer pair are each joined by a colon and read as one word, which
        // makes the uid the eighth. The heading has enough words to pass too, but its first, "sl",
        // lacks the colon that ends a slot number.
        if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >>
              uid) ||
            !slot.ends_with(':')) {
            continue;
        }
        UdpSocketEntry entry;
        std::uint32_t owner = 0;
        const auto [end, error] = std::from_chars(uid.data(), uid.data() + uid.size(), owner);
        if (error != std::errc() || end != uid.data() + uid.size() ||
            !parseLocalAddress(local, ipv6, entry)) {
            continue;
        }
        entry.uid = owner;
        entries.push_back(entry);
    }
    return entries;
}

namespace {

// The owners of the sockets in `tables` that `holds` picks, each once.
std::vector<uid_t> socketOwners(const UdpSocketTables& tables,
                                const std::function<bool(const UdpSocketEntry&)>& holds) {
    // Owners stand in the order they are first met, the IPv4 table before the IPv6 one;
    // findDatagramSender names the first that differs from the user.
    std::vector<uid_t> owners;
    for (const bool ipv6 : {false, true}) {
        for (const UdpSocketEntry& entry : parseUdpTable(tables.read(ipv6), ipv6)) {
            if (holds(entry) &&
                std::find(owners.begin(), owners.end(), entry.uid) == owners.end()) {
                owners.push_back(entry.uid);
            }
        }
    }
    return owners;
}

}  // namespace

UdpSocketTables::UdpSocketTables(const std::filesystem::path& folder)
    : udp_(::open((folder / "udp").c_str(), O_RDONLY | O_CLOEXEC)),
      udp6_(::open((folder / "udp6").c_str(), O_RDONLY | O_CLOEXEC)) {}

std::string UdpSocketTables::read(bool ipv6) const {
    const UniqueFd& table = ipv6 ? udp6_ : udp_;
    std::string text;
    if (!table) {
        return text;
    }
    char block[8192];
    for (off_t at = 0;;) {
        // pread takes its own offset and leaves the descriptor's position alone, so each call
        // starts at 0 again. A block may come back shorter than asked, so the end is a read of 0
        // bytes, not a short one.
        const ssize_t got = ::pread(table.get(), block, sizeof block, at);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            // A failure midway discards what was gathered, so a partial table is not taken for a
            // full one.
            return got == 0 ? text : std::string();
        }
        text.append(block, static_cast<std::size_t>(got));
        at += got;
    }
}

std::vector<uid_t> udpSenderOwners(const sockaddr_in& sender, const std::filesystem::path& tables) {
    return udpSenderOwners(sender, UdpSocketTables(tables));
}

std::vector<uid_t> udpSenderOwners(const sockaddr_in& sender, const UdpSocketTables& tables) {
    const Address exact = mappedAddress(sender.sin_addr);
    const Address anyIpv4 = mappedAddress(in_addr{INADDR_ANY});
    const Address anyIpv6{};
    const std::uint16_t port = ntohs(sender.sin_port);
    return socketOwners(tables, [&](const UdpSocketEntry& entry) {
        return entry.port == port &&
               (entry.address == exact || entry.address == anyIpv4 || entry.address == anyIpv6);
    });
}

std::vector<uid_t> udpPortOwners(std::uint16_t port, const std::filesystem::path& tables) {
    return socketOwners(UdpSocketTables(tables),
                        [port](const UdpSocketEntry& entry) { return entry.port == port; });
}

DatagramSender findDatagramSender(const sockaddr_in& sender, uid_t user) {
    // Opens both tables for this one call, so it needs free descriptors at that moment.
    return findDatagramSender(sender, user, UdpSocketTables());
}

DatagramSender findDatagramSender(const sockaddr_in& sender, uid_t user,
                                  const UdpSocketTables& tables) {
    DatagramSender found;
    // The address is checked first, because a local socket that happens to use the same port says
    // nothing about a datagram from another machine.
    if (!isAddressOfThisMachine(sender.sin_addr)) {
        return found;
    }
    const std::vector<uid_t> owners = udpSenderOwners(sender, tables);
    const auto other =
        std::find_if(owners.begin(), owners.end(), [user](uid_t owner) { return owner != user; });
    // Tables that could not be read also give no owners and so end here as Vanished. With owners
    // 1000 and 1001 and user 1000, the result is OtherUser with otherUid 1001.
    if (owners.empty()) {
        found.origin = DatagramSender::Origin::Vanished;
    } else if (other != owners.end()) {
        // Another user's socket on the same port (both asked to share it) may have sent it.
        found.origin = DatagramSender::Origin::OtherUser;
        found.otherUid = *other;
    } else {
        found.origin = DatagramSender::Origin::SameUser;
    }
    return found;
}

}  // namespace korvane::platform
