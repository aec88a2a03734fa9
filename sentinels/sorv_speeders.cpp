/*
 * Runs the speeders of a sentinel's panel: it refreshes their values, raises alerts and log
 * entries from them, and lays out their labels, icon, splitter and frame. A speeder is plugged
 * with defaults, then restored, ignited and started; at the end it is stopped, stored and shut
 * down. Each tick goes through RefreshPulse, which lets the sentinel's engine work, updates the
 * average, checks alert and log, and redraws changed numbers. SetBounds places the common controls
 * and passes the remaining area to SetDisplayBounds, where the text and paint-box kinds put their
 * own widget. Options is the shared state that steers timing, visibility and layout.
 */
#include "sorv_speeders.h"

#include "draw_canvas.h"
#include "qm_lair_table.h"
#include "qm_system.h"
#include "qm_units.h"
#include "qm_trace.h"
#include "sorv_sentinels.h"

#include <QFrame>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace sorvane {

namespace {

// The speeder's icon: a 16 x 16 picture whose clicks go to the hit handler.
class SpeederIcon : public QWidget {
public:
    SpeederIcon(QWidget* parent, _speeder* speeder) : QWidget(parent), speeder_(speeder) { resize(16, 16); }
    void SetPicture(const QPixmap& picture)
    {
        picture_ = picture;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // No picture is a normal state: RefreshIcon sends a null pixmap when there is no icon
        // engine, and the widget then stays blank.
        if (picture_.isNull())
            return;
        QPainter p(this);
        p.drawPixmap(0, 0, picture_);
    }
    void mousePressEvent(QMouseEvent* e) override
    {
        if (e->button() != Qt::LeftButton) {
            e->ignore();  // the window opens its menu
            return;
        }
        speeder_->KERNEL_OnIconClick();
    }
    // Qt delivers a double click as press, release, double click, release, so the handler has
    // already had one HIT_CLICK when this runs. Overriding it also keeps QWidget's default from
    // calling mousePressEvent a second time.
    void mouseDoubleClickEvent(QMouseEvent* e) override
    {
        if (e->button() != Qt::LeftButton) {
            e->ignore();
            return;
        }
        speeder_->KERNEL_OnIconDblClick();
    }

private:
    _speeder* speeder_;
    QPixmap picture_;
};

// The 3-pixel drag handle that changes the speeder's width.
class SpeederSplitter : public QWidget {
public:
    SpeederSplitter(QWidget* parent, _speeder* speeder) : QWidget(parent), speeder_(speeder) { setCursor(Qt::SizeHorCursor); }

protected:
    // A small raised handle in the button face colour.
    void paintEvent(QPaintEvent*) override
    {
        QImage picture(size(), QImage::Format_RGB32);
        Canvas canvas(picture);
        DrawFrame3D(canvas, TRect{0, 0, width(), height()}, clBtnFace, clBtnHighlight, clBtnShadow);
        QPainter(this).drawImage(0, 0, picture);
    }

    void mousePressEvent(QMouseEvent* e) override
    {
        if (e->button() != Qt::LeftButton) {
            e->ignore();
            return;
        }
        // Screen coordinates are used because the handle itself moves while the width changes; a
        // position relative to the handle would shift under the mouse.
        speeder_->KERNEL_OnSplitMoved(int(e->globalPosition().x()));
    }
    // Moves are passed on unfiltered; KERNEL_OnSplitMoving drops those that no left press began.
    void mouseMoveEvent(QMouseEvent* e) override { speeder_->KERNEL_OnSplitMoving(int(e->globalPosition().x())); }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        if (e->button() == Qt::LeftButton)
            speeder_->KERNEL_OnSplitFinish();
    }

private:
    _speeder* speeder_;
};

using SpeederKey = LairKeys<_speeder>;

// The lambdas capture the option by value, because they live on in the static table long after
// this call has returned.
LairKey<bool, _speeder> OptionKey(QStringView name, _speederoption option)
{
    return SpeederKey::Bool(name, [option](const _speeder& sp) { return sp.Options.Has(option); },
                            [option](_speeder& sp, bool on) { sp.Options.Set(option, on); });
}

// Keys that belong to an option a kind may not support.
auto Supported(_speederoption option)
{
    // Unsupported is read from the speeder at each call, since one table serves all kinds and each
    // kind has its own set.
    return [option](const _speeder& sp) { return !sp.Unsupported.Has(option); };
}

// Loading goes through the setter, not straight into the font record, so the label on screen takes
// the stored font at once.
LairKey<LairFont, _speeder> FontKey(QStringView name, FontRec (_speeder::*get)() const, void (_speeder::*set)(const FontRec&))
{
    return SpeederKey::Font(name, [get](const _speeder& sp) { return FontToLair((sp.*get)()); },
                            [set](_speeder& sp, const LairFont& font) { (sp.*set)(FontFromLair(font)); });
}

