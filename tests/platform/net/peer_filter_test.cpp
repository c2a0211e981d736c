// The senders a listener takes: addresses and CIDR networks, lists separated by ";" or ",",
// and entries that are neither, which are named and left out.
#include "platform/net/peer_filter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvane::platform {
namespace {

TEST(PeerFilter, AddressesAndNetworksDecideWhoIsTaken) {
    PeerFilter peers;
    EXPECT_FALSE(peers.accepts("127.0.0.1"));  // an empty filter takes nobody
    const std::vector<std::string> refused = peers.addList(
        " 127.0.0.1 ;192.168.1.0/24, 10.1.2.3/8;;host.example; 1.2.3.4/33 ,0.0.0.0/x");
    EXPECT_EQ(refused, (std::vector<std::string>{"host.example", "1.2.3.4/33", "0.0.0.0/x"}));
    EXPECT_EQ(peers.describe(), "127.0.0.1, 192.168.1.0/24, 10.0.0.0/8");
    struct Case {
        const char* sender;
        bool taken;
    };
    const Case cases[] = {
        {"127.0.0.1", true},     {"127.0.0.2", false},   {"192.168.1.0", true},
        {"192.168.1.255", true}, {"192.168.2.1", false}, {"10.255.255.255", true},
        {"11.0.0.0", false},     {"<unset>", false},     {"", false},
        {"::1", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(peers.accepts(c.sender), c.taken) << c.sender;
    }
    PeerFilter everyone;
    // A prefix of 0 compares no bits, so every IPv4 address matches.
    EXPECT_TRUE(everyone.add("0.0.0.0/0"));
    EXPECT_TRUE(everyone.accepts("203.0.113.9"));
}

TEST(PeerFilter, HostNamesResolveToTheirAddresses) {
    const std::vector<in_addr> local = resolveIpv4Addresses("localhost");
    ASSERT_FALSE(local.empty());
    PeerFilter peers;
    for (const in_addr& address : local) {
        peers.addAddress(address);
    }
    EXPECT_TRUE(peers.accepts("127.0.0.1"));
    // An address in dotted form resolves to itself, as a single entry.
    EXPECT_EQ(resolveIpv4Addresses("10.0.0.7").size(), 1u);
    EXPECT_TRUE(resolveIpv4Addresses("").empty());
}

}  // namespace
}  // namespace korvane::platform
