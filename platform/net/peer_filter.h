#pragma once
// The senders a listening socket takes datagrams from: IPv4 addresses and networks
// ("192.168.1.20", "192.168.1.0/24"). Everything else is turned away by its owner.

#include <netinet/in.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::platform {

// The IPv4 addresses of a dotted address or a host name ("localhost"); none when it names
// nothing.
std::vector<in_addr> resolveIpv4Addresses(const std::string& name);

class PeerFilter {
  public:
    // Adds an address ("10.0.0.7") or a network ("10.0.0.0/8"); false, adding nothing, for
    // any other text.
    bool add(std::string_view entry);
    void addAddress(in_addr address);
    // Adds the entries of a list separated by ";" or "," (blanks around them ignored); returns
    // the entries that are neither address nor network, which are left out.
    std::vector<std::string> addList(std::string_view list);

    // Whether the sender (its dotted address text, as the socket reports it) is allowed.
    bool accepts(const std::string& senderAddress) const;
    bool accepts(in_addr sender) const;
    // "127.0.0.1, 192.168.1.0/24", in the order added.
    std::string describe() const;

  private:
    struct Network {
        std::uint32_t address = 0;  // host byte order, masked
        std::uint32_t mask = 0;
        int prefix = 32;
    };
    std::vector<Network> networks_;
};

}  // namespace korvane::platform
