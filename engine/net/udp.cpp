// POSIX sockets behind UdpSocket; getifaddrs behind the interface list.
#include "engine/net/udp.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fmt/format.h>

namespace engine {

// Wraps IPv4 datagram sockets for a caller that polls, and converts addresses between text, host
// order and network order. Open creates, configures and binds a non-blocking socket; Send and
// Receive then work on that descriptor until Close, and fail without one. Endpoint and
// NetInterface values hold host order, so the swapping is done at the system calls. ListInterfaces
// stands apart and needs no socket.
std::string Endpoint::AddrText() const {
    return fmt::format("{}.{}.{}.{}", addr >> 24, (addr >> 16) & 255, (addr >> 8) & 255, addr & 255);
}

std::optional<uint32_t> Endpoint::ParseAddr(std::string_view text) {
    uint32_t out = 0;
    int parts = 0;
    size_t i = 0;
    while (parts < 4) {
        if (i >= text.size() || text[i] < '0' || text[i] > '9') return std::nullopt;
        uint32_t v = 0;
        int digits = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            v = v * 10 + uint32_t(text[i] - '0');
            // Checked at every digit, so v cannot overflow on a long run; both "256" and "0001"
            // are refused.
            if (++digits > 3 || v > 255) return std::nullopt;
            ++i;
        }
        out = (out << 8) | v;
        ++parts;
        if (parts < 4) {
            if (i >= text.size() || text[i] != '.') return std::nullopt;
            ++i;
        }
    }
    if (i != text.size()) return std::nullopt;
    return out;
}

// An already open socket is closed first, so after a failure the object is closed, not back on its
// old port.
bool UdpSocket::Open(uint16_t port, bool broadcast, bool reuse, std::string& error) {
    Close();
    int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    int one = 1;
    if (broadcast) ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &one, sizeof one);
    // Reuse has to be set before bind, which is where a port already in use is refused.
    if (reuse) {
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
#ifdef SO_REUSEPORT
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &one, sizeof one);
#endif
    }
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    a.sin_port = htons(port);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL, 0) | O_NONBLOCK) != 0) {
        // Read before the close below, which may overwrite errno.
        error = std::strerror(errno);
        ::close(fd);
        return false;
    }
    fd_ = fd;
    return true;
}

void UdpSocket::Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

// After opening with port 0, this tells which port the system picked. 0 means closed or that the
// query failed.
uint16_t UdpSocket::LocalPort() const {
    sockaddr_in a{};
    socklen_t len = sizeof a;
    if (fd_ < 0 || ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0) return 0;
    return ntohs(a.sin_port);
}

// True means the system took the whole datagram, not that it arrived.
bool UdpSocket::Send(const Endpoint& to, std::string_view data) {
    if (fd_ < 0) return false;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(to.addr);
    a.sin_port = htons(to.port);
    return ::sendto(fd_, data.data(), data.size(), MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&a),
                    sizeof a) == ssize_t(data.size());
}

// The result can be larger than size: a 2000-byte datagram in a 1500-byte buffer returns 2000 with
// 1500 bytes valid, so compare before reading buf. from is written only when a datagram was
// received.
int UdpSocket::Receive(char* buf, int size, Endpoint& from) {
    if (fd_ < 0) return Failed;
    sockaddr_in a{};
    socklen_t len = sizeof a;
    // MSG_TRUNC: the true length comes back even when the datagram did not fit.
    ssize_t n = ::recvfrom(fd_, buf, size_t(size), MSG_TRUNC, reinterpret_cast<sockaddr*>(&a), &len);
    if (n < 0) return (errno == EAGAIN || errno == EWOULDBLOCK) ? NothingWaiting : Failed;
    from.addr = ntohl(a.sin_addr.s_addr);
    from.port = ntohs(a.sin_port);
    return int(n);
}

// Gives one entry per IPv4 address, so an interface with two addresses appears twice. Interfaces
// that are down and loopback ones are included, marked by their flags.
std::vector<NetInterface> ListInterfaces() {
    std::vector<NetInterface> out;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return out;
    for (ifaddrs* i = list; i; i = i->ifa_next) {
        // An interface without an address has a null ifa_addr, so that test must come before the
        // family is read.
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET) continue;
        NetInterface n;
        n.name = i->ifa_name ? i->ifa_name : "";
        n.addr = ntohl(reinterpret_cast<sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr);
        if (i->ifa_netmask) n.mask = ntohl(reinterpret_cast<sockaddr_in*>(i->ifa_netmask)->sin_addr.s_addr);
        n.up = (i->ifa_flags & IFF_UP) != 0;
        n.loopback = (i->ifa_flags & IFF_LOOPBACK) != 0;
        out.push_back(std::move(n));
    }
    ::freeifaddrs(list);
    return out;
}

}  // namespace engine
