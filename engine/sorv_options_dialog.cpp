/*
 * Builds the settings window and ties its controls to the running engine. The constructor creates
 * the four pages, Fill() later copies the engine's state into the controls, and from then on each
 * page's handlers write changes back. The loading_ flag separates the two directions: handlers on
 * signals that also fire for values set by code return while it is set. Gauge icons appear as
 * child nodes that carry the icon's address, and IconOf() checks that address against the engine's
 * container before another method uses the icon.
 */
#include "sorv_options_dialog.h"

#include "qm_colors.h"
#include "qm_hotedit.h"
#include "qm_language.h"
#include "qm_options_tree.h"
#include "qm_sizeedit.h"
#include "qm_trace.h"
#include "sorv_glider.h"
#include "sorv_main.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QWindow>

namespace sorvane {

namespace {

// Hands back the same pointer with its own type, so a control can be created, named and stored in
// a member in one expression.
template <class W>
W* Named(W* widget, const char* name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// The ampersand in the text gives a key that moves the focus to the buddy, so the buddy has to
// exist before its label is made. The label gets its parent from the layout it is added to.
QLabel* Label(const char* name, const QString& text, QWidget* buddy)
{
    auto* label = Named(new QLabel(text), name);
    label->setBuddy(buddy);
    return label;
}

constexpr int kIconRole = Qt::UserRole + 1;

} // namespace

// The engine is held by reference and must outlive the dialog. TrayNode() takes the tree's second
// top-level item, so the tray page has to stay second among the tabs added here.
TOPTIONS::TOPTIONS(TPULSE& engine) : engine_(engine)
{
    setObjectName(QStringLiteral("OPTIONS"));
    setWindowTitle(QStringLiteral("options"));
    setWindowFlags(Qt::Window | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    resize(437, 259);
    setMinimumSize(383, 259);
    // The centre of rect() is half the dialog's size, so the size must be set before this. On a
    // 1920 by 1080 screen at the origin, (959, 539) minus (218, 129) puts the top left corner at
    // (741, 410).
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());

    autorun_.SetEntry(QStringLiteral("Sorvane"));
    autorun_.SetPlace(AUTORUN_USER);

    tree_ = Named(new _otree, "OTREE");
    page_ = Named(new QTabWidget, "PAGE");
    page_->addTab(GeneralPage(), QStringLiteral("general"));
    page_->addTab(TrayPage(), QStringLiteral("tray"));
    page_->addTab(MenuPage(), QStringLiteral("menu"));
    page_->addTab(ConfirmsPage(), QStringLiteral("confirms"));
    // The tabs are all in place before the tree takes the page widget. OnChange is set afterwards,
    // so nothing that SetPage does can call TreeChanged() on a half-built dialog.
    tree_->SetPage(page_);
    tree_->setMaximumWidth(120);
    tree_->OnChange = [this](QTreeWidgetItem* node) { TreeChanged(node); };

    auto* ok = Named(new QPushButton(QStringLiteral("&ok")), "OkBUTTON");
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &TOPTIONS::OkClicked);
    auto* help = Named(new QPushButton(QStringLiteral("&help")), "HelpBUTTON");
    connect(help, &QPushButton::clicked, this, [this] { engine_.ShowHelp(QStringLiteral("main.htm"), QStringLiteral("_options")); });