// The stored keys of every speeder, in the order they are written; a kind's
// own keys follow (SaveOwnOptions, LoadOwnOptions).
const LairTable<_speeder>& SpeederKeys()
{
    using K = SpeederKey;
    // Built once, on the first call, and shared by all speeders; the entries therefore hold member
    // pointers and lambdas that receive the speeder, never a particular one.
    static const LairTable<_speeder> table = {
        K::Int(u"ClassID", &_speeder::ClassID),
        OptionKey(u"Hidden", SPEEDER_HIDDEN),
        OptionKey(u"Meters", SPEEDER_METERS).When(Supported(SPEEDER_METERS)),
        OptionKey(u"Named", SPEEDER_NAMED).When(Supported(SPEEDER_NAMED)),
        OptionKey(u"Iconed", SPEEDER_ICONED).When(Supported(SPEEDER_ICONED)),
        OptionKey(u"Splitter", SPEEDER_SPLIT).When(Supported(SPEEDER_SPLIT)),
        // The designer's "split left" and "always" are kept like the rest of its choices.
        OptionKey(u"SplitLeft", SPEEDER_SPLIT_LEFT),
        OptionKey(u"Unstop", SPEEDER_UNSTOP),
        OptionKey(u"Alerted", SPEEDER_ALERTED).When(Supported(SPEEDER_ALERTED)),
        K::Int(u"AlertID", &_speeder::AlertID).When(Supported(SPEEDER_ALERTED)),
        K::String(u"AlertAssert", &_speeder::AlertAssert).When(Supported(SPEEDER_ALERTED)),
        K::String(u"AlertSubj", &_speeder::AlertSubj).When(Supported(SPEEDER_ALERTED)),
        K::String(u"AlertMsg", &_speeder::AlertMsg).When(Supported(SPEEDER_ALERTED)),
        OptionKey(u"Logged", SPEEDER_LOGGED).When(Supported(SPEEDER_LOGGED)),
        K::Int(u"LogID", &_speeder::LogID).When(Supported(SPEEDER_LOGGED)),
        K::String(u"LogEntry", &_speeder::LogEntry).When(Supported(SPEEDER_LOGGED)),
        K::Int(u"Frequency", &_speeder::Frequency),
        // A kind with a fixed icon keeps it whatever is stored.
        K::Int(u"IconMuseum", &_speeder::IconMuseum).ReadWhen([](const _speeder& sp) { return sp.Options.Has(SPEEDER_ICON_CHOICE); }),
        // The label shows the nick in use; Nick is what the next refresh shows.
        K::String(u"Nick", [](const _speeder& sp) { return sp.NickLabel()->text(); }, [](_speeder& sp, const QString& nick) { sp.Nick = nick; })
            .DefaultOf([](const _speeder& sp) { return sp.Nick; }),
        K::Int(u"NBX", &_speeder::NBX),
        K::Int(u"HorW", &_speeder::HorW),
        K::Int(u"HorH", &_speeder::HorH),
        K::Int(u"VerH", &_speeder::VerH),
        K::Int(u"Priority", &_speeder::Priority),
        FontKey(u"Nick Label", &_speeder::NickFont, &_speeder::SetNickFont),
        FontKey(u"Free Label", &_speeder::FreeFont, &_speeder::SetFreeFont),
        FontKey(u"Total Label", &_speeder::TotalFont, &_speeder::SetTotalFont),
    };
    return table;
}

} // namespace


// --- construction --------------------------------------------------------------

_speeder::_speeder(_sentinel* owner) : QObject(owner), sentinel_(owner)
{
    if (!owner) {
        TraceAssert(false, u"_speeder.Create: Owner is not Sentinel");
        TraceFatal(u"_speeder.Create: Speeder %p cannot be created for %p", static_cast<const void*>(this),
                   static_cast<const void*>(owner));
    }
    // The font records must be filled before the labels are made, because MakeLabel applies them
    // straight away.
    nickFont_ = MakeFont(QStringLiteral("Small Fonts"), 11, clWindowText);
    freeFont_ = MakeFont(QStringLiteral("Small Fonts"), 11, clWhite);
    totalFont_ = MakeFont(QStringLiteral("Small Fonts"), 11, clBlack);
    // Created before the other controls, so that as a sibling widget it lies beneath them; it also
    // lets mouse events through to whatever is under it.
    frame_ = Adopt(new QFrame(Panel()));
    frame_->setFrameShape(QFrame::Box);
    frame_->setFrameShadow(QFrame::Sunken);
    frame_->setAttribute(Qt::WA_TransparentForMouseEvents);
    frame_->hide();
    nickLabel_ = MakeLabel(nickFont_);
    totalLabel_ = MakeLabel(totalFont_);
    freeLabel_ = MakeLabel(freeFont_);
    icon_ = Adopt(new SpeederIcon(Panel(), this));
    splitter_ = Adopt(new SpeederSplitter(Panel(), this));
    // The default hit handler; being a replaceable function object, it is checked for emptiness
    // before each icon click is passed to it.
    OnHit = [this](QWidget* control, QPoint point, int kind) { return KERNEL_OnHit(control, point, kind); };
}

// The list holds QPointers, which turn null when Qt deletes a widget first, for example while the
// panel is torn down. Deleting null does nothing, so no control is deleted twice.
_speeder::~_speeder()
{
    // The controls sit on the sentinel's panel but belong to the speeder.
    for (const QPointer<QWidget>& control : controls_)
        delete control.data();
}

QWidget* _speeder::Panel() const { return sentinel_; }

QLabel* _speeder::MakeLabel(const FontRec& font)
{
    auto* label = Adopt(new QLabel(Panel()));
    label->setAutoFillBackground(false);
    label->setAttribute(Qt::WA_TranslucentBackground);
    label->setWordWrap(false);
    // Plain text keeps QLabel from reading a nick or message with angle brackets as rich text.
    label->setTextFormat(Qt::PlainText);
    ApplyFont(label, font);
    return label;
}

// A QFont carries no colour, so the colour travels through the palette. Starting from the widget's
// current palette leaves its other roles as they were.
void _speeder::ApplyFont(QWidget* widget, const FontRec& font)
{
    widget->setFont(ToQFont(font));
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, QColor::fromRgb(ColorToRGB(font.Color)));
    widget->setPalette(palette);
}

void _speeder::SetNickFont(const FontRec& font)
{
    nickFont_ = font;
    ApplyFont(nickLabel_, font);
}
void _speeder::SetFreeFont(const FontRec& font)
{
    freeFont_ = font;
    ApplyFont(freeLabel_, font);
}
void _speeder::SetTotalFont(const FontRec& font)
{
    totalFont_ = font;
    ApplyFont(totalLabel_, font);
}

