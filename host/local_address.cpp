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
            result = dotted;
        }
    }
    return result;
}

std::string GetLocalAddress() {
    std::array<char, 256> name{};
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

}  // namespace velmofax::host
