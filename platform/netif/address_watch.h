// Tells when the machine's network links or IPv4 addresses change, so the
// address list is read again only then: a route netlink socket subscribed
// to the kernel's link and IPv4 address notices. The socket is watched by
// the caller's event loop (Descriptor) and drained when it is readable.
#pragma once

namespace sorvane {

class AddressWatch {
public:
    AddressWatch();
    ~AddressWatch();
    AddressWatch(const AddressWatch&) = delete;
    AddressWatch& operator=(const AddressWatch&) = delete;

    // Negative when no notices can be had (then the caller must look itself).
    int Descriptor() const { return fd_; }
    // Reads every waiting notice without blocking; true when there was one,
    // or when notices were lost because too many came at once.
    bool Drain();

private:
    int fd_;
};

} // namespace sorvane