bool _speeder::OwnsControl(const QWidget* widget) const
{
    // The null test comes first because a QPointer whose widget is gone compares equal to null,
    // and a null argument would then count as owned.
    return widget && std::any_of(controls_.begin(), controls_.end(), [widget](const QPointer<QWidget>& c) { return c == widget; });
}

QString _speeder::HelpAnchor() const { return QStringLiteral("_speeder"); }

// --- virtual operations: the base behaviour ------------------------------------

void _speeder::SaveOwnOptions(const QString&, _lair&) {}
void _speeder::LoadOwnOptions(const QString&, _lair&) {}

// HorW is the width in both orientations; only the height depends on the sentinel, HorH when it is
// horizontal and VerH otherwise or without one.
QSize _speeder::GetPreferredSize()
{
    return QSize(HorW, sentinel_ && sentinel_->IsHorizontal() ? HorH : VerH);
}

// Static speeders and those without values leave the label alone. With SPEEDER_BITS the total is
// turned from bytes into bits first, so 1000 reaches FormatRate as 8000.
void _speeder::ShowTotal()
{
    if (Options.Has(SPEEDER_STATIC) || Options.Has(SPEEDER_NO_VALUES))
        return;
    SetTotalText(Options.Has(SPEEDER_BITS) ? FormatRate(Total * 8) : FormatSize(Total));
}

void _speeder::ShowFree()
{
    if (Options.Has(SPEEDER_STATIC) || Options.Has(SPEEDER_NO_VALUES))
        return;
    SetFreeText(Options.Has(SPEEDER_BITS) ? FormatRate(Free * 8) : FormatSize(Free));
}

// Returning early on equal text spares the label a repaint when a refresh formats to the same
// string.
void SetLineText(QLabel* label, const QString& text)
{
    if (label->text() == text)
        return;
    label->setText(text);
    label->update();
}

void _speeder::SetTotalText(const QString& text) { SetLineText(totalLabel_, text); }

void _speeder::SetFreeText(const QString& text) { SetLineText(freeLabel_, text); }

void _speeder::ApplyPriority(int) {}
// The end of the lookup: ResolveVariable, ResolveMacro and ResolveFunction come here for names and
// indexes they do not handle themselves, and a kind without its own answer reports _ERROR.
_result _speeder::GetVariable(const QString&, SpeederValue&) { return _ERROR; }
_result _speeder::GetMacro(const QString&, SpeederValue&) { return _ERROR; }
_result _speeder::CallFunction(int, int64_t, SpeederValue&) { return _ERROR; }

void _speeder::Shutdown() { Stage = SPEEDER_SHUTDOWN; }

void _speeder::Plug()
{
    Stage = SPEEDER_PLUGGED;
    SetDefaults();
}

// Turns the loaded settings into live objects, so it must run after LoadOptions. The stage stays
// IGNITING until the end, which makes SetFrequency create a private timer without starting it;
// Start does that later.
void _speeder::Ignite()
{
    Stage = SPEEDER_IGNITING;
    Options.Remove(SPEEDER_EXPIRED);
    // Gives the first KERNEL_Timer a starting point, so its elapsed time counts from ignition.
    lastTick_ = GetTickCount();
    EngineAlerts* engine = Engine<EngineAlerts>();
    if (engine && AlertID != 0 && engine->HasAlertSentinel()) {
        alert_ = engine->FindAlert(AlertID);
        // The ID is dropped only when an alert sentinel exists and does not know it; without such
        // a sentinel it is kept, so a later save does not lose the link. The log below follows the
        // same rule.
        if (!alert_)
            AlertID = 0;
    }
    if (engine && LogID != 0 && engine->HasLogSentinel()) {
        log_ = engine->FindLog(LogID);
        if (!log_)
            LogID = 0;
    }
    Discard(SetFrequency(Frequency), "an invalid frequency is asserted inside");
    KERNEL_SetPriority(Priority);
    if (Nick.isEmpty())
        Nick = Name;
    RefreshLabels();
    RefreshIcon();
    RefreshVisibility();
    Stage = SPEEDER_IGNITED;
}

void _speeder::Expire() { Options.Add(SPEEDER_EXPIRED); }

// With SPEEDER_UNSTOP set it returns before SPEEDER_STOPPED is added, so the speeder goes on
// counting as started and its timer keeps running.
void _speeder::Stop()
{
    Trace(10, u"_speeder.Stop: \"%s\"", Name);
    if (Options.Has(SPEEDER_STOPPED))
        TraceAssert(false, u"_speeder.Stop: already in STOPPED state");
    if (Options.Has(SPEEDER_UNSTOP))
        return;
    Options.Add(SPEEDER_STOPPED);
    Discard(StopTimer(), "a missing timer is asserted inside");
}

// Marks the speeder as running and starts its private timer; StartTimer leaves the timer alone
// when Frequency is 0 or the speeder has no reason to run.
void _speeder::Start()
{
    Trace(10, u"_speeder.Start: \"%s\"", Name);
    if (!Options.Has(SPEEDER_STOPPED))
        TraceAssert(false, u"_speeder.Start: already in STARTED state");
    Stage = SPEEDER_IGNITED;
    Options.Remove(SPEEDER_STOPPED);
    Discard(StartTimer(), "a missing timer is asserted inside");
}

void _speeder::SetDisplayBounds(int, int, int, int) {}

