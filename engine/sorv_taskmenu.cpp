/*
 * Turns the process table into nested menus, driven by Qt's aboutToShow signals. Compile()
 * refreshes and sorts the table and adds a bare sub-menu for each process, and CompileProcess()
 * fills one of them from the monitor's current data. A chosen entry goes through the act lambda to
 * KERNEL_Action(), which looks the process up anew instead of keeping a pointer from the time of
 * listing.
 */
#include "sorv_taskmenu.h"

#include "qm_format.h"
#include "qm_trace.h"
#include "sorv_engine.h"

#include <QAction>
#include <QMenu>
#include <QTimer>

namespace sorvane {

namespace {
// The other captions are offsets from this number: the priority classes take 189 to 192 and a
// single processor 195, right before the menu title's 196.
constexpr int kTextTerminate = 186;  // then kill, priority, four classes, affinity, all, one cpu
constexpr int kTextProcessesMenu = 196;
// The priority entries by tag (0 real-time … 3 idle) and the class each stands for.
constexpr int kPriorityClasses[] = {PRIORITY_CLASS_REALTIME, PRIORITY_CLASS_HIGH, PRIORITY_CLASS_NORMAL, PRIORITY_CLASS_IDLE};
} // namespace

// The menu is also the QObject parent, so this object is deleted with it at the latest. The cache
// may be null, but otherwise must live longer, as the destructor disconnects from it.
_taskmenu::_taskmenu(QMenu* menu, _processcache* cache) : QObject(menu), menu_(menu), cache_(cache)
{
    if (cache_)
        Discard(cache_->Connect(), "a table that cannot be read gives an empty menu");
    connect(menu_, &QMenu::aboutToShow, this, [this] { Discard(Compile(), "an empty menu says enough"); });
    // Actions run before the menu is gone; the list goes afterwards.
    connect(menu_, &QMenu::aboutToHide, this, [this] { QTimer::singleShot(0, this, &_taskmenu::KERNEL_Destroy); });
}

_taskmenu::~_taskmenu()
{
    if (cache_)
        Discard(cache_->Disconnect(), "connected at creation");
}

// The fallback serves both when no text provider is available and when the provider has an empty
// text for the index.
QString _taskmenu::Text(int index, const char* fallback) const
{
    EngineTexts* texts = Engine<EngineTexts>();
    const QString text = texts ? texts->LanguageText(index) : QString();
    return text.isEmpty() ? QString::fromUtf8(fallback) : text;
}

void _taskmenu::OnLanguageChanged()
{
    if (menu_)
        menu_->setTitle(Text(kTextProcessesMenu, "&processes"));
}

void _taskmenu::KERNEL_Destroy()
{
    // This runs from a zero timer, so the menu may have been opened again by then; the visibility
    // test keeps the new list from being wiped.
    if (menu_ && !menu_->isVisible())
        menu_->clear();
}

_result _taskmenu::Compile()
{
    const TraceScope trace(10, u"_taskmenu.Compile:");
    if (!cache_ || !cache_->Monitor()) {
        TraceAssert(false, u"_taskmenu.Compile: KProcessCache==NULL");
        return _ERROR;
    }
    // Cleared before the refresh, so a failed refresh leaves an empty menu and not the previous
    // list.
    menu_->clear();
    if (const _result r = cache_->Refresh(); r != _OK)
        return r;
    _processmonitor& monitor = *cache_->Monitor();
    // The table is shared, so order and exclusions are set again on each opening, before the
    // sorting, and not taken as found.
    monitor.SortOrder = 0;
    monitor.SetExclusion(QStringLiteral("_Total:Idle"));
    monitor.ExcludedPid = 0;
    monitor.KERNEL_Sort(PROCESS_SORT_NONE);
    monitor.KERNEL_Sort(SortKey);
    for (int i = 0; i < monitor.SortedCount(); ++i) {
        const _process& p = *monitor.KERNEL_GetItemSorted(i);
        QMenu* sub = menu_->addMenu(Format(u"%s (%d)", p.Name, p.Pid));
        // Copied, because p refers into the table, which may be refreshed before the sub-menu
        // opens.
        const QString name = p.Name;
        const int64_t pid = p.Pid, start = p.StartTime;
        connect(sub, &QMenu::aboutToShow, this, [this, sub, name, pid, start] { CompileProcess(sub, name, pid, start); });
    }
    return _OK;
}

void _taskmenu::CompileProcess(QMenu* sub, const QString& name, int64_t pid, int64_t startTime)
{
    sub->clear();
    const auto act = [this, name, pid, startTime](int action, int tag) {
        if (KERNEL_Action(name, pid, startTime, action, tag) != _OK && OnError)
            OnError(action);
    };
    // Null when the process has ended since it was listed. The entries are still built, with
    // nothing checked, and choosing one then fails in KERNEL_Action() and is reported.
    const _process* p = cache_ && cache_->Monitor() ? cache_->Monitor()->FindProcess(pid, startTime) : nullptr;

    connect(sub->addAction(Text(kTextTerminate, "&terminate...")), &QAction::triggered, this, [act] { act(TASK_TERMINATE, 0); });
    sub->addAction(Text(kTextTerminate + 1, "&kill..."))->setEnabled(false);

    QMenu* priority = sub->addMenu(Text(kTextTerminate + 2, "&priority"));
    const char* classes[] = {"&real-time", "&high", "&normal", "&idle"};
    for (int tag = 0; tag < 4; ++tag) {
        QAction* item = priority->addAction(Text(kTextTerminate + 3 + tag, classes[tag]));
        item->setCheckable(true);
        // A class that matches none of the four entries is shown as normal, tag 2, so a process
        // that was found has one entry checked.
        item->setChecked(p && (p->PriorityClass == kPriorityClasses[tag] ||
                               (tag == 2 && p->PriorityClass != PRIORITY_CLASS_REALTIME && p->PriorityClass != PRIORITY_CLASS_HIGH &&
                                p->PriorityClass != PRIORITY_CLASS_IDLE)));
        connect(item, &QAction::triggered, this, [act, tag] { act(TASK_PRIORITY, tag); });
    }

    // Every processor of the system, however many; a process bound to some
    // of them shows its lowest one checked.
    QMenu* affinity = sub->addMenu(Text(kTextTerminate + 7, "&affinity"));
    const CpuMask online = OnlineCpus();
    const CpuMask current = p ? p->Affinity() : CpuMask();
    QAction* all = affinity->addAction(Text(kTextTerminate + 8, "cpu: all"));
    all->setCheckable(true);
    all->setChecked(!current.Empty() && current == online);
    connect(all, &QAction::triggered, this, [act] { act(TASK_AFFINITY, -1); });
    // The words of the mask give the upper bound, 64 processors for each, and the loop skips those
    // not online. An empty mask gives no processor entries.
    const int highest = online.Lowest() < 0 ? 0 : int(online.Words().size() * 64);
    // Counted from 1, with 0 for none. A process bound to processors 2 and 5 gives 3 and checks
    // "cpu: 3"; one allowed on all online processors, or with an empty mask, gives 0.
    const int checked = !current.Empty() && !(current == online) ? current.Lowest() + 1 : 0;
    bool checkedFound = checked == 0;
    for (int cpu = 0; cpu < highest; ++cpu) {
        if (!online.Has(cpu))
            continue;
        QAction* item = affinity->addAction(Format(Text(kTextTerminate + 9, "cpu: %d"), cpu + 1));
        item->setCheckable(true);
        item->setChecked(cpu + 1 == checked);
        checkedFound |= cpu + 1 == checked;
        connect(item, &QAction::triggered, this, [act, cpu] { act(TASK_AFFINITY, cpu + 1); });
    }
    // Reached when the lowest processor in the process's mask is not online, so no entry could be
    // checked.
    if (!checkedFound)
        Trace(11, u"_taskmenu.Compile: invalid affinity CPU index: %d", checked);
}

// The meaning of tag depends on the action: 0 to 3 for a priority entry, and for affinity -1 for
// all processors or a number counted from 1.
_result _taskmenu::KERNEL_Action(const QString& name, int64_t pid, int64_t startTime, int action, int tag)
{
    const TraceScope trace(10, u"_taskmenu.KERNEL_Action:");
    _process* p = cache_ && cache_->Monitor() ? cache_->Monitor()->FindProcess(pid, startTime) : nullptr;
    // The name must match as well, since a process keeps its pid when it starts another program in
    // its place.
    if (!p || p->Name != name) {
        TraceAssert(false, u"_taskmenu.KERNEL_Action: Process \"%s (%d)\": NOT FOUND", name, pid);
        return _ERROR;
    }
    Trace(11, u"_taskmenu.KERNEL_Action: Process \"%s (%d)\": found", name, pid);
    switch (action) {
    case TASK_TERMINATE: return p->Terminate();
    case TASK_KILL: Trace(11, u"_taskmenu.KERNEL_Action: TASK_KILL: not supported "); return _OK;
    case TASK_PRIORITY: return p->SetPriority(tag);
    case TASK_AFFINITY: return p->SetAffinity(tag);
    default: return _ERROR;
    }
}

} // namespace sorvane
