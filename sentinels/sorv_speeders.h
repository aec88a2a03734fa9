// Speeders: the readouts inside a sentinel.
//
// `_speeder` is the base of every readout: identity and values, the life
// cycle (plug, ignite, start, stop, shut down, expire), the main timer or a
// private timer, one refresh with the alert test and the log entry after it,
// the expression variables, the layout of the common controls (nick label,
// value labels, icon, splitter, frame) and the common settings.
// `_gspeeder`, `_tspeeder` and `_pspeeder` add a gauge, a text line and a
// paint box; the concrete readouts derive from them.
//
// The controls are created by the speeder and parented to its sentinel's
// panel; the speeder owns them (they go with it). Everything runs on the
// window thread.
#pragma once

#include "draw_font.h"
#include "qm_core.h"
#include "qm_lair.h"
#include "qm_set.h"
#include "sorv_engine.h"

#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QTimer>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <vector>

class QFrame;
class QMenu;
class QPainter;

namespace sorvane {

class _sentinel;
class _impulse;

enum _speederoption : int {
    SPEEDER_BEVELED = 0,
    SPEEDER_SPLIT = 1,
    SPEEDER_SPLIT_LEFT = 2,
    SPEEDER_ERROR = 3,
    SPEEDER_NOTICE = 4,
    SPEEDER_NO_VALUES = 6,
    SPEEDER_FIXED = 7,
    SPEEDER_NO_SENTINEL_PAGE = 8,
    SPEEDER_NO_ADD = 9,
    SPEEDER_EXPIRED = 10,
    SPEEDER_STATIC = 11,
    SPEEDER_ALWAYS_RUN = 12,
    SPEEDER_UNSTOP = 13,
    SPEEDER_BITS = 14,
    SPEEDER_STOPPED = 15,
    SPEEDER_OWN_PAGE = 16,
    SPEEDER_ALERTED = 17,
    SPEEDER_LOGGED = 18,
    SPEEDER_PRIORITY = 19,
    SPEEDER_SELF_TIMED = 20,
    SPEEDER_MAIN_PULSE = 21,
    SPEEDER_STATE_STYLE = 22,
    SPEEDER_TEXT = 23,
    SPEEDER_GAUGE = 24,
    SPEEDER_PAINTED = 25,  // set by the paint-box class; no effect
    SPEEDER_NAMED = 26,
    SPEEDER_ICONED = 27,
    SPEEDER_ICON_CHOICE = 28,
    SPEEDER_METERS = 29,
    SPEEDER_USED = 30,
    SPEEDER_INVERSE = 31,
    SPEEDER_STASIS = 32,
    SPEEDER_HIDDEN = 33,
};
using _speederart = EnumSet<_speederoption, uint64_t>;

// Stages of a speeder's life.
enum _speederstage : uint8_t {
    SPEEDER_CREATED = 0,
    SPEEDER_PLUGGED = 1,
    SPEEDER_IGNITING = 4,
    SPEEDER_IGNITED = 5,
    SPEEDER_SHUTDOWN = 6,
};

// Fonts as the settings store keeps them, and back.
inline LairFont FontToLair(const FontRec& f) { return {f.Name, f.Size, f.Art, int(f.Color)}; }
inline FontRec FontFromLair(const LairFont& f) { return {f.Name, f.Size, f.Art, TColor(f.Color)}; }

// Sets a line's text and repaints it only when the text changes: unchanged
// lines set on every tick repainted whole panels for nothing.
void SetLineText(QLabel* label, const QString& text);

// A value answered to the expression calculator.
struct SpeederValue {
    enum Kind { Integer, Int64, String, Float } kind = Int64;
    int64_t number = 0;
    QString text;
    double real = 0;  // the Float kind's value
};

// Kinds of a hit on a speeder's control.
enum _hitkind : int { HIT_DOUBLE_CLICK = 0, HIT_CLICK = 1 };

class _speeder : public QObject {
    Q_OBJECT
public:
    explicit _speeder(_sentinel* owner);
    ~_speeder() override;

    _sentinel* Sentinel() const { return sentinel_; }

    // --- identity and values (read and written by sentinels, the engine,
    // the designer and the readouts themselves)
    QString Name;
    int32_t ClassID = 0;
    QString Nick;
    double Free = 0;
    double Total = 0;
    double Average = 0;
    uint8_t Stage = SPEEDER_CREATED;
    _speederart Options{SPEEDER_SPLIT, SPEEDER_STOPPED, SPEEDER_NAMED, SPEEDER_ICONED, SPEEDER_ICON_CHOICE};
    _speederart Unsupported;
    int Order = 0;

    // --- layout and look
    int HorW = 100;
    int HorH = 20;
    int VerH = 20;
    int NBX = 20;
    int IconMuseum = 0;
    int Frequency = 0;
    int Priority = 3;

    // --- alert and log links
    uint32_t AlertID = 0;
    QString AlertAssert;
    QString AlertSubj;
    QString AlertMsg;
    uint32_t LogID = 0;
    QString LogEntry;

