/*
 * Groups the shown windows into virtual desks and switches between them by withdrawing the windows
 * of one desk and revealing those of another. A timer tick empties the active desk's list and
 * walks the shell's windows again; the window handler stores those that are not static, sticky or
 * held withdrawn. A switch collects once more into the old desk, hides it and then shows the new
 * one. Window ids are written to a rescue file before the windows are withdrawn, and the
 * constructor reveals what such a file still names. Sticky rules are kept in the settings, except
 * the built-in ones.
 */
#include "qm_desktop.h"

#include "qm_desktop_sticky_wizard.h"
#include "qm_lair_table.h"
#include "qm_trace.h"
#include "xdg_dirs.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <algorithm>
#include <set>

namespace sorvane {

namespace {

constexpr int kTextLimit = 255;
const QString kDesktopText = QStringLiteral("desktop");

template <class T>
void Erase(std::vector<T>& list, const T& value)
{
    list.erase(std::remove(list.begin(), list.end(), value), list.end());
}

const QString kStickyKey = QStringLiteral("\\VDesktop\\Sticky");

const LairTable<StickyRule>& StickyRuleKeys()
{
    using K = LairKeys<StickyRule>;
    static const LairTable<StickyRule> table = {
        K::String(u"Class", &StickyRule::className).Default(QString()),
        K::String(u"Caption", &StickyRule::caption).Default(QString()),
        K::Int(u"Op", &StickyRule::op).Default(1),
    };
    return table;
}

// An assertion line when the condition fails; true then.
template <class... A>
bool Refused(bool condition, QStringView format, const A&... args)
{
    return TraceAssert(condition, format, args...) == DEBUG_ASSERT;
}

} // namespace

// --- _desktop ---------------------------------------------------------------

_desktop::_desktop(ClientWindows& windows) : windows_(windows) {}

// Visible windows need DESKTOP_BROWSE_VISIBLE and the others DESKTOP_BROWSE_HIDDEN; with both
// flags set every window is reported.
bool _desktop::Reported(XWindow window)
{
    const bool visible = windows_.Visible(window);
    return visible ? Art.Has(DESKTOP_BROWSE_VISIBLE) : Art.Has(DESKTOP_BROWSE_HIDDEN);
}

// Goes depth first over an explicit stack of sibling lists. The first window of a list goes to
// OnChildEnter and the others to OnWindow; when the list is used up, OnChildExit gets its first
// window again. The start window itself is not reported, and a window that Reported refuses is
// passed over together with its children.
_result _desktop::Walk(XWindow start)
{
    Trace(30, u"desktop.Walk(%x): <-", start);
    level_ = 0;
    if (!start)
        return _ERROR;
    struct Siblings {
        std::vector<XWindow> windows;
        size_t next = 0;
    };
    std::vector<Siblings> stack;
    const auto enter = [&](XWindow window) {
        // With MaxLevel = 1 the children of the start window are entered at level_ 0, which then
        // becomes 1, so their own children are refused. A negative MaxLevel sets no limit.
        if ((MaxLevel >= 0 && level_ >= MaxLevel) || !Art.Has(DESKTOP_BROWSE_CHILDREN))
            return;
        std::vector<XWindow> children = windows_.Children(window);
        if (children.empty())
            return;
        stack.push_back({std::move(children)});
        ++level_;
    };
    // Any handler answer other than _OK ends the walk, but only _ERROR is passed on: a handler can
    // stop the walk early and the caller still gets _OK. An abort answers _CANCEL instead.
    const auto ended = [](_result r) { return r == _ERROR ? _ERROR : _OK; };

    enter(start);
    while (!stack.empty()) {
        if (aborted)
            return _CANCEL;
        Siblings& level = stack.back();
        if (level.next == level.windows.size()) {
            // Copied before pop_back, which destroys the list that level refers to.
            const XWindow first = level.windows.front();
            stack.pop_back();
            --level_;
            if (OnChildExit && Reported(first)) {
                if (const _result r = OnChildExit(*this, first); r != _OK)
                    return ended(r);
            }
            continue;
        }
        const bool first = level.next == 0;
        const XWindow window = level.windows[level.next++];
        if (!Reported(window))
            continue;
        if (const WindowHandler& handler = first ? OnChildEnter : OnWindow) {
            if (const _result r = handler(*this, window); r != _OK)
                return ended(r);
        }
        enter(window);  // level is not used past this point: enter may move it
    }
    return _OK;
}

QString _desktop::WindowText(XWindow window)
{
    // Cut to the same length as the texts of the sticky rules, so a longer caption can still equal
    // its stored rule.
    return window == windows_.Desktop() ? kDesktopText : windows_.Caption(window).left(kTextLimit);
}

QString _desktop::WindowClass(XWindow window)
{
    return window == windows_.Desktop() ? kDesktopText : windows_.ClassName(window).left(kTextLimit);
}

// Looks only at the direct children of the desktop window and answers the first match, or 0. Both
// texts must be equal, and as window texts are cut to 255 characters, a longer argument finds
// nothing.
XWindow _desktop::FindWindow(const QString& className, const QString& caption)
{
    for (XWindow window : windows_.Children(windows_.Desktop())) {
        if (WindowClass(window) == className && WindowText(window) == caption)
            return window;
    }
    return 0;
}

// --- _desk ------------------------------------------------------------------

_desk::_desk(_vdesktop& desktop, const QString& name) : Name(name), desktop_(desktop)
{
    // The handler captures this, so a desk must keep its address for life; Add therefore holds
    // each one in a unique_ptr.
    Hotkey.OnHotkey = [this](_hotkey&) { desktop_.KERNEL_OnHotkey(*this); };
}

// Withdraws the desk's windows and keeps the placement of each for Show. Windows that are no
// longer visible are dropped from the list first, so Show does not bring back what was closed or
// hidden in the meantime.
_result _desk::Hide()
{
    Trace(10, u"_desk.Hide: \"%s\": <-", Name);
    ClientWindows& windows = desktop_.Windows();
    Foreground = windows.Foreground();
    Trace(11, u"_desk.Hide: \"%s\": Foreground: HWND=%x", Name, Foreground);

    std::vector<XWindow> shown;
    for (XWindow window : KWindows) {
        if (windows.Visible(window))
            shown.push_back(window);
        else
            Trace(11, u"_desk.Hide: \"%s\": Window %x: became invisible: REMOVED", Name, window);
    }
    KWindows = shown;
    // Written before the first window is withdrawn: if the program ends during the loop below, the
    // next start finds every window concerned in the list. Without the list nothing is hidden.
    if (desktop_.KERNEL_WriteRescue(shown) != _OK) {
        TraceError(u"_desk.Hide: \"%s\": the rescue list cannot be written: no window hidden", Name);
        return _ERROR;
    }
    // Runs over shown because Erase changes KWindows. A window whose Withdraw gives no placement
    // leaves the desk's list.
    for (XWindow window : shown) {
        if (std::optional<WindowPlacement> placement = windows.Withdraw(window))
            withdrawn_[window] = *placement;
        else
            Erase(KWindows, window);
    }
    Trace(11, u"_desk.Hide: \"%s\": Count=%d", Name, int(KWindows.size()));
    if (OnHide)
        OnHide(*this);
    return _OK;
}

// With restoreAll, as Delete and Restore call it, the listed windows are revealed alike, none is
// activated and OnShow is not called. Without it, the window that was in front when the desk was
// hidden is left out of the loop and handled after the others, so that it is activated last.
_result _desk::Show(bool restoreAll)
{
    Trace(10, u"_desk.Show: \"%s\": <-", Name);
    ClientWindows& windows = desktop_.Windows();
    std::vector<XWindow> kept;
    for (XWindow window : KWindows) {
        if (!windows.Exists(window)) {
            Trace(11, u"_desk.Show: \"%s\": Window %x: died: REMOVED", Name, window);
            withdrawn_.erase(window);
            continue;
        }
        kept.push_back(window);
        if (window == Foreground && !restoreAll)
            continue;
        const auto found = withdrawn_.find(window);
        // A window without a stored placement, such as one collected but not withdrawn, is
        // revealed with nullopt.
        Discard(windows.Reveal(window, found == withdrawn_.end() ? std::nullopt : std::optional(found->second)),
                "a window that cannot be mapped stays where it is");
        withdrawn_.erase(window);
    }
    KWindows = kept;
    Trace(11, u"_desk.Show: \"%s\": Count=%d", Name, int(KWindows.size()));

    if (!restoreAll && Foreground) {
        Trace(11, u"_desk.Show: \"%s\": Foreground: HWND=%x", Name, Foreground);
        // Only a window of this desk: another desk's withdrawn window stays so.
        const bool ours = std::find(KWindows.begin(), KWindows.end(), Foreground) != KWindows.end();
        const auto found = withdrawn_.find(Foreground);
        if (!ours || desktop_.IsSticky(Foreground) || (desktop_.IsStatic(Foreground) && !windows.Visible(Foreground))) {
            Trace(11, u"_desk.Show: \"%s\": Foreground: skipped because Static or Sticky", Name);
        } else {
            Discard(windows.Reveal(Foreground, found == withdrawn_.end() ? std::nullopt : std::optional(found->second)),
                    "the front window is activated either way");
            Discard(windows.Activate(Foreground), "activation is a request to the window manager");
        }
        if (found != withdrawn_.end())
            withdrawn_.erase(found);
    }
    // A window that was withdrawn but left the list meanwhile (the window
    // manager moved it, the foreground was another desk's) is shown too:
    // nothing stays hidden once its desk is shown.
    for (const auto& [window, placement] : withdrawn_)
        Discard(windows.Reveal(window, placement), "a window that cannot be mapped stays where it is");
    withdrawn_.clear();
    // withdrawn_ is empty by now, so the new list names only what other desks still hold, and the
    // file is removed if they hold nothing. Written any earlier, it would still name this desk's
    // windows.
    Discard(desktop_.KERNEL_WriteRescue({}), "the windows are shown: a stale list only names shown windows");
    if (!restoreAll && OnShow)
        OnShow(*this);
    return _OK;
}

// --- _vdesktop --------------------------------------------------------------

_vdesktop::_vdesktop(ClientWindows& windows) : _desktop(windows)
{
    Art = {DESKTOP_BROWSE_CHILDREN, DESKTOP_BROWSE_VISIBLE};
    MaxLevel = 1;
    // Both handlers are needed: Walk gives the first window of a list to OnChildEnter only, so
    // with OnWindow alone the first top-level window would not be collected.
    OnWindow = OnChildEnter = [this](_desktop& sender, XWindow window) { return KERNEL_OnWindow(sender, window); };
    timer_.setInterval(100);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Discard(KERNEL_OnTimer(), "the next tick collects again"); });
    // Where the windows tell of their changes, a change starts one collecting
    // after the interval (the changes of a burst collected together) instead
    // of a collecting at every interval.
    watch_ = windows_.Watch([this] {
        // A running timer is not started again, as that would put the tick off with each change
        // and a steady stream of changes could delay collecting without end.
        if (active_ && !desks_.empty() && !timer_.isActive())
            timer_.start();
    });
    // Depends on the answer of Watch: with 0 there are no change calls, so the timer has to repeat
    // every 100 ms.
    timer_.setSingleShot(watch_ != 0);
    AddStaticWindow(windows_.Desktop());
    Discard(AddStickyWindow(QStringLiteral("Shell_TrayWnd"), QString(), true, 1), "a fresh list has no duplicate");
    Discard(AddStickyWindow(QStringLiteral("Progman"), QStringLiteral("Program Manager"), true, 1),
            "a fresh list has no duplicate");
    ShowRescued();
    timer_.start();
}

