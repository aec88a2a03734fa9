// Virtual desks: sets of other programs' top-level windows of which only the
// current set is shown.
//
// _desktop walks the window tree (from the desktop: the window manager's
// client list, top of the stacking order first) and reports each window to
// its handlers. _vdesktop builds on it: while active it re-collects every
// visible top-level window into the current desk once the windows changed
// (on a timer where the windows cannot tell of their changes), except static
// windows (by id, plus docks and desktop windows) and sticky ones (by rules
// on class name and caption). A switch withdraws the old desk's windows after
// recording their placement and maps the new desk's again without focus.
//
// Hidden windows must never be lost: before any window is withdrawn the
// rescue list ($XDG_STATE_HOME/sorvane/RESCUE.log, one "<id> <hex id>" line
// ended by CR per window) is replaced, by a temporary file and a rename, with
// every window hidden at that moment; it follows every later change, is
// removed when all windows were shown at the end, and a _vdesktop made after
// a crash shows again the listed windows that still exist. If the list
// cannot be written, no window is hidden.
//
// The windows are reached through ClientWindows (platform/x11), so the logic
// runs on a fake in offscreen tests. Window thread only.
#pragma once

#include "qm_core.h"
#include "qm_hotkey.h"
#include "qm_set.h"
#include "x11_clients.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <vector>


namespace sorvane {

class _lair;
class _vdesktop;

enum _desktopartkey : int { DESKTOP_BROWSE_CHILDREN = 0, DESKTOP_BROWSE_VISIBLE, DESKTOP_BROWSE_HIDDEN };
using _desktopart = EnumSet<_desktopartkey>;

class _desktop {
public:
    using WindowHandler = std::function<_result(_desktop& sender, XWindow window)>;

    explicit _desktop(ClientWindows& windows = ClientWindows::Native());
    virtual ~_desktop() = default;
    _desktop(const _desktop&) = delete;
    _desktop& operator=(const _desktop&) = delete;

    _desktopart Art{DESKTOP_BROWSE_CHILDREN, DESKTOP_BROWSE_VISIBLE, DESKTOP_BROWSE_HIDDEN};
    int MaxLevel = -1;  // deepest level entered; -1: no limit
    int Level() const { return level_; }
    bool aborted = false;
    // A window of the walk, first of its siblings through OnChildEnter (and
    // OnChildExit once its siblings are done), the others through OnWindow.
    // An answer other than _OK ends the walk: _ERROR as _ERROR, others as _OK.
    WindowHandler OnWindow, OnChildEnter, OnChildExit;

    // Reports the windows below start, depth first. Iterative: no depth of
    // the window tree can exhaust the stack. _CANCEL when aborted.
    _result Walk(XWindow start);

    // "desktop" for the desktop window, else the caption or class name
    // (at most 255 characters).
    QString WindowText(XWindow window);
    QString WindowClass(XWindow window);
    // The first top-level window with this class and caption; 0 when none.
    XWindow FindWindow(const QString& className, const QString& caption);

    ClientWindows& Windows() { return windows_; }

protected:
    ClientWindows& windows_;

private:
    bool Reported(XWindow window);

    int level_ = 0;
};

class _desk {
public:
    _desk(_vdesktop& desktop, const QString& name);
    _desk(const _desk&) = delete;
    _desk& operator=(const _desk&) = delete;

    QString Name;
    std::vector<XWindow> KWindows;
    XWindow Foreground = 0;
    _hotkey Hotkey;
    std::function<void(_desk&)> OnShow, OnHide;

    _vdesktop* Desktop() const { return &desktop_; }

    // Withdraws the desk's visible windows (the rescue list first); windows
    // no longer shown are dropped from the desk. _ERROR, with every window
    // left as it was, when the rescue list cannot be written.
    _result Hide();
    // Maps the desk's windows again with their placement; the remembered
    // foreground window is activated unless restoreAll (which also leaves
    // OnShow out). Windows that are gone are dropped.
    _result Show(bool restoreAll);
    void AddWindow(XWindow window) { KWindows.push_back(window); }
    void ClearWindows() { KWindows.clear(); }

    // The windows this desk holds withdrawn now.
    const std::map<XWindow, WindowPlacement>& Withdrawn() const { return withdrawn_; }

private:
    _vdesktop& desktop_;
    std::map<XWindow, WindowPlacement> withdrawn_;
};

struct StickyRule {
    QString className;
    QString caption;
    int op = 1;  // 0 OR, 1 AND
    bool builtIn = false;
};

class _vdesktop : public _desktop {
public:
    explicit _vdesktop(ClientWindows& windows = ClientWindows::Native());
    ~_vdesktop() override;

    bool Active() const { return active_; }
    void SetActive(bool active);
    int CurrentDesk() const { return current_; }
    void KERNEL_SetCurrentDesk(int index);
    _desk* ActiveDesk() const { return KERNEL_GetDesk(current_); }
    void KERNEL_SetActiveDesk(_desk* desk);
    _desk* KERNEL_GetDesk(int index) const;
    int Count() const { return int(desks_.size()); }
    int IndexOf(const _desk* desk) const;
    int FrequencyNormal() const { return timer_.interval(); }
    void SetFrequencyNormal(int milliseconds) { timer_.setInterval(milliseconds); }
    int FrequencyCritical = 50;  // kept with the settings; nothing depends on it
    XWindow ShellDesktop() { return windows_.Desktop(); }

    std::function<_result(_vdesktop& sender, XWindow window)> OnAddWindow;
    std::function<_result(_vdesktop& sender, _desk* desk)> OnUpdateStart, OnUpdateFinish, OnDeleteDesk;
    std::function<void(QWidget* editor)> OnHuntReady;

    _desk* Add(const QString& name);
    _result Delete(_desk* desk);

    void AddStaticWindow(XWindow window);
    bool IsStatic(XWindow window);
    _result AddStickyWindow(const QString& className, const QString& caption, bool builtIn, int op);
    _result DelStickyWindow(int index);
    int FindStickyWindow(const QString& className, const QString& caption) const;
    bool IsSticky(XWindow window);
    const std::vector<StickyRule>& StickyRules() const { return rules_; }

    // The user's sticky rules below the current key, one key each:
    // VDesktop, Sticky, Window<n> with n from 1 in list order (built-in
    // rules are not stored).
    _result SaveOptions(_lair& settings);
    void LoadOptions(_lair& settings);

    // Opens the sticky windows editor (OnHuntReady is told first). While one
    // is open, it is brought to the front instead and _ERROR answered.
    _result HuntStickyWindow();
    QWidget* Hunt() const { return hunt_; }

    // Every window of every desk shown again; the collecting goes on unless
    // final.
    void Restore(bool final);

    // The collection: the current desk holds the visible top-level windows
    // that are neither static nor sticky.
    _result KERNEL_OnTimer();
    _result KERNEL_OnWindow(_desktop& sender, XWindow window);
    void KERNEL_OnHotkey(_desk& desk);

    // Writes the rescue list: the windows withdrawn now, plus more.
    _result KERNEL_WriteRescue(const std::vector<XWindow>& more);
    // Where the rescue list is kept.
    static QString RescuePath();

private:
    void ShowRescued();
    bool HeldWithdrawn(XWindow window) const;

    std::vector<std::unique_ptr<_desk>> desks_;
    std::vector<XWindow> static_;
    std::vector<StickyRule> rules_;
    int current_ = -1;
    bool active_ = true;
    bool updating_ = false;
    int watch_ = 0;  // the windows' id of our watch; 0: collecting on a timer
    QTimer timer_;
    QPointer<QWidget> hunt_;
};

} // namespace sorvane
