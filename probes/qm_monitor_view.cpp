/*
 * Fills the tree while reader_ walks a snapshot: the object, instance and counter callbacks add
 * one node per call, and current_, object_ and instance_ carry the enclosing object and instance
 * from one callback to the next. The code therefore relies on an object being reported before its
 * instances, and an instance before its counters. Each node stores its own MonitorNode, from which
 * Changed later takes the name and help text before it calls the handler for that kind of node.
 */
#include "qm_monitor_view.h"

#include "qm_trace.h"

#include <QStyle>

namespace sorvane {

namespace {
constexpr int kRecordRole = Qt::UserRole + 1;
} // namespace

_monitorview::_monitorview(QWidget* parent, PerfDataSource* source) : QTreeWidget(parent), reader_(source)
{
    setHeaderHidden(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    reader_.SetScope(QStringLiteral("Global"));
    reader_.SetDataSize(60000);
    reader_.OnObject = [this](int) {
        const PerfObjectType* o = reader_.CurrentObject;
        // Starting from a blank record keeps Style at PSTYLE_OBJECT and leaves only the two object
        // indexes set; instance and counter nodes copy this record and overwrite the rest.
        current_ = {};
        current_.ObjectIndex = int(o->ObjectNameTitleIndex);
        current_.ObjectHelpIndex = int(o->ObjectHelpTitleIndex);
        object_ = AddNode(nullptr, QStringLiteral("(%1) %2").arg(current_.ObjectIndex).arg(reader_.ObjectName), current_);
        instance_ = nullptr;
        return _OK;
    };
    reader_.OnInstance = [this](int) {
        MonitorNode node = current_;
        node.Style = PSTYLE_INSTANCE;
        node.InstanceName = reader_.InstanceName;
        instance_ = AddNode(object_, QStringLiteral("[%1] %2").arg(reader_.InstanceIndex).arg(reader_.InstanceName), node);
        return _OK;
    };
    reader_.OnCounter = [this](int, const uint8_t* data) {
        if (!data) {
            TraceAssert(false, u"_monitorview.OnCounter: PCounterData==NIL");
            return _ERROR;
        }
        const PerfCounterDefinition* c = reader_.CurrentCounter;
        MonitorNode node = current_;
        node.Style = PSTYLE_COUNTER;
        node.InstanceName = reader_.CurrentInstance ? reader_.InstanceName : QString();
        node.CounterIndex = int(c->CounterNameTitleIndex);
        node.CounterHelpIndex = int(c->CounterHelpTitleIndex);
        node.CounterType = c->CounterType;
        node.CounterName = reader_.CounterName;
        AddNode(reader_.CurrentInstance ? instance_ : object_, QStringLiteral("%1: %2").arg(node.CounterIndex).arg(node.CounterName), node);
        return _OK;
    };
    connect(this, &QTreeWidget::currentItemChanged, this, [this] { Changed(); });
}

void _monitorview::SetIconed(bool on)
{
    // AddNode attaches icons only while this is set, so nodes added without icons stay bare until
    // the next Reload; switching off merely shrinks existing icons to nothing.
    iconed_ = on;
    setIconSize(on ? QSize(16, 16) : QSize(0, 0));
}

QTreeWidgetItem* _monitorview::AddNode(QTreeWidgetItem* parent, const QString& text, const MonitorNode& node)
{
    auto* item = parent ? new QTreeWidgetItem(parent, {text}) : new QTreeWidgetItem(this, {text});
    item->setData(0, kRecordRole, QVariant::fromValue(node));
    if (iconed_) {
        // Indexed by Style, so the order must follow _monnodestyle: 0 object, 1 instance, 2
        // counter.
        static const QStyle::StandardPixmap kIcons[] = {QStyle::SP_DirIcon, QStyle::SP_FileDialogDetailedView, QStyle::SP_FileIcon};
        item->setIcon(0, style()->standardIcon(kIcons[node.Style]));
    }
    return item;
}

bool _monitorview::Record(const QTreeWidgetItem* item, MonitorNode& node)
{
    // An item without a record returns an invalid variant, which cannot convert; node is then left
    // untouched.
    if (!item || !item->data(0, kRecordRole).canConvert<MonitorNode>())
        return false;
    node = item->data(0, kRecordRole).value<MonitorNode>();
    return true;
}

_result _monitorview::Reload()
{
    if (busy_) {
        TraceAssert(false, u"_monitorview.Reload: Busy...");
        return _ERROR;
    }
    busy_ = true;
    setUpdatesEnabled(false);
    clear();
    // clear() has deleted the items these pointed to, so they must not be used as parents again.
    object_ = instance_ = nullptr;
    const _result r = reader_.Refresh();
    setUpdatesEnabled(true);
    busy_ = false;
    return r;
}

void _monitorview::Changed()
{
    MonitorNode node;
    // There is no current item once the tree is emptied; the last name and help text then stay as
    // they were.
    if (!currentItem())
        return;
    if (!Record(currentItem(), node)) {
        TraceAssert(false, u"_monitorview.Change: Node.Data==NIL");
        return;
    }
    switch (node.Style) {
    case PSTYLE_OBJECT:
        selectedName_ = _pulse::GetName(node.ObjectIndex);
        selectedHelp_ = _pulse::GetHelp(node.ObjectHelpIndex);
        if (OnObjectSelect)
            OnObjectSelect();
        return;
    case PSTYLE_INSTANCE:
        // An instance has no title index to look up, so its name comes from the record, and the
        // help of the earlier selection is cleared.
        selectedName_ = node.InstanceName;
        selectedHelp_.clear();
        if (OnInstanceSelect)
            OnInstanceSelect();
        return;
    case PSTYLE_COUNTER:
        selectedName_ = _pulse::GetName(node.CounterIndex);
        selectedHelp_ = _pulse::GetHelp(node.CounterHelpIndex);
        if (OnCounterSelect)
            OnCounterSelect();
        return;
    }
}

} // namespace sorvane