void _speeder::RefreshVisibility()
{
    const _speederart effective = Effective();
    const bool shown = !effective.Has(SPEEDER_HIDDEN);
    const bool meters = shown && effective.Has(SPEEDER_METERS);
    // Must be read before setVisible changes it. isHidden tells the label's own state, while
    // isVisible would also be false whenever the panel is not on screen.
    const bool becameVisible = meters && freeLabel_->isHidden();
    freeLabel_->setVisible(meters);
    totalLabel_->setVisible(meters);
    // RefreshDisplay records new values even while the meters are off, so a later pass would see
    // no change and leave old text standing. The labels are therefore filled here as they appear.
    if (becameVisible) {
        ShowTotal();
        ShowFree();
    }
    splitter_->setVisible(shown && effective.Has(SPEEDER_SPLIT));
    nickLabel_->setVisible(shown && effective.Has(SPEEDER_NAMED));
    nickLabel_->setText(Nick);
    icon_->setVisible(shown && effective.Has(SPEEDER_ICONED));
    frame_->setVisible(shown && Options.Has(SPEEDER_BEVELED));
}

void _speeder::SetDefaults()
{
    Frequency = 0;
    Priority = 3;
    NBX = 20;
    HorW = 100;
    HorH = 20;
    VerH = 20;
    SetNickFont(MakeFont(QStringLiteral("Small Fonts"), 11, clWindowText));
    SetFreeFont(MakeFont(QStringLiteral("Small Fonts"), 11, clWhite));
    SetTotalFont(MakeFont(QStringLiteral("Small Fonts"), 11, clBlack));
}

// The values have not changed, so an ordinary refresh would skip the labels; they are formatted
// again directly.
void _speeder::OnLanguageChanged()
{
    ShowTotal();
    ShowFree();
}

// The order matters: the values are refreshed before the controls appear, and SPEEDER_HIDDEN is
// updated before Appear, because ShouldRun reads it through IsVisible to decide on starting or
// stopping.
void _speeder::SetShown(bool shown)
{
    if (shown && Stage == SPEEDER_IGNITED)
        Refresh(0);
    ChangeOption({SPEEDER_HIDDEN}, !shown);
    Appear(shown);
}

// Redraws what differs from the last pass. A new Total redraws both labels, a new Free only its
// own: going from 40 of 100 to 50 of 100 leaves the total label alone. Force overrides equal
// values and switched-off meters, but not a kind that does not support meters.
int _speeder::RefreshDisplay(bool force)
{
    const bool metersOffered = !Unsupported.Has(SPEEDER_METERS);
    const bool meters = force || Options.Has(SPEEDER_METERS);
    const bool totalChanged = Total != lastTotal_;
    if (force || Free != lastFree_ || totalChanged) {
        if (meters && metersOffered)
            ShowFree();
        // Recorded even when nothing was drawn, so the comparison is with the last values seen,
        // not the last values shown.
        lastFree_ = Free;
    }
    if (!force && !totalChanged)
        return 0;
    if (meters && metersOffered)
        ShowTotal();
    lastTotal_ = Total;
    return 0;
}

// Refreshes on demand, outside the regular tick. A speeder with its own frequency runs its timer
// step, which also resets lastTick_; the forced redraw is withheld while an error or notice
// stands.
void _speeder::RefreshNow(bool repaint)
{
    if (Frequency != 0) {
        KERNEL_Timer();
        if (repaint && !Options.Has(SPEEDER_ERROR) && !Options.Has(SPEEDER_NOTICE))
            RefreshDisplay(true);
        return;
    }
    const uint32_t elapsed = Engine<EngineTiming>() ? Engine<EngineTiming>()->TimeSinceLastTick() : 0;
    // RefreshPulse skips the sentinel's engine when Frequency is 0, so the field is lent a nonzero
    // value for this one call and put back to 0 afterwards.
    Frequency = 1;
    if (repaint)
        Refresh(elapsed);
    else
        RefreshPulse(elapsed);
    Frequency = 0;
}

void _speeder::RefreshPulse(uint32_t elapsed)
{
    if (Frequency != 0 && sentinel_ && sentinel_->Options.Has(SENTINEL_SPEEDER_ENGINE)) {
        // Saved and restored so that a pulse running inside another speeder's pulse leaves the
        // outer one current again.
        _speeder* previous = sentinel_->CurrentSpeeder;
        sentinel_->CurrentSpeeder = this;
        Discard(sentinel_->KERNEL_RefreshEngine(this, elapsed), "speeders show their own failures");
        sentinel_->CurrentSpeeder = previous;
    }
    // The average, alert and log work on the values as the engine left them, so this follows the
    // engine call and precedes the redraw.
    KL_RefreshPulse();
    RefreshDisplay(false);
}

void _speeder::KL_RefreshPulse()
{
    // A running average in which the newest value weighs half: from 100, a Free of 200 gives 150,
    // and another 200 gives 175.
    Average = (Free + Average) / 2;
    EngineAlerts* engine = Engine<EngineAlerts>();
    SpeederCalculator* calc = engine ? engine->Calculator() : nullptr;
    if (Options.Has(SPEEDER_ALERTED) && alert_) {
        Trace(10, u"_speeder.KL_RefreshPulse: \"%s\": asserting Alert: %p", Name, static_cast<const void*>(alert_.data()));
        if (!AlertAssert.isEmpty() && calc) {
            calc->SetCurrentSpeeder(this);
            if (calc->Assert(AlertAssert)) {
                QString text;
                Discard(calc->Compile(AlertMsg, text), "the alert fires with the text as far as it compiled");
                // The alert may go while it runs its actions.
                if (alert_)
                    alert_->Fire(AlertSubj, text);
            }
        }
    }
    if (Options.Has(SPEEDER_LOGGED) && log_) {
        Trace(10, u"_speeder.KL_RefreshPulse: \"%s\": logging to: %p", Name, static_cast<const void*>(log_.data()));
        if (!LogEntry.isEmpty() && calc) {
            calc->SetCurrentSpeeder(this);
            QString text;
            // An entry that does not compile is not written, whereas an alert fires even with
            // partial text. The log is tested again because it may have gone during the compile.
            if (calc->Compile(LogEntry, text) == _OK && log_)
                log_->WriteEntry(Format(u"%s\r", text));
        }
    }
}

