/*
 * Gathers system-wide figures once per refresh and lets several readouts share them. The memory
 * and resource sentinels give their speeders a pointer to one status or totals record, which the
 * refresh fills before they show it. The kernel sentinel instead pushes each value into the
 * speeder whose kind matches the counter. Both performance readers work through callbacks that run
 * during Refresh, so what the callbacks need is set before that call and what they gathered is
 * used after it.
 */
#include "sorv_memory_kinds.h"

#include "perf_titles.h"
#include "qm_texts.h"
#include "qm_trace.h"
#include "sorv_engine.h"
#include "sorv_registry.h"

#include <QAction>
#include <QMenu>

namespace sorvane {

SORVANE_SENTINEL_KIND(2, _memsentinel, 0);
SORVANE_SENTINEL_KIND(3, _fsrsentinel, 0);
SORVANE_SENTINEL_KIND(15, _kernelsentinel, 7);

// --- memory -------------------------------------------------------------------------

_memsentinel::_memsentinel(QWidget* owner, const std::string& procRoot) : _sentinel(owner), status_(procRoot)
{
    Describe(KindName, kTextMemoryCaption, 1);
}

// The speeders refer to the status: they go first.
_memsentinel::~_memsentinel() { KillSpeeders(); }

// The RAM readout is created first because the menu's action looks for it at the front of the
// speeders. A speeder that could not be created is null and is skipped.
void _memsentinel::PlugSpeeders()
{
    _result r;
    if (auto* ram = CreateSpeeder<_sram>(QStringLiteral("ram"), r))
        ram->SetStatus(&status_);
    if (auto* swap = CreateSpeeder<_sswap>(QStringLiteral("swp"), r))
        swap->SetStatus(&status_);
}

_result _memsentinel::KERNEL_RefreshEngine(_speeder* speeder, uint32_t elapsed)
{
    Discard(_sentinel::KERNEL_RefreshEngine(speeder, elapsed), "the base only traces");
    // One reading serves both readouts, so it is done whichever speeder the refresh is for.
    status_.Read();
    return _OK;
}

_result _memsentinel::OnCreateMainMenu(QMenu* menu)
{
    if (!menu)
        return _ERROR;
    EngineTexts* texts = Engine<EngineTexts>();
    auto* item = new QAction(texts ? texts->LanguageText(kTextFreeRam) : QStringLiteral("free &RAM"), menu);
    item->setObjectName(QStringLiteral("FreeRamMENU"));
    item->setShortcut(QKeySequence(Qt::ALT | Qt::SHIFT | Qt::Key_Backspace));
    item->setShortcutContext(Qt::WindowShortcut);
    const QList<QAction*> items = menu->actions();
    // insertAction with a null position appends, which covers an empty menu.
    menu->insertAction(items.isEmpty() ? nullptr : items.front(), item);
    connect(item, &QAction::triggered, this, [this] {
        // The readout is looked up at each click, not kept from when the menu was made. With no
        // speeders, or another class in front, the click does nothing.
        if (auto* ram = Speeders().empty() ? nullptr : qobject_cast<_sram*>(Speeders().front()))
            Discard(ram->FreeRAM(), "a run that is still going keeps going");
    });
    return _OK;
}

// --- free system resources -------------------------------------------------------

_fsrsentinel::_fsrsentinel(QWidget* owner, PerfDataSource* source) : _sentinel(owner), reader_(source)
{
    Describe(KindName, kTextSystemResourcesCaption, 3, {SENTINEL_SPEEDER_ENGINE});
    // The scope is a text of two title numbers with a space between them, so one Refresh delivers
    // both objects.
    reader_.SetScope(QStringLiteral("%1 %2").arg(TITLE_PROCESSOR).arg(TITLE_OBJECTS));
    reader_.OnInstance = [this](int) { return OnInstance(); };
    reader_.OnCounter = [this](int counter, const uint8_t* data) { return OnCounter(counter, data); };
}

// The speeders point to totals_. Killing them in the destructor's body removes them before the
// members are destroyed.
_fsrsentinel::~_fsrsentinel() { KillSpeeders(); }

void _fsrsentinel::PlugSpeeders()
{
    _result r;
    const auto plug = [this, &r](_ssysresource* speeder) {
        if (speeder)
            speeder->SetTotals(&totals_);
    };
    plug(CreateSpeeder<_ssysusr32>(QStringLiteral("sysusr32"), r));
    plug(CreateSpeeder<_ssysgdi32>(QStringLiteral("sysgdi32"), r));
    plug(CreateSpeeder<_ssysthread>(QStringLiteral("systhread"), r));
    plug(CreateSpeeder<_ssysprocess>(QStringLiteral("sysprocess"), r));
    plug(CreateSpeeder<_ssyshandles>(QStringLiteral("syshandle"), r));
}

// Every processor instance but "_Total" is one idle thread.
_result _fsrsentinel::OnInstance()
{
    if (reader_.ObjectID == TITLE_PROCESSOR && reader_.InstanceName != u"_Total")
        ++processors_;
    return _OK;
}

_result _fsrsentinel::OnCounter(int counter, const uint8_t* data)
{
    // The scope also brings the processor object's counters; they are passed over with _OK, so the
    // reading goes on.
    if (reader_.ObjectID != TITLE_OBJECTS)
        return _OK;
    int64_t value = 0;
    // A value that cannot be read is skipped without ending the reading; Processes then keeps its
    // last figure.
    if (reader_.GetData(reader_.CurrentCounter, data, value) != _OK)
        return _OK;
    switch (counter) {
    case TITLE_PROCESSES: totals_.Processes = value; break;
    case TITLE_THREADS: tasks_ = value; break;
    case TITLE_FILE_HANDLES: totals_.Handles = value; break;
    default: break;
    }
    return _OK;
}

_result _fsrsentinel::KERNEL_RefreshEngine(_speeder* speeder, uint32_t elapsed)
{
    Discard(_sentinel::KERNEL_RefreshEngine(speeder, elapsed), "the base only traces");
    if (reader_.Dead())
        return _ERROR;
    // Both counts start again for each reading. OnInstance only adds to processors_, so without
    // this the number of processors would grow with each tick.
    tasks_ = processors_ = 0;
    totals_.Handles = _sresource::NoCount;  // unless the kernel tells
    // A failed reading returns before the sum below, so Threads keeps its last figure.
    if (const _result r = reader_.Refresh(); r != _OK)
        return r;
    // Summed only now, when both parts are complete: 412 tasks and 8 processors give 420 threads.
    totals_.Threads = tasks_ + processors_;
    return _OK;
}

// --- kernel objects --------------------------------------------------------------

_kernelsentinel::_kernelsentinel(QWidget* owner, PerfDataSource* source) : _sentinel(owner), reader_(source)
{
    Describe(KindName, kTextKernelObjectsCaption, 4, {SENTINEL_SPEEDER_ENGINE, SENTINEL_HIDDEN});
    reader_.SetScope(QString::number(TITLE_OBJECTS));
    reader_.OnCounter = [this](int counter, const uint8_t* data) { return OnCounter(counter, data); };
}

_kernelsentinel::~_kernelsentinel() { KillSpeeders(); }

void _kernelsentinel::PlugSpeeders()
{
    _result r;  // an unlinked speeder is left out
    CreateSpeeder<_sthread>(QStringLiteral("thread"), r);
    CreateSpeeder<_sprocesses>(QStringLiteral("process"), r);
    CreateSpeeder<_sevent>(QStringLiteral("event"), r);
    CreateSpeeder<_smutex>(QStringLiteral("mutex"), r);
    CreateSpeeder<_ssemaphore>(QStringLiteral("semaphore"), r);
    CreateSpeeder<_ssection>(QStringLiteral("sections"), r);
}

// Finds the speeder whose Kind() is this counter and stores the value there. A counter without a
// speeder is ignored, and a value that cannot be read leaves Current as it was.
_result _kernelsentinel::OnCounter(int counter, const uint8_t* data)
{
    for (_speeder* s : Speeders()) {
        auto* count = qobject_cast<_skernel*>(s);
        if (!count || count->Kind() != counter)
            continue;
        // While a refresh is for one speeder, the values of the others are left alone; a null
        // refreshing_ lets all through.
        if (refreshing_ && refreshing_ != count)
            return _OK;
        int64_t value = 0;
        if (reader_.GetData(reader_.CurrentCounter, data, value) == _OK)
            count->Current = value;
        return _OK;
    }
    return _OK;
}

_result _kernelsentinel::KERNEL_RefreshEngine(_speeder* speeder, uint32_t elapsed)
{
    if (reader_.Dead())
        return _ERROR;
    // Set only around Refresh, whose callbacks read it, and cleared before the result is tested,
    // so that a failed reading does not leave the filter on.
    refreshing_ = speeder;
    const _result r = reader_.Refresh();
    refreshing_ = nullptr;
    if (r != _OK)
        return r;
    // The base step runs only after a successful reading.
    return _sentinel::KERNEL_RefreshEngine(speeder, elapsed);
}

} // namespace sorvane
