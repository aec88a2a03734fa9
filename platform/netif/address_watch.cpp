/*
 * Subscribes a netlink socket to link and IPv4 address notices and reduces whatever arrives to a
 * yes or no. The notices are not parsed, so the caller learns that something changed, but not
 * what.
 */
#include "address_watch.h"

#include <cerrno>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>

namespace sorvane {

AddressWatch::AddressWatch() : fd_(socket(AF_NETLINK, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, NETLINK_ROUTE))
{
    if (fd_ < 0)
        return;
    sockaddr_nl local{};
    local.nl_family = AF_NETLINK;
    local.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR;
    if (bind(fd_, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        // A failed bind ends like a failed socket call, with fd_ at -1, so callers have one sign
        // to test.
        close(fd_);
        fd_ = -1;
    }
}

AddressWatch::~AddressWatch()
{
    if (fd_ >= 0)
        close(fd_);
}

bool AddressWatch::Drain()
{
    bool noticed = false;
    alignas(nlmsghdr) char buffer[8192];
    for (;;) {
        const ssize_t n = recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0) {
            noticed = true;  // only notices of the subscribed groups arrive
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == ENOBUFS)  // the kernel dropped notices
            return true;
        return noticed;
    }
}

} // namespace sorvane
