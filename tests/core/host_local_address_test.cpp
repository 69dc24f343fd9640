/*
 * Checks how the machine's own address is chosen and when it counts as loopback. Hand-built
 * resolver lists go through LastIpv4Address, and the resulting kind of address, together with a
 * list of interfaces, goes through ConnectedAddress, which decides whether a loopback name gives
 * way to a real interface. Both steps are driven by tables, so their results do not depend on the
 * network of the machine running them. Only the last test asks the real system, and it therefore
 * checks the form of the answer and its agreement with the lookup, not a fixed value.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "host/local_address.h"
#include "tests/support/case_name.h"

namespace velmofax::host {
namespace {

// A getaddrinfo()-shaped list built by hand: "v4:a.b.c.d" or "v6:..." per entry.
class AddressList {
public:
    // Makes one node per entry, in the order given. emplace_back() without arguments zeroes the
    // new structure, so ai_next stays null on the last node and ends the list.
    explicit AddressList(const std::vector<std::string>& entries) {
        addrinfo* previous = nullptr;
        for (const std::string& entry : entries) {
            addrinfo& node = nodes_.emplace_back();
            // Drops the three characters of the prefix, so "v6:::1" leaves "::1". Whatever does
            // not start with "v4:" is parsed as IPv6, and an entry shorter than three characters
            // would make substr throw.
            const std::string address = entry.substr(3);
            if (entry.starts_with("v4:")) {
                sockaddr_in& in = v4_.emplace_back();
                in.sin_family = AF_INET;
                EXPECT_EQ(::inet_pton(AF_INET, address.c_str(), &in.sin_addr), 1) << entry;
                node.ai_family = AF_INET;
                node.ai_addr = reinterpret_cast<sockaddr*>(&in);
                node.ai_addrlen = sizeof in;
            } else {
                sockaddr_in6& in6 = v6_.emplace_back();
                in6.sin6_family = AF_INET6;
                EXPECT_EQ(::inet_pton(AF_INET6, address.c_str(), &in6.sin6_addr), 1) << entry;
                node.ai_family = AF_INET6;
                node.ai_addr = reinterpret_cast<sockaddr*>(&in6);
                node.ai_addrlen = sizeof in6;
            }
            if (previous != nullptr) {
                // A node is linked only once its successor exists, which keeps the list properly
                // ended after each round.
                previous->ai_next = &node;
            }
            previous = &node;
        }
    }
    // Null for no entries, which the NoAddress case hands on as an empty list. The pointer leads
    // into this object, so the AddressList has to outlive its use.
    const addrinfo* Head() const { return nodes_.empty() ? nullptr : &nodes_.front(); }

private:
    // Deques keep their elements in place as they grow, so the links stay valid.
    std::deque<addrinfo> nodes_;
    // The nodes only point at these socket addresses through ai_addr, so they must live as long as
    // nodes_.
    std::deque<sockaddr_in> v4_;
    std::deque<sockaddr_in6> v6_;
};

// One resolver list and the address expected from it, "" when the list holds no IPv4 entry.
struct LookupCase {
    const char* name;
    std::vector<std::string> entries;
    std::string address;
};

class LastIpv4AddressTest : public ::testing::TestWithParam<LookupCase> {};

TEST_P(LastIpv4AddressTest, TakesTheLastAddressOfTheList) {
    const AddressList list(GetParam().entries);
    EXPECT_EQ(LastIpv4Address(list.Head()), GetParam().address);
}

// The last IPv4 entry counts, not the last node: in OtherFamiliesPassedOver the list ends with ::1
// and the answer is still 10.9.8.7. OnlyIpv6 gives the same empty text as an empty list.
INSTANTIATE_TEST_SUITE_P(
    Lookups, LastIpv4AddressTest,
    ::testing::Values(LookupCase{"NoAddress", {}, ""},
                      LookupCase{"OnlyLoopback", {"v4:127.0.0.1"}, std::string(kLoopbackAddress)},
                      LookupCase{
                          "SeveralGiveTheLast", {"v4:10.0.0.5", "v4:192.168.1.20"}, "192.168.1.20"},
                      // Loopback first does not stop a run: the last address is what counts.
                      LookupCase{"LoopbackNotLast", {"v4:127.0.0.1", "v4:10.1.2.3"}, "10.1.2.3"},
                      LookupCase{"LoopbackLast", {"v4:10.1.2.3", "v4:127.0.0.1"}, "127.0.0.1"},
                      LookupCase{"OtherFamiliesPassedOver", {"v4:10.9.8.7", "v6:::1"}, "10.9.8.7"},
                      LookupCase{"OnlyIpv6", {"v6:fe80::1"}, ""},
                      LookupCase{"HighestOctets", {"v4:255.255.255.255"}, "255.255.255.255"}),
    testing_support::CaseName());

// --- Whether the machine counts as connected ---

InterfaceAddress Interface(const std::string& name, bool up, bool loopback,
                           const std::string& address) {
    // The two flags stand side by side and are both bool, so swapping them would compile
    // unnoticed. Lo, Up and Down below fix them by name.
    return InterfaceAddress{name, up, loopback, address};
}
InterfaceAddress Lo(const std::string& address) {
    return Interface("lo", true, true, address);
}
InterfaceAddress Up(const std::string& address) {
    return Interface("eth0", true, false, address);
}
InterfaceAddress Down(const std::string& address) {
    return Interface("eth0", false, false, address);
}

struct ConnectivityCase {
    const char* name;
    std::string looked_up;  // the host name's address; "" when the lookup failed
    std::optional<std::vector<InterfaceAddress>> interfaces;  // nullopt: cannot be listed
    std::string address;                                      // what the Search check judges
};

class ConnectedAddressTest : public ::testing::TestWithParam<ConnectivityCase> {};

TEST_P(ConnectedAddressTest, RefusesOnlyWithoutAnInterfaceBeyondLoopback) {
    // The Search command refuses on exactly kLoopbackAddress.
    const ConnectivityCase& c = GetParam();
    EXPECT_EQ(ConnectedAddress(c.looked_up, c.interfaces), c.address);
}

// Holds both families, so a case using it also fails if ::1 is taken for a real connection.
const std::vector<InterfaceAddress> kLoopbackOnly = {Lo("127.0.0.1"), Lo("::1")};

INSTANTIATE_TEST_SUITE_P(
    Machines, ConnectedAddressTest,
    ::testing::Values(
        ConnectivityCase{"LoopbackOnlyIsRefused", "127.0.0.1", kLoopbackOnly, "127.0.0.1"},
        ConnectivityCase{"LoopbackNameWithAnUpInterfaceIsConnected", "127.0.0.1",
                         std::vector{Lo("127.0.0.1"), Up("192.0.2.2"), Lo("::1")}, "192.0.2.2"},
        ConnectivityCase{"InterfaceThatIsDownDoesNotCount", "127.0.0.1",
                         std::vector{Lo("127.0.0.1"), Down("192.0.2.2")}, "127.0.0.1"},
        ConnectivityCase{"NoInterfacesAtAllIsRefused", "127.0.0.1", std::vector<InterfaceAddress>{},
                         "127.0.0.1"},
        // Debian maps the host name to 127.0.1.1: a loopback address like any other.
        ConnectivityCase{"OtherLoopbackNameWithoutNetworkIsRefused", "127.0.1.1", kLoopbackOnly,
                         "127.0.0.1"},
        ConnectivityCase{"OtherLoopbackNameWithAnUpInterfaceIsConnected", "127.0.1.1",
                         std::vector{Lo("127.0.0.1"), Up("10.0.0.7")}, "10.0.0.7"},
        ConnectivityCase{"Ipv6OnlyMachineIsConnected", "127.0.0.1",
                         std::vector{Lo("127.0.0.1"), Lo("::1"), Up("fd00::2"), Up("fe80::1")},
                         "fd00::2"},
        ConnectivityCase{"Ipv4PreferredOverIpv6", "127.0.0.1",
                         std::vector{Up("fd00::2"), Up("192.0.2.2")}, "192.0.2.2"},
        // A loopback address on an interface not flagged as loopback still goes nowhere.
        ConnectivityCase{"LoopbackAddressOnAnotherInterfaceDoesNotCount", "127.0.0.1",
                         std::vector{Lo("127.0.0.1"), Up("127.0.0.2")}, "127.0.0.1"},
        ConnectivityCase{"NonLoopbackNameStandsWithoutLookingFurther", "192.168.1.20",
                         kLoopbackOnly, "192.168.1.20"},
        // A failed lookup never refused the run, and says nothing new about the network now.
        ConnectivityCase{"FailedLookupIsNotRefused", "", kLoopbackOnly, ""},
        // Interfaces that cannot be listed leave the name's address to decide, as it always
        // did.
        ConnectivityCase{"UnlistedInterfacesKeepTheRefusal", "127.0.0.1", std::nullopt,
                         "127.0.0.1"},
        ConnectivityCase{"UnlistedInterfacesKeepOtherLoopbackNames", "127.0.1.1", std::nullopt,
                         "127.0.1.1"}),
    testing_support::CaseName());

struct LoopbackCase {
    const char* name;
    const char* address;
    bool loopback;
};

class IsLoopbackAddressTest : public ::testing::TestWithParam<LoopbackCase> {};

TEST_P(IsLoopbackAddressTest, KnowsTheLoopbackRanges) {
    EXPECT_EQ(IsLoopbackAddress(GetParam().address), GetParam().loopback);
}

INSTANTIATE_TEST_SUITE_P(Addresses, IsLoopbackAddressTest,
                         ::testing::Values(LoopbackCase{"Usual", "127.0.0.1", true},
                                           LoopbackCase{"Debian", "127.0.1.1", true},
                                           LoopbackCase{"TopOfTheRange", "127.255.255.254", true},
                                           LoopbackCase{"Ipv6", "::1", true},
                                           LoopbackCase{"Private", "192.168.1.20", false},
                                           LoopbackCase{"JustAbove", "128.0.0.1", false},
                                           LoopbackCase{"Ipv6Private", "fd00::2", false},
                                           LoopbackCase{"Empty", "", false},
                                           LoopbackCase{"NotAnAddress", "localhost", false}),
                         testing_support::CaseName());

TEST(GetLocalAddress, GivesAnAddressOrNothing) {
    // Whatever this machine's name resolves to, the answer is an address or empty text (IPv6
    // when a loopback name gives way to an IPv6-only interface).
    const std::string address = GetLocalAddress();
    // Empty text is a valid answer here, so only a non-empty one has to parse.
    if (!address.empty()) {
        in6_addr parsed6{};
        in_addr parsed{};
        EXPECT_TRUE(::inet_pton(AF_INET, address.c_str(), &parsed) == 1 ||
                    ::inet_pton(AF_INET6, address.c_str(), &parsed6) == 1)
            << address;
    }
    const std::string looked_up = LookUpHostAddress();
    // Empty text is not loopback, so a failed lookup also enters this branch and must give an
    // empty address. For a loopback name the answer depends on the machine's interfaces, so no
    // value is demanded.
    if (!IsLoopbackAddress(looked_up)) {
        EXPECT_EQ(address, looked_up);
    }
}

}  // namespace
}  // namespace velmofax::host
