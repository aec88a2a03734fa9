// Traffic readouts of a network interface: _slan turns two successive byte
// counts of one interface into a rate (bytes per second) and scales its
// gauge to the interface's bandwidth or, with Autoband, to the highest rate
// seen. _slanout/_slanin show one LAN interface's sent and received bytes;
// _srasout/_srasin show the dial-up link's and go online and offline with it.
//
// The counts come from the sentinel, which reads the Network Interface
// object once per pulse with the reader it shares with its speeders and
// hands each speeder the count of its interface and counter (set counts).
// A speeder names its interface by the interface's name: positions in the
// performance data move when interfaces come and go, names do not.
//
// The designer page (sorv_slan_page.cpp) edits the full scale.
#pragma once

#include "qm_lair_table.h"
#include "sorv_speeders.h"

#include <QPointer>

#include <cstdint>

class QCheckBox;
class QGroupBox;

namespace sorvane {

class _pulse;
class _sizeedit;

class _slan : public _gspeeder {
    Q_OBJECT
public:
    _slan(_sentinel* owner, int counter, int icon);

    // The sentinel's reader (not owned); a speeder without one does not run.
    _pulse* KEngine = nullptr;
    const int Counter;   // the counter's title index: bytes sent or received
    int Instance = -1;   // position of the interface in the last read; -1: none
    QString Interface;   // the interface's instance name
    int64_t Bandwidth = 0;  // user-set full scale in bits per second; 0: the detected one
    int64_t DetectedBandwidth() const { return detected_; }
    bool Autoband = true;   // the full scale follows the traffic

    // A new cumulative byte count. The first one after start (or after the
    // link came back) only primes the pair: a rate needs two reads.
    void SetCounts(int64_t count);
    // The interface's bandwidth in bits per second, as the sentinel read it.
    void SetBandwidth(int64_t bitsPerSecond);

    void SetDefaults() override;
    void Start() override;
    void RefreshPulse(uint32_t elapsed) override;
    bool OnCreateDesigner(QWidget* page) override;
    void SaveOwnOptions(const QString& key, _lair& settings) override;
    void LoadOwnOptions(const QString& key, _lair& settings) override;

protected:
    // Forget the counts: the next one primes again.
    void ResetCounts() { primed_ = false; }

private:
    static const LairTable<_slan>& StoredKeys();

    const int icon_;
    int64_t current_ = 0;
    int64_t previous_ = 0;
    int64_t detected_ = 0;
    bool primed_ = false;
};

class _slanout : public _slan {
    Q_OBJECT
public:
    explicit _slanout(_sentinel* owner);
    QString HelpAnchor() const override { return QStringLiteral("_slanout"); }
};

class _slanin : public _slan {
    Q_OBJECT
public:
    explicit _slanin(_sentinel* owner);
    QString HelpAnchor() const override { return QStringLiteral("_slanin"); }
};

// A readout of the dial-up link, which comes and goes while running.
class _sras : public _slan {
    Q_OBJECT
public:
    _sras(_sentinel* owner, int counter, int icon, const char* name);
    void RefreshPulse(uint32_t elapsed) override;
    // The dial-up link at its position in the read going on; a link that is
    // new to the speeder starts its counts anew.
    void Assign(int position, const QString& interfaceName);
    void GoOnline();
    void GoOffline();
};

class _srasout : public _sras {
    Q_OBJECT
public:
    explicit _srasout(_sentinel* owner);
    QString HelpAnchor() const override { return QStringLiteral("_srasout"); }
};

class _srasin : public _sras {
    Q_OBJECT
public:
    explicit _srasin(_sentinel* owner);
    QString HelpAnchor() const override { return QStringLiteral("_srasin"); }
};

} // namespace sorvane
