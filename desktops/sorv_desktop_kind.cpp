/*
 * Ties the virtual desks to the panel: a sentinel owns one _vdesktop, and each of its _sdesk
 * speeders stands for one desk, drawn as a button that switches to it. A click goes through OnHit
 * to SwitchDesk, and the desk's OnShow and OnHide come back to change the icon. The vdesktop owns
 * the desks while the speeders hold plain pointers, so a speeder deletes its desk when it goes
 * alone but must be released from it before the vdesktop is destroyed. Collecting windows stays
 * off until ignition has set the sticky rules and the first desk.
 */
#include "sorv_desktop_kind.h"

#include "qm_lair_table.h"
#include "qm_texts.h"
#include "qm_trace.h"
#include "sorv_registry.h"

#include <QApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWidget>

namespace sorvane {

SORVANE_SENTINEL_KIND(19, _desktopsentinel, 0);

namespace {

// An assertion line when the condition fails; true then.
template <class... A>
bool Refused(bool condition, QStringView format, const A&... args)
{
    return TraceAssert(condition, format, args...) == DEBUG_ASSERT;
}

QString Text(int index)
{
    return Engine<EngineTexts>() ? Engine<EngineTexts>()->LanguageText(index) : QString();
}

// A press on the painted button is a click on it: the button is there to be
// pressed (the panel elsewhere still drags the window).
class ButtonClicks : public QObject {
public:
    // The speeder is the QObject parent, so the filter goes with it and speeder_ stays valid.
    explicit ButtonClicks(_sdesk* speeder) : QObject(speeder), speeder_(speeder) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Qt reports a double click as press, release, double click, release. The speeder is thus
        // told HIT_CLICK first and HIT_DOUBLE_CLICK second; the releases pass through.
        if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonDblClick)
            return false;
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton)
            return false;  // the window opens its menu
        const int kind = event->type() == QEvent::MouseButtonPress ? HIT_CLICK : HIT_DOUBLE_CLICK;
        if (speeder_->OnHit)
            speeder_->OnHit(static_cast<QWidget*>(watched), mouse->position().toPoint(), kind);
        // The press ends here even without a handler, so that it does not start a drag of the
        // window.
        return true;
    }

private:
    _sdesk* speeder_;
};

// The keys the colours are stored under. A name's position is its index in colors_, so another
// order would give stored colours to other elements.
const char* const kColorNames[] = {"ColorActive",      "ColorInactive",     "Color1",           "Color2",
                                   "ColorKnobActive",  "ColorKnobInactive", "ColorTextActive",  "ColorTextInactive"};

} // namespace

// --- _sdesk -------------------------------------------------------------------

_sdesk::_sdesk(_sentinel* owner) : _pspeeder(owner)
{
    Options.Add(SPEEDER_NO_VALUES).Add(SPEEDER_STATIC).Add(SPEEDER_OWN_PAGE).Add(SPEEDER_ICON_CHOICE).Remove(SPEEDER_METERS);
    Unsupported.Add(SPEEDER_ICON_CHOICE);
    IconMuseum = kOtherIcon;
    Name = QStringLiteral("desk");
    // The desk is not known yet: SetDesk has to follow before the speeder is ignited, loaded or
    // clicked.
    OnHit = [this](QWidget* control, QPoint point, int kind) { return KERNEL_OnHit(control, point, kind); };
    PaintBox()->installEventFilter(new ButtonClicks(this));
}

// A desk speeder that goes while the engine runs (the user deleted it, or it
// could not be added) takes its desk along: its windows come back.
_sdesk::~_sdesk()
{
    if (!desk_ || !takesDesk_)
        return;
    // The callbacks capture this speeder, so they are cleared before Delete works on the desk;
    // otherwise they could reach an object already half destroyed.
    desk_->OnShow = nullptr;
    desk_->OnHide = nullptr;
    Discard(desk_->Desktop()->Delete(desk_), "the desk is one of its vdesktop's");
}

