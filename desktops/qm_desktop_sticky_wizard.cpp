/*
 * Builds the sticky windows editor in code and keeps its two lists in step with a vdesktop. Go
 * sets the vdesktop, KERNEL_Init fills both lists from it once, and from then on the edits,
 * buttons and double clicks change them. A new rule goes to the vdesktop first and is listed only
 * when accepted there; a deleted one is looked up again by its texts. The radio button ids double
 * as the operator numbers of the rules.
 */
#include "qm_desktop_sticky_wizard.h"

#include "qm_desktop.h"
#include "qm_trace.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace sorvane {

namespace {

// Both lists share these indexes, so the header labels in the constructor must keep this order.
// The window list has just the first two columns.
enum Column { CaptionColumn = 0, ClassColumn = 1, OpColumn = 2 };

template <class W>
W* Named(W* widget, const char* name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

QTreeWidget* List(const char* name, const QStringList& columns)
{
    auto* list = Named(new QTreeWidget, name);
    list->setHeaderLabels(columns);
    list->setRootIsDecorated(false);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->header()->setStretchLastSection(true);
    return list;
}

// A button of an action that does not take the focus from the lists.
QToolButton* ActionButton(QAction* action)
{
    // Made without a parent; the window takes it over once the layouts are installed.
    auto* button = new QToolButton;
    button->setDefaultAction(action);
    // Deleting depends on this: if a click moved the focus to the button, focusChanged would run
    // UpdateDelete and disable the action before it could trigger.
    button->setFocusPolicy(Qt::NoFocus);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    return button;
}

} // namespace

TStickyWIZARD::TStickyWIZARD()
{
    setObjectName(QStringLiteral("StickyWIZARD"));
    setWindowTitle(QStringLiteral("sticky windows editor"));
    setWindowFlags(Qt::Window);
    setAttribute(Qt::WA_DeleteOnClose);
    resize(460, 400);

    view_ = List("VIEW", {QStringLiteral("caption"), QStringLiteral("class")});
    stickyView_ = List("StickyVIEW", {QStringLiteral("caption"), QStringLiteral("class"), QStringLiteral("operator")});
    classEdit_ = Named(new QLineEdit, "ClassEDIT");
    captionEdit_ = Named(new QLineEdit, "CaptionEDIT");
    auto* classLabel = Named(new QLabel(QStringLiteral("class:")), "ClassLABEL");
    auto* captionLabel = Named(new QLabel(QStringLiteral("caption:")), "CaptionLABEL");
    classLabel->setBuddy(classEdit_);
    captionLabel->setBuddy(captionEdit_);

    auto* group = Named(new QGroupBox(QStringLiteral("operator")), "OpGROUP");
    op_ = new QButtonGroup(this);
    auto* groupLayout = new QHBoxLayout(group);
    for (int op = 0; op < 2; ++op) {
        auto* item = new QRadioButton(op == 0 ? QStringLiteral("OR") : QStringLiteral("AND"), group);
        // The id is the operator as StickyRule stores it, 0 for OR and 1 for AND, so Operator and
        // SetOperator need no translation.
        op_->addButton(item, op);
        groupLayout->addWidget(item);
    }
    // Needs the buttons of the loop above; AND is the choice until the user picks another.
    SetOperator(1);

    add_ = Named(new QAction(QStringLiteral("&add"), this), "AddACTION");
    del_ = Named(new QAction(QStringLiteral("&delete"), this), "DelACTION");
    del_->setEnabled(false);
    connect(add_, &QAction::triggered, this, [this] {
        Discard(AddStickyWindow(classEdit_->text(), captionEdit_->text(), true, Operator()),
                "a refused rule is traced by the vdesktop and not listed");
    });
    connect(del_, &QAction::triggered, this, [this] {
        if (QTreeWidgetItem* item = stickyView_->currentItem())
            DelStickyWindow(item, true);
    });
    connect(view_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) { WindowChosen(item); });
    // The item may already be current, and then currentItemChanged stays silent. WindowChosen is
    // therefore called again, which also overwrites whatever was typed into the edits since.
    connect(view_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        WindowChosen(item);
        Discard(AddStickyWindow(item->text(ClassColumn), item->text(CaptionColumn), true, Operator()),
                "a refused rule is traced by the vdesktop and not listed");
    });
    // The focus can move between widgets without a change in either list, so the delete action
    // follows the focus of the whole application as well as the current rule.
    connect(qApp, &QApplication::focusChanged, this, [this] { UpdateDelete(); });
    connect(stickyView_, &QTreeWidget::currentItemChanged, this, [this] { UpdateDelete(); });

    auto* edits = new QGridLayout;
    edits->addWidget(captionLabel, 0, 0);
    edits->addWidget(captionEdit_, 0, 1);
    edits->addWidget(classLabel, 1, 0);
    edits->addWidget(classEdit_, 1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(group);
    buttons->addStretch();
    buttons->addWidget(ActionButton(add_));
    buttons->addWidget(ActionButton(del_));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(view_, 1);
    layout->addLayout(edits);
    layout->addLayout(buttons);
    layout->addWidget(stickyView_, 1);
}

