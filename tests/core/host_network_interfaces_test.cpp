/*
 * Checks how a getifaddrs() list becomes a list of InterfaceAddress values. Each table row is
 * turned into linked ifaddrs nodes, passed to InterfaceAddressesOf, and the results are compared
 * as short texts, order included. The final test calls ListInterfaceAddresses on the real machine
 * and asks only that listing works and that no name or address is empty.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <deque>
#include <string>
#include <vector>

#include "host/network_interfaces.h"
#include "tests/support/case_name.h"

namespace velmofax::host {
namespace {

// Describes one node, so an interface with several addresses appears once for each under the same
// name.
struct Entry {
    std::string name;
    unsigned flags;
    std::string address;  // "v4:a.b.c.d", "v6:...", "link" (a link-layer entry) or "none"
};

// A getifaddrs()-shaped list built by hand.
class InterfaceList {
public:
    // The entries are copied first because ifa_name is a plain char pointer into the stored names.
    // Pointing into the caller's vector would tie the list to its lifetime, and its strings are
    // const.
    explicit InterfaceList(const std::vector<Entry>& entries)
        : entries_(entries.begin(), entries.end()) {
        ifaddrs* previous = nullptr;
        for (Entry& entry : entries_) {
            ifaddrs& node = nodes_.emplace_back();
            node.ifa_name = entry.name.data();
            node.ifa_flags = entry.flags;
            // "v6:::1" becomes "::1". For "link" and "none" the remainder is one letter that goes
            // unused.
            const std::string text = entry.address.size() > 3 ? entry.address.substr(3) : "";
            if (entry.address.starts_with("v4:")) {
                sockaddr_in& in = v4_.emplace_back();
                in.sin_family = AF_INET;
                EXPECT_EQ(::inet_pton(AF_INET, text.c_str(), &in.sin_addr), 1) << entry.address;
                node.ifa_addr = reinterpret_cast<sockaddr*>(&in);
            } else if (entry.address.starts_with("v6:")) {
                sockaddr_in6& in6 = v6_.emplace_back();
                in6.sin6_family = AF_INET6;
                EXPECT_EQ(::inet_pton(AF_INET6, text.c_str(), &in6.sin6_addr), 1) << entry.address;
                node.ifa_addr = reinterpret_cast<sockaddr*>(&in6);
            } else if (entry.address == "link") {
                // Only the family is filled in, so the code under test has to look at it before
                // reading an IP address. "none" takes no branch at all and leaves ifa_addr null.
                sockaddr& link = other_.emplace_back();
                link.sa_family = AF_PACKET;
                node.ifa_addr = &link;
            }
            if (previous != nullptr) {
                previous->ifa_next = &node;
            }
            previous = &node;
        }
    }
    // Null for a row without entries, as the Empty case needs.
    const ifaddrs* Head() const { return nodes_.empty() ? nullptr : &nodes_.front(); }

private:
    std::deque<Entry> entries_;
    // Deques keep their elements in place as they grow, so the links stay valid.
    std::deque<ifaddrs> nodes_;
    std::deque<sockaddr_in> v4_;
    std::deque<sockaddr_in6> v6_;
    std::deque<sockaddr> other_;
};

// Both flags are needed to be listed as up: IFF_UP alone comes out as "down" in UpButNotRunning.
constexpr unsigned kUp = IFF_UP | IFF_RUNNING;

struct ListingCase {
    const char* name;
    std::vector<Entry> entries;
    // "name up|down loopback? address" per address listed.
    std::vector<std::string> listed;
};

// Puts all four fields into one text, such as "lo up loopback ::1", so a failed comparison shows
// them readably.
std::string Describe(const InterfaceAddress& address) {
    return address.name + (address.up ? " up" : " down") + (address.loopback ? " loopback" : "") +
           " " + address.address;
}

class InterfaceAddressesOfTest : public ::testing::TestWithParam<ListingCase> {};

TEST_P(InterfaceAddressesOfTest, ListsEachIpAddressWithItsInterfaceState) {
    const InterfaceList list(GetParam().entries);
    std::vector<std::string> listed;
    for (const InterfaceAddress& address : InterfaceAddressesOf(list.Head())) {
        listed.push_back(Describe(address));
    }
    EXPECT_EQ(listed, GetParam().listed);
}

INSTANTIATE_TEST_SUITE_P(
    Listings, InterfaceAddressesOfTest,
    ::testing::Values(
        ListingCase{"Empty", {}, {}},
        ListingCase{
            "LoopbackBothFamilies",
            {{"lo", kUp | IFF_LOOPBACK, "v4:127.0.0.1"}, {"lo", kUp | IFF_LOOPBACK, "v6:::1"}},
            {"lo up loopback 127.0.0.1", "lo up loopback ::1"}},
        ListingCase{"UpAndRunning", {{"eth0", kUp, "v4:192.0.2.2"}}, {"eth0 up 192.0.2.2"}},
        // Switched on but without a carrier: not up.
        ListingCase{"UpButNotRunning", {{"wlan0", IFF_UP, "v4:10.0.0.9"}}, {"wlan0 down 10.0.0.9"}},
        ListingCase{"SwitchedOff", {{"eth1", 0, "v6:fd00::3"}}, {"eth1 down fd00::3"}},
        ListingCase{"LinkLayerAndAddresslessEntriesPassedOver",
                    {{"eth0", kUp, "link"}, {"ifb0", 0, "none"}, {"eth0", kUp, "v6:fe80::1"}},
                    {"eth0 up fe80::1"}}),
    testing_support::CaseName());

TEST(ListInterfaceAddresses, ListsThisMachinesAddresses) {
    const std::optional<std::vector<InterfaceAddress>> addresses = ListInterfaceAddresses();
    // Stops the test on nullopt, since the loop below dereferences the optional. An empty list
    // would pass.
    ASSERT_TRUE(addresses.has_value());
    for (const InterfaceAddress& address : *addresses) {
        EXPECT_FALSE(address.name.empty());
        EXPECT_FALSE(address.address.empty());
    }
}

}  // namespace
}  // namespace velmofax::host
