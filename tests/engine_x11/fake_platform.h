// Fakes of the X11 layer's interfaces for the offscreen tests.
#pragma once

#include "x11_keys.h"
#include "x11_modes.h"
#include "x11_window.h"

#include <QWindow>

#include <algorithm>
#include <map>
#include <vector>

namespace sorvane::test {

// Grabs kept in a table; combinations listed in Taken belong to "another
// program"; Press runs a grabbed combination's callback.
class FakeKeyGrabber : public KeyGrabber {
public:
    // Refused calls are counted too. A combination already held is refused like a taken one, so
    // grabs_ has at most one entry for each, and the callback of a refused grab is dropped.
    _grabresult Grab(const KeyCombo& combo, std::function<void()> onPress) override
    {
        ++grabCalls;
        if (std::find(Taken.begin(), Taken.end(), combo) != Taken.end() || Held(combo))
            return GRAB_TAKEN;
        grabs_.push_back({combo, std::move(onPress)});
        return GRAB_OK;
    }
    // Ungrabbing a combination that is not held changes nothing, and Taken is left as it is.
    void Ungrab(const KeyCombo& combo) override
    {
        std::erase_if(grabs_, [&](const auto& g) { return g.first == combo; });
    }
    bool Held(const KeyCombo& combo) const
    {
        return std::any_of(grabs_.begin(), grabs_.end(), [&](const auto& g) { return g.first == combo; });
    }
    size_t Count() const { return grabs_.size(); }
    bool Press(const KeyCombo& combo)
    {
        for (auto& [held, onPress] : grabs_) {
            if (held == combo) {
                onPress();
                // Returns straight after the callback, because a callback that grabs or ungrabs
                // changes grabs_ and the loop could not go on over it.
                return true;
            }
        }
        return false;
    }

    // Consulted only by Grab, so a combination added here later does not end a grab already held.
    std::vector<KeyCombo> Taken;
    int grabCalls = 0;

private:
    std::vector<std::pair<KeyCombo, std::function<void()>>> grabs_;
};

// A mode list and a scripted answer for every switch, which is recorded.
class FakeDisplayModes : public DisplayModes {
public:
    std::vector<DisplayMode> Modes() override { return List; }
    // The request is recorded whatever Answer says, so a test can also see switches that were
    // refused. List stays unchanged.
    _modechange Switch(const DisplayMode& mode) override
    {
        Switched.push_back(mode);
        return Answer;
    }

    std::vector<DisplayMode> List;
    _modechange Answer = MODE_SWITCHED;
    std::vector<DisplayMode> Switched;
};

// Records what the window state calls asked for.
class FakeWindowShell : public WindowShell {
public:
    _result SetDockState(QWindow* window) override
    {
        ++dockStateCalls;
        return _OK;
    }
    _result SetOpacity(QWindow*, int alpha) override
    {
        Alpha = alpha;
        return _OK;
    }
    std::optional<QPoint> Origin(QWindow*) override { return std::nullopt; }
    _result SetWindowClass(QWindow*, const QString& instance, const QString& className) override
    {
        Instance = instance;
        ClassName = className;
        return _OK;
    }
    // Shaped is kept apart from Shape so that an empty region set here differs from no shape at
    // all.
    _result SetShape(QWindow*, const QRegion& region) override
    {
        Shape = region;
        Shaped = true;
        ++shapeCalls;
        return _OK;
    }
    _result ClearShape(QWindow*) override
    {
        Shape = QRegion();
        Shaped = false;
        ++shapeCalls;
        return _OK;
    }

    int dockStateCalls = 0;
    int Alpha = 255;
    // Counts setting and clearing together: one SetShape followed by one ClearShape gives 2.
    int shapeCalls = 0;
    QString Instance, ClassName;
    QRegion Shape;
    bool Shaped = false;
};

} // namespace sorvane::test