void _speeder::RefreshIcon() { ShowIconPicture(Engine<EngineIcons>() ? Engine<EngineIcons>()->MuseumIcon(IconMuseum) : QPixmap()); }

// The cast holds because the constructor creates icon_ as a SpeederIcon; whoever changes that type
// must change this line too.
void _speeder::ShowIconPicture(const QPixmap& picture) { static_cast<SpeederIcon*>(icon_)->SetPicture(picture); }

void _speeder::RefreshLabels() { nickLabel_->setText(Nick); }

// Expects the settings to stand on this speeder's key already, as StoreAndShutdown arranges. The
// common table is written first, then the kind's own keys.
void _speeder::SaveOptions(const QString& key, _lair& s)
{
    Discard(SaveTable(s, SpeederKeys(), *this), kWriteTraced);
    SaveOwnOptions(key, s);
}

void _speeder::LoadOptions(const QString& key, _lair& s)
{
    LoadTable(s, SpeederKeys(), *this);
    LoadOwnOptions(key, s);
    // Loaded options may have changed which controls are shown, so visibility is brought up to
    // date last, after the kind's own keys.
    RefreshVisibility();
}

// Zero stands for following the main timer, so that timer's interval is reported, or 1000 when
// there is no timing engine.
int _speeder::GetFrequency()
{
    if (Frequency != 0)
        return Frequency;
    return Engine<EngineTiming>() ? Engine<EngineTiming>()->TimerInterval() : 1000;
}

// Chooses between the main timer and a private one. If the main interval is 1000, asking for 1000
// stores 0 and removes any private timer, while asking for 250 creates or retunes one. Self-timed
// speeders are refused, and their Frequency stays as it was.
_result _speeder::SetFrequency(int ms)
{
    if (Options.Has(SPEEDER_SELF_TIMED)) {
        TraceAssert(false, u"_speeder.SetFrequency(%d): Speeder must override this function", ms);
        return _ERROR;
    }
    if (Engine<EngineTiming>() && ms == Engine<EngineTiming>()->TimerInterval()) {
        Trace(10, u"_speeder.SetFrequency: \"%s\": Adjusting to MainTimer: Frequency=%d", Name, ms);
        ms = 0;
    }
    if (ms != 0) {
        bool created = false;
        if (!timer_) {
            Trace(10, u"_speeder.SetFrequency: \"%s\": creating private Timer: Frequency=%d", Name, ms);
            timer_ = new QTimer(this);
            connect(timer_, &QTimer::timeout, this, &_speeder::KERNEL_Timer);
            created = true;
        }
        timer_->setInterval(ms);
        if (created && Stage == SPEEDER_IGNITED) {
            // Stored ahead of the common assignment below because StartTimer does nothing while
            // Frequency is 0.
            Frequency = ms;
            Discard(StartTimer(), "a missing timer is asserted inside");
        }
    } else if (timer_) {
        Trace(10, u"_speeder.SetFrequency: \"%s\": destroying private Timer", Name);
        timer_->stop();
        delete timer_;
        timer_ = nullptr;
    }
    Frequency = ms;
    return _OK;
}

// Error and notice exclude each other, so setting one clears the other. While either is set,
// Refresh and RefreshNow skip their forced redraw.
void _speeder::ShowError(const QString&)
{
    Options.Add(SPEEDER_ERROR);
    Options.Remove(SPEEDER_NOTICE);
}

void _speeder::ShowNotice(const QString&)
{
    Options.Add(SPEEDER_NOTICE);
    Options.Remove(SPEEDER_ERROR);
}

bool _speeder::OnCreateDesigner(QWidget*) { return false; }
void _speeder::OnDestroyDesigner(QWidget*) {}
void _speeder::OnDesignerUpdate() {}
void _speeder::OnCreatePopupMenu(QMenu*) {}

int _speeder::OnMouseEvent(QPoint point, int button)
{
    Trace(10, u"_speeder.OnMouseEvent(%d,%d,%d): <-", point.x(), point.y(), button);
    return 0;
}

// --- non-virtual operations -------------------------------------------------------

bool _speeder::IsVisible() const
{
    if (!sentinel_) {
        TraceAssert(false, u"_speeder.IsVisible: Owner is not _sentinel");
        return false;
    }
    // Three levels must agree: the sentinel is not hidden, the speeder is not hidden, and the
    // engine state reports the program as visible. Without an engine state the answer is false.
    return !sentinel_->Options.Has(SENTINEL_HIDDEN) && !Options.Has(SPEEDER_HIDDEN) && Engine<EngineState>() && Engine<EngineState>()->Visible();
}

// Tells whether ticking is worthwhile although nothing may be seen: SPEEDER_ALWAYS_RUN is enough
// by itself, SPEEDER_UNSTOP only for a speeder that is not static.
bool _speeder::ShouldRun() const
{
    return IsVisible() || Options.Has(SPEEDER_ALWAYS_RUN) || (Options.Has(SPEEDER_UNSTOP) && !Options.Has(SPEEDER_STATIC));
}

void _speeder::Appear(bool visible)
{
    Trace(10, u"_speeder.Appear(%d): \"%s\"", int(visible), Name);
    if (visible) {
        if (ShouldRun())
            Start();
    } else if (!ShouldRun()) {
        Stop();
    }
}