int TStickyWIZARD::Operator() const
{
    // With no button checked checkedId is -1, which counts as AND just like 1.
    return op_->checkedId() == 0 ? 0 : 1;
}

void TStickyWIZARD::SetOperator(int op)
{
    // A number without a button, such as 2, leaves the choice as it was.
    if (QAbstractButton* item = op_->button(op))
        item->setChecked(true);
}

void TStickyWIZARD::Go(_vdesktop* desktop)
{
    Trace(10, u"TStickyWIZARD.Go(%p): <-", static_cast<const void*>(desktop));
    // Must be set before KERNEL_Init, which leaves both lists empty without a vdesktop.
    desktop_ = desktop;
    KERNEL_Init();
    show();
    raise();
}

void TStickyWIZARD::KERNEL_Init()
{
    view_->clear();
    stickyView_->clear();
    if (!desktop_)
        return;
    // A snapshot: windows that join or leave the desk later do not change the list.
    if (_desk* desk = desktop_->ActiveDesk()) {
        for (XWindow window : desk->KWindows)
            AddWindow(window);
    }
    // These rules come from the vdesktop itself, so they are listed without being registered
    // again.
    for (const StickyRule& rule : desktop_->StickyRules())
        Discard(AddStickyWindow(rule.className, rule.caption, false, rule.op), "listing alone does not fail");
}

void TStickyWIZARD::AddWindow(XWindow window)
{
    auto* item = new QTreeWidgetItem(view_);
    // Needs desktop_ to be set; KERNEL_Init has checked it before calling.
    item->setText(CaptionColumn, desktop_->WindowText(window));
    item->setText(ClassColumn, desktop_->WindowClass(window));
}

_result TStickyWIZARD::AddStickyWindow(const QString& className, const QString& caption, bool registered, int op)
{
    // The false marks the rule as the user's own, so that SaveOptions stores it. On a refusal the
    // method returns before an item exists.
    if (registered && (!desktop_ || desktop_->AddStickyWindow(className, caption, false, op) != _OK))
        return _ERROR;
    auto* item = new QTreeWidgetItem(stickyView_);
    item->setText(CaptionColumn, caption);
    item->setText(ClassColumn, className);
    // The column shows the button's present text without its mnemonic mark; an operator without a
    // button leaves it empty.
    if (QAbstractButton* name = op_->button(op))
        item->setText(OpColumn, name->text().remove(u'&'));
    return _OK;
}

void TStickyWIZARD::DelStickyWindow(QTreeWidgetItem* item, bool unregister)
{
    if (!item)
        return;
    if (unregister && desktop_) {
        // The index is looked up at the moment of deletion, by class and caption without the
        // operator. When the vdesktop no longer has the rule, the item alone goes.
        const int index = desktop_->FindStickyWindow(item->text(ClassColumn), item->text(CaptionColumn));
        if (index >= 0)
            Discard(desktop_->DelStickyWindow(index), "the index was just found");
    }
    // Deleting an item also takes it out of its tree, so the action's state is worked out
    // afterwards.
    delete item;
    UpdateDelete();
}

void TStickyWIZARD::WindowChosen(QTreeWidgetItem* item)
{
    // The current item becomes null when a list loses its last one; the edits then keep their
    // texts.
    if (!item)
        return;
    captionEdit_->setText(item->text(CaptionColumn));
    classEdit_->setText(item->text(ClassColumn));
}

void TStickyWIZARD::UpdateDelete()
{
    del_->setEnabled(stickyView_->hasFocus() && stickyView_->currentItem());
}

} // namespace sorvane