// Cuts the speeder off from a desk that will live on or die with its vdesktop. The destructor then
// returns without touching desk_, which may point to a destroyed desk by that time.
void _sdesk::ReleaseDesk()
{
    if (desk_) {
        desk_->OnShow = nullptr;
        desk_->OnHide = nullptr;
    }
    takesDesk_ = false;
}

// Guards the methods that need the desk. The message must hold two %p, for the desk and its
// vdesktop, and is traced when the link is missing.
bool _sdesk::Linked(QStringView message) const
{
    _vdesktop* desktop = desk_ ? desk_->Desktop() : nullptr;
    return !Refused(desk_ && desktop, message, static_cast<const void*>(desk_), static_cast<const void*>(desktop));
}

_vdesktop* _sdesk::KERNEL_GetDesktop() const
{
    if (Refused(desk_ != nullptr, u"_sdesk.KERNEL_GetDesktop: KDesk==NULL"))
        return nullptr;
    return desk_->Desktop();
}

void _sdesk::ShowAs(int icon)
{
    IconMuseum = icon;
    RefreshIcon();
    Repaint();
}

void _sdesk::Repaint()
{
    PaintBox()->update();
}

_result _sdesk::SwitchDesk()
{
    Trace(10, u"_sdesk.SwitchDesk: <-");
    if (!Linked(u"_sdesk.SwitchDesk: KDesk=%p Desktop=%p"))
        return _ERROR;
    desk_->Desktop()->KERNEL_SetActiveDesk(desk_);
    // Set here as well, because the desk's OnShow is hooked only between Ignite and Shutdown.
    ShowAs(kCurrentIcon);
    return _OK;
}

int _sdesk::KERNEL_OnHit(QWidget* control, QPoint point, int kind)
{
    Trace(10, u"_sdesk.KERNEL_OnHit(%p,%d,%d,%d): <-", static_cast<const void*>(control), point.x(), point.y(), kind);
    // A hit on the icon, the name or the button switches the desk and answers _CANCEL, even when
    // the switch failed. Hits elsewhere answer _OK. The kind makes no difference, so a double
    // click selects the same desk twice.
    if (control && (control == IconControl() || control == NickLabel() || control == PaintBox())) {
        Discard(SwitchDesk(), "a speeder without its desk has traced it");
        return _CANCEL;
    }
    return _OK;
}

void _sdesk::KERNEL_SetColor(int index, TColor color)
{
    if (Refused(index >= 0 && index < int(colors_.size()), u"_sdesk.KERNEL_SetColor: index invalid: %d", index))
        return;
    // Setting the same colour again costs no repaint.
    if (colors_[size_t(index)] == color)
        return;
    colors_[size_t(index)] = color;
    Repaint();
}

TColor _sdesk::KERNEL_GetColor(int index) const
{
    if (Refused(index >= 0 && index < int(colors_.size()), u"_sdesk.KERNEL_GetColor: index invalid: %d", index))
        return clNone;
    return colors_[size_t(index)];
}

void _sdesk::SetDefaults()
{
    _pspeeder::SetDefaults();
    // Added to the value the base has just set, so the base must come first.
    NBX += 15;
}

void _sdesk::OnLanguageChanged()
{
    _pspeeder::OnLanguageChanged();
    Repaint();  // the current desk's text is a language text
}

void _sdesk::Ignite()
{
    _pspeeder::Ignite();
    if (!Linked(u"_sdesk.Draw: KDesk=%p Desktop=%p"))
        return;
    // The hooks report later changes only, which is why the icon is also set once below.
    desk_->OnShow = [this](_desk&) { ShowAs(kCurrentIcon); };
    desk_->OnHide = [this](_desk&) { ShowAs(kOtherIcon); };
    // The icon tells the current desk, whatever icon was stored.
    ShowAs(desk_->Desktop()->ActiveDesk() == desk_ ? kCurrentIcon : kOtherIcon);
}