    // The hit handler for clicks on the speeder's controls; KERNEL_OnHit by
    // default. Answers a _result code (0: not handled).
    std::function<int(QWidget* control, QPoint point, int kind)> OnHit;

    // --- overridable operations
    virtual void SaveOwnOptions(const QString& key, _lair& settings);
    virtual void LoadOwnOptions(const QString& key, _lair& settings);
    virtual QSize GetPreferredSize();
    virtual void ShowTotal();
    virtual void SetTotalText(const QString& text);
    virtual void SetFreeText(const QString& text);
    virtual void ShowFree();
    virtual void ApplyPriority(int priority);
    virtual _result GetVariable(const QString& name, SpeederValue& value);
    virtual _result GetMacro(const QString& name, SpeederValue& value);
    virtual _result CallFunction(int index, int64_t argument, SpeederValue& value);
    virtual void Shutdown();
    virtual void Plug();
    virtual void Ignite();
    virtual void Expire();
    virtual void Stop();
    virtual void Start();
    virtual void SetDisplayBounds(int left, int top, int width, int height);
    virtual void RefreshVisibility();
    virtual void SetDefaults();
    virtual void OnLanguageChanged();
    virtual void SetShown(bool shown);
    virtual int RefreshDisplay(bool force);
    virtual void RefreshNow(bool repaint);
    virtual void RefreshPulse(uint32_t elapsed);
    virtual void RefreshIcon();
    virtual void RefreshLabels();
    virtual void SaveOptions(const QString& key, _lair& settings);
    virtual void LoadOptions(const QString& key, _lair& settings);
    virtual int GetFrequency();
    virtual _result SetFrequency(int ms);
    virtual void ShowError(const QString& text);
    virtual void ShowNotice(const QString& text);
    virtual bool OnCreateDesigner(QWidget* page);
    virtual void OnDestroyDesigner(QWidget* page);
    virtual void OnDesignerUpdate();
    virtual void OnCreatePopupMenu(QMenu* menu);
    virtual int OnMouseEvent(QPoint point, int button);

    // --- operations used by sentinels, the engine, the designer
    bool IsVisible() const;
    bool ShouldRun() const;
    void Appear(bool visible);
    _result StartTimer();
    _result StopTimer();
    void KERNEL_SetPriority(int priority);
    void KERNEL_Timer();
    int Refresh(uint32_t elapsed);
    void SetBounds(int left, int top, int width, int height);
    void SetHeight(int height);
    int CurrentHeight() const;
    QRect Bounds() const { return bounds_; }
    QString GetNick() const;
    void SetNick(const QString& text);
    void SetIconIndex(int index);
    void SetOption(_speederart members, bool on);
    void ChangeOption(_speederart members, bool on);
    void AttachAlert(uint32_t id);
    void AttachLog(uint32_t id);
    AlertSink* Alert() const { return alert_; }
    LogSink* Log() const { return log_; }
    void StoreAndShutdown(const QString& key);
    void RestoreAndIgnite(const QString& key);
    int KERNEL_OnHit(QWidget* control, QPoint point, int kind);
    void KL_RefreshPulse();

    // Expression variables, macros and functions of this speeder.
    _result ResolveVariable(const QString& name, SpeederValue& value);
    _result ResolveMacro(const QString& name, SpeederValue& value);
    _result ResolveFunction(int index, int64_t argument, SpeederValue& value);

    // Splitter and icon events.
    void KERNEL_OnSplitMoved(int screenX);
    void KERNEL_OnSplitMoving(int screenX);
    void KERNEL_OnSplitFinish();
    void KERNEL_OnIconClick();
    void KERNEL_OnIconDblClick();

    // The label fonts (also written as settings).
    FontRec NickFont() const { return nickFont_; }
    void SetNickFont(const FontRec& font);
    FontRec FreeFont() const { return freeFont_; }
    void SetFreeFont(const FontRec& font);
    FontRec TotalFont() const { return totalFont_; }
    void SetTotalFont(const FontRec& font);

    // The controls, for the sentinel's hit routing and for tests.
    QLabel* NickLabel() const { return nickLabel_; }
    QLabel* FreeLabel() const { return freeLabel_; }
    QLabel* TotalLabel() const { return totalLabel_; }
    QWidget* IconControl() const { return icon_; }
    QWidget* SplitterControl() const { return splitter_; }
    QFrame* FrameControl() const { return frame_; }
    QTimer* PrivateTimer() const { return timer_; }
    bool Splitting() const { return splitting_; }

    // Whether a widget is one of this speeder's controls (those of its
    // display class included).
    bool OwnsControl(const QWidget* widget) const;

