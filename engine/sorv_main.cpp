#include "sorv_main.h"

#include "qm_args.h"
#include "qm_hotkey.h"
#include "qm_language.h"
#include "qm_metrics.h"
#include "qm_system.h"
#include "qm_trace.h"
#include "draw_icons.h"
#include "sorv_registry.h"
#include "sorv_glider.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace sorvane {

// --- command line ------------------------------------------------------------------

_result ParseSorvaneInputs(const QStringList& arguments, SorvaneInputs& inputs)
{
    Trace(10, u"ParseSorvaneInputs: <-");
    Trace(20, u"ParseSorvaneInputs: argc=%d", int(arguments.size()));
    inputs.UnlinkedSpeeders.clear();
    inputs.ThreadedDrives = 2;
    const ParsedInputs parsed = ParseInputs(arguments, arguments.value(0));
    if (parsed.result != ARGS_OK)
        return _OK;  // a command line that cannot be read is ignored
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
                if (ParseBoolean(item.value, docking) != _OK) {
                    TraceAssert(false, u"ParseSorvaneInputs: invalid boolean for %s", item.name);
                    return _ERROR;
                }
                inputs.DockingMode = docking;
            } else {
                TraceAssert(false, u"ParseSorvaneInputs: argv[%d]: unknown option: %s", position, item.name);
            }
            break;
        case INPUT_TRACE: {
            const auto level = ParseInteger(item.value);
            if (!level)
                TraceAssert(false, u"ParseSorvaneInputs: Debug level invalid");
            if (_debug* d = _debug::Instance()) {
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
    if (!QFileInfo(base + QStringLiteral("data")).isDir())
        base = QDir::cleanPath(exeDir.absoluteFilePath(QStringLiteral("../share/sorvane"))) + u'/';
    return {base, base + QStringLiteral("data/"), base + QStringLiteral("skin/"), base + QStringLiteral("help/")};
}

EnginePlatform EnginePlatform::Native() { return {&DisplayModes::Native(), &KeyGrabber::Native(), &WindowShell::Native()}; }

// --- the progress window --------------------------------------------------------------

_ignite::_ignite() = default;
_ignite::~_ignite() { delete window_; }

void _ignite::Show()
{
    window_ = new QWidget(nullptr, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    window_->setObjectName(QStringLiteral("TIGNITE"));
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
    if (QScreen* screen = QGuiApplication::primaryScreen())
        window_->move(screen->geometry().center() - QPoint(183, 22));
    window_->show();
}

void _ignite::SetSteps(int steps)
{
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
    bar_->setValue(std::min(bar_->value() + 1, bar_->maximum()));
    label_->repaint();
}

// --- creation ------------------------------------------------------------------------------

TPULSE::TPULSE(const SorvaneInputs& inputs, const EngineFolders& folders, const EnginePlatform& platform)
    : inputs_(inputs), folders_(folders), platform_(platform)
{
    FormCreate();
}

TPULSE::~TPULSE()
{
    TIMER.stop();
    // The sentinels live in their windows; the windows go first.
    KSentinels.clear();
    gliders_.clear();
    delete pop_;
    Withdraw();
}

void TPULSE::FormCreate()
{
    Trace(10, u"TPULSE.FormCreate: <-");
    state_ = SORV_STARTING;
    lastTick_ = GetTickCount();
    igniter_ = std::make_unique<_ignite>();
    igniter_->Show();
    igniter_->SetSteps(60);
    RestorePerf32();

    language_ = new _language(this);
    language_->SetFolder(folders_.Data);
    languageFile_ = folders_.Data + QStringLiteral("english.lng");
    language_->OnChange = [this] { OnLanguageChanged(); };

    settings_.SetPlace(LAIR_USER);
    settings_.SetCompany(QStringLiteral("Sorvane"));
    settings_.SetApp(QStringLiteral("sorvane"));
    settings_.SetVer(QStringLiteral("0.0.5"));
    settings_.SetFirstRunId(QStringLiteral("Sentinels"));
    if (platform_.Settings)
        settings_.SetHive(platform_.Settings);
    settings_.Loaded();

    metrics_ = std::make_unique<_metrics>();
    metrics_->OnScreenChange = [this](_metrics& m) { AddScreenPosition(launchPosition_.x(), launchPosition_.y(), m.OldScreenX(), m.OldScreenY()); };
    if (inputs_.DockingMode)
        savedWorkArea_ = metrics_->WorkArea();
    board_ = std::make_unique<GliderBoard>(*platform_.Shell);
    hotkey_ = std::make_unique<_hotkey>(*platform_.Keys);
    hotkey_->OnHotkey = [this](_hotkey&) { KERNEL_OnHotKey(); };

    Trace(10, u"TPULSE.FormCreate: creating screen resolutions list");
    Trace(10, u"TPULSE.FormCreate: creating KSentinels list");
    Options = EngineOptions();
    LoadData();
    CreateMenu();
    language_->CompileMenu(langMenu_);
    igniter_->Step(Format(u"translating to: %s", languageFile_));
    language_->KERNEL_Load(languageFile_);
    language_->TranslateForm(igniter_->Window());
    Trace(10, u"TPULSE.FormCreate: retrieving screen resolutions");
    RefreshScreenRes();

    PlugInternalSentinels();
    Init();
    Ignite();
    UpdateOrder();
    Trace(10, u"TPULSE.FormCreate: updating POP menu");
    UpdateHideCaption();
    Trace(10, u"TPULSE.FormCreate: ->");
}

void TPULSE::LoadData()
{
    // The icon list: skin/default.bmp when present, else the built-in strip.
    QString strip = folders_.Skin + QStringLiteral("default.bmp");
    if (!QFileInfo::exists(strip))
        strip = QStringLiteral(":/sorvane/default.bmp");
    if (LoadIconStrip(museum_, 16, 16, clNone, strip) != _OK)
        TraceAssert(false, u"TPULSE.LoadData: no icon list in %s", strip);
    Trace(20, u"TPULSE.LoadData: %d icons from %s", int(museum_.size()), strip);
    settings_.SetKey(QStringLiteral("Options"));
    languageFile_ = settings_.ReadString(QStringLiteral("Language"), languageFile_);
}

void TPULSE::PlugInternalSentinels()
{
    Trace(10, u"TPULSE.PlugInternalSentinels: <-");
    const auto& table = InternalSentinelTable();
    for (int index = 0; index < SENTINEL_KIND_COUNT; ++index) {
        if (inputs_.UnpluggedSentinels.contains(index) || GetOsClass() < table[size_t(index)].minOsClass)
            continue;
        if (igniter_)
            igniter_->Step(LanguageText(151) + Format(u" %s", table[size_t(index)].name));
        if (LinkSentinel(index) != _OK) {
            TraceAssert(false, u"TPULSE.PlugInternalSentinels: %s: FAILED TO CREATE", table[size_t(index)].name);
            continue;
        }
        _sentinel* s = KSentinels.back();
        if (KSentinels.size() == 1) {
            s->Arrange(0, 0, -1, -1);
        } else {
            const _sentinel* previous = KSentinels[KSentinels.size() - 2];
            s->Arrange(0, previous->y() + previous->height(), -1, -1);
        }
    }
    if (igniter_)
        igniter_->Step(LanguageText(152));
    Trace(10, u"TPULSE.PlugInternalSentinels: -> %d", int(KSentinels.size()));
}

namespace {
// The glider as its sentinel sees it.
class GliderWindow : public SentinelWindow {
public:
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
        if (!kind.create)
            return _ERROR;
        _sentinel* sentinel = kind.create(glider.get());
        glider->SetSentinel(sentinel);
        auto* window = new GliderWindow(glider.get());
        sentinel->SetGlider(window);
        QObject::connect(sentinel, &QObject::destroyed, [window] { delete window; });
        glider->IsArranging = [sentinel] { return sentinel->SplittingMark || sentinel->RearrangeMark; };
        glider->IsSplitting = [sentinel] { return sentinel->SplittingMark; };
        glider->CanResizeVertically = [sentinel] { return sentinel->IsHorizontal() && sentinel->SpeederCount() > 0; };
        glider->OnRightClick = [this, sentinel](QPoint inSentinel, QPoint onScreen) { BuildMenu(sentinel, inSentinel, onScreen); };
        glider->OnBackColor = [sentinel](TColor color) { sentinel->SetBackColor(color); };
        if (pop_)
            glider->addActions(pop_->actions());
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
    settings_.SetKey(QStringLiteral("Sentinels\\"));
    for (_sentinel* s : KSentinels)
        s->Init();
}

void TPULSE::Ignite()
{
    LoadOptions();
}

void TPULSE::UpdateOrder()
{
    std::stable_sort(KSentinels.begin(), KSentinels.end(), [](const _sentinel* a, const _sentinel* b) { return a->Order < b->Order; });
    for (_sentinel* s : KSentinels)
        s->SortSpeedersByOrder();
}

// --- launching ------------------------------------------------------------------------------

_result TPULSE::Launch()
{
    Trace(10, u"TPULSE.Launch: <-");
    if (state_ != SORV_STARTING) {
        TraceAssert(false, u"TPULSE.Launch: not in SORV_STARTING state");
        return _ERROR;
    }
    state_ = SORV_LAUNCHING;
    if (Options.Priority > 3 || Options.Priority < 0)
        Options.Priority = 2;
    UpdatePriority(Options.Priority);
    TIMER.setInterval(Options.Update);
    connect(&TIMER, &QTimer::timeout, this, &TPULSE::TIMERTimer, Qt::UniqueConnection);
    hotkey_->SetHotVKey(Options.Hotkey);
    board_->SetStick(Options.Stick);
    board_->SetLock(Options.Lock);

    for (_sentinel* s : KSentinels) {
        s->OnCreateMainMenu(pop_);
        s->SignalSpeeders(SIGNAL_IGNITE);
        s->SignalSpeeders(SIGNAL_APPEAR);
    }
    RefreshPulse(0, true);
    launchPosition_ = QPoint(0, 0);
    Resume();
    igniter_.reset();

    Trace(15, u"TPULSE.Launch: setting visibility: Visible=%d", int(Options.Visible));
    const bool firstRun = settings_.FirstRun();
    for (_sentinel* s : KSentinels)
        ApplyWindowSettings(s);
    if (firstRun)
        PlaceFirstRun();
    // Windows are shown where they belong, never first somewhere else.
    for (_sentinel* s : KSentinels)
        if (TGLIDER* glider = GliderOf(s))
            glider->setVisible(Options.Visible && !s->Options.Has(SENTINEL_HIDDEN));
    // The main loop's first turn makes the engine run.
    QTimer::singleShot(0, this, [this] {
        if (state_ == SORV_LAUNCHING)
            state_ = SORV_RUNNING;
    });
    Trace(10, u"TPULSE.Launch: ->");
    return _OK;
}

void TPULSE::ApplyWindowSettings(_sentinel* s)
{
    TGLIDER* glider = GliderOf(s);
    if (!glider)
        return;
    s->Arrange(0, 0, s->IsHorizontal() ? -1 : s->VerticalWidth, -1);
    QRect bounds = s->StoredBounds;
    bounds.setSize(s->size());
    glider->setGeometry(bounds);
    glider->UpdateGlue(s->Glue);
    glider->SetBackColor(s->BackColor, true);
    glider->SetTransparency(s->Transparency, s->Opaque);
}

void TPULSE::PlaceFirstRun()
{
    // The first run: a column at the left screen edge, 150 pixels wide.
    int top = 0;
    for (_sentinel* s : KSentinels) {
        TGLIDER* glider = GliderOf(s);
        if (!glider || s->Options.Has(SENTINEL_HIDDEN))
            continue;
        s->VerticalWidth = 150;
        s->Arrange(0, 0, 150, -1);
        glider->setGeometry(0, top, 150, s->height());
        top += glider->height();
    }
}

// --- refreshing ---------------------------------------------------------------------------------

uint32_t TPULSE::TimeSinceLastTick() const { return GetTickCount() - lastTick_; }

void TPULSE::TIMERTimer()
{
    const uint32_t now = GetTickCount();
    ++tickCounter_;
    RefreshPulse(now - lastTick_, false);
    lastTick_ = now;
}

void TPULSE::RefreshPulse(uint32_t elapsed, bool refuel)
{
    Trace(25, u"TPULSE.RefreshPulse(%d,%d): <-", int(elapsed), int(refuel));
    for (_sentinel* s : KSentinels) {
        if (s->Options.Has(SENTINEL_NO_PULSE))
            continue;
        if (refuel) {
            Trace(30, u"TPULSE.TIMERTimer: Refueling \"%s\"...", s->Name);
            s->RefuelPulse();
        } else {
            Trace(30, u"TPULSE.TIMERTimer: Refreshing \"%s\"...", s->Name);
            s->RefreshPulse(elapsed);
        }
    }
    Trace(25, u"TPULSE.RefreshPulse(%d,%d): ->", int(elapsed), int(refuel));
}

_result TPULSE::UpdateIgnition(const QString& text)
{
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
    Trace(10, u"TPULSE.Shutdown: <-");
    if (state_ == SORV_STOPPED || shutdownDone_)
        return _OK;
    shutdownDone_ = true;
    Freeze();
    for (_sentinel* s : KSentinels) {
        Trace(10, u"TPULSE.Shutdown: stopping _sentinel: %s", s->Name);
        s->SignalSpeeders(SIGNAL_STOP);
        Trace(10, u"TPULSE.Shutdown: shutting down _sentinel: %s", s->Name);
        s->SignalSpeeders(SIGNAL_SHUTDOWN);
    }
    SaveOptions();
    if (inputs_.DockingMode)
        metrics_->SetWorkArea(savedWorkArea_);
    hotkey_->KERNEL_UnRegister();
    state_ = SORV_STOPPED;
    Trace(10, u"TPULSE.Shutdown: ->");
    return _OK;
}

void TPULSE::FormClose()
{
    if (state_ == SORV_CLOSING || state_ == SORV_STOPPED)
        return;
    state_ = SORV_CLOSING;
    Trace(10, u"Shutting down...");
    Shutdown();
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
    if (index < 0 || index >= int(KSentinels.size())) {
        TraceAssert(false, u"TPULSE.KERNEL_GetSentinel(%d): Index is inalid", index);
        return nullptr;
    }
    return KSentinels[size_t(index)];
}

int TPULSE::FindSentinel(const _sentinel* sentinel) const
{
    const auto it = std::find(KSentinels.begin(), KSentinels.end(), sentinel);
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

QString TPULSE::LanguageText(int index) const { return language_ ? language_->Text(index) : QString(); }

QPixmap TPULSE::MuseumIcon(int index) const
{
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
    for (_sentinel* s : sentinels)
        if (auto* k = dynamic_cast<Role*>(s))
            return k;
    return nullptr;
}
} // namespace

AlertSink* TPULSE::FindAlert(uint32_t id)
{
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

bool TPULSE::HasAlertSentinel() const { return FindKind<AlertKeeper>(KSentinels) != nullptr; }
bool TPULSE::HasLogSentinel() const { return FindKind<LogKeeper>(KSentinels) != nullptr; }

} // namespace sorvane