_vdesktop::~_vdesktop()
{
    delete hunt_;  // it edits this vdesktop's rules
    // Comes before Restore, since revealing windows is itself a change that could call back and
    // start the timer again.
    windows_.Unwatch(watch_);
    Restore(true);
}

// Collecting runs only while there is a desk to collect into: without desks
// the engine does not wake for it.
void _vdesktop::SetActive(bool active)
{
    active_ = active;
    if (active && !desks_.empty())
        timer_.start();
    else
        timer_.stop();
}

_desk* _vdesktop::KERNEL_GetDesk(int index) const
{
    return index >= 0 && index < Count() ? desks_[size_t(index)].get() : nullptr;
}

int _vdesktop::IndexOf(const _desk* desk) const
{
    for (int i = 0; i < Count(); ++i) {
        if (desks_[size_t(i)].get() == desk)
            return i;
    }
    return -1;
}

// Leaves the current desk and shows the one at index. The order matters: collect into the old
// desk, change current_, hide the old, show the new, and only then let the timer run. An invalid
// index or the current one changes nothing.
void _vdesktop::KERNEL_SetCurrentDesk(int index)
{
    Trace(10, u"_vdesktop.KERNEL_SetCurrentDesk(%d): <-", index);
    if (Refused(index >= 0 && index < Count(), u"_vdesktop.KERNEL_SetCurrentDesk(%d): invalid index", index))
        return;
    if (index == current_) {
        Trace(10, u"_vdesktop.KERNEL_SetCurrentDesk(%d): already active", index);
        return;
    }
    // No tick may collect while the windows of two desks are changing places; SetActive starts the
    // timer again on the way out.
    timer_.stop();
    _desk* old = nullptr;
    if (current_ >= 0) {
        old = ActiveDesk();
        if (Refused(old != nullptr, u"_vdesktop.KERNEL_SetCurrentDesk(%d): KActiveDesk==NULL", index)) {
            SetActive(active_);
            return;
        }
    }
    // The windows shown right now belong to the desk being left, also those
    // opened since the last collecting tick.
    if (old && active_)
        Discard(KERNEL_OnTimer(), "a failed walk hides what was collected before");
    // Changed only after the last collecting, because KERNEL_OnTimer stores into the active desk.
    current_ = index;
    if (old)
        Discard(old->Hide(), "windows that could not be hidden are collected into the new desk");
    Discard(ActiveDesk()->Show(false), "windows that are gone were dropped");
    SetActive(active_);
}

