// The engine: the hidden main form TPULSE that owns everything.
//
// TPULSE is never shown. It creates the sentinel kinds, each in its own
// docking window, loads everything from the settings hive, drives all
// refreshing from one main timer, offers the popup menu and the global hot
// key, and saves everything in one hive transaction when it shuts down.
// Everything runs on the window thread.
#pragma once

#include "qm_core.h"
#include "qm_lair.h"
#include "qm_lair_table.h"
#include "qm_process.h"
#include "sorv_designer.h"
#include "sorv_engine.h"
#include "sorv_sentinels.h"
#include "sorv_shift.h"
#include "Sorv_Tray.h"
#include "qm_widgets.h"

#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QVector>

#include <map>
#include <memory>
#include <optional>
#include <vector>

class QAction;
class QLabel;
class QMenu;
class QProgressBar;
class QWidget;

namespace sorvane {

class _hotkey;
class _language;
class _metrics;
class _sentinel;
class _svcalc;
class _taskmenu;
class TOPTIONS;
class DisplayModes;
class GliderBoard;
class KeyGrabber;
class TGLIDER;
class WindowShell;

enum _sorvstate : uint8_t { SORV_STARTING = 0, SORV_LAUNCHING, SORV_RUNNING, SORV_CLOSING, SORV_STOPPED };

// What the command line decides for the whole run.
struct SorvaneInputs {
    QSet<int> UnpluggedSentinels;
    QStringList UnlinkedSpeeders;
    int ThreadedDrives = 2;
    bool DockingMode = true;
};

// Reads the engine's command line (arguments[0] is the program). Trace
// options start the trace log at once. _ERROR only for an invalid docking
// value, which ends the program before any window exists.
_result ParseSorvaneInputs(const QStringList& arguments, SorvaneInputs& inputs);

// The engine's folders, each with a trailing "/": the base folder is the
// executable's folder when it holds data/, else <exe>/../share/sorvane/.
struct EngineFolders {
    QString Base, Data, Skin, Help;
    static EngineFolders ForExecutable(const QString& executablePath);
};

// The platform pieces the engine uses; tests hand in fakes.
struct EnginePlatform {
    DisplayModes* Modes = nullptr;
    KeyGrabber* Keys = nullptr;
    WindowShell* Shell = nullptr;
    // The settings hive; null for the user's own (tests give one in memory).
    std::shared_ptr<Hive> Settings = nullptr;
    static EnginePlatform Native();
};

// The engine's stored options (key "Options").
struct EngineOptions {
    bool Visible = true;
    int Update = 1000;
    uint32_t Hotkey = 0xC0000057;  // Ctrl+Alt+W
    int Stick = 10;
    bool Lock = false;
    int CronJobInterval = 30000;
    int Priority = 2;
    int TaskMenuSort = 0;
    bool TrayIcon = true;
    bool ConfirmScreenRes = true;
};

struct ScreenRecord {
    int X = 0, Y = 0, XRes = 0, YRes = 0;
};

// The start-up progress window.
class _ignite {
public:
    _ignite();
    ~_ignite();
    void Show();
    void SetSteps(int steps);
    void Step(const QString& text);
    QWidget* Window() const { return window_; }

private:
    QWidget* window_ = nullptr;
    QLabel* label_ = nullptr;
    QProgressBar* bar_ = nullptr;
};

class TPULSE : public QObject,
               public EngineProvider<EngineState, EngineTiming, EngineInputs, EngineSettings, EngineTexts, EngineIcons,
                                     EngineHelp, EngineAlerts, EngineDesigner, EngineShifting, EngineTray, EngineForms,
                                     EngineProcesses, EngineData, EngineSaving>,
              public DesignerHost {
    Q_OBJECT
public:
    // FormCreate: folders, settings, language, icons, sentinels plugged,
    // loaded and ordered.
    TPULSE(const SorvaneInputs& inputs, const EngineFolders& folders, const EnginePlatform& platform);
    ~TPULSE() override;

    _result Launch();
    // Stops, saves and releases everything; runs at most once.
    _result Shutdown();
    // The main form closes (menu exit, quit request, signal).
    void FormClose();
    // The session manager asks whether the session may end: nothing changes.
    void KERNEL_LogOffQuery();

    _sorvstate State() const { return state_; }
    std::vector<_sentinel*> KSentinels;
    EngineOptions Options;

    // --- the engine interfaces of the sentinels and speeders
    bool Visible() const override { return Options.Visible; }
    bool Starting() const override { return state_ == SORV_STARTING; }
    bool Running() const override { return state_ == SORV_RUNNING; }
    int TimerInterval() const override { return TIMER.interval(); }
    uint32_t TimeSinceLastTick() const override;
    uint32_t TickCounter() const override { return tickCounter_; }
    _result UpdateIgnition(const QString& text) override;
    _lair& Settings() override { return settings_; }
    bool FirstRun() const override { return settings_.FirstRun(); }
    QString LanguageText(int index) const override;
    void TranslateForm(QWidget* form) override;
    QString HelpFolder() const override { return folders_.Help; }
    QString DataFolder() const override { return folders_.Data; }
    const QStringList& UnlinkedSpeeders() const override { return inputs_.UnlinkedSpeeders; }
    int ThreadedDrives() const override { return inputs_.ThreadedDrives; }
    QPixmap MuseumIcon(int index) const override;
    int MuseumCount() const override { return int(museum_.size()); }
    SpeederCalculator* Calculator() override;
    AlertSink* FindAlert(uint32_t id) override;
    LogSink* FindLog(uint32_t id) override;
    bool HasAlertSentinel() const override;
    bool HasLogSentinel() const override;
    // The open designer's tree follows the speeders.
    void DesignerSpeederAdded(_speeder* speeder) override;
    void DesignerSpeederRemoved(_speeder* speeder) override;
    void DesignerUpdateAlerts() override;
    void DesignerUpdateLogs() override;
    void CollectShiftableSentinels(_sentinel* sentinel) override;
    void ShiftSentinels(_sentinel* sentinel) override;
    void ShowHelp(const QString& page, const QString& anchor) override;
    TrayGaugeLink* TrayAt(int index) override { return KTrayContainer.Item(index); }
    int TrayIndexOf(const TrayGaugeLink* icon) const override { return KTrayContainer.IndexOf(icon); }
    _processcache* ProcessCache() override { return &processCache_; }

    // --- the engine's own operations
    void Freeze() { TIMER.stop(); }
    void Resume() { TIMER.start(); }
    _sentinel* KERNEL_GetSentinel(int index) const;
    int FindSentinel(const _sentinel* sentinel) const;
    _result ExchangeSentinels(_sentinel* a, _sentinel* b);
    TGLIDER* GliderOf(const _sentinel* sentinel) const;
    void RefreshPulse(uint32_t elapsed, bool refuel);
    void TIMERTimer();
    _result LoadOptions();
    _result SaveOptions() override;
    void AddScreenPosition(int x, int y, int xres, int yres);
    const std::vector<ScreenRecord>& ScreenRecords() const { return screens_; }
    _result UpdatePriority(int priority);
    _result RestorePerf32();
    void RefreshScreenRes();

    // --- the designer: at most one window, open from the menu until it is
    // closed or the engine shuts down
    _result LaunchDesigner();
    TDESIGNER* Designer() const { return designer_.get(); }
    void CloseDesigner();
    const std::vector<_sentinel*>& DesignerSentinels() const override { return KSentinels; }
    void SetSentinelGlue(_sentinel* sentinel, int glue) override;
    void SetSentinelBackColor(_sentinel* sentinel, TColor color) override;
    void SetSentinelTransparency(_sentinel* sentinel, int alpha, bool opaque) override;
    void DesignerClosed(const QRect& bounds, int speederHeight) override;

    // --- tray icons
    _traycontainer KTrayContainer;
    // A new gauge icon (with the menu and the hot-key action); null on failure.
    _traypulse* AddTray();
    _result DelTray(_traypulse* icon);
    _result UpdateTrayColor(_traypulse* icon, int bar, TColor free, TColor load);
    _tray& MainTray() const { return *mainTray_; }
    void SetMainTrayVisible(bool visible);
    TOPTIONS* OptionsDialog() const { return optionsDialog_.get(); }

    // --- menu and commands
    QMenu* POP() const { return pop_; }
    _result BuildMenu(_sentinel* sentinel, QPoint inSentinel, QPoint onScreen, bool show = true);
    _result SetVisibility(bool visible);
    void HideMENUClick();
    void HideSentinelMENUClick();
    void HideSpeederMENUClick();
    void DeleteSpeederMENUClick();
    void DespositionMENUClick();
    void POPPopup();
    void KERNEL_OnHotKey();
    void OnLanguageChanged();
    _sentinel* SelectedSentinel() const { return selectedSentinel_; }
    _speeder* SelectedSpeeder() const { return selectedSpeeder_.data(); }
    QAction* MenuItem(const QString& objectName) const;
    _hotkey* Hotkey() const { return hotkey_.get(); }
    _language* Language() const { return language_; }
    _metrics* Metrics() const { return metrics_.get(); }
    GliderBoard& Board() const { return *board_; }

    QTimer TIMER;

private:
    void FormCreate();
    void LoadData();
    void ReportSettingsProblem();
    void LoadLanguage();
    void PlugInternalSentinels();
    _result LinkSentinel(int index);
    void Init();
    void Ignite();
    void UpdateOrder();
    void CreateMenu();
    void PlaceFirstRun();
    void ApplyWindowSettings(_sentinel* sentinel);
    std::vector<ShiftWindow> ShiftWindows() const;
    void UpdateHideCaption();
    void RestoreMenuCaptions();
    void CreateMainTray();
    void AddDefaultTray();
    // The stored keys of "Options" and of "Options\\Designer", each in the
    // order they are written.
    static const LairTable<TPULSE>& OptionKeys();
    static const LairTable<TPULSE>& DesignerKeys();

    SorvaneInputs inputs_;
    EngineFolders folders_;
    EnginePlatform platform_;
    _sorvstate state_ = SORV_STARTING;
    // The process table shared by the sentinels and the process menu; it
    // outlives both.
    _processcache processCache_;
    uint32_t lastTick_ = 0;
    uint32_t tickCounter_ = 0;
    _lair settings_;
    // One calculator serves every speeder in turn (each makes itself current).
    std::unique_ptr<_svcalc> calculator_;
    QString languageFile_;
    std::unique_ptr<_ignite> igniter_;
    _language* language_ = nullptr;
    std::unique_ptr<_metrics> metrics_;
    std::unique_ptr<_hotkey> hotkey_;
    std::unique_ptr<GliderBoard> board_;
    std::vector<std::unique_ptr<TGLIDER>> gliders_;
    QVector<QPixmap> museum_;
    std::vector<ScreenRecord> screens_;
    QRect savedWorkArea_;
    QPoint launchPosition_;
    LairRect designerBounds_{145, 0, 749, 765};
    int designerSpeederH_ = 216;

    std::unique_ptr<TDESIGNER> designer_;
    std::unique_ptr<_tray> mainTray_;
    std::unique_ptr<TOPTIONS> optionsDialog_;
    QMenu* pop_ = nullptr;
    QMenu* screenMenu_ = nullptr;
    QMenu* langMenu_ = nullptr;
    _taskmenu* taskMenu_ = nullptr;  // child of its menu; null below the NT family
    QPointer<QMenu> sentinelMenu_;
    QAction* sentinelSeparator_ = nullptr;
    QPointer<_sentinel> selectedSentinel_;
    QPointer<_speeder> selectedSpeeder_;
    std::optional<ShiftPlan> shiftPlan_;
    std::map<QAction*, QString> baseCaptions_;
    QAction* verticalCaption_ = nullptr;  // never shown: the language file translates it
    bool hideBusy_ = false;
    bool shutdownDone_ = false;
};

} // namespace sorvane
