// TStickyWIZARD: the sticky windows editor of the virtual desks.
//
// The upper list (VIEW) shows the windows of the current desk (caption and
// class); choosing one copies them into the edits, a double click makes a
// rule of them at once. The lower list (StickyVIEW) shows every sticky rule
// (caption, class, operator), built-in ones included. "add" registers the
// edits' rule with the vdesktop (a rule an existing one already covers is
// refused and not listed); "delete", enabled while the rule list has the
// focus, removes the chosen rule from both (a built-in rule returns at the
// next start). The window has no owner, is not modal, and frees itself when
// closed; its vdesktop closes it when it goes first.
#pragma once

#include "qm_core.h"
#include "x11_clients.h"

#include <QWidget>

class QAction;
class QButtonGroup;
class QLineEdit;
class QTreeWidget;
class QTreeWidgetItem;

namespace sorvane {

class _vdesktop;

class TStickyWIZARD : public QWidget {
    Q_OBJECT
public:
    TStickyWIZARD();

    void Go(_vdesktop* desktop);
    void KERNEL_Init();
    void AddWindow(XWindow window);
    // Lists a rule; with register it is first added to the vdesktop, and
    // a refusal there leaves it unlisted (_ERROR).
    _result AddStickyWindow(const QString& className, const QString& caption, bool registered, int op);
    // Takes the rule of a StickyVIEW item away, from the vdesktop too when
    // unregister.
    void DelStickyWindow(QTreeWidgetItem* item, bool unregister);

    QTreeWidget* WindowList() const { return view_; }
    QTreeWidget* RuleList() const { return stickyView_; }
    QLineEdit* ClassEdit() const { return classEdit_; }
    QLineEdit* CaptionEdit() const { return captionEdit_; }
    QAction* AddAction() const { return add_; }
    QAction* DelAction() const { return del_; }
    // The chosen operator: 0 OR, 1 AND.
    int Operator() const;
    void SetOperator(int op);

private:
    void WindowChosen(QTreeWidgetItem* item);
    void UpdateDelete();

    _vdesktop* desktop_ = nullptr;
    QTreeWidget* view_;
    QTreeWidget* stickyView_;
    QLineEdit* classEdit_;
    QLineEdit* captionEdit_;
    QButtonGroup* op_;
    QAction* add_;
    QAction* del_;
};

} // namespace sorvane
