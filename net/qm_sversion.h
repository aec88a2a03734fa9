// _sversion: the product sentinel's "update" readout. On its schedule or on
// demand it has a _vwatch fetch the version document, compares the newest
// version with the program's own, shows the outcome in its text line (bold
// for a newer release) and announces a newer release in a message window.
//
// The schedule is looked at every Frequency (12 hours): at start-up, after
// a day, a week or a month since the last scheduled check, or never. The
// speeder keeps running while its sentinel is hidden. The document's
// address is the version server's base address (a setting) followed by a
// language text, so each language can name its own document.
//
// Its designer page (sorv_sversion_page.cpp) picks the schedule and edits
// the watch's proxy.
#pragma once

#include "qm_lair_table.h"
#include "qm_proxyeditor.h"
#include "qm_vwatch.h"
#include "sorv_speeders.h"

#include <QComboBox>
#include <QDateTime>
#include <QPointer>

#include <functional>

namespace sorvane {


enum _versioncheck : uint8_t {
    CHECK_AT_START = 0,
    CHECK_DAILY = 1,
    CHECK_WEEKLY = 2,
    CHECK_MONTHLY = 3,
    CHECK_ON_DEMAND = 4,
};

class _sversion : public _tspeeder {
    Q_OBJECT
public:
    explicit _sversion(_sentinel* owner);

    uint8_t Check = CHECK_AT_START;
    QDateTime Last = QDateTime::currentDateTime();
    QString Server = QStringLiteral("http://localhost");  // base address of the version server
    // The program's own version text.
    QString OwnVersion;
    // Shows the announcement of a newer release; tests replace it.
    std::function<void(const QString& caption, const QString& text)> Announce;
    // The clock of the schedule; tests replace it.
    std::function<QDateTime()> Now = [] { return QDateTime::currentDateTime(); };

    _vwatch* Watcher() { return &watcher_; }
    bool InProgress() const { return inProgress_; }

    void SetDefaults() override;
    void Ignite() override;
    void RefreshNow(bool repaint) override;
    void RefreshPulse(uint32_t elapsed) override;
    void SaveOwnOptions(const QString& key, _lair& settings) override;
    void LoadOwnOptions(const QString& key, _lair& settings) override;
    bool OnCreateDesigner(QWidget* page) override;
    QString HelpAnchor() const override { return QStringLiteral("_sversion"); }

    _result KERNEL_CheckVersion();
    void KERNEL_OnFinished();
    void KERNEL_OnError();
    void KERNEL_OnChangeCheck();

    // The open designer page's controls (null without one).
    QComboBox* CheckCombo() const { return checkCombo_; }
    _proxyeditor* ProxyEditor() const { return proxyEditor_; }

private:
    static const LairTable<_sversion>& StoredKeys();
    bool Due();
    void ShowText(const QString& text, bool bold);

    _vwatch watcher_;
    bool inProgress_ = false;
    bool forced_ = false;
    QPointer<QComboBox> checkCombo_;
    QPointer<_proxyeditor> proxyEditor_;
};

} // namespace sorvane
