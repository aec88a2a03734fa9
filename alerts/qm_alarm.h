// The alarm readout ("alarm"): counts down to a moment, then buzzes once —
// a message window, a program, or a file (a sound) opened by the desktop —
// stays "buzzing" for a few seconds and ends "overdue". The Alarm sentinel's
// page re-arms it for a new moment (snoozing is re-arming it 10 minutes or
// an hour later).
//
// The moment is kept as an instant and stored as the wall-clock day number
// of its time zone, so the countdown is real time: across midnight and
// across a daylight-saving change it shows the time that really remains and
// buzzes when that moment comes. The wall clock, the time zone and how a
// buzz reaches the desktop are parameters, so tests run on a fake clock.
// A program is started from its split command line without a shell; a file
// is handed to the desktop's opener as a file URL, never interpreted.
#pragma once

#include "qm_lair_table.h"
#include "qm_time.h"

#include <QDateTime>
#include <QTimeZone>

#include <functional>

namespace sorvane {

enum _alarmstate : int { ALARM_NEW = 0, ALARM_WAITING = 1, ALARM_BUZZING = 2, ALARM_OVERDUE = 3 };
enum _buzzkind : int { BUZZ_MESSAGE = 0, BUZZ_PROGRAM = 1, BUZZ_SOUND = 2 };

// How a buzz reaches the user; the engine's by default, tests replace them.
struct AlarmOutlets {
    std::function<void(const QString& caption, const QString& text)> Message;
    std::function<_result(const QString& commandLine)> Program;  // errno set on failure
    std::function<_result(const QString& file)> Sound;           // errno set on failure
    static AlarmOutlets Desktop();
};

class _salarm : public _stime {
    Q_OBJECT
public:
    explicit _salarm(_sentinel* owner);

    // The wall clock (the system's unless a test replaces it).
    std::function<QDateTime()> Clock = [] { return QDateTime::currentDateTime(); };
    QDateTime AlarmTime;
    bool AutoKill = false;
    QString AlarmMessage = QStringLiteral("Buzzing...");
    bool Buzzed = false;
    int Buzz = BUZZ_MESSAGE;
    QString Execute;
    int AlarmState = ALARM_NEW;
    QTimeZone Zone = QTimeZone::systemTimeZone();
    AlarmOutlets Outlets = AlarmOutlets::Desktop();

    // The stored form of a moment: days since 30 December 1899 of the
    // zone's wall clock, the time of day as the fraction.
    static double ToDayNumber(const QDateTime& moment, const QTimeZone& zone);
    static QDateTime FromDayNumber(double days, const QTimeZone& zone);

    void SetDefaults() override;
    void RefreshLabels() override;
    void Ignite() override;
    void Start() override;
    void Stop() override;
    void Display() override;
    void SaveOwnOptions(const QString& key, _lair& settings) override;
    void LoadOwnOptions(const QString& key, _lair& settings) override;
    bool OnCreateDesigner(QWidget* page) override;
    QString HelpAnchor() const override { return QStringLiteral("_salarm"); }

    void KERNEL_Buzz();
    // A new countdown to AlarmTime: not buzzed, the waiting look, ticking.
    void Rearm();

private:
    static const LairTable<_salarm>& StoredKeys();
    void SetBold(bool bold);
    void ShowLeft(const QDateTime& now);

    QDateTime buzzedAt_;
    bool mustBuzz_ = false;
};

} // namespace sorvane
