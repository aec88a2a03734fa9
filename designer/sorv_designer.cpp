/*
 * Runs the designer window: a tree of sentinels and their speeders beside option tabs and panels
 * that the objects fill themselves. A change in the tree updates order_, LeaveEntity takes down
 * the previous node's pages, and UpdateLook builds selection_ and loads the controls. Edits travel
 * back: a control's handler applies its value to the objects of selection_ or to the selected
 * nodes. building_ mutes the tree's reactions and updating_ is held while controls are filled, so
 * that loading a value is not taken for an edit. Nodes store plain object addresses, so a
 * speeder's node has to go when the speeder does.
 */
#include "sorv_designer.h"

#include "qm_colors.h"
#include "qm_fonts.h"
#include "qm_format.h"
#include "qm_impulse.h"
#include "qm_language.h"
#include "qm_sizeedit.h"
#include "qm_texts.h"
#include "qm_trace.h"
#include "sorv_engine.h"
#include "sorv_sentinels.h"
#include "sorv_speeders.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QGuiApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScreen>
#include <QSlider>
#include <QSpinBox>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QWindow>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>
#include <utility>

namespace sorvane {

namespace {

// Data roles in column 0 of a node: the object's address as a quintptr, and the flag that tells a
// speeder from a sentinel. SentinelOf and SpeederOf choose their cast by that flag, so whoever
// makes a node must set both roles together.
constexpr int kObjectRole = Qt::UserRole;
constexpr int kIsSpeederRole = Qt::UserRole + 1;
// Index 3 of the priority list is "Normal", in a range from 0 ("Idle") to 6 ("TimeCritical"). It
// is shown for a multiple selection and in place of a stored priority outside that range.
constexpr int kNormalPriority = 3;
// Shown in the four limit pickers when no single gauge supplies its own colours. The position in
// the array is the limit number that KERNEL_SetColorLimit receives, so entry 2 belongs to limit
// colour 2.
constexpr TColor kDefaultLimitColors[4] = {clBlue, clNavy, clRed, clBlack};

// Returns the widget under its own type, so a control can be created, named and stored in its
// member within one expression. The widget has no parent yet; the layout that takes it in gives it
// one.
template <class W>
W* Named(W* widget, const char* name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// A control whose contents come from the objects (lists, pickers, the
// panels the kinds build into): the language gives it only its hint.
template <class Base>
class Hinted : public Base, public Translatable {
public:
    using Base::Base;
    void Translate(const QString& value) override { this->setToolTip(value); }
};
using FilledCOMBO = Hinted<QComboBox>;
using HintedPanel = Hinted<QWidget>;
using HintedColors = Hinted<_colors>;
using HintedFonts = Hinted<_fonts>;
using HintedMemo = Hinted<QPlainTextEdit>;

// Without a language engine the result is an empty string, so the caller shows a blank caption and
// needs no check of its own.
QString Text(int index)
{
    return Engine<EngineTexts>() ? Engine<EngineTexts>()->LanguageText(index) : QString();
}

// An icon of the engine with its fuchsia key replaced by the background.
QPixmap KeyedIcon(const QPixmap& icon, const QColor& background)
{
    // The loop below reads a scan line as QRgb values, which is valid only for a format with 32
    // bits per pixel in that layout. Icons of other depths must therefore be converted first.
    QImage image = icon.toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        // The mask drops the alpha byte, so fuchsia matches whatever its opacity: 0xFFFF00FF and
        // 0x00FF00FF both reduce to 0xFF00FF. The replacement from rgb() is fully opaque.
        for (int x = 0; x < image.width(); ++x)
            if ((line[x] & 0xFFFFFF) == 0xFF00FF)
                line[x] = background.rgb();
    }
    return QPixmap::fromImage(image);
}

// Ties a caption to its control. As buddy of the label, the control takes the focus when the
// shortcut letter marked with & in the caption is pressed.
QLabel* LabelFor(QWidget* control, const char* name, const QString& caption)
{
    auto* label = Named(new QLabel(caption), name);
    label->setBuddy(control);
    return label;
}

// Shows the third state, used when the box stands for several objects whose values may differ. The
// click handlers switch the state off again with SetAllowGrayed(false), because after an edit the
// objects share one value.
void SetMixed(CheckBox* box)
{
    box->SetAllowGrayed(true);
    box->setCheckState(Qt::PartiallyChecked);
}

} // namespace

// --- creation -----------------------------------------------------------------------------------------------

TDESIGNER::TDESIGNER(DesignerHost& host, const QRect& bounds, int speederHeight)
    : host_(host), rememberedBounds_(bounds), rememberedSpeederHeight_(speederHeight)
{
    setObjectName(QStringLiteral("DESIGNER"));
    setWindowTitle(QStringLiteral("designer"));
    // The order of these steps matters. The controls come first because elements_ wraps element_
    // and ConnectHandlers dereferences the control members. Connecting after creation also means
    // that the starting values set in CreateControls reach no handler. Translation comes last,
    // when the whole form exists.
    CreateControls();
    elements_ = std::make_unique<_wdes>(element_);
    BuildImages();
    ConnectHandlers();
    if (EngineForms* forms = Engine<EngineForms>())
        forms->TranslateForm(this);
}

TDESIGNER::~TDESIGNER() = default;

// Builds the window from the inside out. Widgets start without a parent and become children of the
// window once their layouts are joined to the main layout at the end, so Qt deletes them together
// with the window.
void TDESIGNER::CreateControls()
{
    auto* tools = new QHBoxLayout;
    tools->setSpacing(2);
    // Takes the member by reference, creates the button into it and appends it to the toolbar, so
    // the order of the calls below is the order on screen.
    auto button = [&](QToolButton*& b, const char* name, const char* caption) {
        b = Named(new QToolButton, name);
        b->setText(QString::fromUtf8(caption));
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        tools->addWidget(b);
    };
    button(help_, "HelpSPEED", "&help");
    button(hide_, "HideSPEED", "&hide");
    button(show_, "ShowSPEED", "&show");
    button(destroy_, "DestroySPEED", "&destroy");
    button(add_, "AddSPEED", "&add");
    button(update_, "UpdateSPEED", "&update");
    button(up_, "MoveUpSPEED", "u&p");
    button(down_, "MoveDownSPEED", "&down");
    button(reset_, "ResetSPEED", "r&eset");
    button(refresh_, "RefreshSPEED", "&refresh");
    search_ = Named(new FilledCOMBO, "SearchCOMBO");
    // Being editable gives the box its line edit. ConnectHandlers uses search_->lineEdit(), which
    // would be null for a box that cannot be edited.
    search_->setEditable(true);
    search_->setMinimumWidth(90);
    tools->addWidget(LabelFor(search_, "SearchLABEL", QStringLiteral("search:")));
    tools->addWidget(search_, 1);
    button(refresh2_, "Refresh2SPEED", "&refresh");

    auto* closeMenu = Named(new QAction(QStringLiteral("Close"), this), "CloseMENU");
    closeMenu->setShortcut(QKeySequence(QStringLiteral("Ctrl+W")));
    addAction(closeMenu);
    connect(closeMenu, &QAction::triggered, this, &QWidget::close);
    auto* refreshMenu = Named(new QAction(QStringLiteral("Refresh"), this), "RefreshMENU");
    refreshMenu->setShortcut(QKeySequence(Qt::Key_F5));
    addAction(refreshMenu);
    // Takes the same steps as RefreshDesigner. LeaveEntity has to run before BuildTree, because
    // BuildTree simply forgets pageNode_ and the objects would not be told that their pages are
    // going away.
    connect(refreshMenu, &QAction::triggered, this, [this] {
        LeaveEntity();
        BuildTree();
        tree_->setFocus();
        if (tree_->topLevelItemCount() > 0)
            SelectNodes({tree_->topLevelItem(0)});
    });

    tree_ = Named(new QTreeWidget, "TREE");
    tree_->setHeaderLabel(QStringLiteral("sentinels"));
    tree_->setHeaderHidden(true);
    tree_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tree_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tree_->setIconSize(QSize(16, 16));
    tree_->setMinimumWidth(140);
    // Brings key presses of the tree to eventFilter, where the Delete key is turned into
    // DestroySPEEDClick.
    tree_->installEventFilter(this);

    // The speeder, logging and alert pages are kept in members because the look code selects the
    // first and hides the other two when a speeder does not support them. Their tab numbers are
    // looked up with indexOf at that time.
    pages_ = Named(new QTabWidget, "CommonEditorPANEL");
    speederTab_ = CreateSpeederTab();
    pages_->addTab(speederTab_, QStringLiteral("speeder"));
    QWidget* sentinelTab = CreateSentinelTab();
    pages_->addTab(sentinelTab, QStringLiteral("sentinel"));
    pages_->addTab(CreateVisibilityTab(), QStringLiteral("visibility"));
    logTab_ = CreateLogTab();
    pages_->addTab(logTab_, QStringLiteral("logging"));
    alertTab_ = CreateAlertTab();
    pages_->addTab(alertTab_, QStringLiteral("alert"));

    // These two panels stay empty here. The selected sentinel and speeder fill them in
    // OnCreateDesigner, and LeaveEntity or BuildTree empties them again.
    sentinelPanel_ = Named(new HintedPanel, "SentinelPANEL");
    sentinelPanel_->setMinimumHeight(110);
    speederPanel_ = Named(new HintedPanel, "SpeederPANEL");
    speederPanel_->setMinimumHeight(40);
    auto* upper = new QWidget;
    auto* upperLayout = new QVBoxLayout(upper);
    upperLayout->setContentsMargins(0, 0, 0, 0);
    upperLayout->addWidget(pages_);
    upperLayout->addWidget(sentinelPanel_, 1);
    // The lower part of this splitter is the speeder panel. Its height is handed to the host on
    // closing and restored in OpenDesigner.
    splitter_ = new QSplitter(Qt::Vertical);
    splitter_->addWidget(upper);
    splitter_->addWidget(speederPanel_);
    splitter_->setChildrenCollapsible(false);
    splitter_->setStretchFactor(0, 1);

    auto* body = new QSplitter(Qt::Horizontal);
    body->addWidget(tree_);
    body->addWidget(splitter_);
    body->setChildrenCollapsible(false);
    body->setStretchFactor(1, 1);

    status_ = Named(new QStatusBar, "STATUS");
    status1_ = new QLabel;
    status2_ = new QLabel;
    status1_->setMinimumWidth(60);
    status_->addWidget(status1_);
    status_->addWidget(status2_, 1);
    status_->setSizeGripEnabled(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 0);
    layout->addLayout(tools);
    layout->addWidget(body, 1);
    layout->addWidget(status_);
}

// Creates the page with the options of a speeder and of its gauge. The fixed lists matter beyond
// their wording: handlers and look code use the entry numbers as values, so an entry that is added
// or moved must be matched there.
QWidget* TDESIGNER::CreateSpeederTab()
{
    auto* page = Named(new QWidget, "SpeederTAB");
    auto check = [&](CheckBox*& box, const char* name, const char* caption) {
        box = Named(new CheckBox(QString::fromUtf8(caption)), name);
        return box;
    };
    auto* checks = new QGridLayout;
    checks->addWidget(check(unstop_, "UnstopCHECK", "always"), 0, 0);
    checks->addWidget(check(meters_, "MetersCHECK", "&meters"), 0, 1);
    checks->addWidget(check(named_, "NamedCHECK", "&named"), 0, 2);
    checks->addWidget(check(iconed_, "IconedCHECK", "ic&oned"), 0, 3);
    checks->addWidget(check(bordered_, "BorderedCHECK", "b&ordered"), 1, 0);
    checks->addWidget(check(split_, "SplitCHECK", "s&plit"), 1, 1);
    checks->addWidget(check(splitLeft_, "SplitLeftCHECK", "split left"), 1, 2);

    nick_ = Named(new FilledCOMBO, "NickCOMBO");
    nick_->setEditable(true);
    priority_ = Named(new QComboBox, "PriorityCOMBO");
    // The position of an entry is the priority itself: UpdateSpeederLook selects entry s->Priority
    // and PriorityCOMBOChange passes the index to KERNEL_SetPriority. There must be seven entries,
    // as the valid range is 0 to 6.
    priority_->addItems({"Idle", "Lowest", "Lower", "Normal", "Higher", "Highest", "TimeCritical"});
    freq_ = Named(new _iedit, "FreqSPIN");
    icon_ = Named(new FilledCOMBO, "IconCOMBO");
    icon_->setIconSize(QSize(16, 16));
    auto* top = new QGridLayout;
    top->addWidget(LabelFor(nick_, "NickLABEL", QStringLiteral("ni&ck: ")), 0, 0);
    top->addWidget(nick_, 0, 1);
    top->addWidget(priorityLabel_ = LabelFor(priority_, "PriorityLABEL", QStringLiteral("&priority:")), 0, 2);
    top->addWidget(priority_, 0, 3);
    top->addWidget(freqLabel_ = LabelFor(freq_, "FreqLABEL", QStringLiteral("&frequency:")), 1, 0);
    top->addWidget(freq_, 1, 1);
    top->addWidget(LabelFor(icon_, "IconLABEL", QStringLiteral("icon:")), 1, 2);
    top->addWidget(icon_, 1, 3);
    top->setColumnStretch(1, 1);
    top->setColumnStretch(3, 1);

    gaugeGroup_ = Named(new QGroupBox(QStringLiteral(" gauge ")), "GaugeGROUP");
    nickTrack_ = Named(new QSlider(Qt::Horizontal), "NickTRACK");
    nickTrack_->setRange(0, 150);
    hspaceTrack_ = Named(new QSlider(Qt::Horizontal), "HSpaceTRACK");
    // The slider clamps what it is given, so a height below 12, such as the 0 used when no
    // selected speeder has a height, is shown as 12.
    hspaceTrack_->setRange(12, 200);
    element_ = Named(new FilledCOMBO, "ElementCOMBO");
    elementColor_ = Named(new HintedColors, "ElementCOLOR");
    elementFont_ = Named(new HintedFonts, "ElementFONT");
    elementSpin_ = Named(new QSpinBox, "ElementSPIN");
    elementSpin_->setRange(0, 100);
    auto* gauge = new QGridLayout(gaugeGroup_);
    gauge->addWidget(LabelFor(nickTrack_, "WidthLABEL", QStringLiteral("&width:")), 0, 0);
    gauge->addWidget(nickTrack_, 0, 1);
    gauge->addWidget(LabelFor(hspaceTrack_, "HeightLABEL", QStringLiteral("&height:")), 0, 2);
    gauge->addWidget(hspaceTrack_, 0, 3);
    gauge->addWidget(LabelFor(element_, "ElementLABEL", QStringLiteral(" element:   ")), 1, 0);
    gauge->addWidget(element_, 1, 1);
    gauge->addWidget(LabelFor(elementColor_, "ColorLABEL", QStringLiteral("color:")), 1, 2);
    gauge->addWidget(elementColor_, 1, 3);
    gauge->addWidget(LabelFor(elementFont_, "FontLABEL", QStringLiteral("font:")), 2, 0);
    gauge->addWidget(elementFont_, 2, 1);
    gauge->addWidget(LabelFor(elementSpin_, "SpinLABEL", QStringLiteral("spin:")), 2, 2);
    gauge->addWidget(elementSpin_, 2, 3);
    gauge->setColumnStretch(1, 1);
    gauge->setColumnStretch(3, 1);

    colorPanel_ = Named(new HintedPanel, "ColorPANEL");
    auto* colors = new QGridLayout(colorPanel_);
    colors->setContentsMargins(0, 0, 0, 0);
    const char* colorNames[4] = {"L1COLOR", "L2COLOR", "L3COLOR", "L4COLOR"};
    const char* colorLabels[4] = {"L1LABEL", "L2LABEL", "L3LABEL", "L4LABEL"};
    const char* colorCaptions[4] = {"tolerable: ", "low level:", "alarm level:", "stasis level:"};
    // Lays the four pickers out in two rows with a label to the left of each. For k = 3 the row is
    // 3 / 2 = 1, the label goes to column 2 and the picker to column 3.
    for (int k = 0; k < 4; ++k) {
        limitColors_[k] = Named(new HintedColors, colorNames[k]);
        limitColors_[k]->SetSharedPicker(true);
        limitColors_[k]->SetPickedColor(clGray);
        colors->addWidget(LabelFor(limitColors_[k], colorLabels[k], QString::fromUtf8(colorCaptions[k])), k / 2, (k % 2) * 2);
        colors->addWidget(limitColors_[k], k / 2, (k % 2) * 2 + 1);
    }
    // The two limits share row 2, below the colours. For k = 1 the label lands in column 2 and the
    // spin box in column 3.
    for (int k = 0; k < 2; ++k) {
        limitSpins_[k] = Named(new QSpinBox, k == 0 ? "L1SPIN" : "L2SPIN");
        limitSpins_[k]->setRange(0, 100);
        colors->addWidget(LabelFor(limitSpins_[k], k == 0 ? "L1SPINLABEL" : "L2SPINLABEL", k == 0 ? QStringLiteral("limit 1:") : QStringLiteral("limit 2:")), 2, k * 2);
        colors->addWidget(limitSpins_[k], 2, k * 2 + 1);
    }
    paint_ = Named(new QComboBox, "PaintCOMBO");
    // The order is that of KERNEL_MapTextModeToIndex and its inverse: 0 is SRCCOPY, 1 is SRCINVERT
    // and 2 is SRCPAINT.
    paint_->addItems({"copy", "inverse", "paint"});
    style_ = Named(new QComboBox, "StyleCOMBO");
    // An entry's number is cast directly to _istyle and back, so the list has to follow the order
    // of that enumeration.
    style_->addItems({"oscillograph", "spectrum", "bar", "gradient bar"});
    art_ = Named(new QComboBox, "ArtCOMBO");
    art_->addItems({"shadow", "BeOS"});
    tray_ = Named(new FilledCOMBO, "TrayCOMBO");
    grid_ = Named(new QComboBox, "GridCOMBO");
    // Entry 0 stands for a grid without dots, 1 for a grid with dots and 2 for no grid.
    // UpdateSpeederLook and GridCOMBOChange translate between these numbers and the two art flags.
    grid_->addItems({"grid lines", "dotted grid", "no grid"});
    colors->addWidget(LabelFor(paint_, "PaintLABEL", QStringLiteral("paint:")), 3, 0);
    colors->addWidget(paint_, 3, 1);
    colors->addWidget(LabelFor(style_, "StyleLABEL", QStringLiteral("style:")), 3, 2);
    colors->addWidget(style_, 3, 3);
    colors->addWidget(LabelFor(art_, "ArtLABEL", QStringLiteral("art:")), 4, 0);
    colors->addWidget(art_, 4, 1);
    colors->addWidget(LabelFor(grid_, "GridLABEL", QStringLiteral("grid:")), 4, 2);
    colors->addWidget(grid_, 4, 3);
    colors->addWidget(trayLabel_ = LabelFor(tray_, "TrayLABEL", QStringLiteral("tray:")), 5, 0);
    colors->addWidget(tray_, 5, 1, 1, 3);
    colors->setColumnStretch(1, 1);
    colors->setColumnStretch(3, 1);

    auto* layout = new QVBoxLayout(page);
    layout->addLayout(checks);
    layout->addLayout(top);
    layout->addWidget(gaugeGroup_);
    layout->addWidget(colorPanel_);
    layout->addStretch(1);
    return page;
}

// Creates the page whose settings belong to a sentinel. Its handlers apply them through
// ForSentinels, apart from the speeder edits that the other pages make.
QWidget* TDESIGNER::CreateSentinelTab()
{
    auto* page = Named(new QWidget, "SentinelTAB");
    horizontal_ = Named(new CheckBox(QStringLiteral("horizontal")), "HorizontalCHECK");
    auto* transparency = Named(new QGroupBox(QStringLiteral(" transparency ")), "TransparencyGROUP");
    trans_ = Named(new QSlider(Qt::Horizontal), "TransTRACK");
    trans_->setRange(0, 255);
    opaque_ = Named(new CheckBox(QStringLiteral("opaque")), "OpaqueCHECK");
    auto* t = new QHBoxLayout(transparency);
    t->addWidget(LabelFor(trans_, "AlphaLABEL", QStringLiteral("alpha blend:")));
    t->addWidget(trans_, 1);
    t->addWidget(opaque_);
    back_ = Named(new HintedColors, "BackCOLOR");
    back_->SetSharedPicker(true);
    back_->SetPickedColor(clGray);
    glueGroup_ = Named(new QGroupBox(QStringLiteral(" gl&ue on desktop ")), "GlueGROUP");
    auto* g = new QHBoxLayout(glueGroup_);
    // The array index is the glue value: SetSentinelGlue receives it when a button is switched on,
    // and KERNEL_GlueToIndex checks the button with that number. The buttons share one parent, so
    // Qt keeps them exclusive.
    const char* names[3] = {"TopRADIO", "NormalRADIO", "BottomRADIO"};
    const char* captions[3] = {"top", "normal", "bottom"};
    for (int k = 0; k < 3; ++k)
        g->addWidget(glue_[k] = Named(new QRadioButton(QString::fromUtf8(captions[k])), names[k]));
    auto* backRow = new QHBoxLayout;
    backRow->addWidget(LabelFor(back_, "BackLABEL", QStringLiteral("&backgorund:")));
    backRow->addWidget(back_, 1);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(horizontal_);
    layout->addWidget(transparency);
    layout->addLayout(backRow);
    layout->addWidget(glueGroup_);
    layout->addStretch(1);
    return page;
}

QWidget* TDESIGNER::CreateVisibilityTab()
{
    auto* page = Named(new QWidget, "VisibilityTAB");
    hidden_ = Named(new CheckBox(QStringLiteral("h&idden")), "HiddenCHECK");
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(hidden_);
    layout->addStretch(1);
    return page;
}

QWidget* TDESIGNER::CreateLogTab()
{
    auto* page = Named(new QWidget, "LogTAB");
    logActive_ = Named(new CheckBox(QStringLiteral("active")), "LogCHECK");
    logGroup_ = Named(new QGroupBox(QStringLiteral(" log ")), "LogGROUP");
    logList_ = Named(new FilledCOMBO, "LogCOMBO");
    // This text is a starting value only. The look code replaces it with the LogEntry of the
    // selected speeder, or clears it for a multiple selection.
    logEntry_ = Named(new QLineEdit(QStringLiteral("%d %t [$n]: $f, $t")), "LogEntryEDIT");
    auto* form = new QFormLayout(logGroup_);
    form->addRow(LabelFor(logList_, "LogFileLABEL", QStringLiteral("log file:")), logList_);
    form->addRow(LabelFor(logEntry_, "EntryLABEL", QStringLiteral("entry:")), logEntry_);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(logActive_);
    layout->addWidget(logGroup_);
    layout->addStretch(1);
    return page;
}

QWidget* TDESIGNER::CreateAlertTab()
{
    auto* page = Named(new QWidget, "AlertTAB");
    alertActive_ = Named(new CheckBox(QStringLiteral("active")), "AlertCHECK");
    alertGroup_ = Named(new QGroupBox(QStringLiteral(" alert ")), "AlertGROUP");
    alertList_ = Named(new FilledCOMBO, "AlertCOMBO");
    alertAssert_ = Named(new QLineEdit, "AlertAssertEDIT");
    alertSubj_ = Named(new QLineEdit, "AlertSubjEDIT");
    alertMsg_ = Named(new HintedMemo, "AlertMsgMEMO");
    auto* form = new QFormLayout(alertGroup_);
    form->addRow(LabelFor(alertList_, "AlertLABEL", QStringLiteral("alert:")), alertList_);
    form->addRow(LabelFor(alertAssert_, "ConditionLABEL", QStringLiteral("condition:")), alertAssert_);
    form->addRow(LabelFor(alertSubj_, "SubjectLABEL", QStringLiteral("subject:")), alertSubj_);
    form->addRow(LabelFor(alertMsg_, "MessageLABEL", QStringLiteral("message:")), alertMsg_);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(alertActive_);
    layout->addWidget(alertGroup_, 1);
    return page;
}

// Prepares the icon pictures so that the position in images_ equals the museum number stored in
// IconMuseum and IconIndex. Without an icon engine the list stays empty; nodes then get no icon
// and the icon list has no entries.
void TDESIGNER::BuildImages()
{
    images_.clear();
    auto* icons = Engine<EngineIcons>();
    if (!icons)
        return;
    // The background is read once, at construction, and is painted into the pictures in place of
    // the key colour.
    const QColor background = palette().window().color();
    for (int k = 0; k < icons->MuseumCount(); ++k)
        images_.push_back(KeyedIcon(icons->MuseumIcon(k), background));
}

// Counts the entries of the icon list, which BuildTree fills from images_; until the tree has been
// built the result is 0.
int TDESIGNER::IconCount() const { return icon_->count(); }

// Connects the controls to the edits. Most value handlers start with a test of Quiet(), because
// filling a control from an object fires the same signals as a user does, and the value would be
// written back to the whole selection.
void TDESIGNER::ConnectHandlers()
{
    connect(tree_, &QTreeWidget::itemSelectionChanged, this, &TDESIGNER::TreeSelectionChanged);
    connect(help_, &QToolButton::clicked, this, [] {
        if (Engine<EngineHelp>())
            Engine<EngineHelp>()->ShowHelp(QStringLiteral("main.htm"), QStringLiteral("_designer"));
    });
    connect(hide_, &QToolButton::clicked, this, &TDESIGNER::HideSPEEDClick);
    connect(show_, &QToolButton::clicked, this, &TDESIGNER::ShowSPEEDClick);
    connect(destroy_, &QToolButton::clicked, this, &TDESIGNER::DestroySPEEDClick);
    connect(add_, &QToolButton::clicked, this, &TDESIGNER::AddSPEEDClick);
    connect(update_, &QToolButton::clicked, this, &TDESIGNER::UpdateSPEEDClick);
    connect(up_, &QToolButton::clicked, this, &TDESIGNER::MoveUpSPEEDClick);
    connect(down_, &QToolButton::clicked, this, &TDESIGNER::MoveDownSPEEDClick);
    connect(reset_, &QToolButton::clicked, this, &TDESIGNER::ResetSPEEDClick);
    connect(refresh_, &QToolButton::clicked, this, &TDESIGNER::RefreshDesigner);
    connect(refresh2_, &QToolButton::clicked, this, &TDESIGNER::RefreshDesigner);
    connect(search_, &QComboBox::editTextChanged, this, &TDESIGNER::SearchChanged);
    // Return hands the focus to the tree, where the match found while typing is already selected
    // and the arrow keys can go on from it.
    connect(search_->lineEdit(), &QLineEdit::returnPressed, tree_, [this] { tree_->setFocus(); });

    hidden_->OnClick = [this] { HiddenCHECKClick(); };
    // The last argument tells whether speeders that list the member as unsupported are passed
    // over. For the name and icon boxes it is false, so these options go to the whole selection.
    meters_->OnClick = [this] { ArtCheckChanged(meters_, SPEEDER_METERS, true); };
    named_->OnClick = [this] { ArtCheckChanged(named_, SPEEDER_NAMED, false); };
    iconed_->OnClick = [this] { ArtCheckChanged(iconed_, SPEEDER_ICONED, false); };
    split_->OnClick = [this] { ArtCheckChanged(split_, SPEEDER_SPLIT, true); };
    alertActive_->OnClick = [this] { ArtCheckChanged(alertActive_, SPEEDER_ALERTED, true); };
    logActive_->OnClick = [this] { ArtCheckChanged(logActive_, SPEEDER_LOGGED, true); };
    splitLeft_->OnClick = [this] { OptionCheckChanged(splitLeft_, SPEEDER_SPLIT_LEFT); };
    unstop_->OnClick = [this] { OptionCheckChanged(unstop_, SPEEDER_UNSTOP); };
    bordered_->OnClick = [this] { BorderedCHECKClick(); };
    horizontal_->OnClick = [this] { HorizontalCHECKClick(); };
    // Opacity and alpha are set by one host call. Each of the two handlers changes its own half
    // and passes the other from the sentinel itself, so several selected sentinels keep their
    // different values.
    opaque_->OnClick = [this] {
        if (!Quiet())
            ForSentinels([this](_sentinel* t) { host_.SetSentinelTransparency(t, t->Transparency, opaque_->isChecked()); });
    };
    connect(trans_, &QSlider::valueChanged, this, [this](int alpha) {
        if (!Quiet())
            ForSentinels([this, alpha](_sentinel* t) { host_.SetSentinelTransparency(t, alpha, t->Opaque); });
    });
    back_->OnChange = [this] {
        if (!Quiet())
            ForSentinels([this](_sentinel* t) { host_.SetSentinelBackColor(t, back_->PickedColor()); });
    };
    // Choosing a radio button emits toggled twice, for the one switched off and the one switched
    // on. The test of on makes the edit run once, with the new glue.
    for (int k = 0; k < 3; ++k)
        connect(glue_[k], &QRadioButton::toggled, this, [this, k](bool on) {
            if (on && !Quiet())
                ForSentinels([this, k](_sentinel* t) { host_.SetSentinelGlue(t, k); });
        });

    connect(nick_, &QComboBox::editTextChanged, this, [this](const QString& text) {
        if (Quiet() || !NeedNode(u"TDESIGNER.NickCOMBOChange(%p): NIL"))
            return;
        ForSpeeders([&text](_speeder* s) { s->SetNick(text); });
    });
    connect(nickTrack_, &QSlider::valueChanged, this, &TDESIGNER::NickTRACKChange);
    connect(hspaceTrack_, &QSlider::valueChanged, this, &TDESIGNER::HSpaceTRACKChange);
    freq_->OnChanged = [this] { FreqSPINChange(); };
    connect(priority_, &QComboBox::currentIndexChanged, this, &TDESIGNER::PriorityCOMBOChange);
    connect(icon_, &QComboBox::currentIndexChanged, this, &TDESIGNER::IconCOMBOChange);
    for (int k = 0; k < 4; ++k)
        limitColors_[k]->OnChange = [this, k] { LimitColorChange(k); };
    for (int k = 0; k < 2; ++k)
        connect(limitSpins_[k], &QSpinBox::valueChanged, this, [this, k] { LimitSpinChange(k); });
    connect(style_, &QComboBox::currentIndexChanged, this, &TDESIGNER::StyleCOMBOChange);
    connect(art_, &QComboBox::currentIndexChanged, this, &TDESIGNER::ArtCOMBOChange);
    connect(grid_, &QComboBox::currentIndexChanged, this, &TDESIGNER::GridCOMBOChange);
    connect(paint_, &QComboBox::currentIndexChanged, this, &TDESIGNER::PaintCOMBOChange);
    connect(tray_, &QComboBox::currentIndexChanged, this, &TDESIGNER::TrayCOMBOChange);
    connect(element_, &QComboBox::currentIndexChanged, this, &TDESIGNER::ElementCOMBOChange);
    // One handler serves the colour, font and number controls. The index goes through elements_ to
    // an element type, and a speeder that lacks this type is left as it is by SetElement.
    auto elementEdit = [this](ElementPart what) {
        if (Quiet() || !NeedNode(u"TDESIGNER.ElementChange(%p): NIL"))
            return;
        ForSpeeders([this, what](_speeder* s) { Discard(SetElement(what, element_->currentIndex(), s), "refusals are traced"); });
    };
    elementColor_->OnChange = [elementEdit] { elementEdit(ElementPart::Color); };
    elementFont_->OnChange = [elementEdit] { elementEdit(ElementPart::Font); };
    connect(elementSpin_, &QSpinBox::valueChanged, this, [elementEdit] { elementEdit(ElementPart::Number); });

    connect(alertList_, &QComboBox::currentIndexChanged, this, &TDESIGNER::AlertCOMBOChange);
    connect(logList_, &QComboBox::currentIndexChanged, this, &TDESIGNER::LogCOMBOChange);
    // The member pointer lets the condition, subject and message boxes share one handler. Speeders
    // that do not support alerts keep their texts, even when they are part of a mixed selection.
    auto alertText = [this](QString _speeder::*field, const QString& text) {
        if (Quiet())
            return;
        ForSpeeders([field, &text](_speeder* s) {
            if (!s->Unsupported.Has(SPEEDER_ALERTED))
                s->*field = text;
        });
    };
    connect(alertAssert_, &QLineEdit::textChanged, this, [alertText](const QString& t) { alertText(&_speeder::AlertAssert, t); });
    connect(alertSubj_, &QLineEdit::textChanged, this, [alertText](const QString& t) { alertText(&_speeder::AlertSubj, t); });
    connect(alertMsg_, &QPlainTextEdit::textChanged, this, [this, alertText] { alertText(&_speeder::AlertMsg, alertMsg_->toPlainText()); });
    connect(logEntry_, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (Quiet())
            return;
        ForSpeeders([&text](_speeder* s) {
            if (!s->Unsupported.Has(SPEEDER_LOGGED))
                s->LogEntry = text;
        });
    });
}

