// The socket work of the ping: an ICMP echo, a TCP connect and a name
// lookup, for one worker thread each.
//
// Every wait also watches an AbortSwitch, so another thread ends an echo or a
// connect at once. The ICMP echo uses the unprivileged datagram ICMP socket
// (allowed by net.ipv4.ping_group_range) and falls back to a raw socket;
// either way only an echo reply from the target with our identifier and
// sequence number counts, so stray replies and error answers never pass as
// a reply. Connect errors come back as Windows Sockets error numbers, the
// numbers the ping's error texts are keyed by.
#pragma once

#include "socket_wait.h"

#include <cstdint>
#include <optional>
#include <string>

namespace sorvane {

// IPv4 addresses in network byte order.
std::optional<uint32_t> ParseDottedAddress(const std::string& text);
// A host name's IPv4 addresses in the resolver's order; the last one is
// answered (empty when the name does not resolve). Blocks: workers only.
std::optional<uint32_t> ResolveLastAddress(const std::string& host);
std::string DottedAddress(uint32_t address);

enum class IcmpSocketKind { Any, Datagram, Raw };

class IcmpEcho {
public:
    IcmpEcho() = default;
    ~IcmpEcho();
    IcmpEcho(const IcmpEcho&) = delete;
    IcmpEcho& operator=(const IcmpEcho&) = delete;

    // Opens the socket (Any: datagram first, then raw) with time to live
    // 32; answers the errno of the last failure, 0 when open.
    int Open(IcmpSocketKind kind = IcmpSocketKind::Any);
    void Close();
    IcmpSocketKind Kind() const { return kind_; }

    // Sends one echo with 32 zero bytes and waits for its reply. Answers
    // the round trip in ms, or nothing on timeout, on an error answer and
    // on abort.
    std::optional<int> Echo(uint32_t target, int timeoutMs, const AbortSwitch& abort);

private:
    int fd_ = -1;
    IcmpSocketKind kind_ = IcmpSocketKind::Any;
    uint16_t id_ = 0;
    uint16_t sequence_ = 0;
};

// Windows Sockets number of an errno (connect, socket, bind); 10004 for an
// aborted call, 0 for 0.
int WinsockError(int errnoValue);

// Connects a TCP socket to target:port, closing it again at once. Answers
// 0 or the Windows Sockets error number of the failure. A connect that
// neither succeeds nor fails gives up after limitMs (as 10060).
int TcpConnect(uint32_t target, uint16_t port, int limitMs, const AbortSwitch& abort);

} // namespace sorvane
