// What the sentinels and speeders need of the engine, as small interfaces,
// each about one thing: a unit asks only for those it uses, and a part of
// the engine that comes later (tray, options, designer, alerts) adds its own
// interface instead of growing a common one. The engine provides them all,
// tests provide fakes. One engine serves the process: `Engine<Interface>()`
// reaches the provider of an interface from everywhere (null before it
// exists).
#pragma once

#include "qm_core.h"

#include <QObject>
#include <QPixmap>
#include <QString>
#include <QStringList>

#include <cstdint>

class QWidget;

namespace sorvane {

class _lair;
class _sentinel;
class _speeder;

// The alert a speeder feeds and the log it writes to. Both are QObjects, so
// a speeder's reference clears itself when they are destroyed.
class AlertSink : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual uint32_t AlertID() const = 0;
    virtual void Fire(const QString& subject, const QString& message) = 0;
};

class LogSink : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual uint32_t LogID() const = 0;
    virtual void WriteEntry(const QString& line) = 0;
};

// A speeder that owns an alert or a log (the Alert and Log sentinels' own).
class AlertOwner {
public:
    virtual ~AlertOwner() = default;
    virtual AlertSink* OwnedAlert() const = 0;
};
class LogOwner {
public:
    virtual ~LogOwner() = default;
    virtual LogSink* OwnedLog() const = 0;
};

// The sentinel that holds the alerts or the logs: the first speeder whose
// alert (log) has the identifier, with its index; -1 and null when none has.
class AlertKeeper {
public:
    virtual ~AlertKeeper() = default;
    virtual AlertSink* FindAlert(uint32_t id, int& index) const = 0;
};
class LogKeeper {
public:
    virtual ~LogKeeper() = default;
    virtual LogSink* FindLog(uint32_t id, int& index) const = 0;
};

// The engine's expression calculator as the speeders use it.
class SpeederCalculator {
public:
    virtual ~SpeederCalculator() = default;
    virtual void SetCurrentSpeeder(_speeder* speeder) = 0;
    virtual bool Assert(const QString& condition) = 0;
    virtual _result Compile(const QString& text, QString& compiled) = 0;
};

// Start-up and visibility.
class EngineState {
public:
    virtual ~EngineState() = default;
    // The sentinels are shown (the engine's Visible option).
    virtual bool Visible() const = 0;
    // The engine is still starting (ignition texts, no resize layout).
    virtual bool Starting() const = 0;
    // Started and not yet closing: the main loop serves the windows.
    virtual bool Running() const = 0;
    virtual bool FirstRun() const = 0;
    virtual _result UpdateIgnition(const QString& text) = 0;
};

// The main timer.
class EngineTiming {
public:
    virtual ~EngineTiming() = default;
    virtual int TimerInterval() const = 0;
    virtual uint32_t TimeSinceLastTick() const = 0;
    virtual uint32_t TickCounter() const = 0;
};

// What the command line asked for.
class EngineInputs {
public:
    virtual ~EngineInputs() = default;
    virtual const QStringList& UnlinkedSpeeders() const = 0;
    virtual int ThreadedDrives() const = 0;
};

class EngineSettings {
public:
    virtual ~EngineSettings() = default;
    virtual _lair& Settings() = 0;
};

class EngineTexts {
public:
    virtual ~EngineTexts() = default;
    virtual QString LanguageText(int index) const = 0;
};

// Forms made while the engine runs (a speeder's editor window) are
// translated into the current language on their own.
class EngineForms {
public:
    virtual ~EngineForms() = default;
    virtual void TranslateForm(QWidget* form) = 0;
};

class EngineIcons {
public:
    virtual ~EngineIcons() = default;
    // Icon number index of the engine's icon list (a null pixmap outside it).
    virtual QPixmap MuseumIcon(int index) const = 0;
    // The number of icons in the list.
    virtual int MuseumCount() const = 0;
};

class EngineHelp {
public:
    virtual ~EngineHelp() = default;
    virtual QString HelpFolder() const = 0;
    // Opens a help page at an anchor.
    virtual void ShowHelp(const QString& page, const QString& anchor) = 0;
};

class EngineAlerts {
public:
    virtual ~EngineAlerts() = default;
    virtual SpeederCalculator* Calculator() = 0;
    virtual AlertSink* FindAlert(uint32_t id) = 0;
    virtual LogSink* FindLog(uint32_t id) = 0;
    virtual bool HasAlertSentinel() const = 0;
    virtual bool HasLogSentinel() const = 0;
};

// The designer's tree follows speeders that come and go.
class EngineDesigner {
public:
    virtual ~EngineDesigner() = default;
    virtual void DesignerSpeederAdded(_speeder* speeder) = 0;
    virtual void DesignerSpeederRemoved(_speeder* speeder) = 0;
    // The Alert (Log) sentinel's speeders changed: the designer fills its
    // list of alerts (logs) again.
    virtual void DesignerUpdateAlerts() = 0;
    virtual void DesignerUpdateLogs() = 0;
};

// Neighbouring windows follow a sentinel that changed its size.
class EngineShifting {
public:
    virtual ~EngineShifting() = default;
    virtual void CollectShiftableSentinels(_sentinel* sentinel) = 0;
    virtual void ShiftSentinels(_sentinel* sentinel) = 0;
};

// The engine's data folder (tables the speeders read) and its whole save
// of the settings (the autosave speeder).
class EngineData {
public:
    virtual ~EngineData() = default;
    // With a trailing "/".
    virtual QString DataFolder() const = 0;
};
class EngineSaving {
public:
    virtual ~EngineSaving() = default;
    virtual _result SaveOptions() = 0;
};

class TrayGaugeLink;

// The engine's tray gauge icons, by position (null when there is none), and
// the position of an icon (-1 when it is not one of them).
class EngineTray {
public:
    virtual ~EngineTray() = default;
    virtual TrayGaugeLink* TrayAt(int index) = 0;
    virtual int TrayIndexOf(const TrayGaugeLink* icon) const = 0;
};

// The provider of each interface.
template <class Interface>
Interface*& EngineSlot()
{
    static Interface* provider = nullptr;
    return provider;
}

template <class Interface>
Interface* Engine()
{
    return EngineSlot<Interface>();
}

// Makes provider the engine for each of the interfaces, or (Withdraw) stops
// it being that where it still is.
template <class... Interfaces, class Provider>
void ProvideEngine(Provider* provider)
{
    ((EngineSlot<Interfaces>() = provider), ...);
}
template <class... Interfaces, class Provider>
void WithdrawEngine(Provider* provider)
{
    ((EngineSlot<Interfaces>() == provider ? void(EngineSlot<Interfaces>() = nullptr) : void()), ...);
}

// The base of an engine (or a fake) that provides several interfaces: from
// its construction until Withdraw or its destruction.
template <class... Interfaces>
class EngineProvider : public Interfaces... {
public:
    EngineProvider(const EngineProvider&) = delete;
    EngineProvider& operator=(const EngineProvider&) = delete;

protected:
    EngineProvider() { ProvideEngine<Interfaces...>(this); }
    ~EngineProvider() { Withdraw(); }
    void Withdraw() { WithdrawEngine<Interfaces...>(this); }
};

} // namespace sorvane
