// Plain IPv4 UDP for the game's LAN play: non-blocking sockets polled from the main loop, broadcast
// sending, and the machine's interface list (for directed broadcasts and the address shown to players).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

struct Endpoint {
    uint32_t addr = 0;  // host byte order
    uint16_t port = 0;
    bool operator==(const Endpoint&) const = default;
    std::string AddrText() const;  // dotted quad
    std::string Text() const { return AddrText() + ":" + std::to_string(port); }
    static std::optional<uint32_t> ParseAddr(std::string_view text);  // a dotted quad only
};

struct NetInterface {
    std::string name;
    uint32_t addr = 0, mask = 0;  // host byte order; mask 0 = unknown
    bool up = false, loopback = false;
};

class UdpSocket {
  public:
    UdpSocket() = default;
    ~UdpSocket() { Close(); }
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;

    // Binds to any address at port (0: any free port). On failure false, with the reason in error.
    bool Open(uint16_t port, bool broadcast, bool reuse, std::string& error);
    void Close();
    bool IsOpen() const { return fd_ >= 0; }
    uint16_t LocalPort() const;
    // Errors are ignored: the datagram is simply lost.
    bool Send(const Endpoint& to, std::string_view data);
    // One waiting datagram into buf (truncated to its size; its true length is returned, 0 for an
    // empty one). NothingWaiting when the queue is empty; Failed on a receive error.
    static constexpr int NothingWaiting = -1, Failed = -2;
    int Receive(char* buf, int size, Endpoint& from);

  private:
    int fd_ = -1;
};

// The interfaces with their IPv4 addresses; empty when the query fails.
std::vector<NetInterface> ListInterfaces();

}  // namespace engine
