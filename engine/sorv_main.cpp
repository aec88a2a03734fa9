/*
 * Builds the engine from command line, folders and platform pieces, runs it from one timer and
 * takes it down in order. The TPULSE constructor loads settings, icons, menu and language, then
 * plugs one sentinel per allowed kind, each in a TGLIDER window of its own. Launch must follow
 * exactly once: it applies the options, fills the sentinels, starts TIMER and shows the windows.
 * From then on TIMERTimer passes the elapsed time to RefreshPulse, which visits the sentinels in
 * list order. KSentinels holds plain pointers in display order, while gliders_ owns the windows.
 * state_ moves from SORV_STARTING to SORV_STOPPED and decides which calls are accepted.
 */
#include "sorv_main.h"

#include "qm_args.h"
#include "qm_calc.h"
#include "qm_hotkey.h"
#include "qm_language.h"
#include "qm_metrics.h"
#include "qm_system.h"
#include "qm_texts.h"
#include "qm_trace.h"
#include "qm_yell.h"
#include "draw_icons.h"
#include "perf_provider.h"
#include "sorv_registry.h"
#include "sorv_glider.h"
#include "sorv_options_dialog.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QScopeGuard>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace sorvane {

// --- command line ------------------------------------------------------------------

_result ParseSorvaneInputs(const QStringList& arguments, SorvaneInputs& inputs)
{
    Trace(10, u"ParseSorvaneInputs: <-");
    Trace(20, u"ParseSorvaneInputs: argc=%d", int(arguments.size()));
    // Both values are set before parsing, so a command line that is then ignored still leaves no
    // unlinked speeders and 2 threaded drives.
    inputs.UnlinkedSpeeders.clear();
    inputs.ThreadedDrives = 2;
    // value(0) gives an empty string for an empty list, where indexing would be out of range.
    const ParsedInputs parsed = ParseInputs(arguments, arguments.value(0));
    if (parsed.result != ARGS_OK)
        return _OK;  // a command line that cannot be read is ignored
    // Item 0 is the program itself, so the options start at 1.
    for (size_t k = 1; k < parsed.items.size(); ++k) {
        const _input& item = parsed.items[k];
        const int position = int(k);
        switch (item.kind) {
        case INPUT_OPTION:
            if (item.name == u"TD") {
                const auto td = ParseInteger(item.value);
                if (td && *td >= 0 && *td <= 2) {
                    inputs.ThreadedDrives = int(*td);
                    Trace(1, u"ParseSorvaneInputs: argv[%d]: Threaded Drives: %s", position, item.value);
                } else {
                    // Only 0, 1 and 2 mean something: keep the default.
                    Trace(1, u"ParseSorvaneInputs: argv[%d]: Threaded Drives invalid, keeping 2: %s", position, item.value);
                }
            } else if (item.name == u"UNPLUG") {
                // Each piece is judged alone: "0,x" unplugs kind 0 and asserts on "x". The numbers
                // index the table of internal sentinel kinds, not the later KSentinels list.
                for (const QString& piece : item.value.split(u',')) {
                    const auto index = ParseInteger(piece);
                    if (!index)
                        TraceAssert(false, u"ParseSorvaneInputs: argv[%d]: Unplug: invalid number: %s", position, piece);
                    else if (*index < 0 || *index >= SENTINEL_KIND_COUNT)
                        TraceAssert(false, u"ParseSorvaneInputs: argv[%d]: Unplug: invalid Sentinel Index: %s", position, piece);
                    else {
                        inputs.UnpluggedSentinels.insert(int(*index));
                        Trace(1, u"ParseSorvaneInputs: argv[%d]: Unplugged Sentinel: %s", position, piece);
                    }
                }
            } else if (item.name == u"UNLINK") {
                inputs.UnlinkedSpeeders << item.value;
                Trace(1, u"ParseSorvaneInputs: argv[%d]: Unlinked Speeder: %s", position, item.value);
            } else if (item.name == u"DOCKING") {
                bool docking = true;
                // The one failure that is returned. It leaves at once, so the arguments after it
                // are not read, while the ones before it have already taken effect.
                if (ParseBoolean(item.value, docking) != _OK) {
                    TraceAssert(false, u"ParseSorvaneInputs: invalid boolean for %s", item.name);
                    return _ERROR;
                }
                inputs.DockingMode = docking;
            } else {
                // An unknown option is asserted and passed over; the loop goes on with the next
                // argument.
                TraceAssert(false, u"ParseSorvaneInputs: argv[%d]: unknown option: %s", position, item.name);
            }
            break;
        case INPUT_TRACE: {
            const auto level = ParseInteger(item.value);
            if (!level)
                TraceAssert(false, u"ParseSorvaneInputs: Debug level invalid");
            if (_debug* d = _debug::Instance()) {
                // A level that cannot be read counts as 0, but logging is still switched on.
                d->SetLevel(level ? int(*level) : 0);
                d->SetLogging(true);
                d->SetDebugging(true);
                d->SetApp(QStringLiteral("sorvaned"));
            }
            break;
        }
        case INPUT_TRACEFILE:
            if (_debug* d = _debug::Instance())
                d->SetLogFileName(item.value);
            break;
        default:
            break;
        }
    }
    Trace(10, u"ParseSorvaneInputs: -> (result=%d)", int(_OK));
    return _OK;
}

