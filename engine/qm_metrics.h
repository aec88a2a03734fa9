// Screen facts and display modes.
//
// _metrics watches the primary screen through QScreen: size, depth and
// refresh rate, the work area (availableGeometry), and an OnScreenChange
// event after every change of size, depth or rate. Changes that Qt reports in
// several signals at once are taken together: the event fires once, after
// the event loop turned, and only when a value really changed. Under EWMH the
// window manager owns the work area, so SetWorkArea changes nothing and
// answers _OK.
//
// The display-mode commands of the engine's "&screen" menu are plain
// functions over the DisplayModes interface of the X11 layer: the grouping of
// the modes by depth, the captions, the confirmation and the outcomes of a
// switch. The engine keeps the menu; FillScreenMenu builds its content.
#pragma once

#include "qm_core.h"
#include "x11_modes.h"

#include <QMetaObject>
#include <QObject>
#include <QRect>
#include <QString>

#include <functional>
#include <vector>

class QMenu;
class QScreen;

namespace sorvane {

class _metrics : public QObject {
public:
    explicit _metrics(QObject* parent = nullptr);

    _result Error() const { return error_; }
    QString ErrorStr() const { return errorStr_; }
    int OldScreenX() const { return oldScreenX_; }
    int OldScreenY() const { return oldScreenY_; }
    int ScreenX() const { return screenX_; }
    int ScreenY() const { return screenY_; }
    int ScreenBits() const { return screenBits_; }
    int ScreenHz() const { return screenHz_; }
    // "%dx%-4d %dbits @ %s": width, height, bits, and the rate ("60Hz"), or
    // "hardware" when the rate is 0 or 1.
    QString ResolutionStr() const;

    QRect WorkArea() const { return workArea_; }
    _result SetWorkArea(const QRect& area);

    std::function<void(_metrics& sender)> OnScreenChange;

private:
    void ReadScreen();
    void ReadWorkArea();
    void WatchScreen(QScreen* screen);
    void ScheduleChange();
    void KERNEL_OnDisplayChange();

    _result error_ = _OK;
    QString errorStr_;
    int oldScreenX_ = 0, oldScreenY_ = 0;
    int screenX_ = 0, screenY_ = 0, screenBits_ = 0, screenHz_ = 0;
    QRect workArea_;
    bool changePending_ = false;
    std::vector<QMetaObject::Connection> screenConnections_;
};

// "%dx%-4d %dbits @ %s" as ResolutionStr shows it.
QString ResolutionText(int width, int height, int bits, int rate);

// Language texts by number (the engine's translation).
using LanguageText = std::function<QString(int number)>;

// The modes of one colour depth, a submenu of "&screen".
struct ScreenModeGroup {
    int Bits = 0;
    int CaptionText = 0;       // language text of the submenu's caption
    std::vector<int> Modes;    // enumeration numbers, in enumeration order
};

// Language text of the submenu of a depth: 4, 8, 16, 24, 32 bits → 157..161;
// 0 for any other depth (such modes get no menu item).
int DepthCaptionText(int bits);
// The submenus in order of their depth's first mode.
std::vector<ScreenModeGroup> GroupScreenModes(const std::vector<DisplayMode>& modes);
// "%dx%-4d @ %s": width, height, the rate followed by text 163, or text 162
// alone when the rate is 0 or 1.
QString ScreenModeCaption(const DisplayMode& mode, const LanguageText& text);

// Empties menu (its old submenus included) and fills it with one submenu per
// depth; an item's data is the mode's enumeration number and a click calls
// onPick with it.
void FillScreenMenu(QMenu& menu, const std::vector<DisplayMode>& modes, const LanguageText& text,
                    const std::function<void(int number)>& onPick);

// The user interface a mode switch may need.
struct ScreenResDialogs {
    LanguageText Text;
    // An error box with the caption "Sorvane".
    std::function<void(const QString& text)> ErrorBox;
};

// With the confirmation box checked, asks "Please confirm changing to %dx%d
// %dbits %dhz" (AskQuestion, Yes/No); true when the switch may go ahead.
bool ConfirmScreenRes(const DisplayMode& mode, bool confirmationChecked);

// Switches the display mode and answers as the engine's table says: switched
// → _OK; needs a restart → _OK (a trace line; no restart is offered);
// bad flags → assertion line, _ERROR; not stored, bad mode, failed → error
// box with text 156, 155, 154, _ERROR.
_result SetScreenRes(DisplayModes& modes, int width, int height, int bits, int rate, const ScreenResDialogs& dialogs);

// A click on mode number in the menu: read that mode (a number the system no
// longer lists: assertion line, _ERROR), confirm when asked for (a refusal:
// _CANCEL), switch.
_result ChangeScreenRes(DisplayModes& modes, int number, bool confirmationChecked, const ScreenResDialogs& dialogs);

} // namespace sorvane
