/*
 * Turns the monitor's events into tree rows. Refuel starts a refresh, the handlers set in the
 * constructor add and delete rows while it runs, and Fill writes the cells whose flags are set.
 * The map from entry to row lets an event find its row without searching the tree. Rows hold no
 * values for sorting: comparison reads the entries themselves, so Refuel sorts once the refresh is
 * over.
 */
#include "qm_processview.h"

#include "qm_format.h"
#include "qm_units.h"

#include <QHeaderView>

namespace sorvane {

namespace {

// Borrows its entry, so the row must be gone before the monitor frees that entry.
class ProcessRow final : public QTreeWidgetItem {
public:
    explicit ProcessRow(_process* entry) : entry_(entry) {}
    _process* Entry() const { return entry_; }
    // The cast relies on the tree holding nothing but ProcessRow items, which OnProcessAdd
    // ensures. Column 2 gives key 1, PROCESS_SORT_CPU.
    bool operator<(const QTreeWidgetItem& other) const override
    {
        const auto& row = static_cast<const ProcessRow&>(other);
        const int column = treeWidget() ? treeWidget()->sortColumn() : 0;
        return _processmonitor::KERNEL_ENGINE_ProcessCompare(*entry_, *row.entry_, _processview::SortKeyOfColumn(column)) < 0;
    }

private:
    _process* entry_;
};

// Minus one means not counted and leaves the cell blank, while a real 0 is shown.
QString CountText(int count) { return count < 0 ? QString() : QString::number(count); }

} // namespace

_processview::_processview(QWidget* parent, PerfDataSource* source, const std::string& procRoot)
    : QTreeWidget(parent), monitor_(source, procRoot)
{
    setObjectName(QStringLiteral("ProcessVIEW"));
    setRootIsDecorated(false);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setColumnCount(int(PROCESS_COLUMNS.size()));
    QStringList captions;
    for (const _pcolumntemplate& column : PROCESS_COLUMNS)
        captions << QString::fromLatin1(column.Caption);
    setHeaderLabels(captions);
    for (int i = 0; i < int(PROCESS_COLUMNS.size()); ++i)
        setColumnWidth(i, PROCESS_COLUMNS[std::size_t(i)].Width);
    setSortingEnabled(true);
    sortByColumn(0, Qt::AscendingOrder);

    monitor_.SortKey = PROCESS_SORT_NAME;
    monitor_.OnBeginUpdate = [this] { setUpdatesEnabled(false); };
    monitor_.OnEndUpdate = [this] { setUpdatesEnabled(true); };
    // The row starts without text. It must be in the map before its change event, since Fill
    // ignores unknown entries.
    monitor_.OnProcessAdd = [this](_process* entry) {
        auto* row = new ProcessRow(entry);
        rows_[entry] = row;
        addTopLevelItem(row);
    };
    monitor_.OnProcessDelete = [this](_process* entry) {
        const auto found = rows_.find(entry);
        if (found == rows_.end())
            return;
        delete found->second;  // deselects and removes the row
        rows_.erase(found);
    };
    monitor_.OnProcessChange = [this](_process* entry, int flags) { Fill(entry, flags); };
}

_processview::~_processview()
{
    // The rows go with the widget; the monitor must not reach them then.
    monitor_.OnProcessDelete = nullptr;
    // Members die in reverse order, so the map is gone before the monitor's destructor runs.
    monitor_.OnBeginUpdate = monitor_.OnEndUpdate = nullptr;
}

_process* _processview::EntryOf(const QTreeWidgetItem* item)
{
    const auto* row = dynamic_cast<const ProcessRow*>(item);
    return row ? row->Entry() : nullptr;
}

_result _processview::Refuel()
{
    const _result r = monitor_.Refresh();
    // Column and direction come from the header, so the user's choice survives each refresh.
    sortItems(sortColumn(), header()->sortIndicatorOrder());
    return r;
}

// Cells without a flag keep their text: flags 0xA rewrite columns 2 and 4 only.
void _processview::Fill(_process* entry, int flags)
{
    const auto found = rows_.find(entry);
    if (found == rows_.end())
        return;
    QTreeWidgetItem* row = found->second;
    if (flags & PROCESS_CHANGE_NAME)
        row->setText(0, entry->Name);
    if (flags & PROCESS_CHANGE_PID)
        row->setText(1, entry->IsPseudo() ? QString() : QString::number(entry->Pid));
    // Shares under one percent stay blank: 0.73 truncates to 0.
    if (flags & PROCESS_CHANGE_CPU)
        row->setText(2, int(entry->Cpu) == 0 ? QString() : Format(u"%.2f", entry->Cpu));
    if (flags & PROCESS_CHANGE_PRIORITY)
        row->setText(3, QString::number(entry->PriorityClass));
    if (flags & PROCESS_CHANGE_WORKING_SET)
        row->setText(4, FormatSize(double(entry->WorkingSet)));
    if (flags & PROCESS_CHANGE_PEAK)
        row->setText(5, FormatSize(double(entry->PeakWorkingSet)));
    if (flags & PROCESS_CHANGE_THREADS)
        row->setText(6, QString::number(entry->Threads));
    if (flags & PROCESS_CHANGE_HANDLES)
        row->setText(7, QString::number(entry->Handles));
    if (flags & PROCESS_CHANGE_GDI)
        row->setText(8, CountText(entry->Gdi));
    if (flags & PROCESS_CHANGE_USER)
        row->setText(9, CountText(entry->User));
    if (flags & PROCESS_CHANGE_EXE)
        row->setText(10, entry->Exe);
}

} // namespace sorvane