EngineFolders EngineFolders::ForExecutable(const QString& executablePath)
{
    const QDir exeDir = QFileInfo(executablePath).absoluteDir();
    QString base = exeDir.absolutePath() + u'/';
    // Only data/ beside the executable is tested. For /usr/bin/sorvaned without /usr/bin/data the
    // base becomes /usr/share/sorvane/. cleanPath resolves the ".." and drops a trailing slash, so
    // the slash is added again; the other folders are made by plain joining and rely on it.
    if (!QFileInfo(base + QStringLiteral("data")).isDir())
        base = QDir::cleanPath(exeDir.absoluteFilePath(QStringLiteral("../share/sorvane"))) + u'/';
    return {base, base + QStringLiteral("data/"), base + QStringLiteral("skin/"), base + QStringLiteral("help/")};
}

// The three pointers refer to shared platform objects that the engine does not own. Settings gets
// no initialiser and stays null, so FormCreate makes no SetHive call.
EnginePlatform EnginePlatform::Native() { return {&DisplayModes::Native(), &KeyGrabber::Native(), &WindowShell::Native()}; }

// --- the progress window --------------------------------------------------------------

_ignite::_ignite() = default;
// The label and the bar are children of the window and go with it. Without a Show call window_ is
// null and the delete does nothing.
_ignite::~_ignite() { delete window_; }

