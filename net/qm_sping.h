// The ping speeders: a gauge of the round-trip time to a host, measured by
// an ICMP echo (`_spingicmp`), a TCP connect (`_spingsock`) or an HTTP page
// (`_spinghttp`), each through a ping engine of its own.
//
// The display changes only when a result arrives. A failed run is started
// again after Repeat refreshes; so that the countdown runs whatever the
// ping interval is, the speeder is refreshed by the main timer (its
// Frequency is the engine's interval, not a timer of its own).
#pragma once

#include "qm_lair_table.h"
#include "qm_ping.h"
#include "sorv_speeders.h"

#include <QComboBox>
#include <QPointer>
#include <QSpinBox>

namespace sorvane {

class _proxyeditor;

class _sping : public _gspeeder {
    Q_OBJECT
public:
    _sping(_sentinel* owner, std::unique_ptr<_ping> engine);
    ~_sping() override;

    QString Host = QStringLiteral("127.0.0.1");
    int Lag = 120;
    bool ShowAddress = false;
    int Repeat = 300;

    _ping* PingEngine() const { return engine_.get(); }
    int Countdown() const { return countdown_; }
    void Restart();

    void Plug() override;
    void SetDefaults() override;
    void OnLanguageChanged() override;
    void RefreshLabels() override;
    void RefreshPulse(uint32_t elapsed) override;
    int RefreshDisplay(bool force) override;
    void Shutdown() override;
    void Start() override;
    void Stop() override;
    void SaveOwnOptions(const QString& key, _lair& settings) override;
    void LoadOwnOptions(const QString& key, _lair& settings) override;
    int GetFrequency() override;
    _result SetFrequency(int ms) override;
    void OnCreatePopupMenu(QMenu* menu) override;
    _result GetVariable(const QString& name, SpeederValue& value) override;

private:
    static const LairTable<_sping>& StoredKeys();
    void OnReply();
    void ShowStatus();

    std::unique_ptr<_ping> engine_;
    int countdown_ = 0;
};

class _spingicmp : public _sping {
    Q_OBJECT
public:
    explicit _spingicmp(_sentinel* owner);
    QString HelpAnchor() const override { return QStringLiteral("_spingicmp"); }
};

class _spingsock : public _sping {
    Q_OBJECT
public:
    explicit _spingsock(_sentinel* owner);
    _pingsocket* SocketEngine() const;
    void SetDefaults() override;
    void SaveOwnOptions(const QString& key, _lair& settings) override;
    void LoadOwnOptions(const QString& key, _lair& settings) override;
    bool OnCreateDesigner(QWidget* page) override;
    QSpinBox* PortEdit() const { return portEdit_; }
    QString HelpAnchor() const override { return QStringLiteral("_spingsock"); }

private:
    static const LairTable<_spingsock>& StoredKeys();
    QPointer<QSpinBox> portEdit_;
};

class _spinghttp : public _sping {
    Q_OBJECT
public:
    explicit _spinghttp(_sentinel* owner);
    _pinghttp* HttpEngine() const;
    void SetDefaults() override;
    void SaveOwnOptions(const QString& key, _lair& settings) override;
    void LoadOwnOptions(const QString& key, _lair& settings) override;
    bool OnCreateDesigner(QWidget* page) override;
    void OnDesignerUpdate() override;
    QComboBox* ReplyEdit() const { return replyEdit_; }
    QString HelpAnchor() const override { return QStringLiteral("_spinghttp"); }

private:
    // The stored form of the settings: the reply and the proxy with its
    // password enciphered.
    struct Stored {
        QString reply;
        HttpProxy proxy;
        QString pass;
    };
    static const LairTable<Stored>& StoredKeys();
    QPointer<QComboBox> replyEdit_;
    QPointer<_proxyeditor> proxyEdit_;
};

} // namespace sorvane
