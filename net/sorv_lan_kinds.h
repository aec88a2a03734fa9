// The LAN sentinel and the dial-up (RAS) sentinel: traffic per network
// interface from the Network Interface object of the performance data.
//
// The LAN sentinel reads the object with its own reader, which its speeders
// share. At Init it finds the interfaces (one "out"/"in" pair each, the
// loopback link left out), reads their bandwidth, and from then on each
// pulse reads the byte counts once for all its speeders. The RAS sentinel
// claims every interface and watches for the point-to-point link of a
// dial-up connection; its two speeders go online and offline with it.
// Links are told apart by their kind in /sys (net_links.h), not by the
// names another system gives its interfaces.
//
// The sources are parameters, so tests run on fixture trees.
#pragma once

#include "net_links.h"
#include "qm_pulse.h"
#include "sorv_sentinels.h"

#include <string>
#include <utility>
#include <vector>

namespace sorvane {

class _slan;

class _lansentinel : public _sentinel {
public:
    static constexpr const char* KindName = "LAN Sentinel";
    // source: null for the program's shared performance data.
    explicit _lansentinel(QWidget* owner, PerfDataSource* source = nullptr, std::string sysRoot = "/sys");
    ~_lansentinel() override;
    QString HelpAnchor() const override { return QStringLiteral("_lansentinel"); }

    _pulse* Reader() { return &reader_; }
    void Init() override;
    _result KERNEL_RefreshEngine(_speeder* speeder, uint32_t elapsed) override;
    _result KERNEL_OnInstance(int position);
    _result KERNEL_OnCounter(int counter, const uint8_t* data);

protected:
    // The instance hook: true when the instance is claimed (it then gets no
    // LAN speeders).
    virtual bool ClaimInstance(int) { return false; }
    // The kind of a link, read once per interface name.
    LinkKind KindOf(const QString& interfaceName);

    _pulse reader_;

private:
    // A speeder of this sentinel for the current interface and counter.
    _slan* SpeederFor(int counter) const;

    std::string sysRoot_;
    int phase_ = 0;  // 0 discovering interfaces, 1 reading bandwidth, 2 reading traffic
    _speeder* refreshing_ = nullptr;
    std::vector<std::pair<QString, LinkKind>> kinds_;
};

class _rassentinel : public _lansentinel {
public:
    static constexpr const char* KindName = "RAS Sentinel";
    explicit _rassentinel(QWidget* owner, PerfDataSource* source = nullptr, std::string sysRoot = "/sys");
    QString HelpAnchor() const override { return QStringLiteral("_rassentinel"); }

    bool Online() const { return online_; }
    void PlugSpeeders() override;
    _result RefreshPulse(uint32_t elapsed) override;

protected:
    bool ClaimInstance(int position) override { return KERNEL_ProcessInstance(position); }

private:
    bool KERNEL_ProcessInstance(int position);

    bool online_ = false;
    bool previousOnline_ = true;
};

} // namespace sorvane
