// Top-level windows in memory for the desk logic: each with a class, a
// caption, whether it is shown and the placement it had when withdrawn.
#pragma once

#include "x11_clients.h"

#include <algorithm>
#include <map>

namespace sorvane::test {

// windows_ holds the details and stacking_ the order. Open and Destroy change both together, and
// they must stay in step, because Shown looks up each stacked id with at(), which throws for an
// unknown one.
class FakeClientWindows : public ClientWindows {
public:
    static constexpr XWindow kRoot = 1;

    struct Window {
        QString className, caption;
        bool shown = true;
        bool shell = false;
        WindowPlacement placement;  // what Withdraw records
        // Empty until the first Reveal that really shows the window, and also after a Reveal that
        // was given no placement.
        std::optional<WindowPlacement> revealedWith;
    };

    // A new shown window on top of the stacking order.
    XWindow Open(const QString& className, const QString& caption)
    {
        const XWindow id = next_++;
        windows_[id] = Window{className, caption, true, false, {}, std::nullopt};
        // The left edge equals the id, so each window has a placement of its own and a mix-up
        // between windows shows.
        windows_[id].placement.geometry = QRect(int(id), 20, 100, 50);
        stacking_.insert(stacking_.begin(), id);
        return id;
    }
    void Destroy(XWindow id)
    {
        windows_.erase(id);
        stacking_.erase(std::remove(stacking_.begin(), stacking_.end(), id), stacking_.end());
    }
    // Throws std::out_of_range for an unknown id instead of creating a window.
    Window& operator[](XWindow id) { return windows_.at(id); }
    std::vector<XWindow> Shown()
    {
        std::vector<XWindow> shown;
        for (XWindow id : stacking_) {
            if (windows_.at(id).shown)
                shown.push_back(id);
        }
        return shown;
    }
    XWindow foreground = 0;
    std::vector<XWindow> activated;

    XWindow Desktop() override { return kRoot; }
    std::vector<XWindow> Children(XWindow parent) override
    {
        // Like the client list: only managed (shown) windows.
        return parent == kRoot ? Shown() : std::vector<XWindow>{};
    }
    bool Exists(XWindow id) override { return id == kRoot || windows_.count(id); }
    // The count check must come first: indexing the map with an unknown id would add an entry that
    // then exists.
    bool Visible(XWindow id) override { return id == kRoot || (windows_.count(id) && windows_[id].shown); }
    QString ClassName(XWindow id) override { return windows_.count(id) ? windows_[id].className : QString(); }
    QString Caption(XWindow id) override { return windows_.count(id) ? windows_[id].caption : QString(); }
    bool IsShellWindow(XWindow id) override { return windows_.count(id) && windows_[id].shell; }
    XWindow Foreground() override { return foreground; }
    // Only records the request; foreground stays as the test set it.
    _result Activate(XWindow id) override
    {
        activated.push_back(id);
        return _OK;
    }
    // The stacking entry is kept, so a window revealed later returns to its old position in the
    // order. Withdrawing a hidden window again still returns its placement.
    std::optional<WindowPlacement> Withdraw(XWindow id) override
    {
        if (!windows_.count(id))
            return std::nullopt;
        windows_[id].shown = false;
        return windows_[id].placement;
    }
    // A window already shown keeps its earlier revealedWith, so a needless call leaves no trace
    // there.
    _result Reveal(XWindow id, const std::optional<WindowPlacement>& placement) override
    {
        if (!windows_.count(id))
            return _NOTFOUND;
        if (windows_[id].shown)
            return _OK;
        windows_[id].shown = true;
        windows_[id].revealedWith = placement;
        return _OK;
    }

private:
    XWindow next_ = 0x400001;
    std::map<XWindow, Window> windows_;
    std::vector<XWindow> stacking_;  // top first
};

} // namespace sorvane::test