void _sdesk::Shutdown()
{
    _pspeeder::Shutdown();
    if (!Linked(u"_sdesk.Draw: KDesk=%p Desktop=%p"))
        return;
    // Only the hooks go: the speeder keeps its desk, and another Ignite can hook it again.
    desk_->OnShow = nullptr;
    desk_->OnHide = nullptr;
}

// One table, built at the first call and shared by every desk speeder; its functions therefore
// take the speeder as an argument instead of capturing one.
const LairTable<_sdesk>& _sdesk::StoredKeys()
{
    using K = LairKeys<_sdesk>;
    static const LairTable<_sdesk> table = [] {
        // Both functions go through desk_, so the condition at the end leaves the key out for a
        // speeder without a desk.
        LairTable<_sdesk> keys = {
            K::Int(u"Hotkey", [](const _sdesk& s) { return int(s.desk_->Hotkey.HotVKey()); },
                   [](_sdesk& s, int value) {
                       Discard(s.desk_->Hotkey.SetHotVKey(uint32_t(value)),
                               "a taken key is traced by the hot key and kept, so the page shows it taken");
                   })
                .When([](const _sdesk& s) { return s.desk_ != nullptr; }),
        };
        // Each function captures its own copy of i. Loading goes through KERNEL_SetColor, so a
        // changed colour repaints the button.
        for (int i = 0; i < int(std::size(kColorNames)); ++i)
            keys.push_back(K::Int(QString::fromLatin1(kColorNames[i]), [i](const _sdesk& s) { return int(s.colors_[size_t(i)]); },
                                  [i](_sdesk& s, int value) { s.KERNEL_SetColor(i, TColor(value)); }));
        return keys;
    }();
    return table;
}

void _sdesk::SaveOwnOptions(const QString&, _lair& settings)
{
    Discard(SaveTable(settings, StoredKeys(), *this), kWriteTraced);
}

void _sdesk::LoadOwnOptions(const QString&, _lair& settings)
{
    // A missing desk is traced but does not stop the loading: the hot key is skipped by its
    // condition and the colours are still read.
    TraceAssert(desk_ != nullptr, u"_sdesk.LoadOwnOptions: KDesk==NULL");
    LoadTable(settings, StoredKeys(), *this);
}

void _sdesk::Draw(const QRect& rect, QPainter& painter)
{
    _pspeeder::Draw(rect, painter);
    if (!Linked(u"_sdesk.Draw: KDesk=%p Desktop=%p") || rect.isEmpty())
        return;
    // The button is drawn from 0,0 in an image of its own and then placed. For a rect at 5,3 of 60
    // by 20 the canvas gets 0,0,60,20 and the picture lands at 5,3. An empty rect has returned
    // above, as it gives no image to draw on.
    QImage picture(rect.size(), QImage::Format_RGB32);
    Canvas canvas(picture);
    const bool current = desk_->Desktop()->ActiveDesk() == desk_;
    DrawDeskButton(canvas, TRect{0, 0, rect.width(), rect.height()}, current, colors_, Text(kTextActiveDesk));
    painter.drawImage(rect.topLeft(), picture);
}

// --- _desktopsentinel ---------------------------------------------------------------

_desktopsentinel::_desktopsentinel(QWidget* owner, ClientWindows& windows) : _sentinel(owner), desktop_(windows)
{
    Describe(KindName, kTextDesktopsCaption, 31, {SENTINEL_DYNAMIC});
    // A _vdesktop starts active; it is held back until OnIgnite, when the rules and the first desk
    // are in place.
    desktop_.SetActive(false);
    desktop_.SetFrequencyNormal(250);
    desktop_.OnHuntReady = [](QWidget* editor) {
        if (EngineForms* forms = Engine<EngineForms>())
            forms->TranslateForm(editor);
    };
}

// The speeders go after the desks (in the base): they leave the desks alone.
_desktopsentinel::~_desktopsentinel()
{
    // Members are destroyed before the base class, so desktop_ and its desks are gone when the
    // base deletes the speeders. Without the release their destructors would call Delete on a dead
    // vdesktop.
    ReleaseDesks();
}