    auto* top = new QHBoxLayout;
    top->addWidget(tree_);
    top->addWidget(page_, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(help);
    // Installing this layout on the dialog makes the dialog the parent of the widgets in the
    // nested layouts, which were created without one.
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addLayout(buttons);
}

TOPTIONS::~TOPTIONS() = default;

void TOPTIONS::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The native window does not exist until the dialog is first shown, so the class is set here
    // and not in the constructor. It is set again on each later show.
    if (QWindow* window = windowHandle())
        Discard(engine_.Board().Shell().SetWindowClass(window, QCoreApplication::applicationName(), QStringLiteral("TOPTIONS")),
                "window decoration is best effort; without X11 it does nothing");
}

QWidget* TOPTIONS::GeneralPage()
{
    auto* page = Named(new QWidget, "GeneralSHEET");
    auto* grid = new QGridLayout(page);
    auto_ = Named(new QCheckBox(QStringLiteral("&autostart with Windows")), "AutoCHECK");
    auto_->setChecked(true);
    locked_ = Named(new QCheckBox(QStringLiteral("&lock Sentinels")), "LockedCHECK");
    // clicked comes from the user's action and not from setChecked(), so Fill() can set the box
    // without running this handler.
    connect(locked_, &QCheckBox::clicked, this, [this](bool on) {
        if (loading_)
            return;
        engine_.Options.Lock = on;
        engine_.Board().SetLock(on);
    });
    update_ = Named(new _iedit, "UpdateSPIN");
    update_->SetValue(1000);
    // Set after the initial 1000, so that value does not reach the engine. Zero and negative
    // entries are ignored, and the engine keeps its former interval.
    update_->OnChanged = [this] {
        if (loading_ || update_->Value() <= 0)
            return;
        // The edit's value is limited before it is narrowed to int: 3000000000 becomes 2147483647
        // instead of wrapping to a negative interval.
        engine_.Options.Update = int(std::min<int64_t>(update_->Value(), INT32_MAX));
        engine_.TIMER.setInterval(engine_.Options.Update);
    };
    stick_ = Named(new QSpinBox, "StickSPIN");
    stick_->setRange(0, 100);
    // valueChanged also fires for setValue(), so the loading test matters here. If Fill() passes a
    // stored 150, the box shows 100, and without the test that 100 would overwrite the engine's
    // option.
    connect(stick_, &QSpinBox::valueChanged, this, [this](int stick) {
        if (loading_)
            return;
        engine_.Options.Stick = stick;
        engine_.Board().SetStick(stick);
    });
    hotkey_ = Named(new _hotedit, "PopHOTKEY");
    priority_ = Named(new QComboBox, "PriorityCOMBO");
    // The position in this list is the stored priority number, so the order must not change.
    // Adding items to an empty combo moves its index from -1 to 0; the handler is connected
    // afterwards and does not see that.
    priority_->addItems({QStringLiteral("RealTime"), QStringLiteral("High"), QStringLiteral("Normal"), QStringLiteral("Low")});
    connect(priority_, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (loading_ || index < 0)
            return;
        engine_.Options.Priority = index;
        Discard(engine_.UpdatePriority(index), "a refused priority is traced and the previous one stays");
    });
    grid->addWidget(auto_, 0, 0, 1, 2);
    grid->addWidget(locked_, 1, 0, 1, 2);
    grid->addWidget(Label("UpdateLABEL", QStringLiteral("&update: "), update_), 2, 0);
    grid->addWidget(update_, 2, 1);
    grid->addWidget(Label("StickLABEL", QStringLiteral("st&ick at: "), stick_), 3, 0);
    grid->addWidget(stick_, 3, 1);
    grid->addWidget(Label("ShortcutLABEL", QStringLiteral("sh&ortcut: "), hotkey_), 4, 0);
    grid->addWidget(hotkey_, 4, 1);
    grid->addWidget(Label("PriorityLABEL", QStringLiteral("priority: "), priority_), 5, 0);
    grid->addWidget(priority_, 5, 1);
    grid->setRowStretch(6, 1);
    return page;
}

QWidget* TOPTIONS::TrayPage()
{
    auto* page = Named(new QWidget, "TraySHEET");
    auto* layout = new QVBoxLayout(page);
    tray_ = Named(new QCheckBox(QStringLiteral("main tray icon")), "TrayCHECK");
    tray_->setChecked(true);
    // No loading test is needed, because Fill() uses setChecked(), which does not emit clicked.
    connect(tray_, &QCheckBox::clicked, this, [this](bool on) { engine_.SetMainTrayVisible(on); });
    colors_ = Named(new QGroupBox(QStringLiteral(" colours ")), "ColorsGROUP");
    auto* grid = new QGridLayout(colors_);
    grid->addWidget(Named(new QLabel(QStringLiteral("load:")), "LoadLABEL"), 0, 1);
    grid->addWidget(Named(new QLabel(QStringLiteral("free:")), "FreeLABEL"), 0, 2);
    const TColor defaults[4] = {clLime, clGreen, clLime, clGreen};
    // k / 2 is the bar and the grid row, k % 2 the column, load before free. Picker 3 is therefore
    // the free colour of bar 1, in row 2 and column 2. TreeChanged() and PickerChanged() rely on
    // the same numbering.
    for (int k = 0; k < 4; ++k) {
        pickers_[k] = new _colors;
        pickers_[k]->SetPickedColor(defaults[k]);
        pickers_[k]->OnChange = [this, bar = k / 2] { PickerChanged(bar); };
        grid->addWidget(pickers_[k], 1 + k / 2, 1 + k % 2);
    }
    // Hidden until TreeChanged() meets a gauge icon's node, since the pickers have no icon to edit
    // before that.
    colors_->hide();
    auto* add = Named(new QPushButton(QStringLiteral("&add...")), "AddBUTTON");
    connect(add, &QPushButton::clicked, this, &TOPTIONS::AddClicked);
    del_ = Named(new QPushButton(QStringLiteral("&del")), "DelBUTTON");
    del_->setEnabled(false);
    connect(del_, &QPushButton::clicked, this, &TOPTIONS::DelClicked);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(add);
    buttons->addWidget(del_);
    buttons->addStretch();
    layout->addWidget(tray_);
    layout->addWidget(colors_);
    layout->addLayout(buttons);
    layout->addStretch();
    return page;
}

