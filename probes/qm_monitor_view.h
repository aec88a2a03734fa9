// _monitorview: the tree of every performance object, its instances and
// their counters, read from one snapshot of all objects ("Global"), for
// choosing a counter to watch. Objects are roots "(index) name", instances
// their children "[position] name", counters the leaves "index: name"
// (under the instance, or under the object when it has no instances).
//
// Each node carries its record by value — kind, object index, instance name,
// counter index, type and name — rather than pointers into the snapshot, so
// a node stays usable after the snapshot is gone and a meter can be made
// from it at any time. Selecting a node names it and gives its help text.
#pragma once

#include "qm_pulse.h"

#include <QTreeWidget>

#include <functional>

namespace sorvane {

enum _monviewart : int { MONVIEW_ICONED = 0 };
enum _monnodestyle : int { PSTYLE_OBJECT = 0, PSTYLE_INSTANCE = 1, PSTYLE_COUNTER = 2 };

struct MonitorNode {
    _monnodestyle Style = PSTYLE_OBJECT;
    int ObjectIndex = -1;
    int ObjectHelpIndex = 0;
    QString InstanceName;  // empty for an object without instances
    int CounterIndex = -1;
    int CounterHelpIndex = 0;
    uint32_t CounterType = 0;
    QString CounterName;
};

class _monitorview : public QTreeWidget {
    Q_OBJECT
public:
    // source: null for the program's shared performance data.
    explicit _monitorview(QWidget* parent = nullptr, PerfDataSource* source = nullptr);

    bool Iconed() const { return iconed_; }
    void SetIconed(bool on);

    std::function<void()> OnObjectSelect;
    std::function<void()> OnInstanceSelect;
    std::function<void()> OnCounterSelect;

    // Fills the tree anew from a fresh snapshot; _ERROR while a fill runs.
    _result Reload();
    // The record of a node; false for a node without one.
    static bool Record(const QTreeWidgetItem* item, MonitorNode& node);
    const QString& SelectedName() const { return selectedName_; }
    const QString& SelectedHelp() const { return selectedHelp_; }

private:
    void Changed();
    QTreeWidgetItem* AddNode(QTreeWidgetItem* parent, const QString& text, const MonitorNode& node);

    _pulse reader_;
    bool busy_ = false;
    bool iconed_ = true;
    QTreeWidgetItem* object_ = nullptr;
    QTreeWidgetItem* instance_ = nullptr;
    MonitorNode current_;
    QString selectedName_;
    QString selectedHelp_;
};

} // namespace sorvane

Q_DECLARE_METATYPE(sorvane::MonitorNode)
