// _otree: a read-only tree that selects the pages of a page control (a
// QTabWidget), one top-level node per page with the page's caption (its tab
// text). The page control shows the tab of the active page only, so the tree
// is the way between pages; selecting a node, or any node below it, shows
// its top-level node's page and then calls OnChange.
//
// After a language change the pages' captions are translated and the tree
// re-reads them with UpdateNames; the language component does that when its
// file names the tree (any value), after the pages named before it.
#pragma once

#include <qm_core.h>
#include <qm_language.h>

#include <QPointer>
#include <QTabWidget>
#include <QTreeWidget>

#include <functional>

namespace sorvane {

class _otree : public QTreeWidget, public Translatable {
    Q_OBJECT
public:
    explicit _otree(QWidget* parent = nullptr);

    QTabWidget* Page() const { return page_; }
    void SetPage(QTabWidget* page);

    _result KERNEL_Init();
    _result UpdateNames();
    // A node was selected (also what the tree does on its own).
    void Change(QTreeWidgetItem* node);

    std::function<void(QTreeWidgetItem* node)> OnChange;

    // Translatable: re-reads the captions.
    void Translate(const QString&) override { Discard(UpdateNames(), "a missing page is asserted inside"); }

private:
    void ShowAllTabs();

    QPointer<QTabWidget> page_;
};

} // namespace sorvane
