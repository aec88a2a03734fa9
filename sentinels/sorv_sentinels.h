// Sentinels: the panels that hold speeders.
//
// `_sentinel` is the base of the 21 sentinel kinds. It owns an ordered list
// of speeders and is the engine's only path to them: lifecycle signals,
// the per-tick loop that decides which speeders are due, the layout of the
// speeders in the panel, the stored settings (with re-creation of the
// speeders users made by their ClassID), and the popup entries.
//
// The panel passes mouse presses on to its window (the glider), which drags
// it or opens the menu.
#pragma once

#include "draw_color.h"
#include "qm_tpanel.h"
#include "qm_core.h"
#include "qm_set.h"
#include "qm_texts.h"
#include "sorv_speeders.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <vector>

class QMenu;

namespace sorvane {

class _lair;

enum _sentinelflag : int {
    SENTINEL_HORIZONTAL = 0,
    SENTINEL_BORDER = 1,
    SENTINEL_SPEEDER_ENGINE = 2,
    SENTINEL_NO_PULSE = 3,
    SENTINEL_HIDDEN = 5,
    SENTINEL_DYNAMIC = 6,
};
using _sentinelart = EnumSet<_sentinelflag>;

enum _sentinelsignal : int {
    SIGNAL_START = 0,
    SIGNAL_STOP = 1,
    SIGNAL_APPEAR = 2,
    SIGNAL_DISAPPEAR = 3,
    SIGNAL_IGNITE = 4,
    SIGNAL_SHUTDOWN = 5,
};

// The window a sentinel sits in, as the sentinel sees it.
class SentinelWindow {
public:
    virtual ~SentinelWindow() = default;
    virtual QRect WindowBounds() const = 0;
    virtual void SetWindowBounds(const QRect& bounds) = 0;
    virtual void ShowWindow() = 0;
    virtual void HideWindow() = 0;
};

class _sentinel : public _transpanel {
    Q_OBJECT
public:
    explicit _sentinel(QWidget* owner);
    ~_sentinel() override;

    QString Name = QStringLiteral("Sentinel");
    int CaptionText = kTextNoCaption;
    int IconIndex = 10;
    _sentinelart Options{SENTINEL_BORDER};
    TColor BackColor = clBtnFace;
    bool Opaque = true;
    int Transparency = 255;
    int Glue = 0;
    int Order = 0;
    QString Key;             // the settings key last loaded from
    int VerticalWidth = 100;
    QRect StoredBounds{0, 0, 100, 50};  // PosX, PosY, PosW, PosH as loaded
    bool LoadingMark = false;
    bool SplittingMark = false;
    bool RearrangeMark = false;
    _speeder* CurrentSpeeder = nullptr;

    SentinelWindow* Glider() const { return glider_; }
    void SetGlider(SentinelWindow* glider) { glider_ = glider; }

    // --- overridable operations
    virtual _result KERNEL_RefreshEngine(_speeder* speeder, uint32_t elapsed);
    virtual _speeder* SpawnSpeeder(int32_t classId, _result& result);
    virtual bool OnAddSpeeder(_speeder* speeder);  // false rejects it
    virtual void KillSpeeders();
    virtual void PlugSpeeders();
    virtual _result ReplenishPulse();
    virtual _result RefreshPulse(uint32_t elapsed);
    virtual void Init();
    virtual void OnIgnite();
    virtual void OnStart();
    virtual void OnStop();
    virtual void OnShutdown();
    virtual void SaveOptions(const QString& key, _lair& settings);
    virtual _result LoadOptions(const QString& key, _lair& settings);
    virtual void SetBackColor(TColor color);
    virtual bool OnCreateDesigner(QWidget* sentinelPage, QWidget* speederPage, _speeder* speeder);
    virtual _result OnDesignerAddSpeeder(_speeder*& speeder);
    virtual void OnDesignerDeleteSpeeder(_speeder* speeder);
    virtual void OnDesignerUpdateSpeeder(_speeder* speeder);
    virtual void OnDestroyDesigner(QWidget* sentinelPage, QWidget* speederPage);
    virtual _speeder* OnCreatePopupMenu(QMenu* menu, int x, int y, _result& result);
    virtual _result OnCreateMainMenu(QMenu* menu);
    virtual int OnMouseEvent(QPoint point, int button);

    // The class name of the kind, the help anchor ("_drivessentinel").
    virtual QString HelpAnchor() const;

    // --- the speeder list
    int SpeederCount() const { return int(speeders_.size()); }
    _speeder* KERNEL_GetSpeeder(int index) const;
    const std::vector<_speeder*>& Speeders() const { return speeders_; }
    _result AddSpeeder(_speeder* speeder);
    template <class S>
    S* CreateSpeeder(const QString& name, _result& result);
    int FindSpeeder(const QString& name, bool caseSensitive, _result& result) const;
    int FindSpeeder(const _speeder* speeder, _result& result) const;
    _result KillSpeederByIndex(int index);
    _result KillSpeeder(_speeder* speeder);
    _result ExchangeSpeeders(_speeder* a, _speeder* b);
    _result ExchangeSpeedersByIndex(int i, int j);
    // Sorts the speeders by their Order (the engine, after loading).
    void SortSpeedersByOrder();
    _result RedesignSpeeder(_speeder* speeder);
    // A free name from base: "ping", "ping1", "ping2" … (always numbered:
    // "ping1" first). Names are settings keys: a base that is empty or
    // holds "\" is refused with an empty answer.
    QString GenerateSpeederName(const _speeder* ignore, const QString& base, bool alwaysNumbered) const;
    // Whether a name can be a speeder's settings key.
    static bool IsValidSpeederName(const QString& name);

    // --- state and signals
    bool IsVisible() const;
    bool IsHorizontal() const { return Options.Has(SENTINEL_HORIZONTAL); }
    void SetSentinelOption(_sentinelart bits, bool on);
    void HideSentinel();
    void ShowSentinel();
    void SignalSpeeders(int signal);

    // --- refreshing
    _result RefuelPulse();
    _result KERNEL_RefreshSpeedersPulse(uint32_t elapsed, bool replenish, bool refuel);

    // --- layout
    void Arrange(int left, int top, int width, int height);
    void Resize();
    _speeder* SpeederAt(int x, int y, int& index) const;

    QString Caption() const;

    // --- popup entries
    void KERNEL_OnSentinelClickHelp();
    void KERNEL_OnSpeederClickHelp(int index);
    void KERNEL_OnSpeederClickRefresh(int index);

protected:
    // What a kind fixes at construction: its name, caption text, icon and
    // the option bits it adds to the border.
    void Describe(const char* name, int caption, int icon, _sentinelart options = {});

    // A new size from the window (a resize edge) lays the speeders out.
    void resizeEvent(QResizeEvent* event) override;

private:
    // The unlink test, construction and AddSpeeder of CreateSpeeder.
    _speeder* ConstructSpeeder(const QString& name, const std::function<_speeder*()>& make, _result& result);

    std::vector<_speeder*> speeders_;
    SentinelWindow* glider_ = nullptr;
    int lastWidth_ = 0;
    int lastHeight_ = 0;
    bool resizing_ = false;
};

template <class S>
S* _sentinel::CreateSpeeder(const QString& name, _result& result)
{
    return static_cast<S*>(ConstructSpeeder(name, [this] { return new S(this); }, result));
}

} // namespace sorvane