    // The class name shown as the help anchor ("_sdrive").
    virtual QString HelpAnchor() const;

protected:
    _speederart Effective() const { return Options.Without(Unsupported); }
    // Takes a control on the sentinel's panel into the speeder's keeping:
    // it goes when the speeder goes.
    template <class W>
    W* Adopt(W* control)
    {
        controls_.emplace_back(control);
        return control;
    }
    // A label of the speeder's look: transparent, no wrapping, given font.
    QLabel* MakeLabel(const FontRec& font);
    static void ApplyFont(QWidget* widget, const FontRec& font);
    QWidget* Panel() const;
    // Paints a picture of the speeder's own in its icon (RefreshIcon paints
    // the icon list's IconMuseum).
    void ShowIconPicture(const QPixmap& picture);

private:
    _sentinel* sentinel_;
    std::vector<QPointer<QWidget>> controls_;
    QLabel* nickLabel_ = nullptr;
    QLabel* freeLabel_ = nullptr;
    QLabel* totalLabel_ = nullptr;
    QWidget* icon_ = nullptr;
    QWidget* splitter_ = nullptr;
    QFrame* frame_ = nullptr;
    QTimer* timer_ = nullptr;
    FontRec nickFont_, freeFont_, totalFont_;
    QPointer<AlertSink> alert_;
    QPointer<LogSink> log_;
    double lastFree_ = 0;
    double lastTotal_ = 0;
    uint32_t lastTick_ = 0;
    QRect bounds_;
    bool splitting_ = false;
    int splitX_ = 0;
};

// --- display classes --------------------------------------------------------

class _traypulse;

// Flags of `_gspeeder::GaugeText`.
inline constexpr uint8_t GAUGE_PERCENT = 1 << 1;
inline constexpr uint8_t GAUGE_FREE = 1 << 2;
inline constexpr uint8_t GAUGE_TOTAL = 1 << 3;
inline constexpr uint8_t GAUGE_NOTE = 1 << 4;

// A tray gauge icon as a gauge speeder feeds it: two bars, each linked to at
// most one speeder. The tray container implements it.
class TrayGaugeLink {
public:
    virtual ~TrayGaugeLink() = default;
    // Links bar (0 or 1) to a speeder; the callbacks run when the link is
    // made and when it is taken away (by another Link or by Unlink).
    virtual bool Link(_speeder* speeder, int bar, std::function<void(TrayGaugeLink*, int)> linked,
                      std::function<void()> unlinked) = 0;
    virtual bool Unlink(int bar) = 0;
    virtual void SetBar(int bar, int value) = 0;
};

class _gspeeder : public _speeder {
    Q_OBJECT
public:
    explicit _gspeeder(_sentinel* owner);
    ~_gspeeder() override;

    _impulse* Gauge() const { return gauge_; }
    uint8_t GaugeText = 0x03;
    QString GaugeNote;
    int TrayBarIndex = -1;
    int TrayIndex = -1;
    TrayGaugeLink* Tray() const { return tray_; }

    void KERNEL_PaintGauge(int value, bool newValue);
    void PaintValue(int percent);
    void Repaint();
    void Update();
    TColor KERNEL_GetColorLimit(int index) const;
    void KERNEL_SetColorLimit(int index, TColor color);
    int KERNEL_GetLimit(int index) const;
    void KERNEL_SetLimit(int index, int percent);
    _result AttachTray(TrayGaugeLink* icon, int bar);
    _result DetachTray();
    // The position of the linked icon in the engine's tray container, or
    // TrayIndex as loaded while no icon is linked.
    int StoredTrayIndex() const;

    void Ignite() override;
    void SetDisplayBounds(int left, int top, int width, int height) override;
    void RefreshVisibility() override;
    void SetDefaults() override;
    int RefreshDisplay(bool force) override;
    void SaveOptions(const QString& key, _lair& settings) override;
    void LoadOptions(const QString& key, _lair& settings) override;
    void ShowError(const QString& text) override;
    void ShowNotice(const QString& text) override;

private:
    void ShowStateText(const QString& text);

    _impulse* gauge_;
    TColor colors_[4];
    int limits_[2] = {25, 75};
    TrayGaugeLink* tray_ = nullptr;
    QString gaugeText_;  // kept, so that an unchanged text is made without allocating
};

class _tspeeder : public _speeder {
    Q_OBJECT
public:
    explicit _tspeeder(_sentinel* owner);

    QLabel* TextLabel() const { return textLabel_; }
    FontRec TextFont() const { return textFont_; }
    void SetTextFont(const FontRec& font);

    _result GetVariable(const QString& name, SpeederValue& value) override;
    void SetDisplayBounds(int left, int top, int width, int height) override;
    void RefreshVisibility() override;
    void SetDefaults() override;
    void SaveOptions(const QString& key, _lair& settings) override;
    void LoadOptions(const QString& key, _lair& settings) override;
    void ShowError(const QString& text) override;
    void ShowNotice(const QString& text) override;

private:
    QLabel* textLabel_;
    FontRec textFont_;
};

class _pspeeder : public _speeder {
    Q_OBJECT
public:
    explicit _pspeeder(_sentinel* owner);

    QWidget* PaintBox() const { return paintBox_; }
    // Paints the paint box's client rectangle; subclasses draw their picture.
    virtual void Draw(const QRect& rect, QPainter& painter);

    void SetDisplayBounds(int left, int top, int width, int height) override;
    void RefreshVisibility() override;

private:
    QWidget* paintBox_;
};

} // namespace sorvane