_result _speeder::StartTimer()
{
    const TraceScope trace(10, u"_speeder.StartTimer:");
    if (!Options.Has(SPEEDER_SELF_TIMED) && Frequency != 0
        && (IsVisible() || Options.Has(SPEEDER_ALWAYS_RUN) || Options.Has(SPEEDER_UNSTOP))) {
        // A nonzero Frequency promises a private timer, which SetFrequency creates; a missing one
        // means the field was set by another route.
        if (!timer_) {
            TraceAssert(false, u"_speeder.StartTime: \"%s\": KTimer==NIL", Name);
            return _ERROR;
        }
        timer_->start();
    }
    return _OK;
}

_result _speeder::StopTimer()
{
    const TraceScope trace(10, u"_speeder.StopTimer:");
    // Speeders marked to run always or not to stop keep their timer, and self-timed or main-timer
    // speeders have none to stop here.
    if (!Options.Has(SPEEDER_SELF_TIMED) && Frequency != 0 && !Options.Has(SPEEDER_ALWAYS_RUN)
        && !Options.Has(SPEEDER_UNSTOP)) {
        if (!timer_) {
            TraceAssert(false, u"_speeder.StopTimer: \"%s\": KTimer==NIL", Name);
            return _ERROR;
        }
        timer_->stop();
    }
    return _OK;
}

void _speeder::KERNEL_SetPriority(int priority)
{
    TraceScope trace(10, u"_speeder.KERNEL_SetPriority(%d):", priority);
    trace.Exit(u"_speeder.KERNEL_SetPriority: ->");
    // Without SPEEDER_PRIORITY the call changes nothing, not even the stored Priority.
    if (!Options.Has(SPEEDER_PRIORITY)) {
        Trace(10, u"_speeder.KERNEL_SetPriority: does not support");
        return;
    }
    Priority = priority;
    ApplyPriority(priority);
}

void _speeder::KERNEL_Timer()
{
    Trace(40, u"_speeder.KERNEL_Timer: \"%s\": ", Name);
    const uint32_t now = GetTickCount();
    // For example, from 0xFFFFFFF0 to 0x00000010 the difference is 32 ms.
    RefreshPulse(now - lastTick_);  // unsigned: survives the wrap-around
    lastTick_ = now;
}

// The pulse always runs, with its redraw of changed values; the full redraw is left out while an
// error or notice is up, so as not to replace it.
int _speeder::Refresh(uint32_t elapsed)
{
    RefreshPulse(elapsed);
    if (Options.Has(SPEEDER_ERROR) || Options.Has(SPEEDER_NOTICE))
        return 0;
    return RefreshDisplay(true);
}

// Cuts the area down step by step. For 0, 0, 100 x 20 with right splitter, icon, nick, meters and
// NBX 20: the splitter takes x 97 to 99 and W becomes 95; the icon moves L to 18 and W to 77; the
// nick moves L to 60 and W to 35; the meters cut H to 8. SetDisplayBounds receives 60, 0, 35, 8.
void _speeder::SetBounds(int L, int T, int W, int H)
{
    if (sentinel_ && sentinel_->IsHorizontal()) {
        HorW = W;
        HorH = H;
    } else {
        // In a vertical sentinel only the height is remembered; HorW keeps the width used in the
        // horizontal layout.
        VerH = H;
    }
    // Kept before L and W are trimmed, because SetHeight and the splitter drag start again from
    // the full area.
    bounds_ = QRect(L, T, W, H);
    if (Options.Has(SPEEDER_BEVELED))
        frame_->setGeometry(L, T, W, H);
    if (Options.Has(SPEEDER_SPLIT)) {
        if (Options.Has(SPEEDER_SPLIT_LEFT)) {
            splitter_->setGeometry(L, T + 1, 3, H - 2);
            L += 5;
        } else {
            splitter_->setGeometry(L + W - 3, T + 1, 3, H - 2);
        }
        // Three pixels of handle and two of gap, taken off the width on whichever side the handle
        // sits.
        W -= 5;
    }
    icon_->move(L, T + 1);
    const int iconWidth = icon_->width();
    // The meter labels are placed from the full height and stand in the bottom 12 pixels, the
    // strip that is taken off H further down when meters are on.
    freeLabel_->setGeometry(icon_->x(), T + H - 12, 50, 10);
    const int totalLeft = freeLabel_->x() + freeLabel_->width() + 2;
    totalLabel_->setGeometry(totalLeft, freeLabel_->y(), L + W - totalLeft - 2, 10);
    if (Options.Has(SPEEDER_ICONED)) {
        L += iconWidth + 2;
        W -= iconWidth + 2;
    }
    // The label is NBX + 20 wide and the next control starts at NBX + 22, which leaves a gap of 2
    // pixels.
    nickLabel_->setGeometry(L, T + 2, NBX + 20, 16);
    if (Options.Has(SPEEDER_NAMED)) {
        L += NBX + 22;
        W -= NBX + 22;
    }
    if (Options.Has(SPEEDER_METERS))
        H -= 12;
    SetDisplayBounds(L, T, W, H);
}

void _speeder::SetHeight(int height)
{
    if (height != bounds_.height())
        SetBounds(bounds_.left(), bounds_.top(), bounds_.width(), height);
}

int _speeder::CurrentHeight() const { return sentinel_ && sentinel_->IsHorizontal() ? HorH : VerH; }

QString _speeder::GetNick() const { return nickLabel_->text(); }

void _speeder::SetNick(const QString& text)
{
    if (text == nickLabel_->text())
        return;
    nickLabel_->setText(text);
    Nick = text;
}

void _speeder::SetIconIndex(int index)
{
    if (index == IconMuseum)
        return;
    IconMuseum = index;
    RefreshIcon();
}

// Only flips the members; ChangeOption is the call that also starts or stops the speeder and
// updates the controls.
void _speeder::SetOption(_speederart members, bool on)
{
    if (on)
        Options.Add(members);
    else
        Options.Remove(members);
}