void _ignite::Show()
{
    window_ = new QWidget(nullptr, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    window_->setObjectName(QStringLiteral("IGNITE"));
    window_->setWindowTitle(QStringLiteral("Sorvane ignition..."));
    window_->setFixedSize(366, 44);
    auto* layout = new QVBoxLayout(window_);
    layout->setContentsMargins(4, 2, 4, 2);
    label_ = new QLabel(QStringLiteral("..."), window_);
    label_->setObjectName(QStringLiteral("IgniteLABEL"));
    bar_ = new QProgressBar(window_);
    bar_->setRange(0, 100);
    bar_->setTextVisible(false);
    layout->addWidget(label_);
    layout->addWidget(bar_);
    // 183 and 22 are half of the fixed size 366x44, which centres the window. On a 1920x1080
    // screen at the origin the centre is (959,539) and the window goes to (776,517).
    if (QScreen* screen = QGuiApplication::primaryScreen())
        window_->move(screen->geometry().center() - QPoint(183, 22));
    window_->show();
}

void _ignite::SetSteps(int steps)
{
    // The bar exists only after Show, so Show has to be called first.
    if (!bar_) {
        TraceAssert(false, u"_ignite.KERNEL_SetSteps: KEngine==NULL");
        return;
    }
    bar_->setMaximum(steps);
}

void _ignite::Step(const QString& text)
{
    if (!label_)
        return;
    label_->setText(text);
    // QProgressBar ignores a value beyond its maximum. The min keeps extra steps harmless: with 60
    // steps set, step texts beyond that still appear while the bar stays full.
    bar_->setValue(std::min(bar_->value() + 1, bar_->maximum()));
    // repaint() draws at once. Start-up keeps the window thread busy, so a paint event that is
    // only queued would show the text too late.
    label_->repaint();
}

// --- creation ------------------------------------------------------------------------------

TPULSE::TPULSE(const SorvaneInputs& inputs, const EngineFolders& folders, const EnginePlatform& platform)
    : inputs_(inputs), folders_(folders), platform_(platform), calculator_(std::make_unique<_svcalc>())
{
    FormCreate();
}

SpeederCalculator* TPULSE::Calculator() { return calculator_.get(); }

TPULSE::~TPULSE()
{
    // No tick may run while the lists below are taken apart, and the designer closes while the
    // sentinels it shows still exist.
    TIMER.stop();
    CloseDesigner();
    // The sentinels live in their windows; the windows go first.
    KSentinels.clear();
    // KSentinels is already empty here, so a lookup made by a dying sentinel gets -1 from
    // FindSentinel instead of a pointer to something half destroyed.
    gliders_.clear();
    optionsDialog_.reset();
    delete pop_;
    // The translator is held outside the engine, so it is taken back before the language object
    // goes.
    SetYellTranslator(nullptr);
    Withdraw();
}

void TPULSE::FormCreate()
{
    const TraceScope trace(10, u"TPULSE.FormCreate:");
    state_ = SORV_STARTING;
    // The base for the first elapsed time; TIMERTimer moves it on with each tick.
    lastTick_ = GetTickCount();
    igniter_ = std::make_unique<_ignite>();
    igniter_->Show();
    igniter_->SetSteps(60);
    Discard(RestorePerf32(), "nothing to enable on Linux");

    // The engine is passed as the parent, so language_ is a plain pointer and the destructor has
    // no delete for it.
    language_ = new _language(this);
    language_->SetFolder(folders_.Data);
    // Only the default. LoadData replaces it with the stored language, and LoadLanguage may come
    // back to it.
    languageFile_ = folders_.Data + QStringLiteral("english.lng");
    language_->OnChange = [this] { OnLanguageChanged(); };
    // The QPointer turns null when the language object is destroyed, so a message box shown after
    // that stays untranslated instead of reading freed memory.
    SetYellTranslator([language = QPointer<_language>(language_)](QWidget* form) {
        if (language)
            Discard(language->TranslateForm(form), "a language without the form keeps the built-in captions");
    });

    settings_.SetPlace(LAIR_USER);
    settings_.SetCompany(QStringLiteral("Sorvane"));
    settings_.SetApp(QStringLiteral("sorvane"));
    settings_.SetVer(QStringLiteral("0.0.5"));
    settings_.SetFirstRunId(QStringLiteral("Sentinels"));
    // A hive handed in must be in place before Loaded() and before LoadData reads the first value.
    if (platform_.Settings)
        settings_.SetHive(platform_.Settings);
    settings_.Loaded();
    ReportSettingsProblem();

    metrics_ = std::make_unique<_metrics>();
    metrics_->OnScreenChange = [this](_metrics& m) { AddScreenPosition(launchPosition_.x(), launchPosition_.y(), m.OldScreenX(), m.OldScreenY()); };
    // Kept only in docking mode. Shutdown tests the same flag before it gives this area back, so
    // the two tests must stay alike.
    if (inputs_.DockingMode)
        savedWorkArea_ = metrics_->WorkArea();
    // Needed before the sentinels are plugged, since LinkSentinel builds each TGLIDER on this
    // board.
    board_ = std::make_unique<GliderBoard>(*platform_.Shell);
    hotkey_ = std::make_unique<_hotkey>(*platform_.Keys);
    hotkey_->OnHotkey = [this](_hotkey&) { KERNEL_OnHotKey(); };

    Trace(10, u"TPULSE.FormCreate: creating screen resolutions list");
    Trace(10, u"TPULSE.FormCreate: creating KSentinels list");
    Options = EngineOptions();
    LoadData();
    // The menu comes before the sentinels because LinkSentinel copies the actions that pop_ holds
    // at that moment to each glider, and before CompileMenu, which is given langMenu_.
    CreateMenu();
    CreateMainTray();
    // Made before the language is loaded, which translates it with the rest.
    optionsDialog_ = std::make_unique<TOPTIONS>(*this);
    language_->CompileMenu(langMenu_);
    igniter_->Step(Format(u"translating to: %s", languageFile_));
    LoadLanguage();
    Discard(language_->TranslateForm(igniter_->Window()), "a form without texts keeps its built-in captions");
    Trace(10, u"TPULSE.FormCreate: retrieving screen resolutions");
    RefreshScreenRes();

    // The order matters: plugging fills KSentinels, Init and Ignite read the stored values into
    // what was plugged, and UpdateOrder sorts last, when the Order values are known.
    PlugInternalSentinels();
    Init();
    Ignite();
    UpdateOrder();
    Trace(10, u"TPULSE.FormCreate: updating POP menu");
    UpdateHideCaption();
}

void TPULSE::LoadData()
{
    // The icon list: the built-in strip, replaced by skin/default.bmp only
    // when that holds a whole strip. A skin with fewer icons would leave the
    // speeders that show the missing ones without an icon.
    QString strip = QStringLiteral(":/sorvane/default.bmp");
    if (LoadIconStrip(museum_, 16, 16, clNone, strip) != _OK)
        TraceAssert(false, u"TPULSE.LoadData: no icon list in %s", strip);
    const QString skin = folders_.Skin + QStringLiteral("default.bmp");
    if (QFileInfo::exists(skin)) {
        QVector<QPixmap> icons;
        // Speeders address icons by index, so each index that was valid for the built-in strip
        // must stay valid. With 40 built-in icons a skin of 39 is refused and one of 41 is taken.
        // Loading into a separate list keeps museum_ whole when the skin is refused.
        if (LoadIconStrip(icons, 16, 16, clNone, skin) == _OK && icons.size() >= museum_.size()) {
            museum_ = icons;
            strip = skin;
        } else {
            Trace(0, u"TPULSE.LoadData: \"%s\" is damaged or holds fewer than %d icons of 16x16: the built-in icons stay", skin,
                  int(museum_.size()));
        }
    }
    Trace(20, u"TPULSE.LoadData: %d icons from %s", int(museum_.size()), strip);
    settings_.SetKey(QStringLiteral("Options"));
    // languageFile_ is passed as the default too, so a missing value leaves english.lng in place.
    languageFile_ = settings_.ReadString(QStringLiteral("Language"), languageFile_);
}

// A settings file that cannot be written is named once, on the trace and in
// a message box that waits for no answer. The file itself is left as it is:
// one that can be read still gives the user's layout.
void TPULSE::ReportSettingsProblem()
{
    const QString problem = SharedHiveProblem(settings_.Place());
    if (problem.isEmpty())
        return;
    // Open() tells the two cases apart: the stored layout was read and only saving fails, or
    // nothing could be read and the first-run layout appears.
    const QString text = settings_.Open()
        ? QStringLiteral("The settings file cannot be written (%1). Your layout is shown, but changes will not be saved.").arg(problem)
        : QStringLiteral("The settings file cannot be used (%1). Sorvane starts with its first-run layout; changes will not be saved.").arg(problem);
    Trace(0, u"TPULSE.FormCreate: %s", text);
    Discard(KERNEL_YellWarning(nullptr, QStringLiteral("Sorvane"), text), "a non-modal window answers at once");
}

// The stored language, or english.lng of the data folder when the stored
// file cannot be loaded or holds no texts: the engine never runs without one.
void TPULSE::LoadLanguage()
{
    // A file that loads but has no texts counts as a failure, as it would leave the captions
    // without a translation.
    if (language_->KERNEL_Load(languageFile_) == _OK && language_->TextCount() > 0)
        return;
    const QString fallback = folders_.Data + QStringLiteral("english.lng");
    // When the file that failed is english.lng itself, a second try gains nothing. Comparing
    // QFileInfo objects compares the file's location, so another spelling of the same path is
    // recognised too.
    if (QFileInfo(languageFile_) == QFileInfo(fallback))
        return;
    Trace(0, u"TPULSE.FormCreate: the language file \"%s\" could not be loaded: using \"%s\"", languageFile_, fallback);
    languageFile_ = fallback;
    Discard(language_->KERNEL_Load(languageFile_), "without english.lng too the built-in captions stay; the failure is asserted");
}

void TPULSE::PlugInternalSentinels()
{
    TraceScope trace(10, u"TPULSE.PlugInternalSentinels:");
    const auto& table = InternalSentinelTable();
    for (int index = 0; index < SENTINEL_KIND_COUNT; ++index) {
        // A skipped kind leaves no gap in KSentinels. With kind 1 unplugged, kind 2 follows kind 0
        // directly and gets list index 1, so a list index must not be used as a kind index.
        if (inputs_.UnpluggedSentinels.contains(index) || GetOsClass() < table[size_t(index)].minOsClass)
            continue;
        if (igniter_)
            igniter_->Step(LanguageText(kTextLoadingKind) + Format(u" %s", table[size_t(index)].name));
        if (LinkSentinel(index) != _OK) {
            TraceAssert(false, u"TPULSE.PlugInternalSentinels: %s: FAILED TO CREATE", table[size_t(index)].name);
            // One kind that cannot be created does not stop the others. Nothing was appended for
            // it, so back() is read only after a success.
            continue;
        }
        _sentinel* s = KSentinels.back();
        if (KSentinels.size() == 1) {
            s->Arrange(0, 0, -1, -1);
        } else {
            // Each sentinel is asked to start where the one before it ends: heights of 40 and 60
            // give the tops 0, 40 and 100.
            const _sentinel* previous = KSentinels[KSentinels.size() - 2];
            s->Arrange(0, previous->y() + previous->height(), -1, -1);
        }
    }
    if (igniter_)
        igniter_->Step(LanguageText(kTextStarting));
    trace.Result(int(KSentinels.size()));
}

namespace {
// The glider as its sentinel sees it.
class GliderWindow : public SentinelWindow {
public:
    // The glider is borrowed. LinkSentinel creates this adapter and ties its deletion to the
    // sentinel's destroyed signal.
    explicit GliderWindow(TGLIDER* glider) : glider_(glider) {}
    QRect WindowBounds() const override { return glider_->geometry(); }
    void SetWindowBounds(const QRect& bounds) override { glider_->setGeometry(bounds); }
    void ShowWindow() override { glider_->show(); }
    void HideWindow() override { glider_->hide(); }

private:
    TGLIDER* glider_;
};
} // namespace

_result TPULSE::LinkSentinel(int index)
{
    try {
        auto glider = std::make_unique<TGLIDER>(*board_);
        glider->setGeometry(0, 0, 0, 0);
        const SentinelKind& kind = InternalSentinelTable()[size_t(index)];
        // A kind without a create function fails quietly here. The glider is still held by the
        // unique_ptr and is deleted on return, as it is when something below throws before the
        // move into gliders_.
        if (!kind.create)
            return _ERROR;
        _sentinel* sentinel = kind.create(glider.get());
        glider->SetSentinel(sentinel);
        auto* window = new GliderWindow(glider.get());
        sentinel->SetGlider(window);
        // SentinelWindow is no child of any widget, so this connection is what frees it, exactly
        // when the sentinel that uses it is gone.
        QObject::connect(sentinel, &QObject::destroyed, [window] { delete window; });
        // These callbacks capture the sentinel by plain pointer. That holds because they are
        // stored in the glider the sentinel lives in.
        glider->IsArranging = [sentinel] { return sentinel->SplittingMark || sentinel->RearrangeMark; };
        glider->IsSplitting = [sentinel] { return sentinel->SplittingMark; };
        glider->CanResizeVertically = [sentinel] { return sentinel->IsHorizontal() && sentinel->SpeederCount() > 0; };
        glider->OnRightClick = [this, sentinel](QPoint inSentinel, QPoint onScreen) {
        Discard(BuildMenu(sentinel, inSentinel, onScreen), "a click outside a speeder shows the menu without its entries");
    };
        glider->OnBackColor = [sentinel](TColor color) { sentinel->SetBackColor(color); };
        if (pop_)
            glider->addActions(pop_->actions());
        // KSentinels gets a plain pointer and gliders_ the ownership. UpdateOrder and
        // ExchangeSentinels reorder only the first list, so equal indexes need not belong
        // together; GliderOf finds the pair.
        KSentinels.push_back(sentinel);
        gliders_.push_back(std::move(glider));
        return _OK;
    } catch (...) {
        TraceAssert(false, u"TPULSE.LinkSentinel(%s): instance not created", InternalSentinelTable()[size_t(index)].name);
        return _ERROR;
    }
}

void TPULSE::Init()
{
    // The key is selected first, so each sentinel's Init starts below "Sentinels".
    settings_.SetKey(QStringLiteral("Sentinels\\"));
    for (_sentinel* s : KSentinels)
        s->Init();
}

void TPULSE::Ignite()
{
    Discard(LoadOptions(), "missing settings keep their defaults");
}

void TPULSE::UpdateOrder()
{
    // A stable sort keeps the present sequence among equal numbers: Order values 2, 0, 0 become 0,
    // 0, 2 with the two zeros still in the sequence they were plugged.
    std::stable_sort(KSentinels.begin(), KSentinels.end(), [](const _sentinel* a, const _sentinel* b) { return a->Order < b->Order; });
    for (_sentinel* s : KSentinels)
        s->SortSpeedersByOrder();
}

// --- launching ------------------------------------------------------------------------------

_result TPULSE::Launch()
{
    const TraceScope trace(10, u"TPULSE.Launch:");
    // The state leaves SORV_STARTING at once, so a second call is refused before it can signal the
    // speeders again.
    if (state_ != SORV_STARTING) {
        TraceAssert(false, u"TPULSE.Launch: not in SORV_STARTING state");
        return _ERROR;
    }
    state_ = SORV_LAUNCHING;
    // Corrected before use and before the options dialog is filled, so both see the valid value: a
    // stored 7 becomes 2.
    if (Options.Priority > 3 || Options.Priority < 0)
        Options.Priority = 2;
    Discard(UpdatePriority(Options.Priority), "a refused priority is traced");
    TIMER.setInterval(Options.Update);
    connect(&TIMER, &QTimer::timeout, this, &TPULSE::TIMERTimer, Qt::UniqueConnection);
    Discard(hotkey_->SetHotVKey(Options.Hotkey), "a taken hot key is traced by the grabber");
    board_->SetStick(Options.Stick);
    board_->SetLock(Options.Lock);
    if (settings_.FirstRun())
        AddDefaultTray();
    mainTray_->SetVisible(Options.TrayIcon);
    optionsDialog_->Fill();

    // Every sentinel is ignited before the first full reading below, and each one gets
    // SIGNAL_IGNITE before SIGNAL_APPEAR.
    for (_sentinel* s : KSentinels) {
        Discard(s->OnCreateMainMenu(pop_), "a sentinel without menu entries adds none");
        s->SignalSpeeders(SIGNAL_IGNITE);
        s->SignalSpeeders(SIGNAL_APPEAR);
    }
    // Fills the sentinels with first values while their windows are still to be shown. No time has
    // passed for them yet, hence 0.
    RefreshPulse(0, true);
    launchPosition_ = QPoint(0, 0);
    Resume();
    // The progress window goes away before the gliders appear. After this UpdateIgnition can only
    // fail.
    igniter_.reset();

    Trace(15, u"TPULSE.Launch: setting visibility: Visible=%d", int(Options.Visible));
    const bool firstRun = settings_.FirstRun();
    for (_sentinel* s : KSentinels)
        ApplyWindowSettings(s);
    // Runs after ApplyWindowSettings, because it replaces the geometry that the stored bounds have
    // just given.
    if (firstRun)
        PlaceFirstRun();
    // Windows are shown where they belong, never first somewhere else.
    for (_sentinel* s : KSentinels)
        if (TGLIDER* glider = GliderOf(s))
            glider->setVisible(Options.Visible && !s->Options.Has(SENTINEL_HIDDEN));
    // The main loop's first turn makes the engine run.
    QTimer::singleShot(0, this, [this] {
        // If closing began before this turn, the state has moved on and must not go back to
        // SORV_RUNNING.
        if (state_ == SORV_LAUNCHING)
            state_ = SORV_RUNNING;
    });
    return _OK;
}

void TPULSE::ApplyWindowSettings(_sentinel* s)
{
    TGLIDER* glider = GliderOf(s);
    if (!glider)
        return;
    // The size must be settled first, as the next line reads it. A horizontal sentinel gets -1 for
    // its width, a vertical one its stored VerticalWidth.
    s->Arrange(0, 0, s->IsHorizontal() ? -1 : s->VerticalWidth, -1);
    // Only the position comes from the settings; the size is the one just arranged. A stored
    // corner (200,80) and an arranged size of 150x300 give a window at (200,80) of 150x300.
    glider->SetStoredBounds(QRect(s->StoredBounds.topLeft(), s->size()));
    Discard(glider->UpdateGlue(s->Glue), "window decoration is best effort; without X11 it does nothing");
    glider->SetBackColor(s->BackColor, true);
    Discard(glider->SetTransparency(s->Transparency, s->Opaque), "window decoration is best effort; without X11 it does nothing");
}

void TPULSE::PlaceFirstRun()
{
    // The first run: a column at the left screen edge, 150 pixels wide.
    int top = 0;
    for (_sentinel* s : KSentinels) {
        TGLIDER* glider = GliderOf(s);
        if (!glider || s->Options.Has(SENTINEL_HIDDEN))
            continue;
        // Set together with the geometry, since ApplyWindowSettings takes a vertical sentinel's
        // width from here.
        s->VerticalWidth = 150;
        s->Arrange(0, 0, 150, -1);
        glider->setGeometry(0, top, 150, s->height());
        // Adds the height the window really took, which can differ from the one asked for. Heights
        // of 120 and 90 put the next window at 210; a hidden sentinel is skipped and leaves no
        // gap.
        top += glider->height();
    }
}

// --- refreshing ---------------------------------------------------------------------------------

uint32_t TPULSE::TimeSinceLastTick() const { return GetTickCount() - lastTick_; }

void TPULSE::TIMERTimer()
{
    // Read once, before the refresh, and stored after it, so the time the refresh takes counts
    // towards the next tick. The unsigned difference survives the counter's wrap: from 0xFFFFFF00
    // to 0x100 it is 0x200, or 512 ms.
    const uint32_t now = GetTickCount();
    ++tickCounter_;
    RefreshPulse(now - lastTick_, false);
    lastTick_ = now;
}

void TPULSE::RefreshPulse(uint32_t elapsed, bool refuel)
{
    const TraceScope trace(25, u"TPULSE.RefreshPulse(%d,%d):", int(elapsed), int(refuel));
    // One reading of the machine per tick: every reader of performance data
    // shares it, and the process table is read once for all its users.
    const PerfTick tick(PerfProvider::Shared());
    processCache_.BeginRefresh();
    // The guard ends the cache refresh on every way out, an exception included. Being declared
    // after tick, it runs before tick is destroyed.
    const auto endRefresh = qScopeGuard([this] { processCache_.EndRefresh(); });
    for (_sentinel* s : KSentinels) {
        // Such a sentinel misses the first refuel in Launch as well as the ticks.
        if (s->Options.Has(SENTINEL_NO_PULSE))
            continue;
        if (refuel) {
            Trace(30, u"TPULSE.TIMERTimer: Refueling \"%s\"...", s->Name);
            Discard(s->RefuelPulse(), "speeders show their own failures");
        } else {
            Trace(30, u"TPULSE.TIMERTimer: Refreshing \"%s\"...", s->Name);
            Discard(s->RefreshPulse(elapsed), "speeders show their own failures");
        }
    }
}

_result TPULSE::UpdateIgnition(const QString& text)
{
    // Only a missing progress window is asserted. Early in Launch, when the window still exists
    // but the state has moved on, the call just returns _ERROR.
    if (state_ != SORV_STARTING || !igniter_) {
        if (!igniter_)
            TraceAssert(false, u"TPULSE.UpdateIgnition(%s): KIgniter=NIL", text);
        return _ERROR;
    }
    igniter_->Step(text);
    return _OK;
}

// --- shutting down -------------------------------------------------------------------------------

_result TPULSE::Shutdown()
{
    const TraceScope trace(10, u"TPULSE.Shutdown:");
    if (state_ == SORV_STOPPED || shutdownDone_)
        return _OK;
    // Set before the work starts, so a call that comes back in from one of the steps below returns
    // at once; state_ reads SORV_STOPPED only at the end.
    shutdownDone_ = true;
    // The timer stops first, or a tick could refresh speeders that have already been told to stop.
    Freeze();
    CloseDesigner();
    for (_sentinel* s : KSentinels) {
        Trace(10, u"TPULSE.Shutdown: stopping _sentinel: %s", s->Name);
        // Each sentinel gets both signals, stop and then shutdown, before the next one gets its
        // first.
        s->SignalSpeeders(SIGNAL_STOP);
        Trace(10, u"TPULSE.Shutdown: shutting down _sentinel: %s", s->Name);
        s->SignalSpeeders(SIGNAL_SHUTDOWN);
    }
    // Saving needs the sentinels, which still exist here; their windows are freed later, in the
    // destructor.
    Discard(SaveOptions(), "a failed save is asserted and traced inside");
    KTrayContainer.UnlinkAll();
    if (inputs_.DockingMode)
        Discard(metrics_->SetWorkArea(savedWorkArea_), "the window manager owns the work area");
    hotkey_->KERNEL_UnRegister();
    state_ = SORV_STOPPED;
    return _OK;
}

void TPULSE::FormClose()
{
    // Several sources can ask to close. The first one sets SORV_CLOSING before Shutdown runs, so
    // Running() already answers false meanwhile and later requests return here.
    if (state_ == SORV_CLOSING || state_ == SORV_STOPPED)
        return;
    state_ = SORV_CLOSING;
    Trace(10, u"Shutting down...");
    Discard(Shutdown(), "shutting down goes on whatever a step answers");
}

void TPULSE::KERNEL_LogOffQuery()
{
    // Asking changes nothing: a log-off that is cancelled must find a
    // working engine. The session's end runs Shutdown.
    Trace(10, u"TPULSE.WMShutdownQuery: answered yes");
}

// --- lookups ---------------------------------------------------------------------------------------

_sentinel* TPULSE::KERNEL_GetSentinel(int index) const
{
    // The index counts positions in the present order of KSentinels, so the same number can mean
    // another sentinel after a sort or an exchange.
    if (index < 0 || index >= int(KSentinels.size())) {
        TraceAssert(false, u"TPULSE.KERNEL_GetSentinel(%d): Index is inalid", index);
        return nullptr;
    }
    return KSentinels[size_t(index)];
}

int TPULSE::FindSentinel(const _sentinel* sentinel) const
{
    const auto it = std::find(KSentinels.begin(), KSentinels.end(), sentinel);
    // Not found is an ordinary answer here and is not asserted; ExchangeSentinels turns it into an
    // error.
    return it == KSentinels.end() ? -1 : int(it - KSentinels.begin());
}

_result TPULSE::ExchangeSentinels(_sentinel* a, _sentinel* b)
{
    if (!a || !b) {
        TraceAssert(false, u"TPULSE.ExchangeSentinels(%p,%p): NIL", static_cast<const void*>(a), static_cast<const void*>(b));
        return _ERROR;
    }
    const int i = FindSentinel(a), j = FindSentinel(b);
    if (i < 0 || j < 0) {
        TraceAssert(false, u"TPULSE.ExchangeSentinels(%p,%p): not found", static_cast<const void*>(a), static_cast<const void*>(b));
        return _ERROR;
    }
    // Only the list positions change. The Order values stay, so an UpdateOrder after this sorts by
    // the old numbers again.
    std::swap(KSentinels[size_t(i)], KSentinels[size_t(j)]);
    return _OK;
}

TGLIDER* TPULSE::GliderOf(const _sentinel* sentinel) const
{
    for (const auto& g : gliders_)
        if (g->Sentinel() == sentinel)
            return g.get();
    return nullptr;
}

// language_ is null until FormCreate has made it; a text asked for before that is an empty
// QString.
QString TPULSE::LanguageText(int index) const { return language_ ? language_->Text(index) : QString(); }

void TPULSE::TranslateForm(QWidget* form)
{
    if (language_)
        Discard(language_->TranslateForm(form), "a form the language file lacks keeps its own captions");
}

QPixmap TPULSE::MuseumIcon(int index) const
{
    // A wrong index costs only the icon: the caller gets a null QPixmap.
    if (index < 0 || index >= int(museum_.size())) {
        TraceAssert(false, u"TPULSE.GetMuseumBitmap(%p,%d): invalid input", static_cast<const void*>(this), index);
        return QPixmap();
    }
    return museum_[size_t(index)];
}

namespace {
template <class Role>
Role* FindKind(const std::vector<_sentinel*>& sentinels)
{
    // Looks for the role by dynamic_cast and not by position or kind, so sorting and unplugged
    // kinds do not matter. If several sentinels have the role, the first in the present order
    // wins.
    for (_sentinel* s : sentinels)
        if (auto* k = dynamic_cast<Role*>(s))
            return k;
    return nullptr;
}
} // namespace

AlertSink* TPULSE::FindAlert(uint32_t id)
{
    // The keeper's FindAlert demands a variable for the index; only the returned sink is used.
    int index = -1;
    auto* alerts = FindKind<AlertKeeper>(KSentinels);
    return alerts ? alerts->FindAlert(id, index) : nullptr;
}

LogSink* TPULSE::FindLog(uint32_t id)
{
    int index = -1;
    auto* logs = FindKind<LogKeeper>(KSentinels);
    return logs ? logs->FindLog(id, index) : nullptr;
}

// A null from FindAlert does not say whether the keeper itself is missing. This answers that
// question, and HasLogSentinel does the same for logs.
bool TPULSE::HasAlertSentinel() const { return FindKind<AlertKeeper>(KSentinels) != nullptr; }
bool TPULSE::HasLogSentinel() const { return FindKind<LogKeeper>(KSentinels) != nullptr; }

} // namespace sorvane
