/*
 * Works out one address for this machine in two stages. The resolver is asked for the host's own
 * name first, and the interface list is fetched only when that answer is a loopback address. The
 * resolver's list is owned by a smart pointer, and results are copied into strings, so nothing
 * returned points into it.
 */
#include "host/local_address.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <memory>

namespace velmofax::host {
namespace {

struct AddrinfoFreer {
    void operator()(addrinfo* list) const { ::freeaddrinfo(list); }
};

}  // namespace

std::string LastIpv4Address(const addrinfo* list) {
    std::string result;
    for (const addrinfo* entry = list; entry != nullptr; entry = entry->ai_next) {
        if (entry->ai_family != AF_INET || entry->ai_addr == nullptr ||
            entry->ai_addrlen < sizeof(sockaddr_in)) {
            continue;
        }
        const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ai_addr);
        char dotted[INET_ADDRSTRLEN] = {};
        if (::inet_ntop(AF_INET, &address->sin_addr, dotted, sizeof dotted) != nullptr) {
            // No break here: a later match overwrites an earlier one, so of two IPv4 entries the
            // second is returned.
            result = dotted;
        }
    }
    return result;
}

std::string LookUpHostAddress() {
    std::array<char, 256> name{};
    // The last byte is held back and stays zero, so a name cut to fit is still terminated.
    if (::gethostname(name.data(), name.size() - 1) != 0) {
        return {};
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // One entry per address instead of one per socket type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(name.data(), nullptr, &hints, &found) != 0) {
        return {};
    }
    std::unique_ptr<addrinfo, AddrinfoFreer> list(found);
    return LastIpv4Address(list.get());
}

bool IsLoopbackAddress(std::string_view address) {
    // inet_pton needs a terminated string, which a string_view does not promise.
    const std::string text(address);
    in_addr v4{};
    if (::inet_pton(AF_INET, text.c_str(), &v4) == 1) {
        return (ntohl(v4.s_addr) >> 24) == 127;
    }
    in6_addr v6{};
    if (::inet_pton(AF_INET6, text.c_str(), &v6) == 1) {
        return IN6_IS_ADDR_LOOPBACK(&v6) != 0;
    }
    return false;
}

std::string ConnectedAddress(std::string_view looked_up,
                             const std::optional<std::vector<InterfaceAddress>>& interfaces) {
    if (!IsLoopbackAddress(looked_up) || !interfaces) {
        return std::string(looked_up);
    }
    const InterfaceAddress* ipv6 = nullptr;
    for (const InterfaceAddress& entry : *interfaces) {
        if (!entry.up || entry.loopback || IsLoopbackAddress(entry.address)) {
            continue;
        }
        if (entry.address.find(':') == std::string::npos) {
            return entry.address;
        }
        // Only the first IPv6 entry is remembered, and the loop goes on because a later IPv4 entry
        // still wins.
        if (ipv6 == nullptr) {
            ipv6 = &entry;
        }
    }
    return ipv6 != nullptr ? ipv6->address : std::string(kLoopbackAddress);
}

std::string GetLocalAddress() {
    const std::string looked_up = LookUpHostAddress();
    if (!IsLoopbackAddress(looked_up)) {
        return looked_up;
    }
    return ConnectedAddress(looked_up, ListInterfaceAddresses());
}

}  // namespace velmofax::host