// --- opening and closing --------------------------------------------------------------------------------------

void TDESIGNER::OpenDesigner()
{
    // The tree is built before the window is shown, and the splitter is sized after it, because
    // its height is known only once the window has been laid out.
    const TraceScope trace(10, u"TDESIGNER.OpenDesigner:");
    BuildTree();
    if (rememberedBounds_.width() > 0 && rememberedBounds_.height() > 0)
        PlaceOnScreen(rememberedBounds_);
    show();
    const int total = splitter_->height();
    // Keeps the remembered height between the panel's minimum and half of the splitter. With a
    // minimum of 40, a total of 600 and a remembered 400, the upper bound is 300 and the sizes
    // become 300 and 300. The inner max keeps the upper bound from falling below the lower one,
    // which std::clamp requires.
    const int speeder = std::clamp(rememberedSpeederHeight_, speederPanel_->minimumHeight(), std::max(speederPanel_->minimumHeight(), total / 2));
    splitter_->setSizes({total - speeder, speeder});
    tree_->setFocus();
    if (tree_->topLevelItemCount() > 0)
        SelectNodes({tree_->topLevelItem(0)});
}

// The stored position is the frame's (title bar included), the stored size
// the window's own. The frame's top left corner is kept on the screen, at
// least 100 pixels inside its right and bottom edges, so a window stored on
// a screen that is gone or above the work area can be reached and moved.
void TDESIGNER::PlaceOnScreen(const QRect& bounds)
{
    constexpr int kKeptOnScreen = 100;
    // No screen is found when the stored corner lies on a monitor that is no longer there; the
    // primary screen then takes its place.
    QScreen* screen = QGuiApplication::screenAt(bounds.topLeft());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    QRect wanted = bounds;
    if (screen) {
        const QRect area = screen->availableGeometry();
        // For a work area from 0 to 1919 the largest left edge is 1919 + 1 - 100 = 1820, so a
        // window stored at 3000 comes back at 1820. On an area narrower than 100 pixels the max
        // makes both bounds equal, since std::clamp needs a lower bound that is not above the
        // upper one.
        wanted.moveLeft(std::clamp(bounds.left(), area.left(), std::max(area.left(), area.right() + 1 - kKeptOnScreen)));
        wanted.moveTop(std::clamp(bounds.top(), area.top(), std::max(area.top(), area.bottom() + 1 - kKeptOnScreen)));
    }
    resize(wanted.size());
    move(wanted.topLeft());
    // Until the window is mapped its frame is unknown and the position lands
    // on the window's inside: once the frame is known the window is moved
    // so the frame (the title bar) is where it was stored.
    framePlacement_ = wanted.topLeft();
    // Forces the native window into existence, because windowHandle() returns null before that and
    // the filter could not be installed.
    winId();
    windowHandle()->installEventFilter(this);
}

