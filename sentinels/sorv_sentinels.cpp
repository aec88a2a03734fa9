/*
 * Runs a panel's ordered list of speeders from creation to deletion and carries engine signals,
 * pulses, mouse presses and settings to them. Speeders join the list through AddSpeeder, whether
 * built by CreateSpeeder or re-created by LoadOptions, and from then on the list owns them.
 * Signals go through SignalSpeeders, while the three pulse methods share one loop that picks the
 * speeders to refresh. Arrange places the visible speeders, and Resize chooses which dimensions it
 * may work out and then matches the window to the panel. LoadOptions expects a kind's fixed
 * speeders to be in the list already, since it loads by walking that list.
 */
#include "sorv_sentinels.h"

#include "qm_lair_table.h"
#include "qm_texts.h"
#include "qm_trace.h"
#include "sorv_registry.h"

#include <QMenu>
#include <QMouseEvent>

#include <algorithm>

namespace sorvane {

namespace {
// A step of the start-up window: the language text, the name and "...".
void ShowIgnitionStep(int text, const QString& name)
{
    // Either service may be absent, in which case the step is simply not shown.
    EngineState* state = Engine<EngineState>();
    EngineTexts* texts = Engine<EngineTexts>();
    if (state && texts)
        Discard(state->UpdateIgnition(texts->LanguageText(text) + name + QStringLiteral("...")), "there is no start-up window once running");
}

using SentinelKey = LairKeys<_sentinel>;

// Reading a flag goes through SetSentinelOption instead of writing Options directly, so on a
// vertical panel that has a window it also resets the window's width. LoadOptions applies the
// stored bounds afterwards.
LairKey<bool, _sentinel> OptionKey(QStringView name, _sentinelflag flag)
{
    return SentinelKey::Bool(name, [flag](const _sentinel& p) { return p.Options.Has(flag); },
                             [flag](_sentinel& p, bool on) { p.SetSentinelOption({flag}, on); });
}

// One of PosX, PosY, PosW, PosH: written from the window as it is now, read
// into StoredBounds (which the window takes once the speeders are loaded).
LairKey<int, _sentinel> BoundsKey(QStringView name, int (QRect::*edge)() const, void (QRect::*set)(int), int fallback)
{
    // The setters are independent of each other: moveLeft and moveTop keep the size, setWidth and
    // setHeight keep the corner. Values 20, 30, 200 and 80 therefore give a rectangle at (20,30)
    // of 200 by 80 in whatever order they are read.
    return SentinelKey::Int(name,
                            [edge](const _sentinel& p) {
                                const QRect bounds = p.Glider() ? p.Glider()->WindowBounds() : p.geometry();
                                return (bounds.*edge)();
                            },
                            [set](_sentinel& p, int value) { (p.StoredBounds.*set)(value); })
        .Default(fallback);
}

// The stored keys of every sentinel, in the order they are written; the
// speeders follow under "Speeders".
const LairTable<_sentinel>& SentinelKeys()
{
    using K = SentinelKey;
    // Built on the first call and shared by all sentinels, so the entries hold member pointers and
    // functions that are given the sentinel, not values of one panel.
    static const LairTable<_sentinel> table = {
        OptionKey(u"Hidden", SENTINEL_HIDDEN),
        OptionKey(u"Border", SENTINEL_BORDER),
        OptionKey(u"Horizontal", SENTINEL_HORIZONTAL),
        K::Int(u"Transparency", &_sentinel::Transparency).Default(255),
        K::Bool(u"Opaque", &_sentinel::Opaque).Default(true),
        K::Int(u"Back Color", &_sentinel::BackColor).Default(int(clBtnFace)),
        K::Int(u"Glue", &_sentinel::Glue).Default(0),
        BoundsKey(u"PosX", &QRect::x, &QRect::moveLeft, 0),
        BoundsKey(u"PosY", &QRect::y, &QRect::moveTop, 0),
        BoundsKey(u"PosW", &QRect::width, &QRect::setWidth, 100),
        BoundsKey(u"PosH", &QRect::height, &QRect::setHeight, 50),
    };
    return table;
}
} // namespace

// A virtual call in a constructor runs this class's version, so a kind's override of SetBackColor
// is not reached from here.
_sentinel::_sentinel(QWidget* owner) : _transpanel(owner) { SetBackColor(clBtnFace); }

// By now the derived part of the object is gone, so the call below runs the base KillSpeeders even
// when a kind overrides it. Cleanup special to a kind belongs in that kind's own destructor.
_sentinel::~_sentinel()
{
    // The speeders go before the panel their controls sit on.
    KillSpeeders();
}

QString _sentinel::HelpAnchor() const { return QStringLiteral("_sentinel"); }

void _sentinel::Describe(const char* name, int caption, int icon, _sentinelart options)
{
    // Latin-1 takes one character per byte, so a UTF-8 name with accented letters would come out
    // garbled.
    Name = QString::fromLatin1(name);
    CaptionText = caption;
    IconIndex = icon;
    Options.Add(options);
}

// --- overridable operations ------------------------------------------------------

_result _sentinel::KERNEL_RefreshEngine(_speeder* speeder, uint32_t elapsed)
{
    // Hook for work the speeders share. The pulse loop calls it with a null speeder, at most once
    // per pulse and before the first speeder is refreshed; an answer other than _OK ends that
    // pulse.
    Trace(30, u"_sentinel.KERNEL_RefreshEngine(%p,%d): <-", static_cast<const void*>(speeder), int(elapsed));
    return _OK;
}

// The outcome is in result, which callers test before they use the pointer.
_speeder* _sentinel::SpawnSpeeder(int32_t classId, _result& result) { return SpawnRegisteredSpeeder(this, classId, result); }

// Asked by AddSpeeder before the speeder enters the list, so a refusal leaves nothing to undo
// there.
bool _sentinel::OnAddSpeeder(_speeder*) { return true; }

// The list is emptied by the swap before the first delete, so code that runs in a speeder's
// destructor finds no speeders instead of pointers to deleted ones. Neither Stop nor Shutdown is
// called here, unlike in KillSpeederByIndex.
void _sentinel::KillSpeeders()
{
    std::vector<_speeder*> doomed;
    doomed.swap(speeders_);
    for (_speeder* s : doomed)
        delete s;
}

// Called by Init and empty here: the place for a kind to add speeders that do not come from the
// settings.
void _sentinel::PlugSpeeders() {}

// Refreshes the engine and then every speeder in the list, whatever its options, frequency or
// visibility.
_result _sentinel::ReplenishPulse()
{
    const TraceScope trace(10, u"_sentinel.ReplenishPulse: \"%s\":", Name);
    const _result r = KERNEL_RefreshSpeedersPulse(0, true, false);
    return r;
}

// The ordinary tick: only speeders that are due and driven by the pulse are refreshed.
_result _sentinel::RefreshPulse(uint32_t elapsed)
{
    const TraceScope trace(30, u"_sentinel.RefreshPulse(%d): \"%s\":", int(elapsed), Name);
    const _result r = KERNEL_RefreshSpeedersPulse(elapsed, false, false);
    return r;
}

// Between the other two: hidden, stopped or static speeders are still passed over as on a tick,
// but a speeder with a frequency of its own is refreshed as well.
_result _sentinel::RefuelPulse()
{
    const TraceScope trace(10, u"_sentinel.RefuelPulse: \"%s\":", Name);
    const _result r = KERNEL_RefreshSpeedersPulse(0, false, true);
    return r;
}

void _sentinel::Init() { PlugSpeeders(); }

// SetSentinelOption does not touch the bevel; it is taken from the border option here, so an
// override that leaves out this call also leaves out the border.
void _sentinel::OnIgnite() { SetBevelOuter(Options.Has(SENTINEL_BORDER) ? BEVEL_RAISED : BEVEL_NONE); }
void _sentinel::OnStart() {}
void _sentinel::OnStop() {}
void _sentinel::OnShutdown() {}

// BackColor is the value that gets stored, while SetColor hands it to the panel. Assigning the
// field alone leaves the panel's colour as it was.
void _sentinel::SetBackColor(TColor color)
{
    BackColor = color;
    SetColor(color);
}

bool _sentinel::OnCreateDesigner(QWidget*, QWidget*, _speeder*) { return false; }

// The pointer comes by reference so that an override can supply or replace the speeder. Null is
// accepted and still answers _OK.
_result _sentinel::OnDesignerAddSpeeder(_speeder*& speeder)
{
    // Key is filled by LoadOptions, so the path is complete only after the settings have been
    // loaded.
    if (speeder)
        speeder->RestoreAndIgnite(Key + QStringLiteral("\\Speeders"));
    return _OK;
}

void _sentinel::OnDesignerDeleteSpeeder(_speeder*) {}
void _sentinel::OnDesignerUpdateSpeeder(_speeder*) {}
void _sentinel::OnDestroyDesigner(QWidget*, QWidget*) {}
_result _sentinel::OnCreateMainMenu(QMenu*) { return _IGNORE; }

// The speeder under the point decides the entries. Without one, or without a menu, the answer is
// null with _ERROR and nothing is added.
_speeder* _sentinel::OnCreatePopupMenu(QMenu* menu, int x, int y, _result& result)
{
    int index = -1;
    _speeder* speeder = SpeederAt(x, y, index);
    if (!speeder || !menu) {
        result = _ERROR;
        return nullptr;
    }
    EngineTexts* texts = Engine<EngineTexts>();
    const QString help = texts ? texts->LanguageText(kTextHelp) : QString();
    const QString refresh = texts ? texts->LanguageText(kTextRefresh) : QString();
    menu->addAction(Name + u' ' + help, this, [this] { KERNEL_OnSentinelClickHelp(); });
    // The entry keeps the index and not the pointer. KERNEL_GetSpeeder tests the range again on
    // the click, so an index past the end of a shortened list does nothing.
    QAction* speederHelp = menu->addAction(speeder->Name + u' ' + help, this, [this, index] { KERNEL_OnSpeederClickHelp(index); });
    speederHelp->setData(index);
    QAction* refreshAction =
        menu->addAction(speeder->Name + u' ' + refresh, this, [this, index] { KERNEL_OnSpeederClickRefresh(index); });
    refreshAction->setData(index);
    // A static speeder can be refreshed by hand only when it is also self-timed: static alone is
    // greyed out, static with self-timed is enabled, and a speeder that is not static is always
    // enabled.
    refreshAction->setEnabled(!speeder->Options.Has(SPEEDER_STATIC) || speeder->Options.Has(SPEEDER_SELF_TIMED));
    speeder->OnCreatePopupMenu(menu);
    result = _OK;
    return speeder;
}

int _sentinel::OnMouseEvent(QPoint point, int button)
{
    int index = -1;
    _speeder* speeder = SpeederAt(point.x(), point.y(), index);
    if (!speeder)
        return 0;
    // The speeder itself has the first say; a non-zero code ends the search before its controls
    // are looked at.
    if (const int code = speeder->OnMouseEvent(point, button))
        return code;
    // Both the point and a child's geometry are in panel coordinates, so they compare directly.
    // The OwnsControl test skips controls that belong to another speeder or to none.
    for (QObject* child : children()) {
        auto* control = qobject_cast<QWidget*>(child);
        if (!control || !control->geometry().contains(point) || !speeder->OwnsControl(control))
            continue;
        Trace(10, u"_sentinel.OnMouseEvent: Control: \"%s\"", control->objectName());
        // The handler gets the point relative to the control: a press at (30,45) on a control at
        // (10,40) arrives as (20,5). The search ends here even when no handler is set.
        return speeder->OnHit ? speeder->OnHit(control, point - control->pos(), button) : 0;
    }
    return 0;
}

// --- the speeder list --------------------------------------------------------------

_speeder* _sentinel::KERNEL_GetSpeeder(int index) const
{
    if (index < 0 || index >= SpeederCount()) {
        TraceAssert(false, u"_sentinel.KERNEL_GetSpeeder(%d): Index invalid", index);
        return nullptr;
    }
    return speeders_[size_t(index)];
}

// Ownership passes to the list only with _OK. On _ERROR the speeder still belongs to the caller,
// which is why ConstructSpeeder and LoadOptions delete it then.
_result _sentinel::AddSpeeder(_speeder* speeder)
{
    Trace(10, u"_sentinel.AddSpeeder(%p): \"%s\"", static_cast<const void*>(speeder), speeder ? speeder->Name : QString());
    if (!speeder)
        return _ERROR;
    if (!OnAddSpeeder(speeder)) {
        Trace(0, u"_sentinel.AddSpeeder(%p): Speeder: \"%s\": rejected", static_cast<const void*>(speeder), speeder->Name);
        return _ERROR;
    }
    speeders_.push_back(speeder);
    // Plug runs after the insertion, so the speeder can already be found in the list; the designer
    // hears of it only once it is plugged.
    speeder->Plug();
    if (Engine<EngineDesigner>())
        Engine<EngineDesigner>()->DesignerSpeederAdded(speeder);
    return _OK;
}

_speeder* _sentinel::ConstructSpeeder(const QString& name, const std::function<_speeder*()>& make, _result& result)
{
    // Set first so that each early return below reports failure without setting it again.
    result = _ERROR;
    // An unlinked name is an expected case, so it is refused without an assertion. The comparison
    // is case-sensitive: unlinking "Ping" does not stop "ping".
    if (Engine<EngineInputs>() && Engine<EngineInputs>()->UnlinkedSpeeders().contains(name, Qt::CaseSensitive))
        return nullptr;
    _speeder* speeder = nullptr;
    // An exception from a speeder's constructor ends here and costs only that speeder; new has
    // already released the memory.
    try {
        speeder = make();
    } catch (...) {
        TraceAssert(false, u"_sentinel.CreateSpeeder(\"%s\"): construction failed", name);
        return nullptr;
    }
    if (AddSpeeder(speeder) != _OK) {
        delete speeder;
        return nullptr;
    }
    result = _OK;
    return speeder;
}

// Returns the first match in list order, so without case sensitivity "ping" may find "Ping". An
// empty name raises an assertion, while a name that is not found is an ordinary answer of -1 with
// _ERROR.
int _sentinel::FindSpeeder(const QString& name, bool caseSensitive, _result& result) const
{
    if (name.isEmpty()) {
        TraceAssert(false, u"_sentinel.FindSpeeder(%s): invalid input (Name=\"\")", name);
        result = _ERROR;
        return -1;
    }
    const Qt::CaseSensitivity cs = caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
    for (size_t k = 0; k < speeders_.size(); ++k)
        if (speeders_[k]->Name.compare(name, cs) == 0) {
            result = _OK;
            return int(k);
        }
    result = _ERROR;
    return -1;
}

// The pointer is only compared and never followed.
int _sentinel::FindSpeeder(const _speeder* speeder, _result& result) const
{
    if (!speeder) {
        TraceAssert(false, u"_sentinel.FindSpeeder(%p): NIL _speeder", static_cast<const void*>(speeder));
        result = _ERROR;
        return -1;
    }
    const auto it = std::find(speeders_.begin(), speeders_.end(), speeder);
    if (it == speeders_.end()) {
        result = _ERROR;
        return -1;
    }
    result = _OK;
    return int(it - speeders_.begin());
}

_result _sentinel::KillSpeederByIndex(int index)
{
    Trace(10, u"_sentinel.KillSpeederByIndex(%d)", index);
    if (index < 0 || index >= SpeederCount()) {
        TraceAssert(false, u"_sentinel.KillSpeederByIndex(Index:_index): invalid index");
        return _ERROR;
    }
    _speeder* speeder = speeders_[size_t(index)];
    // The designer is told while the speeder is still complete and in the list.
    if (Engine<EngineDesigner>())
        Engine<EngineDesigner>()->DesignerSpeederRemoved(speeder);
    // Stop and Shutdown run before the speeder leaves the list, and it leaves the list before it
    // is deleted, so the list never holds a deleted speeder.
    speeder->Stop();
    speeder->Shutdown();
    speeders_.erase(speeders_.begin() + index);
    delete speeder;
    return _OK;
}

_result _sentinel::KillSpeeder(_speeder* speeder)
{
    Trace(10, u"_sentinel.KillSpeeder(%p)", static_cast<const void*>(speeder));
    _result r = _ERROR;
    const int index = FindSpeeder(speeder, r);
    return r == _OK ? KillSpeederByIndex(index) : _ERROR;
}

_result _sentinel::ExchangeSpeeders(_speeder* a, _speeder* b)
{
    if (!a || !b) {
        TraceAssert(false, u"_sentinel.ExchangeSpeeders(%p,%p): NIL", static_cast<const void*>(a), static_cast<const void*>(b));
        return _ERROR;
    }
    _result ra = _ERROR, rb = _ERROR;
    const int i = FindSpeeder(a, ra);
    const int j = FindSpeeder(b, rb);
    if (ra != _OK || rb != _OK)
        return _ERROR;
    return ExchangeSpeedersByIndex(i, j);
}

_result _sentinel::ExchangeSpeedersByIndex(int i, int j)
{
    if (i < 0 || j < 0 || i >= SpeederCount() || j >= SpeederCount()) {
        TraceAssert(false, u"_sentinel.ExchangeSpeedersByIndex(%d,%d): NIL", i, j);
        return _ERROR;
    }
    // Only the positions change: the Order fields stay as they are and no layout is started.
    // SaveOptions writes positions, so the exchange survives a save. Equal indices are harmless.
    std::swap(speeders_[size_t(i)], speeders_[size_t(j)]);
    return _OK;
}

void _sentinel::SortSpeedersByOrder()
{
    // Stability matters for equal values: speeders with Orders 2, 0, 2 become 0, 2, 2 with the two
    // 2s in their former sequence.
    std::stable_sort(speeders_.begin(), speeders_.end(), [](const _speeder* a, const _speeder* b) { return a->Order < b->Order; });
}

_result _sentinel::RedesignSpeeder(_speeder* speeder)
{
    TraceScope trace(10, u"_sentinel.RedesignSpeeder(%p):", static_cast<const void*>(speeder));
    if (!speeder) {
        TraceAssert(false, u"_sentinel.RedesignSpeeder: Sp==NIL");
        return trace.Result(_ERROR);
    }
    // The speeder stands still while its settings change; the sentinel's hook goes first, then the
    // speeder's own, and Start comes last so that it sees the new values.
    speeder->Stop();
    OnDesignerUpdateSpeeder(speeder);
    speeder->OnDesignerUpdate();
    speeder->Start();
    return trace.Result(_OK);
}

// A backslash separates levels in a settings path, so a name that holds one would point to a
// nested key.
bool _sentinel::IsValidSpeederName(const QString& name) { return !name.isEmpty() && !name.contains(u'\\'); }

QString _sentinel::GenerateSpeederName(const _speeder* ignore, const QString& base, bool alwaysNumbered) const
{
    TraceScope trace(10, u"_sentinel.GenerateSpeederName(%s):", base);
    if (!IsValidSpeederName(base)) {
        TraceAssert(false, u"_sentinel.GenerateSpeederName(%s): invalid name", base);
        return QString();
    }
    QString candidate;
    // Names compare without case. With "Ping" and "ping1" in the list and base "ping", the tries
    // are "ping" (taken), "ping1" (taken) and "ping2", which is returned. The loop ends because
    // the list is finite and each try differs.
    for (int i = 0;; ++i) {
        candidate = alwaysNumbered ? Format(u"%s%d", base, i + 1) : i == 0 ? base : Format(u"%s%d", base, i);
        _result r = _ERROR;
        const int index = FindSpeeder(candidate, false, r);
        // The first test also guards the second, since index is -1 when nothing was found. A
        // speeder passed as ignore may keep the name it already has.
        if (r != _OK || speeders_[size_t(index)] == ignore)
            break;
        Trace(15, u"_sentinel.GenerateSpeederName: Speeder[%d] has already name %s", index, candidate);
    }
    trace.Exit(u"_sentinel.GenerateSpeederName(%s,%s): ->", base, candidate);
    return candidate;
}

// --- state and signals ---------------------------------------------------------------

bool _sentinel::IsVisible() const { return !Options.Has(SENTINEL_HIDDEN) && Engine<EngineState>() && Engine<EngineState>()->Visible(); }

void _sentinel::SetSentinelOption(_sentinelart bits, bool on)
{
    if (on)
        Options.Add(bits);
    else
        Options.Remove(bits);
    // Runs after any option change, not just a change of direction. A panel turned from horizontal
    // to vertical gets its column width back this way: a window 600 wide with VerticalWidth 100
    // becomes 100 wide, its height unchanged.
    if (!IsHorizontal() && glider_) {
        QRect r = glider_->WindowBounds();
        r.setWidth(VerticalWidth);
        glider_->SetWindowBounds(r);
    }
}

void _sentinel::HideSentinel()
{
    // Hiding twice does nothing, so the speeders get one disappear signal for each real change.
    if (Options.Has(SENTINEL_HIDDEN))
        return;
    if (glider_)
        glider_->HideWindow();
    Options.Add(SENTINEL_HIDDEN);
    SignalSpeeders(SIGNAL_DISAPPEAR);
}

void _sentinel::ShowSentinel()
{
    if (!Options.Has(SENTINEL_HIDDEN))
        return;
    if (glider_)
        glider_->ShowWindow();
    // The flag has to be cleared before the signal: SIGNAL_APPEAR calls OnStart only if IsVisible
    // holds, and that reads this flag.
    Options.Remove(SENTINEL_HIDDEN);
    SignalSpeeders(SIGNAL_APPEAR);
}

void _sentinel::SignalSpeeders(int signal)
{
    // For start, appear and ignite the sentinel's own hook runs before its speeders, so what a
    // kind prepares there is ready when they begin.
    switch (signal) {
    case SIGNAL_START: OnStart(); break;
    case SIGNAL_APPEAR:
        if (IsVisible())
            OnStart();
        break;
    case SIGNAL_IGNITE: OnIgnite(); break;
    default: break;
    }
    // A speeder may go while signalled (a class's own Stop); walk a copy.
    const std::vector<_speeder*> speeders = speeders_;
    for (_speeder* s : speeders) {
        switch (signal) {
        case SIGNAL_START:
            Trace(20, u"_sentinel.SignalSpeeders: starting _speeder: %s", s->Name);
            ShowIgnitionStep(kTextStartingSentinel, s->Name);
            s->Start();
            break;
        case SIGNAL_STOP:
            Trace(20, u"_sentinel.SignalSpeeders: stopping _speeder: %s", s->Name);
            s->Stop();
            break;
        case SIGNAL_APPEAR:
            Trace(20, u"_sentinel.SignalSpeeders: Appear: _speeder: %s", s->Name);
            s->Appear(true);
            break;
        case SIGNAL_DISAPPEAR:
            Trace(20, u"_sentinel.SignalSpeeders: Disappear: _speeder: %s", s->Name);
            s->Appear(false);
            break;
        case SIGNAL_IGNITE:
            Trace(20, u"_sentinel.SignalSpeeders: igniting _speeder: %s", s->Name);
            ShowIgnitionStep(kTextPreparingSentinel, s->Name);
            s->Ignite();
            break;
        case SIGNAL_SHUTDOWN:
            Trace(20, u"_sentinel.SignalSpeeders: shutting down _speeder: %s", s->Name);
            s->Shutdown();
            break;
        default:
            TraceAssert(false, u"_sentinel.SignalSpeeders(%d): invalid signal", signal);
            break;
        }
    }
    // Stop and shutdown run the other way round: the hook follows the last speeder, so a kind can
    // release what its speeders were using.
    switch (signal) {
    case SIGNAL_STOP: OnStop(); break;
    case SIGNAL_DISAPPEAR:
        if (IsVisible())
            OnStop();
        break;
    case SIGNAL_SHUTDOWN: OnShutdown(); break;
    default: break;
    }
}

_result _sentinel::KERNEL_RefreshSpeedersPulse(uint32_t elapsed, bool replenish, bool refuel)
{
    Trace(30, u"_sentinel.KERNEL_RefreshSpeedersPulse(%d,%d,%d,%d): \"%s\"", int(elapsed), int(replenish), 1, int(refuel), Name);
    // A missing engine state counts as not visible.
    const bool suppressed = !(Engine<EngineState>() && Engine<EngineState>()->Visible()) || Options.Has(SENTINEL_HIDDEN);
    bool engineDone = false;
    // A full refresh always runs the engine hook first, and if that fails no speeder is refreshed.
    if (replenish) {
        const _result r = KERNEL_RefreshEngine(nullptr, elapsed);
        if (r != _OK)
            return r;
        engineDone = true;
    }
    // By index, without a copy (no allocation per tick); the bound is read
    // again at every step in case a refresh changes the list.
    for (size_t k = 0; k < speeders_.size(); ++k) {
        _speeder* s = speeders_[k];
        if (replenish) {
            Trace(30, u"_sentinel.KERNEL_RefreshSpeedersPulse: Speeder=\"%s\": hidden=%d", s->Name, int(s->Options.Has(SPEEDER_HIDDEN)));
            s->Refresh(elapsed);
            continue;
        }
        const _speederart o = s->Options;
        // ALWAYS_RUN and UNSTOP override everything else, even a hidden sentinel. Any other
        // speeder needs a visible sentinel and must not be stopped, static or hidden itself.
        const bool due = o.Has(SPEEDER_ALWAYS_RUN) || o.Has(SPEEDER_UNSTOP)
                         || (!suppressed && !o.Has(SPEEDER_STOPPED) && !o.Has(SPEEDER_STATIC) && !o.Has(SPEEDER_HIDDEN));
        // A frequency of 0 means the speeder lives on this pulse. One with Frequency 1000 and no
        // MAIN_PULSE is skipped on a tick but refreshed by a refuel.
        if (!due || !(refuel || s->Frequency == 0 || o.Has(SPEEDER_MAIN_PULSE)))
            continue;
        // The engine hook waits until the first speeder that needs it, so a tick with nothing due
        // does not run it.
        if (!engineDone) {
            const _result r = KERNEL_RefreshEngine(nullptr, elapsed);
            if (r != _OK)
                return r;
            engineDone = true;
        }
        Trace(30, u"_sentinel.KERNEL_RefreshSpeedersPulse: Speeder=\"%s\": hidden=%d", s->Name, int(o.Has(SPEEDER_HIDDEN)));
        s->RefreshPulse(elapsed);
    }
    return _OK;
}

// --- layout ----------------------------------------------------------------------------

void _sentinel::Arrange(int left, int top, int width, int height)
{
    // A negative width or height asks for that dimension to be worked out from the speeders; a
    // value of zero or more is taken as given.
    if (IsHorizontal()) {
        std::vector<_speeder*> visible;
        int largest = 0;
        for (_speeder* s : speeders_)
            if (!s->Options.Has(SPEEDER_HIDDEN)) {
                visible.push_back(s);
                largest = std::max(largest, s->GetPreferredSize().height());
            }
        // An empty strip keeps a small size so that it does not vanish, and the division by n
        // below is never reached with zero.
        if (visible.empty()) {
            height = 8;
            if (width < 0)
                width = VerticalWidth;
        } else {
            const int n = int(visible.size());
            // With width 204 and three speeders the share is 200 / 3 - 2 = 64. They start at 2, 68
            // and 134, and the last one also takes the remainder of 2, so it is 66 wide and ends
            // at 200.
            const int share = width >= 0 ? (width - 4) / n - 2 : 0;
            int x = 2;
            for (int k = 0; k < n; ++k) {
                _speeder* s = visible[size_t(k)];
                const int h = height >= 0 ? height - 5 : largest;
                int w;
                if (width < 0)
                    w = s->GetPreferredSize().width();
                else
                    w = share + (k == n - 1 ? (width - 4) % n : 0);
                s->SetBounds(x, 2, w, h);
                x += (width < 0 ? w : share) + 2;
            }
            // x already includes the gap after the last speeder: preferred widths 40 and 60 move
            // it from 2 to 44 to 106, which makes the panel 108 wide.
            if (width < 0)
                width = x + 2;
            if (height < 0)
                height = largest + 5;
        }
    } else {
        // Before the settings set the vertical width, keep a usable one.
        if (width < 0)
            width = this->width() > 0 ? this->width() : VerticalWidth;
        // Speeders are stacked without gaps: heights 20 and 30 put them at y 2 and 22, and an open
        // height becomes 50 + 6 = 56.
        int y = 2, total = 0;
        for (_speeder* s : speeders_) {
            if (s->Options.Has(SPEEDER_HIDDEN))
                continue;
            const int h = s->GetPreferredSize().height();
            s->SetBounds(2, y, width - 6, h);
            y += h;
            total += h;
        }
        if (height < 0)
            height = total + 6;
        // Remembered so that SetSentinelOption can return to this width after a horizontal spell.
        VerticalWidth = width;
    }
    // In its window the panel fills the window: only the size is its own.
    if (parentWidget())
        resize(width, height);
    else
        setGeometry(left, top, width, height);
    // The layout that loading asked for is done, so the next Resize no longer takes the loading
    // branch on its account.
    LoadingMark = false;
}

void _sentinel::Resize()
{
    // No layout while the engine is still starting.
    if (Engine<EngineState>() && Engine<EngineState>()->Starting())
        return;
    // Setting the panel's size below can bring resizeEvent back in, which leaves at once while
    // resizing_ is set. Only the call that raised the flag lowers it, so a nested call cannot open
    // the gate early.
    const bool outer = !resizing_;
    resizing_ = true;
    // A vertical panel keeps its width and takes its height from the speeders.
    if (!IsHorizontal()) {
        Arrange(x(), y(), width(), -1);
    } else if (LoadingMark || SplittingMark || height() != lastHeight_) {
        // In a horizontal panel a new height is tested before a new width, so when both change the
        // height is kept and the width follows the speeders.
        Arrange(x(), y(), -1, height());
    } else if (RearrangeMark) {
        Arrange(x(), y(), -1, -1);
    } else if (width() != lastWidth_) {
        // Only the width changed, so the speeders share it out.
        Arrange(x(), y(), width(), height());
    }
    if (glider_) {
        // The window may keep a minimum size; the panel always fills it.
        QRect r = glider_->WindowBounds();
        r.setSize(size());
        glider_->SetWindowBounds(r);
        const QSize actual = glider_->WindowBounds().size();
        if (actual != size())
            resize(actual);
    }
    // Recorded after all corrections, so the next call compares with the settled size and not with
    // the requested one.
    lastWidth_ = width();
    lastHeight_ = height();
    if (outer)
        resizing_ = false;
}

// Only the coordinate along the stacking direction is tested. In a vertical panel with heights 20
// and 30, y = 25 falls in the second speeder, which covers 22 to 51. The index counts hidden
// speeders too, so it fits KERNEL_GetSpeeder.
_speeder* _sentinel::SpeederAt(int x, int y, int& index) const
{
    int pos = 2;
    for (size_t k = 0; k < speeders_.size(); ++k) {
        _speeder* s = speeders_[k];
        if (s->Options.Has(SPEEDER_HIDDEN))
            continue;
        const QSize size = s->GetPreferredSize();
        const int extent = IsHorizontal() ? size.width() : size.height();
        const int at = IsHorizontal() ? x : y;
        if (pos <= at && at < pos + extent) {
            index = int(k);
            return s;
        }
        pos += extent;
    }
    index = -1;
    return nullptr;
}

QString _sentinel::Caption() const { return Engine<EngineTexts>() ? Engine<EngineTexts>()->LanguageText(CaptionText) : QString(); }

// --- popup entries ------------------------------------------------------------------------

void _sentinel::KERNEL_OnSentinelClickHelp()
{
    const QString folder = Engine<EngineHelp>() ? Engine<EngineHelp>()->HelpFolder() : QString();
    Trace(40, u"_sentinel.KERNEL_OnSentinelClickHelp: %s anchor in %s", HelpAnchor(), folder);
    if (Engine<EngineHelp>())
        Engine<EngineHelp>()->ShowHelp(QStringLiteral("main.htm"), HelpAnchor());
}

void _sentinel::KERNEL_OnSpeederClickHelp(int index)
{
    _speeder* speeder = KERNEL_GetSpeeder(index);
    if (!speeder)
        return;
    const QString folder = Engine<EngineHelp>() ? Engine<EngineHelp>()->HelpFolder() : QString();
    Trace(40, u"_sentinel.KERNEL_OnSpeederClickHelp: %s anchor in %s", speeder->HelpAnchor(), folder);
    if (Engine<EngineHelp>())
        Engine<EngineHelp>()->ShowHelp(QStringLiteral("main.htm"), speeder->HelpAnchor());
}

void _sentinel::KERNEL_OnSpeederClickRefresh(int index)
{
    if (_speeder* speeder = KERNEL_GetSpeeder(index))
        speeder->RefreshNow(false);
}

// --- settings -----------------------------------------------------------------------------

_result _sentinel::LoadOptions(const QString& key, _lair& s)
{
    // The path comes from the settings object's current key; the key parameter serves only the
    // trace.
    Key = s.Key();
    LoadTable(s, SentinelKeys(), *this);
    const QString speedersKey = Key + QStringLiteral("\\Speeders");

    // Only dynamic kinds re-create speeders from the settings. The option is not a stored key, so
    // it has to be set before loading.
    if (Options.Has(SENTINEL_DYNAMIC)) {
        {
            LairKeyScope scope(s);
            s.SetKey(speedersKey);
            // The names are collected before the loop moves the settings object from one subkey to
            // the next.
            const QStringList names = s.SubKeys();
            for (const QString& name : names) {
                s.SetKey(speedersKey + u'\\' + name);
                const int32_t classId = s.ReadInteger(QStringLiteral("ClassID"), 0);
                _result spawned = _ERROR;
                _speeder* speeder = SpawnSpeeder(classId, spawned);
                if (spawned != _OK)
                    continue;
                if (!speeder) {
                    TraceAssert(false, u"_sentinel.LoadOptions(\"%s\",%p): \"%s\": Sp==NULL", key, static_cast<const void*>(&s), Name);
                    continue;
                }
                ShowIgnitionStep(kTextLoadingSpeeder, speeder->Name);
                // The name has to be in place before AddSpeeder, which shows it to the kind and
                // the designer, and the loop further down builds the settings path from it.
                speeder->Name = name;
                speeder->ClassID = classId;
                if (AddSpeeder(speeder) != _OK)
                    delete speeder;
            }
        }
    }
    {
        LairKeyScope scope(s);
        // Covers the whole list, both the speeders just re-created and those a kind added
        // beforehand.
        for (size_t i = 0; i < speeders_.size(); ++i) {
            _speeder* speeder = speeders_[i];
            s.SetKey(speedersKey + u'\\' + speeder->Name);
            // Without a stored value the list position serves as the order. The list is not sorted
            // here.
            speeder->Order = s.ReadInteger(QStringLiteral("order"), int(i));
            speeder->LoadOptions(s.Key(), s);
        }
    }
    // Makes the next Resize of a horizontal panel fit its width to the loaded speeders.
    LoadingMark = true;
    VerticalWidth = StoredBounds.width();
    if (glider_)
        glider_->SetWindowBounds(StoredBounds);
    return _OK;
}

void _sentinel::SaveOptions(const QString&, _lair& s)
{
    const QString key = s.Key();
    Discard(SaveTable(s, SentinelKeys(), *this), kWriteTraced);
    const QString speedersKey = key + QStringLiteral("\\Speeders");
    // Cleared first because the loop writes only speeders that exist now; the subkey of a deleted
    // or renamed one would otherwise bring it back at the next load.
    if (Options.Has(SENTINEL_DYNAMIC))
        Discard(s.DeleteSubtree(QStringLiteral("Speeders")), kWriteTraced);
    {
        LairKeyScope scope(s);
        for (size_t i = 0; i < speeders_.size(); ++i) {
            _speeder* speeder = speeders_[i];
            // Such a name would lead the writes below to a different key, so the speeder is left
            // out of the settings.
            if (!IsValidSpeederName(speeder->Name)) {
                TraceAssert(false, u"_sentinel.SaveOptions: \"%s\": invalid speeder name", speeder->Name);
                continue;
            }
            s.SetKey(speedersKey + u'\\' + speeder->Name);
            // The list position is written and not the Order field, so exchanges made since
            // loading are kept.
            Discard(s.WriteInteger(QStringLiteral("order"), int(i)), kWriteTraced);
            speeder->SaveOptions(s.Key(), s);
        }
    }
}

// --- the panel ---------------------------------------------------------------------------------

void _sentinel::resizeEvent(QResizeEvent* event)
{
    _transpanel::resizeEvent(event);
    // The size change comes from Resize itself, which is already laying out; going on would
    // recurse.
    if (resizing_)
        return;
    // Raised here before the call, so Resize sees itself as nested and leaves the flag for this
    // method to lower.
    resizing_ = true;
    Resize();
    resizing_ = false;
}

} // namespace sorvane
