/*
 * Turns a wall-clock moment into a countdown that ends in one buzz. Display drives it: a call
 * reads Clock and, when the time has come, moves AlarmState on from new through waiting and
 * buzzing to overdue, after which Expire is called. KERNEL_Buzz delivers the buzz through the
 * replaceable Outlets, with Buzzed guarding against repeats. Ignite and Rearm put the state back
 * to new, and Start sets the ticking going. Buzzed is stored with the other options, so a buzz
 * already given is still known after a reload.
 */
#include "qm_alarm.h"

#include "qm_error.h"
#include "qm_picture.h"
#include "qm_system.h"
#include "qm_texts.h"
#include "qm_trace.h"
#include "qm_yell.h"
#include "sorv_time_page.h"
#include "xdg_open.h"

#include <QFont>

#include <algorithm>
#include <cmath>
#include <QLabel>

namespace sorvane {

namespace {

constexpr int kIconWaiting = 26;
constexpr int kIconBuzzing = 27;
constexpr int kIconOverdue = 28;
// How long an alarm stays buzzing: a ten-thousandth of a day.
constexpr int64_t kBuzzingMs = 8640;
constexpr int64_t kDayMs = 86400000;
const QDate kDayZero(1899, 12, 30);

EngineTexts* Texts() { return Engine<EngineTexts>(); }
QString Text(int n) { return Texts() ? Texts()->LanguageText(n) : QString(); }

} // namespace

AlarmOutlets AlarmOutlets::Desktop()
{
    AlarmOutlets outlets;
    outlets.Message = [](const QString& caption, const QString& text) {
        Discard(KERNEL_YellInfo(nullptr, caption, text), "a non-modal window answers at once");
    };
    outlets.Program = [](const QString& commandLine) { return RunProgram(commandLine).first; };
    outlets.Sound = [](const QString& file) { return xdg::OpenWithDesktop(file); };
    return outlets;
}

// Calendar days on the zone's wall clock, plus the time of day as a fraction: 06:00 on 31 December
// 1899 becomes 1 + 21600000 / 86400000 = 1.25.
double _salarm::ToDayNumber(const QDateTime& moment, const QTimeZone& zone)
{
    const QDateTime wall = moment.toTimeZone(zone);
    return double(kDayZero.daysTo(wall.date())) + double(wall.time().msecsSinceStartOfDay()) / double(kDayMs);
}

QDateTime _salarm::FromDayNumber(double days, const QTimeZone& zone)
{
    // Floor rather than truncation keeps the fraction from going negative before the zero date:
    // -0.25 gives day -1 and 0.75, which is 18:00 on 29 December 1899.
    const double whole = std::floor(days);
    const int ms = int(std::llround((days - whole) * double(kDayMs)));
    const QDate date = kDayZero.addDays(int64_t(whole));
    // A fraction just below 1 can round up to 86400000, which is no valid time of day, hence the
    // clamp to 86399999.
    return QDateTime(date, QTime::fromMSecsSinceStartOfDay(std::clamp<int>(ms, 0, int(kDayMs) - 1)), zone);
}

const LairTable<_salarm>& _salarm::StoredKeys()
{
    using K = LairKeys<_salarm>;
    // AlarmTime is converted through Zone in both directions, and Zone itself is not in the table:
    // a number read back under another zone keeps its wall-clock time but names a different
    // instant.
    static const LairTable<_salarm> table = {
        K::Float(u"AlarmTime", [](const _salarm& a) { return ToDayNumber(a.AlarmTime, a.Zone); },
                 [](_salarm& a, double days) { a.AlarmTime = FromDayNumber(days, a.Zone); }),
        K::Bool(u"AutoKill", &_salarm::AutoKill),
        K::String(u"AlarmMessage", &_salarm::AlarmMessage),
        K::Bool(u"Buzzed", &_salarm::Buzzed),
        K::Int(u"Buzz", &_salarm::Buzz),
        K::String(u"Execute", &_salarm::Execute),
    };
    return table;
}

_salarm::_salarm(_sentinel* owner) : _stime(owner)
{
    Name = QStringLiteral("alarm");
    Format = QStringLiteral("hh:mm:ss");
    AlarmTime = Clock();
}

void _salarm::SaveOwnOptions(const QString& key, _lair& s)
{
    _stime::SaveOwnOptions(key, s);
    Discard(SaveTable(s, StoredKeys(), *this), kWriteTraced);
}

void _salarm::LoadOwnOptions(const QString& key, _lair& s)
{
    _stime::LoadOwnOptions(key, s);
    LoadTable(s, StoredKeys(), *this);
}

void _salarm::SetDefaults()
{
    _stime::SetDefaults();
    IconMuseum = kIconWaiting;
    NBX += 30;
}

void _salarm::RefreshLabels()
{
    _stime::RefreshLabels();
    Display();
}

void _salarm::Ignite()
{
    AlarmState = ALARM_NEW;
    mustBuzz_ = true;  // an alarm that becomes due while counting down buzzes
    _stime::Ignite();
}

void _salarm::Start()
{
    // Without this a restarted overdue alarm would stay silent, because KERNEL_Buzz returns early
    // while Buzzed is set.
    if (AlarmState == ALARM_OVERDUE)
        Buzzed = false;
    if (Options.Has(SPEEDER_EXPIRED)) {
        Trace(10, u"_salarm.Start: \"%s\": expired", Name);
        return;
    }
    if (Options.Has(SPEEDER_STOPPED)) {
        _stime::Start();
        return;
    }
    // Never stopped (an alarm keeps counting while hidden): just tick on.
    ArmTimer();
    Display();
}

// An alarm keeps counting while its sentinel is hidden.
void _salarm::Stop() {}

void _salarm::Rearm()
{
    // Ignite goes before Start so that the countdown begins again at ALARM_NEW and judges the new
    // AlarmTime afresh. The icon and bold face left by the last buzz are undone here.
    Ignite();
    Buzzed = false;
    IconMuseum = kIconWaiting;
    RefreshIcon();
    SetBold(false);
    Start();
}

void _salarm::SetBold(bool bold)
{
    QFont font = TextLabel()->font();
    font.setBold(bold);
    TextLabel()->setFont(font);
}

void _salarm::ShowLeft(const QDateTime& now)
{
    ShowPicture(PictureValue::Left(now.msecsTo(AlarmTime)), u"ERROR: _sclock.KERNEL_OnTimer: KFormat=\"%s\"", 1, kTextInvalidAlarmFormat);
}

void _salarm::Display()
{
    const QDateTime now = Clock();
    const bool due = now >= AlarmTime;
    switch (AlarmState) {
    case ALARM_NEW: {
        // An alarm already due at its first look needs a decision. mustBuzz_ turns false just when
        // the engine is not running, the kind is a message and Buzzed is set.
        if (due) {
            EngineState* engine = Engine<EngineState>();
            mustBuzz_ = (engine && engine->Running()) || Buzz != BUZZ_MESSAGE || !Buzzed;
        }
        AlarmState = ALARM_WAITING;
        // The second call sees ALARM_WAITING, so the recursion is one level deep; it shows the
        // time left or buzzes without waiting for another tick.
        Display();
        return;
    }
    case ALARM_WAITING:
        if (!due) {
            ShowLeft(now);
            return;
        }
        Trace(30, u"_salarm.Timer: Alarm %s: activated", Name);
        AlarmState = ALARM_BUZZING;
        buzzedAt_ = now;
        SetIconIndex(kIconBuzzing);
        TextLabel()->setText(AlarmMessage);
        SetBold(true);
        KERNEL_Buzz();
        return;
    case ALARM_BUZZING:
        // At 8640 ms the alarm still buzzes, at 8641 it turns overdue. The repeated calls serve a
        // message held back for the engine; once Buzzed stays set, KERNEL_Buzz returns before
        // reaching an outlet.
        if (buzzedAt_.msecsTo(now) <= kBuzzingMs) {
            if (mustBuzz_)
                KERNEL_Buzz();
            return;
        }
        AlarmState = ALARM_OVERDUE;
        SetIconIndex(kIconOverdue);
        TextLabel()->setText(QStringLiteral("overdue"));
        SetBold(false);
        return;
    case ALARM_OVERDUE:
        Expire();
        return;
    default:
        TraceAssert(false, u"_salarm.Timer: invalid AlarmState: %d", AlarmState);
    }
}

bool _salarm::OnCreateDesigner(QWidget* page)
{
    designerPage_ = new AlarmPage(page, this);
    designerPage_->show();
    return true;
}

void _salarm::KERNEL_Buzz()
{
    Trace(30, u"_salarm.KERNEL_Buzz: \"%s\" buzzing...", Name);
    if (Buzzed)
        return;
    // Set before the outlet runs and left set if that fails, so a failing program or sound is not
    // tried again at the next tick.
    Buzzed = true;
    switch (Buzz) {
    case BUZZ_MESSAGE: {
        EngineState* engine = Engine<EngineState>();
        if (!engine || !engine->Running()) {
            Buzzed = false;  // the message comes at the next tick once the engine runs
            return;
        }
        if (Outlets.Message)
            Outlets.Message(Text(kTextAlarmCaption), AlarmMessage);
        mustBuzz_ = false;
        return;
    }
    case BUZZ_PROGRAM:
        Trace(30, u"_salarm.KERNEL_Buzz: \"%s\": executing: \"%s\"", Name, Execute);
        // An outlet that is not set counts as a failure here, whereas a missing Message is passed
        // over silently.
        if (!Outlets.Program || Outlets.Program(Execute) != _OK)
            TraceAssert(false, u"_salarm.KERNEL_Buzz: \"%s\": file \"%s\": %s", Name, Execute, LastErrorText());
        return;
    case BUZZ_SOUND:
        if (!Outlets.Sound || Outlets.Sound(Execute) != _OK)
            TraceAssert(false, u"_salarm.KERNEL_Buzz: \"%s\": Sound \"%s\": %s", Name, Execute, LastErrorText());
        return;
    default:
        TraceAssert(false, u"_salarm.KERNEL_Buzz: \"%s\": unknown Buzz: %d", Name, Buzz);
    }
}

} // namespace sorvane
