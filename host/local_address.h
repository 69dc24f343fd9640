#pragma once

#include <string>
#include <string_view>

struct addrinfo;

namespace velmofax::host {

// What GetLocalAddress gives on a machine that has no network beyond itself; the Search command
// refuses to start on exactly this text.
inline constexpr std::string_view kLoopbackAddress = "127.0.0.1";

// The IPv4 address of this host as a lookup of its own name finds it, in dotted decimal: the
// last one of the lookup's list, or "" when the name or the lookup fails or finds none. Blocks
// until the resolver answers; never throws.
std::string GetLocalAddress();

// The last IPv4 entry of a getaddrinfo() list in dotted decimal, "" when it holds none; entries
// of other families are passed over.
std::string LastIpv4Address(const addrinfo* list);

}  // namespace velmofax::host