void _speeder::ChangeOption(_speederart members, bool on)
{
    if (members.Has(SPEEDER_UNSTOP)) {
        if (on && Options.Has(SPEEDER_STOPPED))
            Start();
        else if (!on && !Options.Has(SPEEDER_STOPPED))
            Stop();  // the member is still set: the base does nothing
    }
    SetOption(members, on);
    RefreshVisibility();
}

// An ID that is not found is still stored, with no alert behind it: KL_RefreshPulse then skips the
// alert, and the next Ignite looks it up again. Zero detaches the alert.
void _speeder::AttachAlert(uint32_t id)
{
    if (id == AlertID)
        return;
    alert_ = nullptr;
    if (id != 0 && Engine<EngineAlerts>())
        alert_ = Engine<EngineAlerts>()->FindAlert(id);
    AlertID = id;
}

void _speeder::AttachLog(uint32_t id)
{
    if (id == LogID)
        return;
    log_ = nullptr;
    if (id != 0 && Engine<EngineAlerts>())
        log_ = Engine<EngineAlerts>()->FindLog(id);
    LogID = id;
}

// An empty key means shutting down without saving. Otherwise the speeder has its own subkey: key
// "Main" and name "psp" give "Main\psp", so Name must be the same at the next restore.
void _speeder::StoreAndShutdown(const QString& key)
{
    Stop();
    if (!key.isEmpty() && Engine<EngineSettings>()) {
        _lair& settings = Engine<EngineSettings>()->Settings();
        settings.SetKey(key + u'\\' + Name);
        SaveOptions(settings.Key(), settings);
    }
    Shutdown();
}

// Loading comes first because Ignite reads the stored alert, log, frequency, priority and nick.
// Start must follow Ignite, which creates the timer it needs, and the final refresh fills the
// display without waiting for a tick.
void _speeder::RestoreAndIgnite(const QString& key)
{
    if (!key.isEmpty() && Engine<EngineSettings>()) {
        _lair& settings = Engine<EngineSettings>()->Settings();
        settings.SetKey(key + u'\\' + Name);
        LoadOptions(settings.Key(), settings);
    }
    Ignite();
    Start();
    Refresh(0);
}

int _speeder::KERNEL_OnHit(QWidget* control, QPoint point, int kind)
{
    Trace(10, u"_speeder.KERNEL_OnHit(%p,%d,%d,%d): <-", static_cast<const void*>(control), point.x(), point.y(), kind);
    // A double click on the icon asks for a refresh that redraws only changed values, and returns
    // _CANCEL; other hits return _OK and have no effect here.
    if (kind == HIT_DOUBLE_CLICK && control == icon_) {
        RefreshNow(false);
        return _CANCEL;
    }
    return _OK;
}

// Built-in names are tested before the kind's GetVariable, so a kind cannot redefine them, and
// case matters. With Total 100, Free 40 and Average 70: u is 60, f is 40, a is 70 and A is 30.
_result _speeder::ResolveVariable(const QString& name, SpeederValue& value)
{
    auto integer = [&value](int64_t n, SpeederValue::Kind kind = SpeederValue::Int64) {
        value = {kind, n, {}};
        return _OK;
    };
    if (name == u"1" || name == u"2") {
        // Only gauge speeders have limits; for the other kinds both names give 0 instead of an
        // error, so expressions that use them still evaluate.
        const auto* gauge = qobject_cast<const _gspeeder*>(this);
        return integer(gauge ? gauge->KERNEL_GetLimit(name == u"1" ? 0 : 1) : 0, SpeederValue::Integer);
    }
    if (name == u"p")
        return integer(0);
    if (name == u"P")
        return integer(Engine<EngineTiming>() ? Engine<EngineTiming>()->TickCounter() : 0);
    if (name == u"A")
        return integer(RoundHalfEven(Total - Average));
    if (name == u"a")
        return integer(RoundHalfEven(Average));
    if (name == u"u")
        return integer(RoundHalfEven(Total - Free));
    if (name == u"f")
        return integer(RoundHalfEven(Free));
    if (name == u"t")
        return integer(RoundHalfEven(Total));
    if (name == u"n") {
        value = {SpeederValue::String, 0, Name.left(255)};
        return _OK;
    }
    return GetVariable(name, value);
}

_result _speeder::ResolveMacro(const QString& name, SpeederValue& value) { return GetMacro(name, value); }

_result _speeder::ResolveFunction(int index, int64_t argument, SpeederValue& value)
{
    if (index == 0) {
        value = {SpeederValue::Int64, 0, {}};
        return _OK;
    }
    if (index == 1) {
        // A share of nothing has no value: an error for this evaluation only.
        if (Total == 0)
            return _ERROR;
        // The argument as a percentage of Total: 50 with a Total of 200 gives 25.
        value = {SpeederValue::Integer, RoundHalfEven(double(argument) / Total * 100.0), {}};
        return _OK;
    }
    return CallFunction(index, argument, value);
}

// Begins a drag, despite its name: it records where the mouse went down and marks the sentinel as
// splitting until KERNEL_OnSplitFinish clears the mark.
void _speeder::KERNEL_OnSplitMoved(int screenX)
{
    splitting_ = true;
    if (sentinel_)
        sentinel_->SplittingMark = true;
    splitX_ = screenX;
}

void _speeder::KERNEL_OnSplitMoving(int screenX)
{
    Trace(100, u"_speeder.KERNEL_OnSplitMoving: X:%d LeftSPLIT.Tag: %d", screenX, splitX_);
    if (!splitting_ || screenX == splitX_)
        return;
    // The width follows the mouse step by step and never falls below 16. From 100 with the mouse
    // at 500, a move to 510 gives 110; a jump on to 400 would give 0 and is held at 16.
    const int width = std::max(16, bounds_.width() + (screenX - splitX_));
    if (width != bounds_.width()) {
        SetBounds(bounds_.left(), bounds_.top(), width, bounds_.height());
        if (sentinel_)
            sentinel_->Resize();
    }
    // Moved on even when the width was held at its minimum, so the next step is measured from the
    // present mouse position.
    splitX_ = screenX;
}

