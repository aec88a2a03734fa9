// The IP sentinel (kind 6): one host speeder per local IPv4 address,
// following the machine's addresses on every tick.
#pragma once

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

    void PlugSpeeders() override;
    _result RefreshPulse(uint32_t elapsed) override;

private:
    // Adds a host speeder per new address; restored and started at once
    // unless plugging (the engine loads, ignites and starts plugged ones).
    bool FollowAddresses(bool plugging);
};

} // namespace sorvane
