/*
 * Keeps a tree and a tab widget in step by index: top-level node i stands for page i. KERNEL_Init
 * rebuilds the nodes from the tabs; after that, selecting a node runs Change, which climbs to its
 * top-level node and swaps the visible tab. Pages added later get no node until KERNEL_Init runs
 * again.
 */
#include "qm_options_tree.h"

#include <qm_trace.h>

#include <QHeaderView>
#include <QSignalBlocker>

namespace sorvane {

_otree::_otree(QWidget* parent) : QTreeWidget(parent)
{
    setHeaderHidden(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    connect(this, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* node) {
        if (node)
            Change(node);
    });
}

void _otree::ShowAllTabs()
{
    if (!page_)
        return;
    for (int i = 0; i < page_->count(); ++i)
        page_->setTabVisible(i, true);
}

void _otree::SetPage(QTabWidget* page)
{
    if (page == page_)
        return;
    // The old page control gets its hidden tabs back before the tree lets go of it.
    ShowAllTabs();
    page_ = page;
    Discard(KERNEL_Init(), "a missing page is asserted inside");
}

_result _otree::KERNEL_Init()
{
    if (TraceAssert(page_, u"_otree.KERNEL_Init: KPage==NIL") != DEBUG_OK)
        return _ERROR;
    // Blocked signals keep clear and setCurrentItem from running Change, and so OnChange, during
    // the rebuild.
    const QSignalBlocker quiet(this);
    setUpdatesEnabled(false);
    clear();
    for (int i = 0; i < page_->count(); ++i)
        addTopLevelItem(new QTreeWidgetItem(QStringList(page_->tabText(i))));
    if (page_->count() > 0) {
        // Page 0 becomes current before the others are hidden, because hiding the current tab
        // would make the tab widget pick another by itself.
        page_->setTabVisible(0, true);
        page_->setCurrentIndex(0);
        for (int i = 1; i < page_->count(); ++i)
            page_->setTabVisible(i, false);
        setCurrentItem(topLevelItem(0));
    }
    setUpdatesEnabled(true);
    return _OK;
}

void _otree::Change(QTreeWidgetItem* node)
{
    Trace(20, u"_otree.Change: Node=%p", static_cast<const void*>(node));
    if (TraceAssert(page_, u" _otree.Change: KPage==NIL") != DEBUG_OK || !node)
        return;
    QTreeWidgetItem* top = node;
    while (top->parent())
        top = top->parent();
    const int index = indexOfTopLevelItem(top);
    if (TraceAssert(index >= 0 && index < page_->count(), u"_otree.Change: Tn.Index=%d has no corresponding Page (max Page=%d)",
                    index, page_->count())
        != DEBUG_OK)
        return;
    const int active = page_->currentIndex();
    if (index != active) {
        // The new tab is shown and selected before the old one is hidden, for the same reason as
        // in KERNEL_Init. Moving between nodes under one page skips this swap but still calls
        // OnChange.
        page_->setTabVisible(index, true);
        page_->setCurrentIndex(index);
        if (active >= 0)
            page_->setTabVisible(active, false);
    }
    if (OnChange)
        OnChange(node);
}

_result _otree::UpdateNames()
{
    if (TraceAssert(page_, u"_otree.UpdateNames: KPage==NIL") != DEBUG_OK)
        return _ERROR;
    setUpdatesEnabled(false);
    // Only the texts change, so nodes, child nodes and the selection survive.
    for (int i = 0; i < topLevelItemCount(); ++i) {
        if (TraceAssert(i < page_->count(), u"_otree.UpdateNames: Index: %d: NO ASSIGNED TTabSheet", i) != DEBUG_OK)
            break;
        topLevelItem(i)->setText(0, page_->tabText(i));
    }
    setUpdatesEnabled(true);
    return _OK;
}

} // namespace sorvane