void _speeder::KERNEL_OnSplitFinish()
{
    splitting_ = false;
    if (sentinel_)
        sentinel_->SplittingMark = false;
}

void _speeder::KERNEL_OnIconClick()
{
    Trace(10, u"_speeder.KERNEL_OnIconClick:");
    if (OnHit)
        OnHit(icon_, QPoint(0, 0), HIT_CLICK);
}

void _speeder::KERNEL_OnIconDblClick()
{
    Trace(10, u"_speeder.KERNEL_OnIconDblClick:");
    if (OnHit)
        OnHit(icon_, QPoint(0, 0), HIT_DOUBLE_CLICK);
}

// --- text speeder -----------------------------------------------------------------

_tspeeder::_tspeeder(_sentinel* owner) : _speeder(owner)
{
    textFont_ = MakeFont(QStringLiteral("Small Fonts"), 11, clBlack);
    textLabel_ = MakeLabel(textFont_);
    Options.Add(SPEEDER_TEXT);
    Unsupported.Add(SPEEDER_GAUGE);
}

void _tspeeder::SetTextFont(const FontRec& font)
{
    textFont_ = font;
    ApplyFont(textLabel_, font);
}

_result _tspeeder::GetVariable(const QString& name, SpeederValue& value)
{
    if (name == u"i") {
        // The shown text itself, cut to 255 characters like the built-in n; other names go on to
        // the base.
        value = {SpeederValue::String, 0, textLabel_->text().left(255)};
        return _OK;
    }
    return _speeder::GetVariable(name, value);
}

void _tspeeder::SetDisplayBounds(int left, int, int width, int)
{
    // Lines the text up with the nick, whose label SetBounds has already placed by the time it
    // calls this; the given top and height are not used.
    textLabel_->setGeometry(left, NickLabel()->y(), width, 16);
}

void _tspeeder::RefreshVisibility()
{
    textLabel_->setVisible(!Options.Has(SPEEDER_HIDDEN));
    _speeder::RefreshVisibility();
}

void _tspeeder::SetDefaults()
{
    _speeder::SetDefaults();
    SetTextFont(MakeFont(QStringLiteral("Small Fonts"), 11, clBlack));
}

void _tspeeder::SaveOptions(const QString& key, _lair& settings)
{
    // A bold state marking is shown, never stored.
    const FontRec shown = textFont_;
    // Only the record is changed for the time of the save, not the label, so nothing changes on
    // screen; the record is put back at the end.
    if (Options.Has(SPEEDER_STATE_STYLE))
        textFont_.Art = 0;
    _speeder::SaveOptions(key, settings);
    Discard(settings.WriteFont(QStringLiteral("Text Label"), FontToLair(textFont_)), kWriteTraced);
    textFont_ = shown;
}

void _tspeeder::LoadOptions(const QString& key, _lair& settings)
{
    _speeder::LoadOptions(key, settings);
    LairFont font = FontToLair(textFont_);
    SetTextFont(FontFromLair(settings.ReadFont(QStringLiteral("Text Label"), font, FontToLair(textFont_))));
}

void _tspeeder::ShowError(const QString& text)
{
    _speeder::ShowError(text);
    // The style goes into textFont_ itself, so the text stays bold until ShowNotice clears it or
    // SetTextFont replaces the font.
    textFont_.SetStyle(FONT_BOLD, true);
    ApplyFont(textLabel_, textFont_);
    textLabel_->setText(text);
    textLabel_->update();
}

void _tspeeder::ShowNotice(const QString& text)
{
    _speeder::ShowNotice(text);
    textFont_.SetStyle(FONT_BOLD, false);
    ApplyFont(textLabel_, textFont_);
    textLabel_->setText(text);
    textLabel_->update();
}

// --- paint-box speeder --------------------------------------------------------------

namespace {
class SpeederPaintBox : public QWidget {
public:
    SpeederPaintBox(QWidget* parent, _pspeeder* speeder) : QWidget(parent), speeder_(speeder) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // The painter is open only during this call, so Draw must not keep it. The rectangle
        // starts at 0, 0 in the paint box's own coordinates, not the panel's.
        speeder_->Draw(rect(), p);
    }

private:
    _pspeeder* speeder_;
};
} // namespace

_pspeeder::_pspeeder(_sentinel* owner) : _speeder(owner)
{
    paintBox_ = Adopt(new SpeederPaintBox(Panel(), this));
    // SPEEDER_NO_VALUES makes ShowTotal and ShowFree return at once, so the refresh path does not
    // write numbers into the labels of a painted speeder.
    Options.Add(SPEEDER_NO_VALUES).Add(SPEEDER_PAINTED);
    Unsupported.Add(SPEEDER_TEXT).Add(SPEEDER_GAUGE);
    Name = QStringLiteral("psp");
}

// Paints nothing by default; a painted kind supplies its picture by overriding this.
void _pspeeder::Draw(const QRect&, QPainter&) {}

void _pspeeder::SetDisplayBounds(int left, int top, int width, int height)
{
    // The paint box fills the whole area that SetBounds has left after splitter, icon, nick and
    // meters.
    paintBox_->setGeometry(left, top, width, height);
}

void _pspeeder::RefreshVisibility()
{
    paintBox_->setVisible(!Options.Has(SPEEDER_HIDDEN));
    _speeder::RefreshVisibility();
}

} // namespace sorvane
