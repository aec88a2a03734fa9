// What the sentinels and speeders need of the engine, as a small interface:
// the engine implements it, tests give a fake. One engine serves the
// process; `Engine()` reaches it from everywhere (null before it exists).
#pragma once

#include "qm_core.h"

#include <QObject>
#include <QPixmap>
#include <QString>
#include <QStringList>

#include <cstdint>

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

class EngineServices {
public:
    virtual ~EngineServices() = default;

    // The sentinels are shown (the engine's Visible option).
    virtual bool Visible() const = 0;
    // The engine is still starting (ignition texts, no resize layout).
    virtual bool Starting() const = 0;
    virtual int TimerInterval() const = 0;
    virtual uint32_t TimeSinceLastTick() const = 0;
    virtual uint32_t TickCounter() const = 0;
    virtual _result UpdateIgnition(const QString& text) = 0;

    virtual _lair& Settings() = 0;
    virtual bool FirstRun() const = 0;
    virtual QString LanguageText(int index) const = 0;
    virtual QString HelpFolder() const = 0;
    virtual const QStringList& UnlinkedSpeeders() const = 0;
    virtual int ThreadedDrives() const = 0;
    // Icon number index of the engine's icon list (a null pixmap outside it).
    virtual QPixmap MuseumIcon(int index) const = 0;

    virtual SpeederCalculator* Calculator() = 0;
    virtual AlertSink* FindAlert(uint32_t id) = 0;
    virtual LogSink* FindLog(uint32_t id) = 0;
    virtual bool HasAlertSentinel() const = 0;
    virtual bool HasLogSentinel() const = 0;

    // The designer's tree follows speeders that come and go.
    virtual void DesignerSpeederAdded(_speeder* speeder) = 0;
    virtual void DesignerSpeederRemoved(_speeder* speeder) = 0;

    // Neighbouring windows follow a sentinel that changed its size.
    virtual void CollectShiftableSentinels(_sentinel* sentinel) = 0;
    virtual void ShiftSentinels(_sentinel* sentinel) = 0;

    // Opens a help page at an anchor.
    virtual void ShowHelp(const QString& page, const QString& anchor) = 0;
};

EngineServices* Engine();
void SetEngine(EngineServices* engine);

} // namespace sorvane
