/*
 * Sends ICMP echoes, tries TCP connects and converts IPv4 addresses, with addresses kept in
 * network byte order throughout. An IcmpEcho needs a successful Open before Echo; Open settles
 * which kind of socket is used, and Echo reads replies according to that kind. Both Echo and
 * TcpConnect leave their waiting to the socket_wait functions, so a tripped AbortSwitch ends
 * either. TcpConnect passes its outcome through WinsockError, while Open answers a plain errno.
 */
#include "ping_sockets.h"

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace sorvane {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kTimeToLive = 32;
constexpr size_t kBodySize = 32;

int ElapsedMs(Clock::time_point since)
{
    return int(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

// Internet checksum: the one's complement of the one's complement sum of big-endian 16-bit words.
// The checksum field itself has to be zero while this runs. An echo with identifier 0x1234,
// sequence 1 and a zero body sums 0x0800 + 0x1234 + 0x0001 = 0x1A35 and gives 0xE5CA.
uint16_t Checksum(const uint8_t* data, size_t size)
{
    uint32_t sum = 0;
    for (size_t i = 0; i + 1 < size; i += 2)
        sum += uint32_t(data[i] << 8 | data[i + 1]);
    if (size & 1)
        sum += uint32_t(data[size - 1] << 8);
    // Adds the carries back in, which can take two rounds: 0x1FFFE becomes 0x10000, then 0x0001.
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return htons(uint16_t(~sum));
}

// The address is taken in network byte order as it is; only the port is converted from host order.
sockaddr_in Ipv4(uint32_t address, uint16_t port = 0)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = address;
    a.sin_port = htons(port);
    return a;
}

} // namespace

// --- addresses -----------------------------------------------------------------------------

std::optional<uint32_t> ParseDottedAddress(const std::string& text)
{
    in_addr a{};
    if (inet_pton(AF_INET, text.c_str(), &a) != 1)
        return std::nullopt;
    return a.s_addr;
}

std::optional<uint32_t> ResolveLastAddress(const std::string& host)
{
    if (host.empty())
        return std::nullopt;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // Naming one socket type keeps the resolver from listing an address once per type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &list) != 0 || !list)
        return std::nullopt;
    std::optional<uint32_t> last;
    // The cast holds because the hints ask for AF_INET entries only.
    for (const addrinfo* a = list; a; a = a->ai_next)
        last = reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr.s_addr;
    freeaddrinfo(list);
    return last;
}

std::string DottedAddress(uint32_t address)
{
    char text[INET_ADDRSTRLEN] = {};
    in_addr a{address};
    inet_ntop(AF_INET, &a, text, sizeof text);
    return text;
}

// --- ICMP echo -----------------------------------------------------------------------------

IcmpEcho::~IcmpEcho() { Close(); }

void IcmpEcho::Close()
{
    if (fd_ >= 0)
        close(fd_);
    fd_ = -1;
}

int IcmpEcho::Open(IcmpSocketKind kind)
{
    Close();
    int error = 0;
    // The order of this list makes Any try the datagram socket first. A kind that fails leaves its
    // errno behind, so when both fail the raw socket's error is the one answered.
    for (IcmpSocketKind k : {IcmpSocketKind::Datagram, IcmpSocketKind::Raw}) {
        if (kind != IcmpSocketKind::Any && kind != k)
            continue;
        const int fd = socket(AF_INET, (k == IcmpSocketKind::Raw ? SOCK_RAW : SOCK_DGRAM) | SOCK_CLOEXEC, IPPROTO_ICMP);
        if (fd < 0) {
            error = errno;
            continue;
        }
        const int ttl = kTimeToLive;
        setsockopt(fd, IPPROTO_IP, IP_TTL, &ttl, sizeof ttl);
        fd_ = fd;
        kind_ = k;
        // A raw socket names its echoes itself; the kernel replaces the
        // identifier of a datagram socket's echoes with the socket's own.
        static std::atomic<uint16_t> next{uint16_t(getpid())};
        // The counter is shared by the whole process and starts from the process id, so echoes
        // open side by side get different identifiers until 16 bits wrap around.
        id_ = next++;
        return 0;
    }
    return error;
}

std::optional<int> IcmpEcho::Echo(uint32_t target, int timeoutMs, const AbortSwitch& abort)
{
    if (fd_ < 0)
        return std::nullopt;
    // A new number for each echo keeps a late reply to an earlier, timed-out echo from matching
    // this one.
    const uint16_t sequence = ++sequence_;
    uint8_t packet[sizeof(icmphdr) + kBodySize] = {};
    auto* header = reinterpret_cast<icmphdr*>(packet);
    header->type = ICMP_ECHO;
    header->un.echo.id = htons(id_);
    header->un.echo.sequence = htons(sequence);
    // Computed last, over the finished packet, while the checksum field still holds the zero of
    // the initializer.
    header->checksum = Checksum(packet, sizeof packet);
    const sockaddr_in to = Ipv4(target);
    const auto started = Clock::now();
    if (sendto(fd_, packet, sizeof packet, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to) < 0)
        return std::nullopt;
    uint16_t id = id_;
    // The kernel reports a datagram ICMP socket's identifier as its local port. An unbound socket
    // gets it with its first send, so it is read after sendto.
    if (kind_ == IcmpSocketKind::Datagram) {
        sockaddr_in local{};
        socklen_t size = sizeof local;
        if (getsockname(fd_, reinterpret_cast<sockaddr*>(&local), &size) == 0)
            id = ntohs(local.sin_port);
    }
    for (;;) {
        // The remaining time is worked out anew in each round, so stray packets cannot stretch the
        // wait: with a limit of 1000 ms, a stray one after 300 ms leaves 700.
        const int left = timeoutMs - ElapsedMs(started);
        if (left < 0 || WaitForSocket(fd_, POLLIN, left, abort) != SocketWait::Ready)
            return std::nullopt;
        uint8_t reply[1500];
        sockaddr_in from{};
        socklen_t fromSize = sizeof from;
        // The socket itself is blocking, and poll may report a packet that is then dropped.
        // MSG_DONTWAIT turns that case into EAGAIN and back into the abortable wait.
        const ssize_t n = recvfrom(fd_, reply, sizeof reply, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &fromSize);
        if (n < 0) {
            if (errno == EAGAIN || errno == EINTR)
                continue;
            return std::nullopt;  // an error answer (unreachable, ...) reported by the socket
        }
        size_t offset = 0;
        // A raw socket delivers the IP header in front of the ICMP message, a datagram socket does
        // not. The header length counts 32-bit words, so the usual 5 means 20 bytes.
        if (kind_ == IcmpSocketKind::Raw) {
            if (n < ssize_t(sizeof(iphdr)))
                continue;
            offset = size_t(reinterpret_cast<const iphdr*>(reply)->ihl) * 4;
        }
        if (size_t(n) < offset + sizeof(icmphdr))
            continue;
        const auto* answer = reinterpret_cast<const icmphdr*>(reply + offset);
        if (answer->type == ICMP_ECHOREPLY) {
            if (from.sin_addr.s_addr == target && ntohs(answer->un.echo.id) == id && ntohs(answer->un.echo.sequence) == sequence)
                return ElapsedMs(started);
            continue;
        }
        // An error answer (unreachable, time exceeded...) quotes the IP
        // header and the first bytes of the echo it is about.
        const size_t quoted = offset + sizeof(icmphdr);
        if (answer->type == ICMP_ECHO || size_t(n) < quoted + sizeof(iphdr))
            continue;  // a raw socket also sees the echoes sent
        // On a raw socket with 20-byte IP headers the ICMP header is at 20, the quoted IP header
        // at 28 and the quoted echo at 48, so at least 56 bytes are needed.
        const size_t echoAt = quoted + size_t(reinterpret_cast<const iphdr*>(reply + quoted)->ihl) * 4;
        if (size_t(n) < echoAt + sizeof(icmphdr))
            continue;
        const auto* echo = reinterpret_cast<const icmphdr*>(reply + echoAt);
        // The sender is not compared with the target here, since a router on the way may report
        // the error. A match ends the wait early instead of running into the timeout.
        if (echo->type == ICMP_ECHO && ntohs(echo->un.echo.id) == id && ntohs(echo->un.echo.sequence) == sequence)
            return std::nullopt;
    }
}

// --- TCP connect ---------------------------------------------------------------------------

int WinsockError(int e)
{
    // ECANCELED, which ConnectSocket answers on abort, shares 10004 with EINTR. An errno without a
    // case keeps its value above 10000, so EPIPE (32) becomes 10032.
    switch (e) {
    case 0: return 0;
    case EINTR: case ECANCELED: return 10004;
    case EACCES: case EPERM: return 10013;
    case EFAULT: return 10014;
    case EINVAL: return 10022;
    case EMFILE: case ENFILE: return 10024;
    case EAGAIN: return 10035;
    case EINPROGRESS: return 10036;
    case EALREADY: return 10037;
    case ENOTSOCK: case EBADF: return 10038;
    case EAFNOSUPPORT: return 10047;
    case EADDRINUSE: return 10048;
    case EADDRNOTAVAIL: return 10049;
    case ENETDOWN: return 10050;
    case ENETUNREACH: return 10051;
    case ENOBUFS: case ENOMEM: return 10055;
    case EISCONN: return 10056;
    case ETIMEDOUT: return 10060;
    case ECONNREFUSED: return 10061;
    case EHOSTDOWN: return 10064;
    case EHOSTUNREACH: return 10065;
    default: return 10000 + e;  // no Windows Sockets counterpart: a number of its own
    }
}

int TcpConnect(uint32_t target, uint16_t port, int limitMs, const AbortSwitch& abort)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
    if (fd < 0)
        return WinsockError(errno);
    // Closes the socket on return, after the connect's result has been worked out, so no
    // connection outlives the call.
    struct Closer {
        int fd;
        ~Closer() { close(fd); }
    } closer{fd};
    const sockaddr_in to = Ipv4(target, port);
    return WinsockError(ConnectSocket(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to, limitMs, abort));
}

} // namespace sorvane