void TDESIGNER::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    tree_->setFocus();
}

// Tells the host once, with the frame's position and the window's inner size, the pair that
// PlaceOnScreen expects. closed_ keeps a second close event from reporting again. The pages are
// taken down first, while the tree and its objects are still there.
void TDESIGNER::closeEvent(QCloseEvent* event)
{
    if (!closed_) {
        closed_ = true;
        LeaveEntity();
        selection_.Clear();
        host_.DesignerClosed(QRect(pos(), size()), speederPanel_->height());
    }
    event->accept();
}

// Reads the sentinels anew and selects the first one. LeaveEntity comes first so that objects with
// open pages get their OnDestroyDesigner call before BuildTree empties the panels and deletes the
// nodes.
void TDESIGNER::RefreshDesigner()
{
    LeaveEntity();
    BuildTree();
    tree_->setFocus();
    if (tree_->topLevelItemCount() > 0)
        SelectNodes({tree_->topLevelItem(0)});
}

// Loads the controls again for the current node without taking its pages down first; with nothing
// selected it does nothing.
void TDESIGNER::UpdateSelectedLook()
{
    if (QTreeWidgetItem* node = SelectedNode())
        Discard(UpdateLook(node), "refusals are traced");
}

// --- the tree ---------------------------------------------------------------------------------------------------

_sentinel* TDESIGNER::SentinelOf(QTreeWidgetItem* node) const
{
    // For a speeder node the answer is the sentinel of its parent node, so callers can ask for the
    // sentinel of whatever is selected. Null comes back for a null node.
    if (!node)
        return nullptr;
    if (node->data(0, kIsSpeederRole).toBool())
        node = node->parent();
    return node ? reinterpret_cast<_sentinel*>(node->data(0, kObjectRole).value<quintptr>()) : nullptr;
}

// Returns null for a sentinel node as well as for a null node. Callers use this result to tell the
// two kinds of node apart.
_speeder* TDESIGNER::SpeederOf(QTreeWidgetItem* node) const
{
    if (!node || !node->data(0, kIsSpeederRole).toBool())
        return nullptr;
    return reinterpret_cast<_speeder*>(node->data(0, kObjectRole).value<quintptr>());
}

// The current node is the one that joined the selection last, not the topmost in the tree. It is
// null when nothing is selected.
QTreeWidgetItem* TDESIGNER::SelectedNode() const { return order_.empty() ? nullptr : order_.back(); }

// Compares addresses and does not touch the object, so DestroySPEEDClick can still ask for the
// node of a speeder that has been killed. The stored address is that of the sentinel or speeder,
// so the match relies on QObject being at the start of these objects.
QTreeWidgetItem* TDESIGNER::NodeOf(const QObject* object) const
{
    for (int i = 0; i < tree_->topLevelItemCount(); ++i) {
        QTreeWidgetItem* top = tree_->topLevelItem(i);
        if (top->data(0, kObjectRole).value<quintptr>() == quintptr(object))
            return top;
        for (int j = 0; j < top->childCount(); ++j)
            if (top->child(j)->data(0, kObjectRole).value<quintptr>() == quintptr(object))
                return top->child(j);
    }
    return nullptr;
}