void _vdesktop::KERNEL_SetActiveDesk(_desk* desk)
{
    if (Refused(desk != nullptr, u"_vdesktop.KERNEL_SetActiveDesk(%p): NDesk==NULL", static_cast<void*>(desk)))
        return;
    // A desk that is not in this list gives -1, which KERNEL_SetCurrentDesk refuses with an
    // assertion line.
    KERNEL_SetCurrentDesk(IndexOf(desk));
}

// The new desk stays owned by desks_, and its pointer is valid until Delete even when the vector
// grows. The first desk becomes current at once; later ones wait to be chosen.
_desk* _vdesktop::Add(const QString& name)
{
    Trace(10, u"_vdesktop.Add(%s,%p): <-", name, static_cast<void*>(this));
    desks_.push_back(std::make_unique<_desk>(*this, name));
    _desk* desk = desks_.back().get();
    if (Count() == 1)
        KERNEL_SetCurrentDesk(0);
    return desk;
}

_result _vdesktop::Delete(_desk* desk)
{
    const TraceScope trace(10, u"_vdesktop.Delete(%p):", static_cast<void*>(desk));
    const int index = IndexOf(desk);
    if (!desk || index < 0)
        return _ERROR;
    // A neighbour takes over while the desk is still in the list, so the switch can hide it in the
    // usual way; its windows are then revealed below.
    if (index == current_ && Count() > 1)
        KERNEL_SetCurrentDesk(index == 0 ? 1 : index - 1);
    Discard(desk->Show(true), "the deleted desk's windows come back whatever it answers");
    desks_.erase(desks_.begin() + index);
    SetActive(active_);
    // Keeps current_ on the same desk after the erase. Deleting desk 0 while it is current first
    // switches to 1; then 0 < 1, so current_ becomes 0, the new place of that desk.
    if (index < current_)
        --current_;
    else if (index == current_)
        current_ = -1;  // it was the only desk
    if (OnDeleteDesk)
        Discard(OnDeleteDesk(*this, ActiveDesk()), "told only");
    // The deleted desk's windows are on the screen again, so they are collected into the active
    // desk now and not at a later tick.
    if (Count() > 0)
        Discard(KERNEL_OnTimer(), "the next tick collects again");
    return _OK;
}

