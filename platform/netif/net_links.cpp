/*
 * Reads a link's type number from sysfs and maps it to a LinkKind, with every failure ending as
 * Other.
 */
#include "net_links.h"

#include <cerrno>
#include <charconv>
#include <fcntl.h>
#include <unistd.h>

namespace sorvane {

LinkKind NetLinkKind(const std::string& sysRoot, std::string_view name)
{
    // The name becomes a path component, so names that would lead out of class/net are refused.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos)
        return LinkKind::Other;
    const std::string path = sysRoot + "/class/net/" + std::string(name) + "/type";
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return LinkKind::Other;
    char text[32];
    ssize_t got;
    do
        got = ::read(fd, text, sizeof text);
    while (got < 0 && errno == EINTR);
    ::close(fd);
    int type = -1;
    // from_chars needs no terminating zero and stops at the newline, so "772\n" gives 772.
    if (got <= 0 || std::from_chars(text, text + got, type).ec != std::errc())
        return LinkKind::Other;
    switch (type) {
    case kLinkTypeLoopback: return LinkKind::Loopback;
    case kLinkTypePpp: return LinkKind::PointToPoint;
    default: return LinkKind::Other;
    }
}

} // namespace sorvane
