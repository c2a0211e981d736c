// Who sent a datagram: the kernel's UDP tables read as it writes them, and the real tables
// for this test's own sockets (IPv4 and an IPv6 socket that sends to IPv4), a closed one and
// an address of another machine.

#include "platform/net/datagram_sender.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <bit>

#include "platform/base/unique_fd.h"
#include "tests/support/descriptors_used_up.h"
#include "tests/support/forked_child.h"

namespace korvane::platform {
namespace {

std::array<std::uint8_t, 16> ipv6Bytes(const char* text) {
    std::array<std::uint8_t, 16> bytes{};
    EXPECT_EQ(::inet_pton(AF_INET6, text, bytes.data()), 1) << text;
    return bytes;
}

// The tables as a little-endian machine's kernel prints them: each 32-bit word of an
// address is the number its bytes make in the machine's order.
TEST(UdpTableTest, ReadsTheLocalAddressPortAndOwnerOfEachSocket) {
    if constexpr (std::endian::native != std::endian::little) {
        GTEST_SKIP() << "the fixture tables are those of a little-endian machine";
    }
    const char* ipv4 =
        "   sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  "
        "timeout inode ref pointer drops\n"
        "  123: 0100007F:1F90 00000000:0000 07 00000000:00000000 00:00000000 00000000  1000"
        "        0 12345 2 0000000000000000 0\n"
        "  124: 00000000:0035 0100007F:C350 01 00000000:00000000 00:00000000 00000000     0"
        "        0 6789 2 0000000000000000 0\n"
        "  125: 0100007F:XYZ0 00000000:0000 07 00000000:00000000 00:00000000 00000000     7\n"
        "  126: 0100007F:1F92 00000000:0000 07\n";
    const char* ipv6 =
        "  sl  local_address                         remote_address                        st "
        "tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode ref pointer drops\n"
        "   10: 0000000000000000FFFF00000100007F:1F91 00000000000000000000000000000000:0000 07 "
        "00000000:00000000 00:00000000 00000000  1001        0 1 2 0000000000000000 0\n"
        "   11: 00000000000000000000000001000000:0222 00000000000000000000000000000000:0000 07 "
        "00000000:00000000 00:00000000 00000000     5        0 2 2 0000000000000000 0\n"
        "   12: 00000000000000000000000000000000:0223 00000000000000000000000000000000:0000 07 "
        "00000000:00000000 00:00000000 00000000     6        0 3 2 0000000000000000 0\n";
    struct Expected {
        const char* address;
        std::uint16_t port;
        uid_t uid;
    };
    const struct {
        const char* table;
        bool ipv6;
        std::vector<Expected> entries;
    } cases[] = {
        {ipv4, false, {{"::ffff:127.0.0.1", 8080, 1000}, {"::ffff:0.0.0.0", 53, 0}}},
        {ipv6, true, {{"::ffff:127.0.0.1", 8081, 1001}, {"::1", 546, 5}, {"::", 547, 6}}},
    };
    for (const auto& c : cases) {
        const std::vector<UdpSocketEntry> entries = parseUdpTable(c.table, c.ipv6);
        ASSERT_EQ(entries.size(), c.entries.size()) << c.table;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            SCOPED_TRACE(c.entries[i].address);
            EXPECT_EQ(entries[i].address, ipv6Bytes(c.entries[i].address));
            EXPECT_EQ(entries[i].port, c.entries[i].port);
            EXPECT_EQ(entries[i].uid, c.entries[i].uid);
        }
    }
}

// A socket of this test bound to `address` (AF_INET or AF_INET6 text) and a port of the
// system's choice; `port` gets the port.
UniqueFd boundSocket(int family, const char* address, std::uint16_t& port) {
    UniqueFd fd(::socket(family, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    sockaddr_storage local{};
    socklen_t length = 0;
    if (family == AF_INET) {
        auto& in = reinterpret_cast<sockaddr_in&>(local);
        in.sin_family = AF_INET;
        ::inet_pton(AF_INET, address, &in.sin_addr);
        length = sizeof in;
    } else {
        auto& in6 = reinterpret_cast<sockaddr_in6&>(local);
        in6.sin6_family = AF_INET6;
        ::inet_pton(AF_INET6, address, &in6.sin6_addr);
        length = sizeof in6;
    }
    if (!fd || ::bind(fd.get(), reinterpret_cast<sockaddr*>(&local), length) != 0 ||
        ::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&local), &length) != 0) {
        return UniqueFd();
    }
    port = ntohs(family == AF_INET ? reinterpret_cast<sockaddr_in&>(local).sin_port
                                   : reinterpret_cast<sockaddr_in6&>(local).sin6_port);
    return fd;
}

sockaddr_in ipv4Sender(const char* address, std::uint16_t port) {
    sockaddr_in sender{};
    sender.sin_family = AF_INET;
    ::inet_pton(AF_INET, address, &sender.sin_addr);
    sender.sin_port = htons(port);
    return sender;
}

// This test's sockets are this user's, another user sees them as foreign, and a closed
// socket is found no more. An IPv6 socket bound to any address sends to 127.0.0.1 from
// 127.0.0.1 too: it is found in the IPv6 table.
TEST(DatagramSenderTest, TheKernelTablesNameTheOwnerOfThisMachinesSockets) {
    using Origin = DatagramSender::Origin;
    const uid_t me = ::geteuid();
    struct Case {
        int family;
        const char* bound;
        const char* sender;
    };
    std::vector<Case> cases = {
        {AF_INET, "127.0.0.1", "127.0.0.1"},
        {AF_INET, "0.0.0.0", "127.0.0.1"},
        {AF_INET, "127.0.0.2", "127.0.0.2"},
    };
    std::uint16_t probe = 0;
    if (boundSocket(AF_INET6, "::", probe)) {
        cases.push_back({AF_INET6, "::", "127.0.0.1"});
        cases.push_back({AF_INET6, "::ffff:127.0.0.1", "127.0.0.1"});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.bound) + " sending from " + c.sender);
        std::uint16_t port = 0;
        UniqueFd socket = boundSocket(c.family, c.bound, port);
        ASSERT_TRUE(socket);
        const sockaddr_in sender = ipv4Sender(c.sender, port);
        EXPECT_EQ(udpSenderOwners(sender), std::vector<uid_t>{me});
        EXPECT_EQ(findDatagramSender(sender, me).origin, Origin::SameUser);
        const DatagramSender seenByOther = findDatagramSender(sender, me + 1);
        EXPECT_EQ(seenByOther.origin, Origin::OtherUser);
        EXPECT_EQ(seenByOther.otherUid, me);
        socket.reset();
        EXPECT_TRUE(udpSenderOwners(sender).empty());
        EXPECT_EQ(findDatagramSender(sender, me).origin, Origin::Vanished);
    }
    // 192.0.2.1 is kept for documentation: no machine has it.
    EXPECT_EQ(findDatagramSender(ipv4Sender("192.0.2.1", 5000), me).origin, Origin::OtherMachine);
}