void _vdesktop::AddStaticWindow(XWindow window)
{
    Trace(10, u"_vdesktop.AddStaticWindow(%x): ", window);
    if (window && std::find(static_.begin(), static_.end(), window) == static_.end())
        static_.push_back(window);
}

bool _vdesktop::IsStatic(XWindow window)
{
    return std::find(static_.begin(), static_.end(), window) != static_.end() || windows_.IsShellWindow(window);
}

// Answers the index of the first matching rule, or -1. With op 1 class and caption must both be
// equal, with op 0 one of them is enough: the rule Progman / Program Manager has op 1 and so does
// not cover a Progman window with another caption.
int _vdesktop::FindStickyWindow(const QString& className, const QString& caption) const
{
    for (size_t i = 0; i < rules_.size(); ++i) {
        const StickyRule& rule = rules_[i];
        const bool sameClass = rule.className == className;
        const bool sameCaption = rule.caption == caption;
        if (rule.op != 0 && rule.op != 1) {
            TraceAssert(false, u"_vdesktop.FindStickyWindow: invalid StickOp: %d", rule.op);
            return -1;
        }
        if (rule.op == 0 ? (sameClass || sameCaption) : (sameClass && sameCaption))
            return int(i);
    }
    return -1;
}

bool _vdesktop::IsSticky(XWindow window)
{
    return FindStickyWindow(WindowClass(window), WindowText(window)) != -1;
}

