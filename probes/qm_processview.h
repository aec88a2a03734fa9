// _processview: the list of every process with its columns, over a private
// monitor of its own (sort key 10), for the Process sentinel's designer
// page. The monitor's events keep the rows: a row per entry, added, filled
// by the change flags and removed as the table changes. Clicking a column
// sorts by it with the monitor's comparison.
#pragma once

#include "qm_process.h"

#include <QTreeWidget>

#include <unordered_map>

namespace sorvane {

class _processview : public QTreeWidget {
    Q_OBJECT
public:
    _processview(QWidget* parent, PerfDataSource* source, const std::string& procRoot);
    ~_processview() override;

    _processmonitor& Monitor() { return monitor_; }
    // Reads the table again and updates the rows.
    _result Refuel();
    // The entry of a row (null for none).
    static _process* EntryOf(const QTreeWidgetItem* item);
    // The sort key of a column: column 0 the name, column k key k − 1.
    static int SortKeyOfColumn(int column) { return column == 0 ? PROCESS_SORT_NAME : column - 1; }

private:
    void Fill(_process* entry, int flags);

    _processmonitor monitor_;
    std::unordered_map<const _process*, QTreeWidgetItem*> rows_;
};

} // namespace sorvane
