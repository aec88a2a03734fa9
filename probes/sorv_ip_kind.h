// The IP sentinel (kind 6): one host speeder per local IPv4 address,
// following the machine's addresses. They are read again on the first tick
// after the kernel told of a changed link or address (on every tick where
// such notices cannot be had).
#pragma once

#include "address_watch.h"
#include "sorv_sentinels.h"

#include <functional>

namespace sorvane {

class _ipsentinel : public _sentinel {
    Q_OBJECT
public:
    static constexpr const char* KindName = "IP Sentinel";
    explicit _ipsentinel(QWidget* owner);
    QString HelpAnchor() const override { return QStringLiteral("_ipsentinel"); }

    // The machine's addresses (HostAddresses unless a test replaces it).
    std::function<QStringList()> Addresses;

    // The addresses may have changed: the next tick reads them again.
    void AddressesChanged() { addressesChanged_ = true; }

    void PlugSpeeders() override;
    _result RefreshPulse(uint32_t elapsed) override;

private:
    // Adds a host speeder per new address; restored and started at once
    // unless plugging (the engine loads, ignites and starts plugged ones).
    bool FollowAddresses(bool plugging);

    AddressWatch watch_;
    bool addressesChanged_ = false;
};

} // namespace sorvane