_result _vdesktop::AddStickyWindow(const QString& className, const QString& caption, bool builtIn, int op)
{
    Trace(10, u"_vdesktop.AddStickyWindow(%s,%s,%d,%d): ", className, caption, int(builtIn), op);
    if (className.isEmpty() && caption.isEmpty())
        return _ERROR;
    // Refuses more than exact repeats: an earlier rule with op 0 that shares only the class or
    // only the caption covers the new one too.
    if (Refused(FindStickyWindow(className, caption) == -1, u"_vdesktop.AddStickyWindow: duplicate: REJECTED"))
        return _ERROR;
    rules_.push_back({className.left(kTextLimit), caption.left(kTextLimit), op, builtIn});
    return _OK;
}

_result _vdesktop::DelStickyWindow(int index)
{
    Trace(10, u"_vdesktop.DelStickyWindow(%d): ", index);
    if (Refused(index >= 0 && index < int(rules_.size()), u"_vdesktop.DelStickyWindow: invalid Index: %d", index))
        return _ERROR;
    rules_.erase(rules_.begin() + index);
    return _OK;
}

// Replaces the whole stored list. The old subtree goes first, or rules deleted since the last save
// would come back at the next load. The first failure is answered, but the remaining rules are
// still written.
_result _vdesktop::SaveOptions(_lair& settings)
{
    TraceScope trace(10, u"_vdesktop.SaveOptions(%p):", static_cast<void*>(&settings));
    const LairKeyScope scope(settings);
    const QString key = settings.Key() + kStickyKey;
    _result first = settings.DeleteSubtree(kStickyKey.mid(1));  // relative to the current key
    int n = 0;
    for (const StickyRule& rule : rules_) {
        if (rule.builtIn)
            continue;
        // n counts only the rules written, so the names have no gaps: two built-in rules followed
        // by two others give Window1 and Window2. LoadOptions relies on this.
        settings.SetKey(key + QStringLiteral("\\Window%1").arg(++n));
        const _result written = SaveTable(settings, StickyRuleKeys(), rule);
        if (first == _OK)
            first = written;
    }
    return trace.Result(first);
}

