/*
 * Turns the system's linked list of interface addresses into plain values. The list is walked once
 * and its names and addresses are copied as text, so the result stays valid after the list is
 * freed on return.
 */
#include "host/network_interfaces.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <memory>

namespace velmofax::host {
namespace {

struct IfaddrsFreer {
    void operator()(ifaddrs* list) const { ::freeifaddrs(list); }
};

std::string AddressText(const sockaddr* address) {
    char text[INET6_ADDRSTRLEN] = {};
    const void* bytes = nullptr;
    // The family decides which sockaddr layout the pointer really has, so it is checked before
    // either cast.
    if (address->sa_family == AF_INET) {
        bytes = &reinterpret_cast<const sockaddr_in*>(address)->sin_addr;
    } else if (address->sa_family == AF_INET6) {
        bytes = &reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr;
    } else {
        return {};
    }
    if (::inet_ntop(address->sa_family, bytes, text, sizeof text) == nullptr) {
        return {};
    }
    return text;
}

}  // namespace

std::vector<InterfaceAddress> InterfaceAddressesOf(const ifaddrs* list) {
    std::vector<InterfaceAddress> addresses;
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        if (entry->ifa_addr == nullptr) {
            continue;
        }
        std::string text = AddressText(entry->ifa_addr);
        // Empty text stands for another family or a failed conversion. The element is added only
        // after this test, so none is left half filled; an interface with an IPv4 and an IPv6
        // address gives two elements of the same name.
        if (text.empty()) {
            continue;
        }
        InterfaceAddress& address = addresses.emplace_back();
        address.name = entry->ifa_name != nullptr ? entry->ifa_name : "";
        // Up but not running is a cable pulled out or a wireless card not associated.
        address.up = (entry->ifa_flags & IFF_UP) != 0 && (entry->ifa_flags & IFF_RUNNING) != 0;
        address.loopback = (entry->ifa_flags & IFF_LOOPBACK) != 0;
        address.address = std::move(text);
    }
    return addresses;
}

std::optional<std::vector<InterfaceAddress>> ListInterfaceAddresses() {
    ifaddrs* found = nullptr;
    // A failed call gives nullopt, while a successful one without usable entries gives an empty
    // vector; ConnectedAddress treats the two differently.
    if (::getifaddrs(&found) != 0) {
        return std::nullopt;
    }
    const std::unique_ptr<ifaddrs, IfaddrsFreer> list(found);
    return InterfaceAddressesOf(list.get());
}

}  // namespace velmofax::host