QWidget* TOPTIONS::MenuPage()
{
    auto* page = Named(new QWidget, "MenuSHEET");
    auto* layout = new QVBoxLayout(page);
    auto* group = Named(new QGroupBox(QStringLiteral(" process list ")), "ProcessGROUP");
    auto* row = new QHBoxLayout(group);
    processSort_ = Named(new QComboBox, "ProcessSortCOMBO");
    processSort_->addItems({QStringLiteral("name"), QStringLiteral("PID")});
    connect(processSort_, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (loading_ || index < 0)
            return;
        if (index > 1) {
            TraceAssert(false, u"TOPTIONS.ProcessSortCOMBOChange: invalid index: %d", index);
            return;
        }
        engine_.Options.TaskMenuSort = index;
    });
    row->addWidget(Label("SortLABEL", QStringLiteral("sort by: "), processSort_));
    row->addWidget(processSort_, 1);
    layout->addWidget(group);
    layout->addStretch();
    return page;
}

QWidget* TOPTIONS::ConfirmsPage()
{
    auto* page = Named(new QWidget, "ConfirmsSHEET");
    auto* layout = new QVBoxLayout(page);
    confirmRes_ = Named(new QCheckBox(QStringLiteral("confirm resolution change")), "ConfirmResCHECK");
    confirmRes_->setChecked(true);
    connect(confirmRes_, &QCheckBox::clicked, this, [this](bool on) { engine_.Options.ConfirmScreenRes = on; });
    layout->addWidget(confirmRes_);
    layout->addStretch();
    return page;
}

// Nodes are appended without removing earlier ones, so this is meant to run once for a dialog; a
// second run would list each icon twice.
void TOPTIONS::Fill()
{
    const TraceScope trace(10, u"TOPTIONS.Fill:");
    SetLoading(true);
    hotkey_->SetHotkey(engine_.Hotkey());
    // The engine's hotkey keeps this callback, which may outlast the edit. The QPointer turns null
    // when the edit is destroyed, and the call then does nothing.
    engine_.Hotkey()->AttachEditor([edit = QPointer<_hotedit>(hotkey_)](uint32_t value) {
        if (edit)
            edit->ShowHotVKey(value);
    });
    for (int k = 0; k < engine_.KTrayContainer.Count(); ++k)
        Discard(AddTray(engine_.KTrayContainer.Item(k)), "a node that cannot be made is traced");
    const EngineOptions& o = engine_.Options;
    tray_->setChecked(o.TrayIcon);
    update_->SetValue(o.Update);
    stick_->setValue(o.Stick);
    locked_->setChecked(o.Lock);
    priority_->setCurrentIndex(o.Priority);
    // Stored values other than 1 are shown as sorting by name, so the combo gets a valid index
    // whatever the option holds.
    processSort_->setCurrentIndex(o.TaskMenuSort == 1 ? 1 : 0);
    confirmRes_->setChecked(o.ConfirmScreenRes);
    Discard(autorun_.Load(), "an entry that cannot be read leaves the box off");
    autorun_.SetExe(QGuiApplication::applicationFilePath());
    autorun_.SetCheckbox(auto_);
    if (engine_.Language())
        Discard(engine_.Language()->TranslateForm(this), "a language without the form keeps the built-in captions");
    // Loading mode ends after the translation, so a control change caused by new captions is not
    // taken for a user's edit.
    SetLoading(false);
}

QTreeWidgetItem* TOPTIONS::TrayNode() const { return tree_->topLevelItem(1); }

