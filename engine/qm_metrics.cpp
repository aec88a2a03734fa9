/*
 * Caches the facts of the primary screen and carries out display mode changes. Screen signals lead
 * to a delayed reread that compares new values with the cached ones before raising OnScreenChange,
 * while the work area is reread directly. The mode functions work with a mode's index in the
 * enumeration: GroupScreenModes collects the indexes by depth, FillScreenMenu puts them on menu
 * items, and ChangeScreenRes looks one up again, asks for confirmation and passes the mode to
 * SetScreenRes.
 */
#include "qm_metrics.h"

#include "qm_error.h"
#include "qm_format.h"
#include "qm_texts.h"
#include "qm_trace.h"

#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace sorvane {

namespace {

const QString kTitle = QStringLiteral("Sorvane");

QString RateText(int rate, const QString& unit, const QString& hardware)
{
    // Rates 0 and 1 stand for the hardware's default, so no number is shown for them. The unit is
    // a parameter because the menu takes it from the language texts.
    return rate == 0 || rate == 1 ? hardware : Format(u"%d%s", rate, unit);
}

} // namespace

// --- _metrics ----------------------------------------------------------------

_metrics::_metrics(QObject* parent) : QObject(parent)
{
    // Both reads come first so the getters have values once construction ends; this first read
    // raises no OnScreenChange.
    ReadScreen();
    ReadWorkArea();
    WatchScreen(QGuiApplication::primaryScreen());
    // Needs the application object to exist already. The watch moves to the new screen and its
    // work area is read at once, but size, depth and rate wait for the scheduled comparison with
    // the old screen's values.
    connect(qGuiApp, &QGuiApplication::primaryScreenChanged, this, [this](QScreen* screen) {
        WatchScreen(screen);
        ReadWorkArea();
        ScheduleChange();
    });
}

QString _metrics::ResolutionStr() const { return ResolutionText(screenX_, screenY_, screenBits_, screenHz_); }

_result _metrics::SetWorkArea(const QRect& area)
{
    // QRect::right() is left + width - 1, so 1 is added to trace the outer edge: an area from 0
    // with width 1920 shows 1920.
    Trace(10, u"_metrics.SetWorkArea(%d,%d,%d,%d): the window manager keeps the work area", area.left(), area.top(),
          area.right() + 1, area.bottom() + 1);
    return _OK;
}

void _metrics::ReadScreen()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) {
        // Zeros mark the absence of a screen, and KERNEL_OnDisplayChange treats them as a change
        // like any other.
        screenX_ = screenY_ = screenBits_ = screenHz_ = 0;
        return;
    }
    screenX_ = screen->geometry().width();
    screenY_ = screen->geometry().height();
    screenBits_ = screen->depth();
    // Qt reports a fractional rate; 59.94 becomes 60.
    screenHz_ = int(std::nearbyint(screen->refreshRate()));
}

void _metrics::ReadWorkArea()
{
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        workArea_ = screen->availableGeometry();
        // A later successful read clears the earlier error. Error() speaks of the work area only,
        // as ReadScreen leaves it alone.
        error_ = _OK;
        errorStr_.clear();
    } else {
        workArea_ = QRect();
        error_ = _ERROR;
        errorStr_ = QStringLiteral("no screen");
    }
}

void _metrics::WatchScreen(QScreen* screen)
{
    // Without this a former primary screen would go on triggering updates, and watching the same
    // screen twice would double its signals.
    for (const QMetaObject::Connection& c : screenConnections_)
        disconnect(c);
    screenConnections_.clear();
    // With no screen nothing is watched until primaryScreenChanged delivers one.
    if (!screen)
        return;
    screenConnections_.push_back(connect(screen, &QScreen::geometryChanged, this, [this] { ScheduleChange(); }));
    screenConnections_.push_back(connect(screen, &QScreen::refreshRateChanged, this, [this] { ScheduleChange(); }));
    // The work area has no event of its own, so it is read directly and needs no scheduling.
    screenConnections_.push_back(connect(screen, &QScreen::availableGeometryChanged, this, [this] { ReadWorkArea(); }));
}

void _metrics::ScheduleChange()
{
    // One pending timer covers all signals that arrive before it fires, since the reread takes
    // whatever values hold by then.
    if (changePending_)
        return;
    changePending_ = true;
    // A zero delay runs the call once control is back in the event loop. With this as context, Qt
    // drops the call if the object is destroyed first.
    QTimer::singleShot(0, this, [this] { KERNEL_OnDisplayChange(); });
}

void _metrics::KERNEL_OnDisplayChange()
{
    // Cleared before the handler runs, so a change that happens during OnScreenChange can schedule
    // another pass.
    changePending_ = false;
    const int x = screenX_, y = screenY_, bits = screenBits_, hz = screenHz_;
    ReadScreen();
    // A screen that went from 1920x1080 to 1280x720 and back before the timer fired ends here
    // without an event.
    if (x == screenX_ && y == screenY_ && bits == screenBits_ && hz == screenHz_)
        return;
    // The old size is also set when only depth or rate changed, and then equals the current size.
    oldScreenX_ = x;
    oldScreenY_ = y;
    Trace(10, u"_metrics.KERNEL_OnDisplayChange: %dx%d -> %s", x, y, ResolutionStr());
    if (OnScreenChange)
        OnScreenChange(*this);
}