void TDESIGNER::ClearPanel(QWidget* panel)
{
    // Direct children are enough, because deleting a widget deletes what lies inside it.
    // findChildren returns a list of its own, so the deletions do not disturb the loop.
    for (QWidget* child : panel->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        delete child;
}

void TDESIGNER::BuildTree()
{
    const TraceScope trace(10, u"TDESIGNER.BuildTree:");
    // Both flags are held to the end: clearing and filling the tree must not start page changes,
    // and filling the icon list must not count as an edit.
    const auto buildingHold = building_.Hold();
    const auto updatingHold = updating_.Hold();
    ClearPanel(sentinelPanel_);
    // These members point to nodes that tree_->clear() is about to delete, so they have to be
    // emptied first.
    pageNode_ = nullptr;
    addedLast_ = nullptr;
    order_.clear();
    tree_->setUpdatesEnabled(false);
    tree_->clear();
    // Gives an empty icon for an index outside images_, which covers negative values and a missing
    // icon engine.
    auto image = [this](int index) { return index >= 0 && size_t(index) < images_.size() ? QIcon(images_[size_t(index)]) : QIcon(); };
    // One top node is made for each sentinel and one child for each of its speeders, in the
    // sentinel's own order. MoveSpeeder depends on this, as it uses the speeder's index as the
    // child's position.
    for (_sentinel* t : host_.DesignerSentinels()) {
        auto* node = new QTreeWidgetItem(QStringList(t->Caption()));
        node->setData(0, kObjectRole, quintptr(t));
        node->setData(0, kIsSpeederRole, false);
        node->setIcon(0, image(t->IconIndex));
        for (_speeder* s : t->Speeders()) {
            auto* child = new QTreeWidgetItem(QStringList(s->Name));
            child->setData(0, kObjectRole, quintptr(s));
            child->setData(0, kIsSpeederRole, true);
            child->setIcon(0, image(s->IconMuseum));
            node->addChild(child);
        }
        tree_->addTopLevelItem(node);
    }
    tree_->expandAll();
    tree_->setUpdatesEnabled(true);
    icon_->clear();
    // The entry number equals the museum index, while the caption counts from 1: the picture at
    // index 0 is labelled 1.
    for (size_t k = 0; k < images_.size(); ++k)
        icon_->addItem(QIcon(images_[k]), Format(u" %2d", int(k) + 1));
    UpdateAlerts();
    UpdateLogs();
    ClearPanel(sentinelPanel_);
    ClearPanel(speederPanel_);
}

// Selects exactly the given nodes, the last one becoming current. While building_ is held,
// TreeSelectionChanged updates order_ and stops, so the pages are rebuilt once, by the final call,
// and not for each node.
void TDESIGNER::SelectNodes(const std::vector<QTreeWidgetItem*>& nodes)
{
    {
        const auto hold = building_.Hold();
        tree_->clearSelection();
        // Each node joins the selection as a Ctrl+click would add it.
        for (QTreeWidgetItem* node : nodes) {
            node->setSelected(true);
            // Calling this after each node records the order given by the caller. For the nodes C
            // and A, order_ becomes C, A and SelectedNode gives A; after a single call at the end
            // they would stand in the order of the tree.
            TreeSelectionChanged();
        }
        // NoUpdate moves the keyboard position to the node without altering the selection just
        // made.
        if (!nodes.empty())
            tree_->setCurrentItem(nodes.back(), 0, QItemSelectionModel::NoUpdate);
    }
    TreeSelectionChanged();
}

void TDESIGNER::TreeSelectionChanged()
{
    // The order of selection: nodes that stay keep their place, new ones
    // follow in tree order.
    const QList<QTreeWidgetItem*> now = tree_->selectedItems();
    // With B selected first and A to C selected afterwards, order_ goes from B to B, A, C, so C
    // becomes the current node. Nodes that have left the selection are dropped before new ones are
    // appended.
    std::erase_if(order_, [&now](QTreeWidgetItem* n) { return !now.contains(n); });
    for (QTreeWidgetItem* n : now)
        if (std::find(order_.begin(), order_.end(), n) == order_.end())
            order_.push_back(n);
    // A tree change in progress still needs order_ to be correct, so the flag is tested after the
    // update; the page change is left to whoever holds the flag.
    if (building_.IsSet())
        return;
    Trace(40, u"TDESIGNER.LeaveEntity: Selected=%p Node=%p", static_cast<const void*>(pageNode_),
          static_cast<const void*>(SelectedNode()));
    // The old pages are taken down before the new look is built, as both use the same two panels.
    // A selection that becomes empty leaves nothing to show and just clears selection_.
    LeaveEntity();
    Trace(40, u"TDESIGNER.TREEChange: Selected=%p Node=%p", static_cast<const void*>(SelectedNode()),
          static_cast<const void*>(SelectedNode()));
    if (QTreeWidgetItem* node = SelectedNode())
        Discard(UpdateLook(node), "refusals are traced");
    else
        selection_.Clear();
}

void TDESIGNER::BuildSelection()
{
    // Rebuilds the objects from the nodes in order of selection. A speeder node brings in its
    // sentinel with the flag true, meaning reached through a speeder; a sentinel node is added
    // with false and brings in its speeders. Edits of speeder options therefore reach a whole
    // sentinel when its node is selected.
    selection_.Clear();
    for (QTreeWidgetItem* node : order_) {
        if (_speeder* s = SpeederOf(node)) {
            Discard(selection_.AddSpeeder(s), "a node always holds its object");
            Discard(selection_.AddSentinel(SentinelOf(node), true), "a node always holds its object");
        } else if (_sentinel* t = SentinelOf(node)) {
            Discard(selection_.AddSentinel(t, false), "a node always holds its object");
            for (_speeder* child : t->Speeders())
                Discard(selection_.AddSpeeder(child), "a sentinel holds no null speeder");
        }
    }
}

// Takes down the pages that UpdateLook opened for pageNode_. The objects get OnDestroyDesigner
// while their controls still exist, and only then are the panels emptied. After a multiple
// selection pageNode_ is null and there is nothing to do.
void TDESIGNER::LeaveEntity()
{
    QTreeWidgetItem* node = pageNode_;
    // Cleared before the objects are called, so a nested or repeated call finds nothing to take
    // down and no object is told twice.
    pageNode_ = nullptr;
    if (!node)
        return;
    _speeder* s = SpeederOf(node);
    _sentinel* t = SentinelOf(node);
    if (s && s->Options.Has(SPEEDER_OWN_PAGE)) {
        Trace(40, u"TDESIGNER.LeaveEntity: Warning Speeder Designer");
        s->OnDestroyDesigner(speederPanel_);
    }
    // These conditions mirror those of UpdateSpeederLook. The sentinel's page was built for a
    // sentinel node, or for a speeder without SPEEDER_NO_SENTINEL_PAGE, so only then is the
    // sentinel told to remove it.
    if (!s || !s->Options.Has(SPEEDER_NO_SENTINEL_PAGE)) {
        Trace(40, u"TDESIGNER.LeaveEntity: Destroying Sentinel Designer");
        if (t)
            t->OnDestroyDesigner(sentinelPanel_, speederPanel_);
        ClearPanel(sentinelPanel_);
        ClearPanel(speederPanel_);
    }
    if (s && s->Options.Has(SPEEDER_OWN_PAGE)) {
        Trace(40, u"TDESIGNER.LeaveEntity: Destroying Speeder Designer");
        ClearPanel(speederPanel_);
    }
}

// Refills the alert list from the first sentinel that keeps alerts. An entry's number is the index
// of the speeder within that sentinel, and AlertCOMBOChange relies on it through KeptSink. Without
// a keeper the list stays as it is.
void TDESIGNER::UpdateAlerts()
{
    Trace(10, u"TDESIGNER.UpdateAlerts: <-");
    for (_sentinel* t : host_.DesignerSentinels())
        if (dynamic_cast<AlertKeeper*>(t)) {
            const auto hold = updating_.Hold();
            alertList_->clear();
            for (_speeder* s : t->Speeders())
                alertList_->addItem(s->Name);
            // Adding entries to an empty combo box selects the first one. The index is reset to
            // none so that the list does not show an alert the speeder is not attached to.
            alertList_->setCurrentIndex(-1);
            return;
        }
}

// Works for logs as UpdateAlerts does for alerts: entry numbers are speeder indexes within the
// first sentinel that keeps logs, and nothing is selected afterwards.
void TDESIGNER::UpdateLogs()
{
    Trace(10, u"TDESIGNER.UpdateLogs: <-");
    for (_sentinel* t : host_.DesignerSentinels())
        if (dynamic_cast<LogKeeper*>(t)) {
            const auto hold = updating_.Hold();
            logList_->clear();
            for (_speeder* s : t->Speeders())
                logList_->addItem(s->Name);
            logList_->setCurrentIndex(-1);
            return;
        }
}

_result TDESIGNER::AddSpeeder(_sentinel* sentinel, _speeder* speeder)
{
    // A hidden designer reports success and does nothing, because opening it builds the whole tree
    // from the sentinels.
    if (!isVisible())
        return _OK;
    if (!sentinel || !speeder) {
        Trace(10, u"TDESIGNER.AddSpeeder(%p,%p,%p,%d): NULL input", static_cast<const void*>(this),
              static_cast<const void*>(sentinel), static_cast<const void*>(speeder), 0);
        return _ERROR;
    }
    QTreeWidgetItem* parent = NodeOf(sentinel);
    if (!parent || parent->data(0, kIsSpeederRole).toBool()) {
        Trace(10, u"TDESIGNER.AddSpeeder(%p,%p,%p,%d): failed to find _sentinel", static_cast<const void*>(this),
              static_cast<const void*>(sentinel), static_cast<const void*>(speeder), 0);
        return _ERROR;
    }
    auto* child = new QTreeWidgetItem(QStringList(speeder->Name));
    child->setData(0, kObjectRole, quintptr(speeder));
    child->setData(0, kIsSpeederRole, true);
    if (speeder->IconMuseum >= 0 && size_t(speeder->IconMuseum) < images_.size())
        child->setIcon(0, QIcon(images_[size_t(speeder->IconMuseum)]));
    parent->addChild(child);
    // Leaves a mark for AddSPEEDClick, which selects the new node afterwards. Nothing is selected
    // here, since speeders may also arrive without a click in the designer.
    addedLast_ = child;
    // If the parent sentinel is selected, its new speeder now belongs to the edited objects, so
    // the selection has to be gathered again.
    BuildSelection();
    return _OK;
}

// Removes the node of a speeder that is going away. A hidden designer answers _OK; null input, an
// unknown sentinel or an unknown speeder is traced and answered with _ERROR.
_result TDESIGNER::KillSpeeder(_sentinel* sentinel, _speeder* speeder)
{
    if (!isVisible())
        return _OK;
    if (!sentinel || !speeder) {
        TraceError(u"TDESIGNER.KillSpeeder(%p,%p,%d): NULL input", static_cast<const void*>(sentinel), static_cast<const void*>(speeder), 0);
        return _ERROR;
    }
    QTreeWidgetItem* parent = NodeOf(sentinel);
    if (!parent || parent->data(0, kIsSpeederRole).toBool()) {
        TraceError(u"TDESIGNER.KillSpeeder(%p,%p,%d): failed to find _sentinel", static_cast<const void*>(sentinel),
                   static_cast<const void*>(speeder), 0);
        return _ERROR;
    }
    for (int j = 0; j < parent->childCount(); ++j) {
        QTreeWidgetItem* child = parent->child(j);
        if (SpeederOf(child) != speeder)
            continue;
        // The pages must go while the speeder can still be called. After that no member may keep
        // the node, which is why addedLast_ and order_ are handled as well.
        if (pageNode_ == child)
            LeaveEntity();
        if (addedLast_ == child)
            addedLast_ = nullptr;
        {
            const auto hold = building_.Hold();
            delete child;
        }
        std::erase(order_, child);
        // Gathers the selection again, so that later edits do not reach the removed speeder
        // through its sentinel.
        BuildSelection();
        return _OK;
    }
    TraceError(u"TDESIGNER.KillSpeeder(%p,%p,%d): failed to find _speeder", static_cast<const void*>(sentinel),
               static_cast<const void*>(speeder), 0);
    return _ERROR;
}

// --- the look -------------------------------------------------------------------------------------------------

void TDESIGNER::SetCheckStates(bool allowMixed)
{
    for (CheckBox* box : {hidden_, meters_, named_, iconed_, split_, splitLeft_, unstop_, bordered_}) {
        box->SetAllowGrayed(allowMixed);
        if (allowMixed)
            SetMixed(box);
    }
}

void TDESIGNER::EnableCommands(bool add, bool update, bool destroy, bool move)
{
    add_->setEnabled(add);
    update_->setEnabled(update);
    destroy_->setEnabled(destroy);
    up_->setEnabled(move);
    down_->setEnabled(move);
}

// Loads the controls for the selection. BuildSelection runs first since the looks read selection_.
// Two or more selected nodes get the shared look, which opens no pages and leaves pageNode_ null;
// a single node gets its own look and becomes pageNode_, so that LeaveEntity knows what to take
// down.
_result TDESIGNER::UpdateLook(QTreeWidgetItem* node)
{
    if (!node) {
        TraceAssert(false, u"TDESIGNER.UpdateLook: Tn==NULL");
        return _ERROR;
    }
    Trace(10, u"TDESIGNER.UpdateLook: Selected Count=%d", SelectedCount());
    BuildSelection();
    if (SelectedCount() >= 2)
        return UpdateMultiLook();
    const auto hold = updating_.Hold();
    SetCheckStates(false);
    _sentinel* t = SentinelOf(node);
    if (_speeder* s = SpeederOf(node))
        UpdateSpeederLook(s, t);
    else
        UpdateSentinelLook(t);
    status2_->setText(QStringLiteral("     ") + node->text(0));
    pageNode_ = node;
    return _OK;
}

void TDESIGNER::UpdateSpeederLook(_speeder* s, _sentinel* t)
{
    // effective tells whether an option is set and also supported, which decides the check mark.
    // supported alone decides whether the box or tab is available, so an option that is set but
    // unsupported shows as unchecked.
    auto effective = [s](int member) { return s->Options.Has(_speederoption(member)) && !s->Unsupported.Has(_speederoption(member)); };
    auto supported = [s](int member) { return !s->Unsupported.Has(_speederoption(member)); };
    horizontal_->SetChecked(false);
    hidden_->SetChecked(s->Options.Has(SPEEDER_HIDDEN));
    hide_->setEnabled(!s->Options.Has(SPEEDER_HIDDEN));
    show_->setEnabled(s->Options.Has(SPEEDER_HIDDEN));
    for (auto [box, member] : {std::pair{meters_, SPEEDER_METERS}, {named_, SPEEDER_NAMED}, {iconed_, SPEEDER_ICONED}, {split_, SPEEDER_SPLIT}}) {
        box->SetChecked(effective(member));
        box->setEnabled(supported(member));
    }
    splitLeft_->setEnabled(supported(SPEEDER_SPLIT));
    splitLeft_->SetChecked(s->Options.Has(SPEEDER_SPLIT_LEFT));
    bordered_->setEnabled(false);
    bordered_->SetChecked(false);
    unstop_->SetChecked(s->Options.Has(SPEEDER_UNSTOP));
    unstop_->setEnabled(true);

    logActive_->SetChecked(effective(SPEEDER_LOGGED));
    // A speeder without logging loses the whole tab, and the same goes for alerts below.
    // KERNEL_UpdateMultiLook brings both tabs back.
    pages_->setTabVisible(pages_->indexOf(logTab_), supported(SPEEDER_LOGGED));
    alertActive_->SetChecked(effective(SPEEDER_ALERTED));
    pages_->setTabVisible(pages_->indexOf(alertTab_), supported(SPEEDER_ALERTED));
    // Starts at -1, which setCurrentIndex takes as no entry, so a speeder whose log is not found
    // shows an empty choice. The alert list below follows the same pattern.
    int index = -1;
    for (_sentinel* k : host_.DesignerSentinels())
        if (auto* logs = dynamic_cast<LogKeeper*>(k))
            logs->FindLog(s->LogID, index);
    logList_->setCurrentIndex(index);
    logEntry_->setText(s->LogEntry);
    index = -1;
    for (_sentinel* k : host_.DesignerSentinels())
        if (auto* alerts = dynamic_cast<AlertKeeper*>(k))
            alerts->FindAlert(s->AlertID, index);
    alertList_->setCurrentIndex(index);
    alertAssert_->setText(s->AlertAssert);
    alertSubj_->setText(s->AlertSubj);
    alertMsg_->setPlainText(s->AlertMsg);
    logGroup_->setEnabled(true);
    alertGroup_->setEnabled(true);

    Discard(KERNEL_GlueToIndex(0), "the glue group always holds its radio buttons");
    nick_->setEditText(s->GetNick());
    const bool priority = s->Options.Has(SPEEDER_PRIORITY);
    priority_->setEnabled(priority);
    priorityLabel_->setEnabled(priority);
    // The value serves as an index into seven entries. One outside 0 to 6 is traced and shown as
    // Normal; the speeder itself is not changed.
    if (s->Priority < 0 || s->Priority > 6) {
        TraceAssert(false, u"TDESIGNER.UpdateLook: invalid Priority: %d", s->Priority);
        priority_->setCurrentIndex(kNormalPriority);
    } else {
        priority_->setCurrentIndex(s->Priority);
    }
    hspaceTrack_->setValue(s->CurrentHeight());
    nickTrack_->setValue(s->NBX);
    // The frequency can be edited for speeders that are not static, and for static ones that run
    // on their own timer.
    const bool timed = !s->Options.Has(SPEEDER_STATIC) || s->Options.Has(SPEEDER_SELF_TIMED);
    freq_->setEnabled(timed);
    freqLabel_->setEnabled(timed);
    const int frequency = s->GetFrequency();
    // A speeder without a frequency of its own answers _ERROR; the interval of the main timer is
    // then shown, provided there is a timing engine.
    freq_->SetValue(frequency == _ERROR && Engine<EngineTiming>() ? Engine<EngineTiming>()->TimerInterval() : frequency);

    // The list holds just the elements this speeder has, so a position is not an element type.
    // Without meters, for instance, a text element follows the nick directly at position 1. Code
    // that needs the type has to ask elements_->Type(index).
    elements_->Clear();
    elements_->Add(WDES_NICK, Text(WdesText(WDES_NICK)));
    if (supported(SPEEDER_METERS)) {
        elements_->Add(WDES_FREE, Text(WdesText(WDES_FREE)));
        elements_->Add(WDES_TOTAL, Text(WdesText(WDES_TOTAL)));
    }
    if (s->Options.Has(SPEEDER_TEXT))
        elements_->Add(WDES_TEXT, Text(WdesText(WDES_TEXT)));
    auto* g = dynamic_cast<_gspeeder*>(s);
    if (g && s->Options.Has(SPEEDER_GAUGE)) {
        // Walks the gauge elements by number, so the values from WDES_GAUGE_FONT to
        // WDES_GAUGE_GRID have to follow one another without a gap.
        for (int k = WDES_GAUGE_FONT; k <= WDES_GAUGE_GRID; ++k)
            elements_->Add(_wdestype(k), Text(WdesText(_wdestype(k))));
        for (int k = 0; k < 4; ++k)
            limitColors_[k]->SetPickedColor(g->KERNEL_GetColorLimit(k));
        limitSpins_[0]->setValue(g->KERNEL_GetLimit(0));
        limitSpins_[1]->setValue(g->KERNEL_GetLimit(1));
        const _iart art = g->Gauge()->Art();
        art_->setCurrentIndex(art.Has(IMPULSE_SHADED) ? 0 : 1);
        // The grid flag is tested first, so a dots flag left over without a grid still shows as
        // "no grid" (2). With a grid, dots give 1 and plain lines give 0.
        grid_->setCurrentIndex(!art.Has(IMPULSE_GRID) ? 2 : art.Has(IMPULSE_GRID_DOTS) ? 1 : 0);
        style_->setCurrentIndex(int(g->Gauge()->Style()));
        paint_->setCurrentIndex(KERNEL_MapTextModeToIndex(g->Gauge()->TextMode()));
        FillTrayList(g);
        colorPanel_->setVisible(true);
    } else {
        colorPanel_->setVisible(false);
    }
    reset_->setEnabled(true);
    gaugeGroup_->setVisible(true);
    element_->setCurrentIndex(0);
    {
        const auto open = updating_.Hold(false);
        Discard(GetElement(0, s), "refusals are traced");
    }
    pages_->setCurrentWidget(speederTab_);
    const bool choice = s->Options.Has(SPEEDER_ICON_CHOICE);
    // A speeder that lets the user choose its icon shows the current one; for others the list is
    // emptied of its choice and disabled.
    icon_->setCurrentIndex(choice ? s->IconMuseum : -1);
    icon_->setEnabled(choice);

    // The sentinel builds its page first and receives both panels; a speeder with a page of its
    // own then adds to the speeder panel. LeaveEntity tests the same two options, so a change here
    // has to be made there too.
    if (!s->Options.Has(SPEEDER_NO_SENTINEL_PAGE))
        t->OnCreateDesigner(sentinelPanel_, speederPanel_, s);
    if (s->Options.Has(SPEEDER_OWN_PAGE))
        s->OnCreateDesigner(speederPanel_);
    // Qt leaves child widgets hidden when they are added to a parent that is already visible, so
    // the controls just created have to be shown explicitly.
    for (QWidget* w : sentinelPanel_->findChildren<QWidget*>())
        w->show();
    for (QWidget* w : speederPanel_->findChildren<QWidget*>())
        w->show();

    const bool dynamic = t->Options.Has(SENTINEL_DYNAMIC);
    // Adding and updating both need a dynamic sentinel and a speeder that neither does without the
    // sentinel's page nor forbids adding. Destroying depends on the sentinel being dynamic and the
    // speeder not being fixed.
    const bool canAdd = dynamic && !s->Options.Has(SPEEDER_NO_SENTINEL_PAGE) && !s->Options.Has(SPEEDER_NO_ADD);
    EnableCommands(canAdd, canAdd, dynamic && !s->Options.Has(SPEEDER_FIXED), true);
    _result found = _OK;
    const int position = t->FindSpeeder(s, found);
    const auto& sentinels = host_.DesignerSentinels();
    const int sentinel = int(std::find(sentinels.begin(), sentinels.end(), t) - sentinels.begin());
    // Shows both places counted from 1: the third speeder of the first sentinel, with indexes 2
    // and 0, reads 3:1.
    status1_->setText(Format(u"%d:%d", position + 1, sentinel + 1));
}

void TDESIGNER::UpdateSentinelLook(_sentinel* t)
{
    elements_->Clear();
    // Puts the controls into the state for many objects first, because the sentinel's speeders are
    // all part of the selection and may differ. The sentinel's own values are written over it
    // afterwards, so this call has to stay in front of them.
    Discard(KERNEL_UpdateMultiLook(), "a sentinel node is a selection");
    const bool hidden = t->Options.Has(SENTINEL_HIDDEN);
    hide_->setEnabled(!hidden);
    show_->setEnabled(hidden);
    horizontal_->SetChecked(t->Options.Has(SENTINEL_HORIZONTAL));
    hidden_->SetAllowGrayed(false);
    hidden_->SetChecked(hidden);
    bordered_->SetAllowGrayed(false);
    bordered_->setEnabled(true);
    bordered_->SetChecked(t->Options.Has(SENTINEL_BORDER));
    trans_->setValue(t->Transparency);
    opaque_->SetChecked(t->Opaque);
    back_->SetPickedColor(t->BackColor);
    // The null speeder tells the sentinel that the page is for itself. For a speeder node the same
    // call passes the speeder.
    t->OnCreateDesigner(sentinelPanel_, speederPanel_, nullptr);
    for (QWidget* w : sentinelPanel_->findChildren<QWidget*>())
        w->show();
    // A sentinel node offers the add button alone, and this only if the sentinel is dynamic.
    EnableCommands(t->Options.Has(SENTINEL_DYNAMIC), false, false, false);
    Discard(KERNEL_GlueToIndex(t->Glue), "an invalid glue is traced");
    const auto& sentinels = host_.DesignerSentinels();
    status1_->setText(Format(u"%d", int(std::find(sentinels.begin(), sentinels.end(), t) - sentinels.begin()) + 1));
}

// Adds the counts to the status line, speeders before sentinels, and leaves the controls to
// KERNEL_UpdateMultiLook. elements_ is cleared here because that method appends the full list of
// types.
_result TDESIGNER::UpdateMultiLook()
{
    if (order_.empty()) {
        TraceAssert(false, u"TDESIGNER.UpdateMultiLook: Selection==NULL");
        return _ERROR;
    }
    const auto hold = updating_.Hold();
    elements_->Clear();
    status1_->setText(Format(u"%d:%d", selection_.SpeederCount(), selection_.SentinelCount()));
    status2_->setText(Format(u"      %d ", selection_.SpeederCount()) + Text(kTextSpeedersSelected));
    return KERNEL_UpdateMultiLook();
}

// Puts the controls into a neutral state for a selection of several objects: boxes become mixed,
// lists show no choice and numbers get defaults. The values stand for no object in particular and
// reach the selection only when the user edits a control.
_result TDESIGNER::KERNEL_UpdateMultiLook()
{
    if (order_.empty()) {
        TraceAssert(false, u"TDESIGNER.KERNEL_UpdateMultiLook: Selection==NULL");
        return _ERROR;
    }
    const auto hold = updating_.Hold();
    hide_->setEnabled(true);
    show_->setEnabled(true);
    SetMixed(hidden_);
    up_->setEnabled(false);
    down_->setEnabled(false);
    for (CheckBox* box : {meters_, named_, split_, splitLeft_, iconed_, unstop_}) {
        SetMixed(box);
        box->setEnabled(true);
    }
    // The border belongs to sentinels, so it becomes editable here when more than one is counted.
    // For a single sentinel node UpdateSentinelLook sets the box itself.
    if (selection_.ISentinelCount() > 1) {
        SetMixed(bordered_);
        bordered_->setEnabled(true);
    }
    pages_->setTabVisible(pages_->indexOf(logTab_), true);
    SetMixed(logActive_);
    logGroup_->setEnabled(true);
    logList_->setCurrentIndex(-1);
    logEntry_->clear();
    pages_->setTabVisible(pages_->indexOf(alertTab_), true);
    SetMixed(alertActive_);
    alertGroup_->setEnabled(true);
    alertList_->setCurrentIndex(-1);
    alertAssert_->clear();
    alertSubj_->clear();
    alertMsg_->clear();

    // The last positive height in the selection wins: 30, 0 and 45 give 45. Speeders without a
    // height are passed over so they do not pull the slider down.
    int height = 0;
    for (_speeder* s : selection_.Speeders())
        if (s->CurrentHeight() > 0)
            height = s->CurrentHeight();
    hspaceTrack_->setValue(height);
    nickTrack_->setValue(20);
    freq_->setEnabled(true);
    freqLabel_->setEnabled(true);
    freq_->SetValue(Engine<EngineTiming>() ? Engine<EngineTiming>()->TimerInterval() : 1000);
    nick_->setEditText(QString());
    priority_->setEnabled(true);
    priorityLabel_->setEnabled(true);
    priority_->setCurrentIndex(kNormalPriority);
    for (int k = 0; k < 4; ++k)
        limitColors_[k]->SetPickedColor(kDefaultLimitColors[k]);
    limitSpins_[0]->setValue(25);
    limitSpins_[1]->setValue(75);
    colorPanel_->setVisible(true);
    gaugeGroup_->setVisible(true);
    reset_->setEnabled(true);
    // All element types are offered, because the selected speeders may be of different classes.
    // SetElement skips the speeders that lack the chosen type.
    for (int k = 0; k < WDES_TYPE_COUNT; ++k)
        elements_->Add(_wdestype(k), Text(WdesText(_wdestype(k))));
    icon_->setCurrentIndex(-1);
    icon_->setEnabled(true);
    for (QComboBox* list : {art_, grid_, style_, paint_})
        list->setCurrentIndex(-1);
    // A tray place belongs to one gauge, so the list is reduced to its "none" entry and disabled;
    // FillTrayList enables it again.
    tray_->clear();
    tray_->addItem(Text(kTextNoTrayIcon));
    tray_->setCurrentIndex(0);
    tray_->setEnabled(false);
    trayLabel_->setEnabled(false);
    EnableCommands(false, false, false, false);
    pages_->setCurrentWidget(speederTab_);
    element_->setCurrentIndex(0);
    {
        const auto open = updating_.Hold(false);
        Discard(GetElement(0, selection_.Speeders().empty() ? nullptr : selection_.Speeders().front()), "refusals are traced");
    }
    return _OK;
}

// Entry 0 means no tray icon. Each tray icon then adds two entries, for its left and its right
// bar, so icon 1 has entries 1 and 2 and icon 2 has entries 3 and 4. The loop ends at the first
// position for which TrayAt gives null.
void TDESIGNER::FillTrayList(_gspeeder* g)
{
    tray_->setEnabled(true);
    trayLabel_->setEnabled(true);
    tray_->clear();
    tray_->addItem(Text(kTextNoTrayIcon));
    if (auto* tray = Engine<EngineTray>())
        for (int i = 1; tray->TrayAt(i - 1); ++i) {
            tray_->addItem(Format(u"%d - ", i) + Text(kTextLeftBar));
            tray_->addItem(Format(u"%d - ", i) + Text(kTextRightBar));
        }
    tray_->setCurrentIndex(KERNEL_MapTrayIndexToIndex(g));
}

// Finds the tray entry of a gauge. A speeder that is no gauge, is not attached or has no known
// tray icon gets 0, the "none" entry; a null speeder is traced as well.
int TDESIGNER::KERNEL_MapTrayIndexToIndex(_speeder* speeder) const
{
    if (!speeder) {
        TraceAssert(false, u"TDESIGNER.KERNEL_MapTrayIndexToIndex: Sp==NIL");
        return 0;
    }
    auto* g = dynamic_cast<_gspeeder*>(speeder);
    auto* tray = Engine<EngineTray>();
    if (!g || !g->Tray() || g->TrayBarIndex < 0 || !tray)
        return 0;
    const int position = tray->TrayIndexOf(g->Tray());
    // Two entries per icon follow the "none" entry: position 1 with bar 1 gives 1 * 2 + 1 + 1 = 4.
    // TrayCOMBOChange undoes this with (4 - 1) / 2 = 1 and (4 - 1) % 2 = 1.
    return position < 0 ? 0 : position * 2 + g->TrayBarIndex + 1;
}

// Turns a raster operation into its entry in the paint list. An unknown mode is traced and shown
// as "copy".
int TDESIGNER::KERNEL_MapTextModeToIndex(uint32_t mode)
{
    switch (mode) {
    case SRCCOPY: return 0;
    case SRCINVERT: return 1;
    case SRCPAINT: return 2;
    default:
        TraceAssert(false, u"TDESIGNER.KERNEL_MapTextModeToIndex: invalid TextMode: %d", int(mode));
        return 0;
    }
}

// The inverse of KERNEL_MapTextModeToIndex. An index outside 0 to 2 is traced and gives 0, so
// callers have to rule out the index -1 of an empty choice first, as PaintCOMBOChange does.
uint32_t TDESIGNER::KERNEL_MapIndexToTextMode(int index)
{
    switch (index) {
    case 0: return SRCCOPY;
    case 1: return SRCINVERT;
    case 2: return SRCPAINT;
    default:
        TraceAssert(false, u"TDESIGNER.KERNEL_MapIndexToTextMode: invalid index: %d", index);
        return 0;
    }
}

_result TDESIGNER::KERNEL_GlueToIndex(int glue)
{
    if (glue < 0 || glue >= 3) {
        TraceAssert(false, u"TDESIGNER.KERNEL_GlueToIndex: invalid glue: %d", glue);
        return _ERROR;
    }
    // Checking the button emits toggled; updating_ is held so that showing the glue does not set
    // it on the sentinels.
    const auto hold = updating_.Hold();
    glue_[glue]->setChecked(true);
    return _OK;
}

// --- elements -------------------------------------------------------------------------------------------------

void TDESIGNER::EmptyElementControls()
{
    // Shows neutral values when there is no single speeder to read from. The controls stay enabled
    // because an edit still applies to the whole selection.
    const auto hold = updating_.Hold();
    elementColor_->SetPickedColor(clGray);
    elementFont_->SetFont(FontRec{QString(), 8, 0, clGray});
    elementSpin_->setValue(0);
    elementSpin_->setEnabled(true);
    elementFont_->setEnabled(true);
}

namespace {

// Where an element of a speeder lives: a font, or a colour (with the grid's
// span beside it).
struct ElementRef {
    // Either the font pair or the colour pair is filled, never both. Callers test font to learn
    // which kind of element they hold.
    std::function<FontRec()> font;
    std::function<void(const FontRec&)> setFont;
    std::function<TColor()> color;
    std::function<void(TColor)> setColor;
    // Tells that the element also has a number, the grid's span. It is set for gauge elements
    // alone, which is what allows GetElement and SetElement to use a static_cast to _gspeeder.
    bool number = false;
    // The widget that displays the element, updated after a change.
    QWidget* shown = nullptr;
};

// The element of a type on a speeder; false for a type of another class.
bool ElementOf(_speeder* s, _wdestype type, ElementRef& e)
{
    // Both casts may give null. A text element needs a _tspeeder and the gauge elements need a
    // _gspeeder; without the right class the result is false and e is left untouched.
    auto* g = dynamic_cast<_gspeeder*>(s);
    auto* t = dynamic_cast<_tspeeder*>(s);
    switch (type) {
    case WDES_NICK:
        e = {[s] { return s->NickFont(); }, [s](const FontRec& f) { s->SetNickFont(f); }, {}, {}, false, s->NickLabel()};
        return true;
    case WDES_FREE:
        e = {[s] { return s->FreeFont(); }, [s](const FontRec& f) { s->SetFreeFont(f); }, {}, {}, false, s->FreeLabel()};
        return true;
    case WDES_TOTAL:
        e = {[s] { return s->TotalFont(); }, [s](const FontRec& f) { s->SetTotalFont(f); }, {}, {}, false, s->TotalLabel()};
        return true;
    case WDES_TEXT:
        if (!t)
            return false;
        e = {[t] { return t->TextFont(); }, [t](const FontRec& f) { t->SetTextFont(f); }, {}, {}, false, t->TextLabel()};
        return true;
    default:
        break;
    }
    if (!g)
        return false;
    _impulse* gauge = g->Gauge();
    switch (type) {
    case WDES_GAUGE_FONT:
        e = {[gauge] { return gauge->Font(); }, [gauge](const FontRec& f) { gauge->SetFont(f); }, {}, {}, false, gauge};
        break;
    case WDES_GAUGE_BACK:
        e = {{}, {}, [gauge] { return gauge->BackColor(); }, [gauge](TColor c) { gauge->SetBackColor(c); }, false, gauge};
        break;
    case WDES_GAUGE_BORDER1:
        e = {{}, {}, [gauge] { return gauge->BorderColor1(); }, [gauge](TColor c) { gauge->SetBorderColor1(c); }, false, gauge};
        break;
    case WDES_GAUGE_BORDER2:
        e = {{}, {}, [gauge] { return gauge->BorderColor2(); }, [gauge](TColor c) { gauge->SetBorderColor2(c); }, false, gauge};
        break;
    // The remaining type is the grid, the one element with a number besides its colour.
    default:
        e = {{}, {}, [gauge] { return gauge->GridColor(); }, [gauge](TColor c) { gauge->SetGridColor(c); }, true, gauge};
        break;
    }
    return true;
}

} // namespace

// Loads the colour, font and number controls from one element of a speeder. Index and speeder are
// checked first. Unless a single speeder node is selected, neutral values are shown, as one
// speeder's values would misrepresent the others.
_result TDESIGNER::GetElement(int index, _speeder* speeder)
{
    if (!speeder) {
        TraceAssert(false, u"TDESIGNER.GetElement: Sp==NULL");
        return _ERROR;
    }
    if (index < 0 || index >= elements_->Count()) {
        TraceAssert(false, u"TDESIGNER.GetElement: Index %d invalid", index);
        return _ERROR;
    }
    if (SelectedCount() != 1 || !SpeederOf(SelectedNode())) {
        EmptyElementControls();
        return _OK;
    }
    ElementRef e;
    if (!ElementOf(speeder, elements_->Type(index), e))
        return _OK;
    const auto hold = updating_.Hold();
    // A font element shows its colour in both controls, since the colour is part of the font
    // record. A plain colour element has no font, so the font control is disabled.
    if (e.font) {
        const FontRec font = e.font();
        elementFont_->SetFont(font);
        elementFont_->setEnabled(true);
        elementColor_->SetPickedColor(font.Color);
    } else {
        elementColor_->SetPickedColor(e.color());
        elementFont_->setEnabled(false);
    }
    elementSpin_->setEnabled(e.number);
    if (e.number) {
        const int span = static_cast<_gspeeder*>(speeder)->Gauge()->GridSpan();
        if (span < elementSpin_->minimum() || span > elementSpin_->maximum())
            TraceAssert(false, u"TDESIGNER.GetElement: ElementSPIN.Value: invalid");
        // The spin box would clamp a span outside its range and show a misleading limit. Such a
        // value is shown as 0 after the trace: with a range of 0 to 100, a span of 250 appears as
        // 0.
        elementSpin_->setValue(span >= elementSpin_->minimum() && span <= elementSpin_->maximum() ? span : 0);
    }
    return _OK;
}

// Writes one part of an element to a speeder. Requests that do not fit the element, such as a font
// for a plain colour, return _OK without a change, so one edit can run over a mixed selection.
_result TDESIGNER::SetElement(ElementPart what, int index, _speeder* speeder)
{
    if (!speeder) {
        TraceAssert(false, u"TDESIGNER.SetElement: Sp==NULL");
        return _ERROR;
    }
    if (index < 0 || index >= elements_->Count()) {
        TraceAssert(false, u"TDESIGNER.SetElement: Index %d invalid", index);
        return _ERROR;
    }
    ElementRef e;
    if (!ElementOf(speeder, elements_->Type(index), e))
        return _OK;
    // Colour and font controls mirror each other below. The hold keeps this mirroring from being
    // handled as a new edit.
    const auto hold = updating_.Hold();
    switch (what) {
    case ElementPart::Font:
        if (!e.font)
            return _OK;
        // The whole font record is written, its colour included, so the colour control has to
        // follow.
        e.setFont(elementFont_->Font());
        elementColor_->SetPickedColor(elementFont_->Font().Color);
        break;
    case ElementPart::Color: {
        const TColor color = elementColor_->PickedColor();
        if (e.font) {
            // Reads the speeder's own font and replaces just the colour. With several speeders
            // selected, each keeps its own typeface and size.
            FontRec font = e.font();
            font.Color = color;
            e.setFont(font);
        } else {
            e.setColor(color);
        }
        FontRec shown = elementFont_->Font();
        shown.Color = color;
        elementFont_->SetFont(shown);
        break;
    }
    case ElementPart::Number:
        if (!e.number)
            return _OK;
        static_cast<_gspeeder*>(speeder)->Gauge()->SetGridSpan(elementSpin_->value());
        break;
    }
    if (auto* g = dynamic_cast<_gspeeder*>(speeder))
        g->Repaint();
    if (e.shown)
        e.shown->update();
    return _OK;
}

// --- edits ----------------------------------------------------------------------------------------------------

bool TDESIGNER::NeedNode(const char16_t* handler) const
{
    if (SelectedNode())
        return true;
    TraceAssert(false, QStringView(handler), static_cast<const void*>(this));
    return false;
}

// Runs an edit on each selected speeder, including those that came in through a selected sentinel.
// The edit must not rebuild selection_, because the loop walks its list directly.
void TDESIGNER::ForSpeeders(const std::function<void(_speeder*)>& edit)
{
    for (_speeder* s : selection_.Speeders())
        edit(s);
}

// Like ForSpeeders, but speeders without a gauge are passed over, so gauge edits work on a mixed
// selection.
void TDESIGNER::ForGauges(const std::function<void(_gspeeder*)>& edit)
{
    for (_speeder* s : selection_.Speeders())
        if (auto* g = dynamic_cast<_gspeeder*>(s))
            edit(g);
}

void TDESIGNER::ForSentinels(const std::function<void(_sentinel*)>& edit)
{
    for (_sentinel* t : selection_.ISentinels())
        edit(t);
}

_result TDESIGNER::SetArt(_speeder* speeder, _speederart members, bool on)
{
    if (!speeder) {
        TraceAssert(false, u"TDESIGNER.SetArt: Speeder==NULL");
        return _ERROR;
    }
    _sentinel* t = speeder->Sentinel();
    if (!t) {
        TraceAssert(false, u"TDESIGNER.SetArt: Owner of Speeder (%s) must be Sentinel", speeder->Name);
        return _ERROR;
    }
    // The option changes first, so that Resize already lays the sentinel out for it. LoadingMark
    // is raised just for this call and must be lowered afterwards.
    speeder->ChangeOption(members, on);
    t->LoadingMark = true;
    t->Resize();
    t->LoadingMark = false;
    return _OK;
}

void TDESIGNER::ArtCheckChanged(CheckBox* box, int member, bool needsSupport)
{
    if (Quiet())
        return;
    // The state is read before the mixed state is switched off. From here on the box stands for
    // one value that the speeders share.
    const bool on = box->checkState() == Qt::Checked;
    box->SetAllowGrayed(false);
    ForSpeeders([&](_speeder* s) {
        if (!needsSupport || !s->Unsupported.Has(_speederoption(member)))
            Discard(SetArt(s, {_speederoption(member)}, on), "refusals are traced");
    });
}

void TDESIGNER::OptionCheckChanged(CheckBox* box, int member)
{
    if (Quiet())
        return;
    const bool on = box->checkState() == Qt::Checked;
    box->SetAllowGrayed(false);
    ForSpeeders([&](_speeder* s) {
        s->ChangeOption({_speederoption(member)}, on);
        // The side of the split affects the layout within the speeder. Passing the unchanged
        // bounds through SetBounds makes it apply the new option.
        if (member == SPEEDER_SPLIT_LEFT) {
            const QRect r = s->Bounds();
            s->SetBounds(r.left(), r.top(), r.width(), r.height());
        }
    });
}

void TDESIGNER::HiddenCHECKClick()
{
    if (Quiet())
        return;
    // Anything but a full check mark counts as shown, a mixed state included.
    const bool shown = hidden_->checkState() != Qt::Checked;
    auto* shifting = Engine<EngineShifting>();
    // Goes through the selected nodes, not through selection_: a selected sentinel is shown or
    // hidden as a whole, and the options of its speeders stay as they are.
    for (QTreeWidgetItem* node : order_) {
        _sentinel* t = SentinelOf(node);
        // The neighbours have to be collected before the sentinel changes its size or visibility,
        // and they are shifted after it. The other commands that resize a sentinel keep the same
        // order.
        if (shifting)
            shifting->CollectShiftableSentinels(t);
        if (_speeder* s = SpeederOf(node)) {
            s->SetShown(shown);
            t->RearrangeMark = true;
            t->Resize();
            t->RearrangeMark = false;
        } else if (shown) {
            t->ShowSentinel();
        } else {
            t->HideSentinel();
        }
        if (shifting)
            shifting->ShiftSentinels(t);
    }
    hidden_->SetAllowGrayed(false);
    show_->setEnabled(!shown);
    hide_->setEnabled(shown);
}

// Works through the check box: setting it leads to HiddenCHECKClick, which does the hiding. The
// mixed state is switched off first so the box holds a plain value.
void TDESIGNER::HideSPEEDClick()
{
    hidden_->SetAllowGrayed(false);
    hidden_->SetChecked(true);
}

void TDESIGNER::ShowSPEEDClick()
{
    hidden_->SetAllowGrayed(false);
    hidden_->SetChecked(false);
}

void TDESIGNER::BorderedCHECKClick()
{
    if (Quiet())
        return;
    const bool on = bordered_->checkState() == Qt::Checked;
    bordered_->SetAllowGrayed(false);
    ForSentinels([on](_sentinel* t) {
        // The option and the visible bevel are separate settings, so both are changed to keep them
        // in step.
        t->SetSentinelOption({SENTINEL_BORDER}, on);
        t->SetBevelOuter(on ? BEVEL_RAISED : BEVEL_NONE);
    });
}

void TDESIGNER::HorizontalCHECKClick()
{
    if (Quiet())
        return;
    const bool on = horizontal_->isChecked();
    ForSentinels([on](_sentinel* t) {
        t->SetSentinelOption({SENTINEL_HORIZONTAL}, on);
        // RearrangeMark is raised for the one Resize call and lowered right after it, so later
        // resizes run without it.
        t->RearrangeMark = true;
        t->Resize();
        t->RearrangeMark = false;
    });
}

void TDESIGNER::NickTRACKChange()
{
    if (Quiet() || !NeedNode(u"TDESIGNER.NickTRACKChange(%p): NIL"))
        return;
    ForSpeeders([this](_speeder* s) {
        // NBX is a plain field, so assigning it changes nothing on screen; feeding the bounds back
        // through SetBounds brings it into the layout.
        s->NBX = nickTrack_->value();
        const QRect r = s->Bounds();
        s->SetBounds(r.left(), r.top(), r.width(), r.height());
    });
}

void TDESIGNER::HSpaceTRACKChange()
{
    if (Quiet() || !NeedNode(u"TDESIGNER.HSpaceTRACKChange(%p): NIL"))
        return;
    // The speeders get their height first. The sentinels are resized in a second pass, so a
    // sentinel with several changed speeders is laid out once, and its neighbours shift once.
    ForSpeeders([this](_speeder* s) { s->SetHeight(hspaceTrack_->value()); });
    auto* shifting = Engine<EngineShifting>();
    ForSentinels([shifting](_sentinel* t) {
        t->RearrangeMark = true;
        if (shifting)
            shifting->CollectShiftableSentinels(t);
        t->Resize();
        if (shifting)
            shifting->ShiftSentinels(t);
        t->RearrangeMark = false;
    });
}

void TDESIGNER::FreqSPINChange()
{
    if (Quiet())
        return;
    // The control holds a 64-bit number, while SetFrequency is given an int. An entry of
    // 5000000000 is cut to 2147483647 before the conversion.
    const int value = int(std::min<int64_t>(freq_->Value(), std::numeric_limits<int>::max()));
    // A 0 in the field is ignored; a speeder goes back to the main timer through the reset button,
    // which sets frequency 0 itself.
    if (value == 0)
        return;
    ForSpeeders([this, value](_speeder* s) {
        if (s->SetFrequency(value) == _ERROR) {
            Trace(10, u"TDESIGNER.FreqSPINChange: Speeder \"%s\": could not set frequency: %d", s->Name, value);
            // After a refusal the field shows what the speeder really uses, with a negative answer
            // shown as 0. The hold keeps this from being handled as another edit.
            const auto hold = updating_.Hold();
            const int actual = s->GetFrequency();
            freq_->SetValue(actual < 0 ? 0 : actual);
        }
    });
}

void TDESIGNER::PriorityCOMBOChange()
{
    if (Quiet() || !NeedNode(u"TDESIGNER.PriorityCOMBOChange(%p): NIL"))
        return;
    const int priority = priority_->currentIndex();
    if (priority >= 0)
        ForSpeeders([priority](_speeder* s) { s->KERNEL_SetPriority(priority); });
}

void TDESIGNER::IconCOMBOChange()
{
    if (Quiet() || !NeedNode(u"TDESIGNER.IconCOMBOChange(%p): NIL"))
        return;
    const int index = icon_->currentIndex();
    // An index of -1 means that no icon is chosen, as for a multiple selection, so there is
    // nothing to apply.
    if (index < 0)
        return;
    ForSpeeders([index](_speeder* s) {
        if (s->Options.Has(SPEEDER_ICON_CHOICE))
            s->SetIconIndex(index);
    });
    for (QTreeWidgetItem* node : order_)
        if (SpeederOf(node) && size_t(index) < images_.size())
            node->setIcon(0, QIcon(images_[size_t(index)]));
}

void TDESIGNER::LimitColorChange(int index)
{
    if (Quiet() || !NeedNode(u"TDESIGNER.LimitCOLORChange(%p): NIL"))
        return;
    const TColor color = limitColors_[index]->PickedColor();
    ForGauges([index, color](_gspeeder* g) {
        g->KERNEL_SetColorLimit(index, color);
        g->Repaint();
    });
}

void TDESIGNER::LimitSpinChange(int index)
{
    if (Quiet() || !NeedNode(u"TDESIGNER.LimitSPINChange(%p): NIL"))
        return;
    const int value = limitSpins_[index]->value();
    ForGauges([index, value](_gspeeder* g) {
        g->KERNEL_SetLimit(index, value);
        // A changed limit can move the current value into another range, so the display is
        // refreshed, where a changed colour just needs a repaint.
        g->RefreshDisplay(true);
    });
}

void TDESIGNER::StyleCOMBOChange()
{
    if (Quiet() || !NeedNode(u"TDESIGNER.StyleCOMBOChange(%p): NIL"))
        return;
    const int entry = style_->currentIndex();
    if (entry < 0 || entry > 3) {
        TraceAssert(false, u"TDESIGNER.StyleCOMBOChange(%p): invalid StyleCOMBO index: %d", static_cast<const void*>(this), entry);
        return;
    }
    ForGauges([entry](_gspeeder* g) {
        g->Gauge()->SetStyle(_istyle(entry));
        g->Repaint();
    });
}

void TDESIGNER::ArtCOMBOChange()
{
    if (Quiet() || !NeedNode(u"TDESIGNER.ArtCOMBOChange(%p): NIL") || art_->currentIndex() < 0)
        return;
    const bool shaded = art_->currentIndex() == 0;
    ForGauges([shaded](_gspeeder* g) {
        // Works on a copy of the flags and sets them back whole, so the grid flags of each gauge
        // survive a change of the shading.
        _iart art = g->Gauge()->Art();
        shaded ? art.Add(IMPULSE_SHADED) : art.Remove(IMPULSE_SHADED);
        g->Gauge()->SetArt(art);
        g->Repaint();
    });
}

void TDESIGNER::GridCOMBOChange()
{
    if (Quiet() || !NeedNode(u"TDESIGNER.GridCOMBOChange(%p): NIL") || grid_->currentIndex() < 0)
        return;
    const int entry = grid_->currentIndex();
    ForGauges([entry](_gspeeder* g) {
        _iart art = g->Gauge()->Art();
        if (entry == 0) {
            art.Add(IMPULSE_GRID);
            art.Remove(IMPULSE_GRID_DOTS);
        } else if (entry == 1) {
            art.Add(IMPULSE_GRID);
            art.Add(IMPULSE_GRID_DOTS);
        } else {
            // The dots flag may stay behind, because the look code tests the grid flag first and
            // then shows "no grid".
            art.Remove(IMPULSE_GRID);
        }
        g->Gauge()->SetArt(art);
        g->Repaint();
    });
}

void TDESIGNER::PaintCOMBOChange()
{
    if (Quiet() || !NeedNode(u"TDESIGNER.PaintCOMBOChange(%p): NIL") || paint_->currentIndex() < 0)
        return;
    const uint32_t mode = KERNEL_MapIndexToTextMode(paint_->currentIndex());
    ForGauges([mode](_gspeeder* g) {
        g->Gauge()->SetTextMode(mode);
        g->Repaint();
    });
}

void TDESIGNER::TrayCOMBOChange()
{
    if (Quiet() || !NeedNode(u"TDESIGNER.TrayCOMBOChange(%p): NIL"))
        return;
    // Attaches or detaches a single gauge. SpeederOf gives null for a sentinel node, and the cast
    // then gives null too, so this case is traced along with speeders that have no gauge.
    auto* g = dynamic_cast<_gspeeder*>(SpeederOf(SelectedNode()));
    if (!g) {
        TraceAssert(false, u"TDESIGNER.TrayCOMBOChange(%p): not _gspeeder", static_cast<const void*>(this));
        return;
    }
    if (SelectedCount() != 1) {
        TraceAssert(false, u"TDESIGNER.TrayCOMBOChange: Multiple seleciton");
        return;
    }
    const int entry = tray_->currentIndex();
    if (entry <= 0) {
        if (g->Tray() && g->DetachTray() != _OK)
            TraceAssert(false, u"TDESIGNER.TrayCOMBOChange: could not Detach %p from Tray", static_cast<const void*>(g));
        return;
    }
    // Entries from 1 on hold two bars per icon: entry 3 gives icon (3 - 1) / 2 = 1 and bar (3 - 1)
    // % 2 = 0, the left bar of the second icon.
    TrayGaugeLink* icon = Engine<EngineTray>() ? Engine<EngineTray>()->TrayAt((entry - 1) / 2) : nullptr;
    if (!icon || g->AttachTray(icon, (entry - 1) % 2) != _OK)
        TraceAssert(false, u"TDESIGNER.TrayCOMBOChange: could not Attach %p to Tray %p on index %d", static_cast<const void*>(g),
                    static_cast<const void*>(icon), (entry - 1) % 2);
}

void TDESIGNER::ElementCOMBOChange()
{
    if (Quiet() || !NeedNode(u"TDESIGNER.ElementCOMBOChange(%p): NIL"))
        return;
    // With several nodes selected there is no single element to read, so the controls are put into
    // their neutral state.
    if (SelectedCount() != 1) {
        EmptyElementControls();
        return;
    }
    if (!selection_.Speeders().empty())
        Discard(GetElement(element_->currentIndex(), selection_.Speeders().front()), "refusals are traced");
}

namespace {

// The alert or log owned by the keeper sentinel's speeder at a list index
// (alerts and logs are kept alike); kept is false without a keeper.
template <class Keeper, class Owner, class Sink>
std::pair<bool, Sink*> KeptSink(const std::vector<_sentinel*>& sentinels, int index, Sink* (Owner::*owned)() const)
{
    // The first keeper decides and the search ends there, as in UpdateAlerts and UpdateLogs that
    // filled the list. The index therefore refers to the same sentinel's speeders. The pair
    // separates three cases: no keeper, a keeper without a sink at this index, and a sink.
    for (_sentinel* t : sentinels) {
        if (!dynamic_cast<Keeper*>(t))
            continue;
        auto* owner = dynamic_cast<Owner*>(t->KERNEL_GetSpeeder(index));
        return {true, owner ? (owner->*owned)() : nullptr};
    }
    return {false, nullptr};
}

} // namespace

void TDESIGNER::AlertCOMBOChange()
{
    const int index = alertList_->currentIndex();
    // Index -1 is set when the list is refilled or shows no choice, and it must not attach
    // anything.
    if (Quiet() || index < 0)
        return;
    const auto [kept, alert] = KeptSink<AlertKeeper>(host_.DesignerSentinels(), index, &AlertOwner::OwnedAlert);
    if (!kept)
        return;
    if (!alert) {
        TraceAssert(false, u"TDESIGNER.AlertCOMBOChange: no alert at %d", index);
        return;
    }
    // The speeder is attached by the alert's id, not by its place in the list, so the link does
    // not depend on the order of the keeper's speeders.
    ForSpeeders([alert](_speeder* s) {
        if (!s->Unsupported.Has(SPEEDER_ALERTED))
            s->AttachAlert(alert->AlertID());
    });
}

// Follows AlertCOMBOChange for logs: the entry number leads to a speeder of the log keeper, and
// the id of its log is attached to the selected speeders that support logging.
void TDESIGNER::LogCOMBOChange()
{
    const int index = logList_->currentIndex();
    if (Quiet() || index < 0)
        return;
    const auto [kept, log] = KeptSink<LogKeeper>(host_.DesignerSentinels(), index, &LogOwner::OwnedLog);
    if (!kept)
        return;
    if (!log) {
        TraceAssert(false, u"TDESIGNER.LogCOMBOChange: no log at %d", index);
        return;
    }
    ForSpeeders([log](_speeder* s) {
        if (!s->Unsupported.Has(SPEEDER_LOGGED))
            s->AttachLog(log->LogID());
    });
}

// --- commands -------------------------------------------------------------------------------------------------

void TDESIGNER::AddSPEEDClick()
{
    QTreeWidgetItem* node = SelectedNode();
    if (!node) {
        TraceAssert(false, u"TDESIGNER.AddSPEEDClick(%p): NIL", static_cast<const void*>(this));
        return;
    }
    _sentinel* t = SentinelOf(node);
    if (!t->Options.Has(SENTINEL_DYNAMIC) || !add_->isEnabled())
        return;
    // OnDesignerAddSpeeder can lead back to AddSpeeder, which stores the new node here. Clearing
    // it first keeps a node from an earlier addition from being selected.
    addedLast_ = nullptr;
    _speeder* made = nullptr;
    if (t->OnDesignerAddSpeeder(made) != _OK)
        return;
    // The new node is selected before the layout is done. If the addition brought no node, the
    // selection stays as it was.
    if (QTreeWidgetItem* added = addedLast_)
        SelectNodes({added});
    auto* shifting = Engine<EngineShifting>();
    if (shifting)
        shifting->CollectShiftableSentinels(t);
    t->RearrangeMark = true;
    t->Resize();
    t->RearrangeMark = false;
    if (shifting)
        shifting->ShiftSentinels(t);
    if (t->window())
        t->window()->update();
}

void TDESIGNER::UpdateSPEEDClick()
{
    QTreeWidgetItem* node = SelectedNode();
    if (!node) {
        TraceAssert(false, u"TDESIGNER.UpdateSPEEDClick(%p): NIL", static_cast<const void*>(this));
        return;
    }
    _speeder* s = SpeederOf(node);
    if (!s || !update_->isEnabled())
        return;
    // The sentinel may give the speeder another name while redesigning it, so the node's text is
    // read again after success.
    if (SentinelOf(node)->RedesignSpeeder(s) == _OK)
        node->setText(0, s->Name);
}

// Removes one speeder in a fixed order: its pages go first, the sentinel is told, the speeder is
// killed, its neighbours close up, and the tree selection is evaluated again.
void TDESIGNER::DestroySPEEDClick()
{
    QTreeWidgetItem* node = SelectedNode();
    if (!node) {
        TraceAssert(false, u"TDESIGNER.DestroySPEEDClick(%p): NIL", static_cast<const void*>(this));
        return;
    }
    _speeder* s = SpeederOf(node);
    if (!s) {
        TraceAssert(false, u"TDESIGNER.DestroySPEEDClick: Sentinel destroy signal for %s", node->text(0));
        return;
    }
    _sentinel* t = SentinelOf(node);
    // The key obeys the button's rule: only speeders the user may destroy go.
    if (SelectedCount() != 1 || !t->Options.Has(SENTINEL_DYNAMIC) || s->Options.Has(SPEEDER_FIXED))
        return;
    // Has to run while the speeder still exists, because it calls the speeder and its sentinel to
    // take their pages down.
    LeaveEntity();
    t->OnDesignerDeleteSpeeder(s);
    // The sentinel's KillSpeeder takes the node away through the engine.
    _result found = _OK;
    const int index = t->FindSpeeder(s, found);
    if (found != _OK || t->KillSpeederByIndex(index) != _OK)
        return;
    // The pointer serves as a mere address here, to find a node that KillSpeeder has not removed.
    // Leaving the node would keep a dead address in the tree.
    if (QTreeWidgetItem* left = NodeOf(s)) {
        std::erase(order_, left);
        const auto hold = building_.Hold();
        delete left;
    }
    auto* shifting = Engine<EngineShifting>();
    if (shifting)
        shifting->CollectShiftableSentinels(t);
    t->RearrangeMark = true;
    t->Resize();
    t->RearrangeMark = false;
    if (shifting)
        shifting->ShiftSentinels(t);
    // The sentinel is called twice: before the removal with the speeder, and after it with null
    // once the layout is finished.
    t->OnDesignerDeleteSpeeder(nullptr);
    BuildSelection();
    // The tree was changed under building_, which holds back the page change, so the look for the
    // remaining selection is built here.
    TreeSelectionChanged();
}

// Swaps a speeder with its neighbour, step being -1 for up and +1 for down. It works on a single
// speeder node; at either end of the sentinel the neighbour's index falls outside 0 to
// SpeederCount() - 1 and nothing happens.
void TDESIGNER::MoveSpeeder(int step)
{
    const char16_t* name = step < 0 ? u"MoveUpSPEEDClick" : u"MoveDownSPEEDClick";
    Trace(10, u"TDESIGNER.%s: <-", QStringView(name));
    QTreeWidgetItem* node = SelectedNode();
    _speeder* s = SpeederOf(node);
    if (!s || SelectedCount() != 1)
        return;
    _sentinel* t = SentinelOf(node);
    _result found = _OK;
    const int index = t->FindSpeeder(s, found);
    const int other = index + step;
    if (found != _OK || other < 0 || other >= t->SpeederCount())
        return;
    _speeder* neighbour = t->KERNEL_GetSpeeder(other);
    Trace(20, u"TDESIGNER.%s: exchanging _speeders: %d (%s) and %d (%s)", QStringView(name), index, s->Name, other, neighbour->Name);
    if (t->ExchangeSpeeders(s, neighbour) != _OK) {
        Trace(20, u"TDESIGNER.%s: failed to exchange _speeders: %p(%s) and %p(%s)", QStringView(name), static_cast<const void*>(s),
              s->Name, static_cast<const void*>(neighbour), neighbour->Name);
        return;
    }
    t->Resize();
    QTreeWidgetItem* parent = node->parent();
    // Taking the node out of the tree ends its selection. The hold keeps this from closing and
    // reopening the pages, which stay valid because the same node and speeder remain shown.
    const auto hold = building_.Hold();
    parent->takeChild(index);
    // The position fits both directions, as the node has already been taken out. Moving index 2 up
    // inserts it at 1, and moving index 1 down inserts it at 2, behind its former neighbour.
    parent->insertChild(other, node);
    node->setSelected(true);
    tree_->setCurrentItem(node, 0, QItemSelectionModel::NoUpdate);
}

void TDESIGNER::MoveUpSPEEDClick() { MoveSpeeder(-1); }
void TDESIGNER::MoveDownSPEEDClick() { MoveSpeeder(+1); }

void TDESIGNER::ResetSPEEDClick()
{
    if (!SelectedNode()) {
        TraceAssert(false, u"TDESIGNER.ResetSPEEDClick(%p): NIL", static_cast<const void*>(this));
        return;
    }
    // The speeders are given their defaults, then their bounds are passed through SetBounds again
    // so that the layout follows. Gauges are also repainted.
    ForSpeeders([](_speeder* s) {
        s->SetDefaults();
        Discard(s->SetFrequency(0), "frequency 0 follows the main timer");
        s->RefreshIcon();
        const QRect r = s->Bounds();
        s->SetBounds(r.left(), r.top(), r.width(), r.height());
        if (auto* g = dynamic_cast<_gspeeder*>(s)) {
            g->Repaint();
            g->Gauge()->update();
        }
    });
    // The controls still show the old values. For a single speeder its pages are taken down and
    // the look is built again from the defaults.
    if (SelectedCount() == 1 && SpeederOf(SelectedNode())) {
        LeaveEntity();
        Discard(UpdateLook(SelectedNode()), "refusals are traced");
    }
}

// Selects the first node whose text starts with the typed text, ignoring case. A sentinel is tried
// before its own speeders, and the sentinels are tried in the order of the tree. Without a match
// the selection stays.
void TDESIGNER::SearchChanged(const QString& text)
{
    if (text.isEmpty())
        return;
    for (int i = 0; i < tree_->topLevelItemCount(); ++i) {
        QTreeWidgetItem* top = tree_->topLevelItem(i);
        std::vector<QTreeWidgetItem*> candidates{top};
        for (int j = 0; j < top->childCount(); ++j)
            candidates.push_back(top->child(j));
        for (QTreeWidgetItem* node : candidates) {
            if (!node->text(0).startsWith(text, Qt::CaseInsensitive))
                continue;
            // As more letters are typed, the match is often the node already selected. Stopping
            // here avoids taking its pages down and rebuilding them at each keystroke.
            if (SelectedCount() == 1 && SelectedNode() == node)
                return;
            SelectNodes({node});
            tree_->scrollToItem(node);
            return;
        }
    }
}

bool TDESIGNER::eventFilter(QObject* watched, QEvent* event)
{
    // The key is consumed here, so the tree does not handle it as well. DestroySPEEDClick makes
    // its own checks, because a key press does not depend on the button being enabled.
    if (watched == tree_ && event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
        DestroySPEEDClick();
        return true;
    }
    // The frame margins stay null until the window system has given the window its frame, so the
    // first exposures may pass without a move.
    if (framePlacement_ && watched == windowHandle() && event->type() == QEvent::Expose && !windowHandle()->frameMargins().isNull()) {
        // Taking the value out of framePlacement_ makes the correction happen once; later
        // exposures leave the window where the user has moved it.
        const QPoint wanted = *std::exchange(framePlacement_, std::nullopt);
        if (pos() != wanted)
            move(wanted);
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace sorvane
