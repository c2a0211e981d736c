/*
 * Keeps a list of IPv4 networks and tests senders against it, and separately resolves host names
 * to IPv4 addresses. Entries are stored in host byte order with their mask, a single address being
 * a network of prefix 32. A sender is accepted when it falls into at least one network, so an
 * empty filter accepts nobody. The filter itself takes dotted addresses only and looks up no
 * names.
 */
#include "platform/net/peer_filter.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <algorithm>
#include <charconv>

namespace korvane::platform {
namespace {

std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// Expects 0 to 32. Prefix 24 shifts by 8 and gives 0xFFFFFF00; prefix 0 has its own case because
// shifting a 32-bit value by 32 is undefined.
std::uint32_t maskOf(int prefix) {
    return prefix == 0 ? 0u : ~std::uint32_t{0} << (32 - prefix);
}

}  // namespace

std::vector<in_addr> resolveIpv4Addresses(const std::string& name) {
    std::vector<in_addr> found;
    in_addr address{};
    if (name.empty()) {
        return found;
    }
    // A dotted address is taken directly, without a lookup.
    if (::inet_pton(AF_INET, name.c_str(), &address) == 1) {
        found.push_back(address);
        return found;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // Naming one socket type keeps getaddrinfo from listing an address once for each type.
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* list = nullptr;
    if (::getaddrinfo(name.c_str(), nullptr, &hints, &list) != 0) {
        return found;
    }
    for (const addrinfo* entry = list; entry != nullptr; entry = entry->ai_next) {
        found.push_back(reinterpret_cast<const sockaddr_in*>(entry->ai_addr)->sin_addr);
    }
    ::freeaddrinfo(list);
    return found;
}

bool PeerFilter::add(std::string_view entry) {
    entry = trimmed(entry);
    const auto slash = entry.find('/');
    // Without a slash, find gives npos and substr takes the whole entry.
    const std::string host(entry.substr(0, slash));
    in_addr address{};
    if (host.empty() || ::inet_pton(AF_INET, host.c_str(), &address) != 1) {
        return false;
    }
    int prefix = 32;
    if (slash != std::string_view::npos) {
        const std::string_view digits = entry.substr(slash + 1);
        const auto [end, error] =
            std::from_chars(digits.data(), digits.data() + digits.size(), prefix);
        if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() ||
            prefix < 0 || prefix > 32) {
            return false;
        }
    }
    const std::uint32_t mask = maskOf(prefix);
    networks_.push_back({ntohl(address.s_addr) & mask, mask, prefix});
    return true;
}

void PeerFilter::addAddress(in_addr address) {
    networks_.push_back({ntohl(address.s_addr), maskOf(32), 32});
}

std::vector<std::string> PeerFilter::addList(std::string_view list) {
    std::vector<std::string> refused;
    while (!list.empty()) {
        const auto end = list.find_first_of(";,");
        const std::string_view entry = trimmed(list.substr(0, end));
        if (!entry.empty() && !add(entry)) {
            refused.emplace_back(entry);
        }
        list = end == std::string_view::npos ? std::string_view() : list.substr(end + 1);
    }
    return refused;
}

bool PeerFilter::accepts(const std::string& senderAddress) const {
    in_addr sender{};
    // Text that is no dotted address is not accepted.
    return ::inet_pton(AF_INET, senderAddress.c_str(), &sender) == 1 && accepts(sender);
}

bool PeerFilter::accepts(in_addr sender) const {
    const std::uint32_t host = ntohl(sender.s_addr);
    return std::any_of(networks_.begin(), networks_.end(), [host](const Network& network) {
        return (host & network.mask) == network.address;
    });
}

// Networks appear in their masked form, and a prefix of 32 is left out, so a single address reads
// as it was entered.
std::string PeerFilter::describe() const {
    std::string text;
    for (const Network& network : networks_) {
        in_addr address{htonl(network.address)};
        char dotted[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &address, dotted, sizeof dotted);
        text += (text.empty() ? "" : ", ") + std::string(dotted);
        if (network.prefix != 32) {
            text += "/" + std::to_string(network.prefix);
        }
    }
    return text;
}

}  // namespace korvane::platform