QString ResolutionText(int width, int height, int bits, int rate)
{
    return Format(u"%dx%-4d %dbits @ %s", width, height, bits, RateText(rate, QStringLiteral("Hz"), QStringLiteral("hardware")));
}

// --- the "&screen" menu --------------------------------------------------------

int DepthCaptionText(int bits)
{
    switch (bits) {
    case 4: return kText16Colors;
    case 8: return kText256Colors;
    case 16: return kTextHighColor16;
    case 24: return kTextTrueColor24;
    case 32: return kTextTrueColor32;
    default: return 0;
    }
}

std::vector<ScreenModeGroup> GroupScreenModes(const std::vector<DisplayMode>& modes)
{
    std::vector<ScreenModeGroup> groups;
    // Counts skipped modes too, so the number remains an index into modes.
    for (int number = 0; number < int(modes.size()); ++number) {
        const int bits = modes[size_t(number)].Bits;
        const int caption = DepthCaptionText(bits);
        if (!caption)
            continue;
        // Modes of one depth need not be adjacent: depths 32, 16, 32 give the group 32 with modes
        // 0 and 2, then 16 with mode 1.
        auto group = std::find_if(groups.begin(), groups.end(), [bits](const ScreenModeGroup& g) { return g.Bits == bits; });
        // Insertion may move the vector's storage, so the iterator it returns replaces the old
        // one.
        if (group == groups.end())
            group = groups.insert(groups.end(), ScreenModeGroup{bits, caption, {}});
        group->Modes.push_back(number);
    }
    return groups;
}

QString ScreenModeCaption(const DisplayMode& mode, const LanguageText& text)
{
    return Format(u"%dx%-4d @ %s", mode.Width, mode.Height, RateText(mode.Rate, text(kTextHertz), text(kTextDefaultRate)));
}

void FillScreenMenu(QMenu& menu, const std::vector<DisplayMode>& modes, const LanguageText& text,
                    const std::function<void(int)>& onPick)
{
    // clear() drops the actions but leaves submenus made by addMenu alive.
    for (QAction* action : menu.actions()) {
        // actions() returns a copy of the list, so deleting a submenu does not disturb the loop.
        // The parent test spares submenus that belong to someone else.
        if (QMenu* sub = action->menu(); sub && sub->parent() == &menu)
            delete sub;
    }
    menu.clear();
    for (const ScreenModeGroup& group : GroupScreenModes(modes)) {
        QMenu* sub = menu.addMenu(text(group.CaptionText));
        for (int number : group.Modes) {
            QAction* item = sub->addAction(ScreenModeCaption(modes[size_t(number)], text));
            item->setData(number);
            // Captured by value because onPick is a reference that may be gone when the click
            // comes.
            QObject::connect(item, &QAction::triggered, item, [onPick, number] { onPick(number); });
        }
    }
}

// --- switching ---------------------------------------------------------------

bool ConfirmScreenRes(const DisplayMode& mode, bool confirmationChecked)
{
    if (!confirmationChecked)
        return true;
    return AskQuestion(Format(u"Please confirm changing to %dx%d %dbits %dhz", mode.Width, mode.Height, mode.Bits, mode.Rate),
                       kTitle, MB_YESNO) == _YES;
}

_result SetScreenRes(DisplayModes& modes, int width, int height, int bits, int rate, const ScreenResDialogs& dialogs)
{
    const _modechange answer = modes.Switch({width, height, bits, rate});
    // Every failure shown to the user goes through here; without an ErrorBox the result is still
    // _ERROR, and without Text the box is empty.
    auto fail = [&](int textNumber) {
        if (dialogs.ErrorBox)
            dialogs.ErrorBox(dialogs.Text ? dialogs.Text(textNumber) : QString());
        return _ERROR;
    };
    switch (answer) {
    case MODE_SWITCHED:
        return _OK;
    case MODE_RESTART:
        Trace(1, u"TPULSE.SetScreenRes: %dx%d %dbits %dhz takes effect after a restart", width, height, bits, rate);
        return _OK;
    case MODE_BAD_FLAGS:
        TraceAssert(false, u"TPULSE.SetScreenRes: Invalid internal parameters");
        return _ERROR;
    case MODE_NOT_STORED:
        return fail(kTextScreenModeNotStored);
    case MODE_BAD_MODE:
        return fail(kTextScreenModeUnsupported);
    case MODE_FAILED:
        return fail(kTextScreenModeFailed);
    }
    // Reached only by an answer outside the cases above, which is reported as a failed switch.
    return fail(kTextScreenModeFailed);
}

_result ChangeScreenRes(DisplayModes& modes, int number, bool confirmationChecked, const ScreenResDialogs& dialogs)
{
    // This local copy keeps the reference mode valid while the question and the switch run.
    const std::vector<DisplayMode> list = modes.Modes();
    // The number may come from a menu filled earlier, and the list may have become shorter since.
    if (number < 0 || number >= int(list.size())) {
        TraceAssert(false, u"TPULSE.OnScreenResChange: no display mode %d", number);
        return _ERROR;
    }
    const DisplayMode& mode = list[size_t(number)];
    if (!ConfirmScreenRes(mode, confirmationChecked))
        return _CANCEL;
    const _result result = SetScreenRes(modes, mode.Width, mode.Height, mode.Bits, mode.Rate, dialogs);
    Trace(10, u"TPULSE.OnScreenResChange: %dx%d %dbits %dhz", mode.Width, mode.Height, mode.Bits, mode.Rate);
    return result;
}

} // namespace sorvane