// Accepts null, which currentItem() can return. The stored address is only compared with the
// container's entries, not dereferenced, so a node whose icon has been removed gives null.
_traypulse* TOPTIONS::IconOf(QTreeWidgetItem* node) const
{
    if (!node || !node->parent())
        return nullptr;
    auto* icon = reinterpret_cast<_traypulse*>(node->data(0, kIconRole).value<quintptr>());
    return engine_.KTrayContainer.IndexOf(icon) >= 0 ? icon : nullptr;
}

// The node stores the icon's address and does not own the icon. Its caption is the next number:
// with two children present, the new one is "3".
_result TOPTIONS::AddTray(_traypulse* icon)
{
    QTreeWidgetItem* tray = TrayNode();
    if (!tray || !icon) {
        Trace(1, u"TOPTIONS.AddTray: could not add _tray Node");
        return _ERROR;
    }
    auto* node = new QTreeWidgetItem(QStringList(QString::number(tray->childCount() + 1)));
    node->setData(0, kIconRole, QVariant::fromValue(quintptr(icon)));
    tray->addChild(node);
    tray->setExpanded(true);
    return _OK;
}

// Needs a real node, as its parent is read without a null test. The tray node itself turns off
// deletion and hides the pickers; other top-level nodes leave both as they were.
void TOPTIONS::TreeChanged(QTreeWidgetItem* node)
{
    QTreeWidgetItem* tray = TrayNode();
    if (node == tray) {
        del_->setEnabled(false);
        colors_->hide();
        return;
    }
    if (!node->parent() || node->parent() != tray)
        return;
    _traypulse* icon = IconOf(node);
    if (!icon) {
        TraceAssert(false, u"TOPTIONS.OTREEChange: Tray==NIL");
        return;
    }
    // The pickers show the icon's colours without writing them back.
    const bool wasLoading = loading_;
    // The former value is put back later, not simply false, so a selection change during Fill()
    // does not end loading mode early.
    loading_ = true;
    for (int k = 0; k < 4; ++k)
        pickers_[k]->SetPickedColor(icon->KERNEL_GetBar(k / 2)->Color(k % 2 == 0 ? TRAYBAR_LOAD : TRAYBAR_FREE));
    loading_ = wasLoading;
    del_->setEnabled(true);
    colors_->show();
}

void TOPTIONS::PickerChanged(int bar)
{
    if (loading_)
        return;
    _traypulse* icon = IconOf(tree_->currentItem());
    if (!icon) {
        TraceAssert(false, u"TOPTIONS.ColorChange: no gauge icon selected");
        return;
    }
    // The bar's two colours go together, free before load: for bar 1 these are pickers 3 and 2.
    Discard(engine_.UpdateTrayColor(icon, bar, pickers_[bar * 2 + 1]->PickedColor(), pickers_[bar * 2]->PickedColor()),
            "the icon comes from the engine's own list");
}

void TOPTIONS::AddClicked()
{
    // When the engine returns no icon, the tree is left unchanged.
    if (_traypulse* icon = engine_.AddTray())
        Discard(AddTray(icon), "a node that cannot be made is traced");
}

void TOPTIONS::DelClicked()
{
    QTreeWidgetItem* node = tree_->currentItem();
    _traypulse* icon = IconOf(node);
    if (!icon) {
        TraceAssert(false, u"TOPTIONS.DelBUTTONClick: no gauge icon selected");
        return;
    }
    // The engine drops the icon first, then the node goes. The parent is read before the node is
    // deleted, because it is still needed for the renumbering.
    Discard(engine_.DelTray(icon), "the icon comes from the engine's own list");
    QTreeWidgetItem* tray = node->parent();
    delete node;
    // The remaining nodes keep numbering the icons in list order.
    for (int k = 0; k < tray->childCount(); ++k)
        tray->child(k)->setText(0, QString::number(k + 1));
    // Selecting the tray node leads to the branch of TreeChanged() that disables deletion and
    // hides the pickers, so neither refers to the removed icon.
    tree_->setCurrentItem(tray);
}

// Hides the dialog without destroying it, so its gauge nodes remain for the next opening. The
// shortcut is passed on here and not in a change handler like the other engine options.
void TOPTIONS::OkClicked()
{
    hide();
    Discard(engine_.Hotkey()->SetHotVKey(hotkey_->HotVKey()), "a taken key is shown as taken");
}

} // namespace sorvane