// Takes the number of subkeys as the number of rules and reads Window1 up to that number. The
// rules are added to those already present, so the built-in ones from the constructor come first.
void _vdesktop::LoadOptions(_lair& settings)
{
    const TraceScope trace(10, u"_vdesktop.LoadOptions(%p):", static_cast<void*>(&settings));
    const LairKeyScope scope(settings);
    const QString key = settings.Key() + kStickyKey;
    settings.SetKey(key);
    const int count = int(settings.SubKeys().size());
    for (int n = 1; n <= count; ++n) {
        settings.SetKey(key + QStringLiteral("\\Window%1").arg(n));
        StickyRule rule;
        LoadTable(settings, StickyRuleKeys(), rule);
        Discard(AddStickyWindow(rule.className, rule.caption, false, rule.op),
                "a stored rule that an earlier one covers is refused with an assertion line");
    }
}

// Allows one editor at a time: while hunt_ is set, a further call brings that window to the front
// and answers _ERROR.
_result _vdesktop::HuntStickyWindow()
{
    const TraceScope trace(10, u"_vdesktop.HuntStickyWindow:");
    if (hunt_) {
        Trace(10, u"_vdesktop.HuntStickyWindow: already hunting...");
        hunt_->raise();
        hunt_->activateWindow();
        return _ERROR;
    }
    auto* editor = new TStickyWIZARD;
    hunt_ = editor;
    // Called before Go, so the receiver can still prepare the editor before it starts.
    if (OnHuntReady)
        OnHuntReady(editor);
    editor->Go(this);
    return _OK;
}

// Shows the windows of all desks at once. A final call leaves the timer stopped and removes the
// rescue file; otherwise collecting goes on as active_ says.
void _vdesktop::Restore(bool final)
{
    Trace(10, u"_vdesktop.Restore: <-");
    timer_.stop();
    for (const auto& desk : desks_)
        Discard(desk->Show(true), "every desk is shown whatever one answers");
    if (final)
        QFile::remove(RescuePath());
    else
        SetActive(active_);
}

// Builds the active desk's list anew from the windows visible now. KERNEL_SetCurrentDesk and
// Delete also call it directly when they cannot wait for the timer. While inactive it answers _OK
// and leaves the list as it was.
_result _vdesktop::KERNEL_OnTimer()
{
    Trace(30, u"_vdesktop.KERNE_OnTimer: Interval=%d", timer_.interval());
    if (!active_)
        return _OK;
    if (desks_.empty())
        return _ERROR;
    _desk* desk = ActiveDesk();
    if (!desk)
        return _ERROR;
    updating_ = true;
    // Emptied before the walk because KERNEL_OnWindow only adds; windows closed since the last
    // tick drop out this way.
    desk->ClearWindows();
    if (OnUpdateStart)
        Discard(OnUpdateStart(*this, desk), "told only");
    const _result walked = Walk(ShellDesktop());
    if (OnUpdateFinish)
        Discard(OnUpdateFinish(*this, desk), "told only");
    updating_ = false;
    return walked;
}

bool _vdesktop::HeldWithdrawn(XWindow window) const
{
    return std::any_of(desks_.begin(), desks_.end(),
                       [window](const auto& desk) { return desk->Withdrawn().count(window) != 0; });
}

