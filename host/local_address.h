#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/network_interfaces.h"

struct addrinfo;

namespace velmofax::host {

// What GetLocalAddress gives on a machine that has no network beyond itself; the Search command
// refuses to start on exactly this text.
inline constexpr std::string_view kLoopbackAddress = "127.0.0.1";

// This machine's address as the Search check judges it: the address a lookup of the host's own
// name finds (LookUpHostAddress), unless that is a loopback address, which on Linux says little
// (containers and many /etc/hosts files map the host name to 127.0.0.1 or 127.0.1.1 on machines
// that are online); then the interfaces decide (ConnectedAddress). "" when the lookup fails.
// Blocks until the resolver answers; never throws.
std::string GetLocalAddress();

// The IPv4 address a lookup of this host's own name finds, in dotted decimal: the last one of
// the lookup's list, or "" when the name or the lookup fails or finds none.
std::string LookUpHostAddress();

// The last IPv4 entry of a getaddrinfo() list in dotted decimal, "" when it holds none; entries
// of other families are passed over.
std::string LastIpv4Address(const addrinfo* list);

// Whether a dotted IPv4 or an IPv6 text is a loopback address (127.0.0.0/8, ::1).
bool IsLoopbackAddress(std::string_view address);

// The address the Search check judges, from the host name's address and the interfaces:
// - a looked-up address that is not a loopback address, or "" (the lookup failed), stands;
// - a loopback address gives way to the first address of an interface that is up and not
//   loopback, IPv4 before IPv6 (an IPv6-only machine is connected too), or becomes
//   kLoopbackAddress when there is none, whichever loopback address the name had;
// - when the interfaces could not be listed (std::nullopt), the looked-up address stands.
std::string ConnectedAddress(std::string_view looked_up,
                             const std::optional<std::vector<InterfaceAddress>>& interfaces);

}  // namespace velmofax::host
