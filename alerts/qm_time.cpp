/*
 * Keeps a line of text showing a time in step with the wall clock. A single-shot timer fires just
 * past a multiple of the period; its handler draws the text, passes the pulse to the base and arms
 * the timer again. The clock and the up-time each supply a PictureValue, which the shared base
 * turns into text with the user's Format, keeping the last result so that repeated draws within a
 * second cost little. Plug must run before Start or SetFrequency, as it makes the timer they arm.
 */
#include "qm_time.h"

#include "perf_titles.h"
#include "qm_lair_table.h"
#include "qm_picture.h"
#include "qm_system.h"
#include "qm_texts.h"
#include "qm_trace.h"
#include "sorv_time_page.h"

#include <QDateTime>
#include <QLineEdit>

namespace sorvane {

namespace {

const LairTable<_stime>& TimeKeys()
{
    using K = LairKeys<_stime>;
    static const LairTable<_stime> table = {K::String(u"format", &_stime::Format)};
    return table;
}

} // namespace

_stime::_stime(_sentinel* owner) : _tspeeder(owner)
{
    Name = QStringLiteral("time");
    Options.Add(SPEEDER_SELF_TIMED);
}

void _stime::Plug()
{
    if (!timer_) {
        // Made once, so a second Plug reuses it. Single shot, because each turn works out its own
        // delay from the wall clock; a fixed repeating interval could drift away from the turn of
        // the second.
        timer_ = new QTimer(this);
        timer_->setSingleShot(true);
        timer_->setTimerType(Qt::PreciseTimer);  // never before the turn of the second
        connect(timer_, &QTimer::timeout, this, &_stime::KERNEL_OnTimer);
    }
    _tspeeder::Plug();
}

void _stime::SaveOwnOptions(const QString&, _lair& s) { Discard(SaveTable(s, TimeKeys(), *this), kWriteTraced); }
void _stime::LoadOwnOptions(const QString&, _lair& s) { LoadTable(s, TimeKeys(), *this); }

int _stime::GetFrequency() { return period_; }

_result _stime::SetFrequency(int ms)
{
    if (!timer_)
        return _ERROR;
    // The timer stops before the range check, so a value under 1000 ms fails with the ticking
    // halted and period_ unchanged.
    StopTimer();
    if (ms < 1000)
        return _ERROR;
    period_ = ms;
    ArmTimer();
    return _OK;
}

// The timer fires just after the wall clock passes a multiple of the period:
// a clock's seconds turn with the real ones, and all clocks of the engine
// wake it once between them.
void _stime::ArmTimer()
{
    if (!timer_)
        return;
    ticking_ = true;
    const int64_t now = QDateTime::currentMSecsSinceEpoch();
    // At 400 ms past a second with a period of 1000 the delay is 600 + 1 = 601 ms; exactly on the
    // second it is 1001 ms.
    timer_->start(int(period_ - now % period_) + 1);
}

void _stime::StopTimer()
{
    ticking_ = false;
    if (timer_)
        timer_->stop();
}

void _stime::Expire()
{
    _tspeeder::Expire();
    StopTimer();
}

void _stime::Stop()
{
    StopTimer();
    _tspeeder::Stop();
}

void _stime::Start()
{
    _tspeeder::Start();
    ArmTimer();
    Display();
}

void _stime::RefreshPulse(uint32_t elapsed)
{
    _tspeeder::RefreshPulse(elapsed);
    Display();
}

bool _stime::OnCreateDesigner(QWidget* page)
{
    designerPage_ = new TimePage(page, this);
    designerPage_->show();
    return true;
}

void _stime::OnDesignerUpdate()
{
    if (designerPage_)
        Format = designerPage_->FormatEdit()->text();
}

void _stime::KERNEL_OnTimer()
{
    Trace(40, u"_stime.KERNEL_OnTimer: \"%s\"", Name);
    Display();
    RefreshPulse(uint32_t(GetFrequency()));
    if (ticking_ && timer_ && !timer_->isActive())
        ArmTimer();  // unless stopped or re-armed meanwhile
}

void _stime::ShowPicture(const PictureValue& value, const char16_t* failureTrace, int level, int failureText)
{
    PictureValue shown = value;
    if (!Format.contains(u'z', Qt::CaseInsensitive))
        shown.Millisecond = 0;  // not part of the text
    // Without a z in the picture 12:00:05.100 and 12:00:05.900 compare equal here, so the text is
    // kept. After a failure textValid_ is false, so the next call tries the picture again and
    // reports it again if it still fails.
    if (!textValid_ || shown != textValue_ || Format != textPicture_) {
        textValid_ = FormatPicture(Format, value, text_);
        if (!textValid_) {
            Trace(level, failureTrace, Format);
            EngineTexts* texts = Engine<EngineTexts>();
            ShowError(texts ? texts->LanguageText(failureText) : QString());
            return;
        }
        textValue_ = shown;
        textPicture_ = Format;
    }
    SetLineText(TextLabel(), text_);
}

// --- clock ----------------------------------------------------------------------------

_sclock::_sclock(_sentinel* owner) : _stime(owner)
{
    Name = QStringLiteral("clock");
    Format = QStringLiteral("hh:mm:ss   dd/mm/yyyy");
}

void _sclock::SetDefaults()
{
    _stime::SetDefaults();
    IconMuseum = 5;
    VerH -= 3;
}

void _sclock::RefreshLabels()
{
    _stime::RefreshLabels();
    Display();
}

void _sclock::Display()
{
    ShowPicture(Clock(), u"_sclock.KERNEL_OnTimer: KFormat=\"%s\"", 1, kTextInvalidTimeFormat);
}

// --- up-time ----------------------------------------------------------------------------

_srunning::_srunning(_sentinel* owner, PerfDataSource* source) : _stime(owner)
{
    Name = QStringLiteral("live");
    Format = QStringLiteral("hh:mm:ss dd \"days\"");
    reader_ = std::make_unique<_pulse>(source);
    // A dead reader is dropped; the null reader_ then makes Uptime fall back on GetTickCount.
    if (reader_->Dead()) {
        reader_.reset();
        return;
    }
    reader_->SetScope(QString::number(TITLE_SYSTEM));
    reader_->SetCounterIDFilter(TITLE_SYSTEM_UP_TIME);
    reader_->OnCounter = [this](int, const uint8_t* data) {
        int64_t start = 0;
        if (reader_->GetData(reader_->CurrentCounter, data, start) != _OK || reader_->CurrentObject->PerfFreq <= 0)
            return _ERROR;
        // Elapsed time: the object's time less the counter's start, in the object's units.
        const int64_t ticks = reader_->CurrentObject->PerfTime - start;
        const int64_t freq = reader_->CurrentObject->PerfFreq;
        // Whole seconds and the remainder are scaled apart, since ticks * 10000000 could overflow
        // 64 bits. With freq 1000 and ticks 2500 this gives 2 * 10000000 + 500 * 10000000 / 1000 =
        // 25000000, which is 2.5 s.
        uptime100ns_ = ticks / freq * 10000000 + ticks % freq * 10000000 / freq;
        return _OK;
    };
}

void _srunning::SetDefaults()
{
    _stime::SetDefaults();
    IconMuseum = 7;
    VerH -= 3;
}

bool _srunning::Uptime(int64_t& ms)
{
    if (!reader_) {
        ms = int64_t(GetTickCount());
        return true;
    }
    // Reset first, so that a refresh that succeeds without delivering the counter counts as
    // unreadable instead of repeating the previous up-time.
    uptime100ns_ = -1;
    if (reader_->Refresh() != _OK || uptime100ns_ < 0)
        return false;
    ms = uptime100ns_ / 10000;
    return true;
}

void _srunning::Display()
{
    int64_t ms = 0;
    if (!Uptime(ms))
        return;
    ShowPicture(PictureValue::Elapsed(ms), u"ERROR: _srunning.Timer: KFormat=\"%s\"", 1, kTextInvalidTimeFormat);
}

} // namespace sorvane