// Called by Walk for each top-level window it reports. Windows that do not belong to a desk answer
// _OK, so the walk goes on to the next; another answer from OnAddWindow ends it.
_result _vdesktop::KERNEL_OnWindow(_desktop&, XWindow window)
{
    if (Refused(!desks_.empty(), u"_vdesktop.KERNEL_OnWindow: KDesktops==NULL"))
        return _ERROR;
    _desk* desk = ActiveDesk();
    if (Refused(desk != nullptr, u"_vdesktop.KERNEL_OnWindow: KCurrentDesk==0"))
        return _ERROR;
    // The check spares fetching both texts when this level is not traced.
    if (Tracing(25))
        Trace(25, u"_vdesktop.KERNEL_OnWindow: HWND=%x, \"%s\" \"%s\"", window, WindowText(window), WindowClass(window));
    // A window another desk holds withdrawn can still be listed for a moment
    // until the window manager has let it go.
    if (IsStatic(window) || IsSticky(window) || HeldWithdrawn(window))
        return _OK;
    Trace(25, u"_vdesktop.KERNEL_OnWindow: HWND=%x, storing...", window);
    desk->AddWindow(window);
    return OnAddWindow ? OnAddWindow(*this, window) : _OK;
}

void _vdesktop::KERNEL_OnHotkey(_desk& desk)
{
    if (Refused(ActiveDesk() != nullptr, u"_vdesktop.KERNEL_OnHotkey: KActiveDesk==NULL"))
        return;
    KERNEL_SetActiveDesk(&desk);
}

QString _vdesktop::RescuePath()
{
    return xdg::StateHome() + QStringLiteral("/sorvane/RESCUE.log");
}

// Writes the ids of all withdrawn windows of every desk, together with those in more that are
// about to be withdrawn. Hide relies on the answer before it touches a window.
_result _vdesktop::KERNEL_WriteRescue(const std::vector<XWindow>& more)
{
    // A set, so a window named in more and already held by a desk is written once.
    std::set<XWindow> hidden(more.begin(), more.end());
    for (const auto& desk : desks_) {
        for (const auto& entry : desk->Withdrawn())
            hidden.insert(entry.first);
    }
    const QString path = RescuePath();
    if (hidden.empty()) {
        return QFile::exists(path) && !QFile::remove(path) ? _ERROR_FILE_WRITE : _OK;
    }
    QByteArray text;
    // Each id is written in decimal and again in hexadecimal, so window 255 gives "255 FF";
    // ShowRescued compares the two.
    for (XWindow window : hidden)
        text += QByteArray::number(window) + ' ' + QByteArray::number(window, 16).toUpper() + '\r';
    QDir().mkpath(QFileInfo(path).absolutePath());
    // QSaveFile replaces the old list only at commit, so a failed write leaves the previous one
    // whole.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
        return _ERROR_FILE_WRITE;
    return _OK;
}

// Reveals the windows an earlier run left withdrawn, without a placement, as the file holds only
// ids. The file is removed afterwards, so the same ids are not tried again at the next start.
void _vdesktop::ShowRescued()
{
    QFile file(RescuePath());
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QByteArray text = file.readAll();
    file.close();
    for (const QByteArray& line : text.split('\r')) {
        const QList<QByteArray> fields = line.trimmed().split(' ');
        bool decimal = false, hex = false;
        const XWindow window = fields.size() == 2 ? fields[0].toUInt(&decimal) : 0;
        // Both numbers must be readable and equal: "255 FF" passes, while a line cut to "255 F"
        // gives 15 and is skipped. The second field is read only when decimal is set, which needs
        // exactly two fields.
        if (!decimal || fields[1].toUInt(&hex, 16) != window || !hex)
            continue;
        const _result r = windows_.Reveal(window, std::nullopt);
        Trace(1, u"_vdesktop: rescued window %x from the last run: %d", window, int(r));
    }
    QFile::remove(RescuePath());
}

} // namespace sorvane
