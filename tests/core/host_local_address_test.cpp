#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <deque>
#include <string>
#include <vector>

#include "host/local_address.h"
#include "tests/support/case_name.h"

namespace velmofax::host {
namespace {

// A getaddrinfo()-shaped list built by hand: "v4:a.b.c.d" or "v6:..." per entry.
class AddressList {
public:
    explicit AddressList(const std::vector<std::string>& entries) {
        addrinfo* previous = nullptr;
        for (const std::string& entry : entries) {
            addrinfo& node = nodes_.emplace_back();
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
                previous->ai_next = &node;
            }
            previous = &node;
        }
    }
    const addrinfo* Head() const { return nodes_.empty() ? nullptr : &nodes_.front(); }

private:
    // Deques keep their elements in place as they grow, so the links stay valid.
    std::deque<addrinfo> nodes_;
    std::deque<sockaddr_in> v4_;
    std::deque<sockaddr_in6> v6_;
};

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

TEST(GetLocalAddress, GivesDottedIpv4TextOrNothing) {
    // Whatever this machine's name resolves to, the answer is an address or empty text.
    const std::string address = GetLocalAddress();
    if (!address.empty()) {
        in_addr parsed{};
        EXPECT_EQ(::inet_pton(AF_INET, address.c_str(), &parsed), 1) << address;
    }
}

}  // namespace
}  // namespace velmofax::host