// A receiver that keeps the tables open still finds its senders once its descriptors have
// run out (the limit reached after the start), where opening the tables for each datagram
// found nobody and the datagram was dropped as one whose socket had vanished.
TEST(DatagramSenderTest, TablesKeptOpenFindTheSenderWithNoDescriptorLeft) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizers check memory through descriptors of their own, and this "
                    "test leaves none: the build without sanitizers runs it";
#endif
    std::uint16_t port = 0;
    const UniqueFd socket = boundSocket(AF_INET, "127.0.0.1", port);
    ASSERT_TRUE(socket);
    const sockaddr_in sender = ipv4Sender("127.0.0.1", port);
    const UdpSocketTables tables;
    struct Found {
        bool keptOpen = false;
        bool openedNow = false;
    };
    const auto found = testing::resultOfChild<Found>([&] {
        Found result;
        if (testing::useUpDescriptors()) {
            const uid_t me = ::geteuid();
            result.keptOpen =
                findDatagramSender(sender, me, tables).origin == DatagramSender::Origin::SameUser;
            result.openedNow =
                findDatagramSender(sender, me).origin == DatagramSender::Origin::SameUser;
        }
        return result;
    });
    ASSERT_TRUE(found.has_value());
    EXPECT_TRUE(found->keptOpen);
    EXPECT_FALSE(found->openedNow) << "a lookup that opens the tables found a descriptor";
}

TEST(DatagramSenderTest, TheLoopbackNetworkIsThisMachines) {
    for (const char* address : {"127.0.0.1", "127.0.0.2", "127.255.255.254"}) {
        EXPECT_TRUE(isAddressOfThisMachine(ipv4Sender(address, 0).sin_addr)) << address;
    }
    EXPECT_FALSE(isAddressOfThisMachine(ipv4Sender("192.0.2.1", 0).sin_addr));
}

}  // namespace
}  // namespace korvane::platform
