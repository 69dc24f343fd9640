#pragma once

#include <optional>
#include <string>
#include <vector>

struct ifaddrs;

namespace velmofax::host {

// One IP address of one network interface.
struct InterfaceAddress {
    std::string name;       // "eth0", "lo"
    bool up = false;        // switched on and able to carry traffic (IFF_UP and IFF_RUNNING)
    bool loopback = false;  // the interface that talks only to this machine (IFF_LOOPBACK)
    std::string address;    // dotted IPv4 or IPv6 text
};

// The IP addresses of this machine's interfaces, in the system's order; std::nullopt when the
// system cannot list them. Never throws.
std::optional<std::vector<InterfaceAddress>> ListInterfaceAddresses();

// The IPv4 and IPv6 entries of a getifaddrs() list; entries without an address or of other
// families (the link layer's) are passed over.
std::vector<InterfaceAddress> InterfaceAddressesOf(const ifaddrs* list);

}  // namespace velmofax::host
