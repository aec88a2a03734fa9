// The alert and log speeders: each owns one alert (one log), stores it with
// its own settings, and shows how often the alert ran (how many lines the
// log wrote to its current file). They are static speeders: never refreshed
// by the pulse, they cannot feed an alert or a log themselves, and their
// label changes only when their alert runs or their log writes. Their
// designer pages (sorv_alert_pages.cpp) host the alert and log editors.
#pragma once

#include "qm_alertedit.h"
#include "qm_logedit.h"
#include "sorv_speeders.h"

#include <QPointer>

namespace sorvane {

class _alert;
class _log;

class _salert : public _tspeeder, public AlertOwner {
    Q_OBJECT
public:
    explicit _salert(_sentinel* owner);
    _alert* OwnAlert() const { return alert_; }
    T_alertedit* Editor() const { return editor_; }

    AlertSink* OwnedAlert() const override;
    void SetDefaults() override;
    void Ignite() override;
    bool OnCreateDesigner(QWidget* page) override;
    void SaveOwnOptions(const QString& key, _lair& settings) override;
    void LoadOwnOptions(const QString& key, _lair& settings) override;
    QString HelpAnchor() const override { return QStringLiteral("_salert"); }

private:
    void ShowCount();

    _alert* alert_;
    QPointer<T_alertedit> editor_;
};

class _slog : public _tspeeder, public LogOwner {
    Q_OBJECT
public:
    explicit _slog(_sentinel* owner);
    _log* OwnLog() const { return log_; }
    T_logedit* Editor() const { return editor_; }

    LogSink* OwnedLog() const override;
    void SetDefaults() override;
    void Ignite() override;
    bool OnCreateDesigner(QWidget* page) override;
    void SaveOwnOptions(const QString& key, _lair& settings) override;
    void LoadOwnOptions(const QString& key, _lair& settings) override;
    QString HelpAnchor() const override { return QStringLiteral("_slog"); }

private:
    void ShowEntries();

    _log* log_;
    QPointer<T_logedit> editor_;
};

} // namespace sorvane