void _desktopsentinel::ReleaseDesks()
{
    // Speeders of another class are passed over.
    for (_speeder* speeder : Speeders())
        if (auto* desk = qobject_cast<_sdesk*>(speeder))
            desk->ReleaseDesk();
}

_sdesk* _desktopsentinel::CreateDeskSpeeder(const QString& name, bool add, _result& result)
{
    auto* speeder = new _sdesk(this);
    // The desk is linked before AddSpeeder, so the speeder has it from the moment it joins the
    // sentinel.
    speeder->SetDesk(desktop_.Add(name));
    speeder->Name = name;
    result = add ? AddSpeeder(speeder) : _OK;
    if (result != _OK) {
        // Takes the new desk along through the destructor, so a refused speeder leaves no desk
        // behind.
        delete speeder;
        return nullptr;
    }
    return speeder;
}

// The order matters: the program's own windows become sticky first, then a desk becomes current,
// and collecting starts last. Started earlier, it could put those windows into a desk and hide
// them with the next switch.
void _desktopsentinel::OnIgnite()
{
    _sentinel::OnIgnite();
    // Built in, so it is not stored with the user's rules; the 1 asks for class and caption
    // together.
    Discard(desktop_.AddStickyWindow(QStringLiteral("TGLIDER"), QStringLiteral("_glider"), true, 1),
            "a second ignition finds the rule there already");
    for (const QWidget* widget : QApplication::topLevelWidgets()) {
        // The rule takes the title the window has at this moment.
        if (widget->inherits("sorvane::TOPTIONS"))
            Discard(desktop_.AddStickyWindow(QStringLiteral("TOPTIONS"), widget->windowTitle(), true, 1),
                    "a second ignition finds the rule there already");
    }
    // With no speeders, no desk is chosen here and the collecting is still switched on.
    if (SpeederCount() > 0)
        if (auto* first = qobject_cast<_sdesk*>(KERNEL_GetSpeeder(0)))
            Discard(first->SwitchDesk(), "a speeder without its desk has traced it");
    desktop_.SetActive(true);
}

void _desktopsentinel::PlugSpeeders()
{
    _sentinel::PlugSpeeders();
    // Later runs get their desks from the stored settings, so the two default ones are made on the
    // first run only.
    if (!Engine<EngineState>() || !Engine<EngineState>()->FirstRun())
        return;
    for (const char* name : {"desk1", "desk2"}) {
        _result made = _ERROR;
        CreateDeskSpeeder(QString::fromLatin1(name), true, made);
    }
}

// Every class identifier gives a desk speeder with a desk of its own; the
// loading names the speeder (the desk keeps its empty name).
_speeder* _desktopsentinel::SpawnSpeeder(int32_t, _result& result)
{
    // The false leaves adding the speeder to the caller, so the result here is _OK.
    return CreateDeskSpeeder(QString(), false, result);
}

// The sentinel's own keys, then the user's sticky rules below them.
void _desktopsentinel::SaveOptions(const QString& key, _lair& settings)
{
    _sentinel::SaveOptions(key, settings);
    Discard(desktop_.SaveOptions(settings), kWriteTraced);
}

_result _desktopsentinel::LoadOptions(const QString& key, _lair& settings)
{
    const _result loaded = _sentinel::LoadOptions(key, settings);
    // The sticky rules are loaded whatever the base answered; the result returned is the base's
    // alone.
    desktop_.LoadOptions(settings);
    return loaded;
}

void _desktopsentinel::OnShutdown()
{
    // Comes first, while the desks and speeders are all there: every hidden window is shown again
    // and the collecting ends. The desks are released after that, so speeders that go later leave
    // them alone.
    desktop_.Restore(true);
    ReleaseDesks();
    _sentinel::OnShutdown();
}

} // namespace sorvane
