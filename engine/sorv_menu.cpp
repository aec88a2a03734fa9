// The popup menu, its commands, the hot key action, help, and the windows
// that follow a sentinel when it changes size.
#include "sorv_main.h"

#include "qm_error.h"
#include "qm_hotkey.h"
#include "qm_language.h"
#include "qm_system.h"
#include "qm_texts.h"
#include "qm_trace.h"
#include "qm_version.h"
#include "qm_yell.h"
#include "sorv_glider.h"
#include "sorv_options_dialog.h"
#include "sorv_sentinels.h"
#include "sorv_taskmenu.h"

#include <QApplication>
#include <QDesktopServices>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QUrl>

namespace sorvane {

namespace {
// The object name given here is the key by which MenuItem finds the entry later, so it has to stay
// stable while the caption changes with language and selection. An empty shortcut is skipped,
// which leaves the action without a key of its own.
QAction* AddItem(QMenu* menu, const char* name, const QString& caption, const QKeySequence& shortcut = {})
{
    QAction* a = menu->addAction(caption);
    a->setObjectName(QLatin1String(name));
    if (!shortcut.isEmpty()) {
        a->setShortcut(shortcut);
        a->setShortcutContext(Qt::WindowShortcut);
    }
    return a;
}
} // namespace

// Has to run before CreateMainTray, which hands pop_ to the main icon. DespositionMENU must stay
// the first fixed entry: BuildMenu strips whatever stands above it, and with another entry placed
// first that entry would be removed at the next right click.
void TPULSE::CreateMenu()
{
    pop_ = new QMenu();
    pop_->setObjectName(QStringLiteral("POP"));
    connect(AddItem(pop_, "DespositionMENU", QStringLiteral("Horizontal")), &QAction::triggered, this, &TPULSE::DespositionMENUClick);
    // The item's other caption, in an action of its own that the menu never
    // shows, so that the language file translates it like the item.
    verticalCaption_ = new QAction(QStringLiteral("Vertical"), pop_);
    // The action is a child of pop_ but is never added to its list, so MenuItem cannot find it.
    // BuildMenu reads its text directly through verticalCaption_.
    verticalCaption_->setObjectName(QStringLiteral("VerticalMENU"));
    connect(AddItem(pop_, "HideSentinelMENU", QStringLiteral("Hide Sentinel")), &QAction::triggered, this, &TPULSE::HideSentinelMENUClick);
    connect(AddItem(pop_, "HideSpeederMENU", QStringLiteral("Hide Speeder")), &QAction::triggered, this, &TPULSE::HideSpeederMENUClick);
    connect(AddItem(pop_, "DeleteSpeederMENU", QStringLiteral("Destroy Speeder")), &QAction::triggered, this,
            &TPULSE::DeleteSpeederMENUClick);
    pop_->addSeparator();
    connect(AddItem(pop_, "HideMENU", QStringLiteral("&hide")), &QAction::triggered, this, &TPULSE::HideMENUClick);
    connect(AddItem(pop_, "DesignerMENU", QStringLiteral("&designer..."), QKeySequence(QStringLiteral("Ctrl+D"))), &QAction::triggered, this,
            [this] { Discard(LaunchDesigner(), "opening always succeeds"); });
    connect(AddItem(pop_, "OptionsMENU", QStringLiteral("&options..."), QKeySequence(QStringLiteral("Ctrl+O"))), &QAction::triggered, this, [this] {
        optionsDialog_->show();
        optionsDialog_->raise();
    });
    langMenu_ = pop_->addMenu(QStringLiteral("&languages"));
    langMenu_->setObjectName(QStringLiteral("LangMENU"));
    // MenuItem compares the names of actions, not of menus, so the sub-menu's own action needs the
    // name as well. The same holds for ProcessMENU and ScreenMENU below.
    langMenu_->menuAction()->setObjectName(QStringLiteral("LangMENU"));
    pop_->addSeparator();
    if (IsNtFamily()) {
        QMenu* processMenu = pop_->addMenu(QStringLiteral("process"));
        processMenu->setObjectName(QStringLiteral("ProcessMENU"));
        processMenu->menuAction()->setObjectName(QStringLiteral("ProcessMENU"));
        taskMenu_ = new _taskmenu(processMenu, &processCache_);
        // LastErrorText is read inside the callback, so the box shows the error as it stands when
        // the action has failed.
        taskMenu_->OnError = [this](int action) {
            Trace(11, u"TPULSE: process menu action %d failed", action);
            ShowBox(QMessageBox::Warning, QStringLiteral("Sorvane"), LanguageText(kTextProcessNotChanged) + u' ' + LastErrorText());
        };
    } else {
        // A greyed entry of the same name takes the place of the sub-menu, so the layout stays the
        // same. taskMenu_ is not set on this path, which is why the other methods test it before
        // use.
        AddItem(pop_, "ProcessMENU", QStringLiteral("process"))->setEnabled(false);
    }
    pop_->addSeparator();
    screenMenu_ = pop_->addMenu(QStringLiteral("&screen"));
    screenMenu_->setObjectName(QStringLiteral("ScreenMENU"));
    screenMenu_->menuAction()->setObjectName(QStringLiteral("ScreenMENU"));
    pop_->addSeparator();
    connect(AddItem(pop_, "HelpMENU", QStringLiteral("hel&p"), QKeySequence(Qt::Key_F1)), &QAction::triggered, this,
            [this] { ShowHelp(QStringLiteral("help.htm"), QString()); });
    connect(AddItem(pop_, "AboutMENU", QStringLiteral("&about..."), QKeySequence(QStringLiteral("Ctrl+F1"))), &QAction::triggered, this, [] {
        Discard(KERNEL_YellInfo(nullptr, QStringLiteral("Sorvane"), Format(u"Sorvane %s (%s)\nA desktop system monitor.", SORVANE_VERSION, SORVANE_CODENAME)),
                "a non-modal window answers at once");
    });
    connect(AddItem(pop_, "ExitMENU", QStringLiteral("e&xit"), QKeySequence(QStringLiteral("Ctrl+W"))), &QAction::triggered, this,
            [] { QCoreApplication::quit(); });
    connect(pop_, &QMenu::aboutToShow, this, &TPULSE::POPPopup);
    // The zero timer puts the restore off until control is back in the event loop, so the captions
    // do not change while the menu is still closing.
    connect(pop_, &QMenu::aboutToHide, this, [this] { QTimer::singleShot(0, this, &TPULSE::RestoreMenuCaptions); });
}

// Puts back the captions that BuildMenu saved before it added names to them. Clearing the map
// makes a second call do nothing, which matters because both the closing menu and the next
// BuildMenu call this.
void TPULSE::RestoreMenuCaptions()
{
    for (const auto& [action, caption] : baseCaptions_)
        action->setText(caption);
    baseCaptions_.clear();
}

// Searches only the top level of the menu, not the sub-menus, and gives nullptr when no entry has
// the name.
QAction* TPULSE::MenuItem(const QString& objectName) const
{
    for (QAction* a : pop_->actions())
        if (a->objectName() == objectName)
            return a;
    return nullptr;
}

// Prepares the menu for one sentinel in a fixed order: strip the old top, build the new sub-menu,
// remember the selection, then adapt the captions. A null sentinel is refused before anything is
// touched. The click handlers take no arguments and act on the selection stored here, so it has to
// match what the menu shows.
_result TPULSE::BuildMenu(_sentinel* sentinel, QPoint inSentinel, QPoint onScreen, bool show)
{
    const TraceScope trace(10, u"TPULSE.BuildMenu:");
    if (!sentinel)
        return _ERROR;
    // What the last right click put at the top goes.
    while (!pop_->actions().isEmpty() && pop_->actions().front()->objectName() != u"DespositionMENU") {
        // Each pass takes the front entry off the list, so the loop ends at DespositionMENU or at
        // an empty menu. removeAction only detaches an action and does not destroy it.
        QAction* a = pop_->actions().front();
        pop_->removeAction(a);
        if (a->menu() == sentinelMenu_)
            delete sentinelMenu_.data();
        else
            delete a;
    }
    auto* sub = new QMenu(sentinel->Name, pop_);
    // After the loop this is DespositionMENU, so the separator lands directly above the fixed
    // entries. On an empty menu value(0) gives nullptr, and insertSeparator then appends.
    QAction* first = pop_->actions().value(0);
    sentinelSeparator_ = pop_->insertSeparator(first);
    // Starts as a failure, so a call that leaves r unset is treated like one that reports an
    // error.
    _result r = _ERROR;
    _speeder* speeder = sentinel->OnCreatePopupMenu(sub, inSentinel.x(), inSentinel.y(), r);
    // A failure does not stop the build: the sub-menu still appears under the sentinel's name, but
    // empty and greyed, and the fixed entries below remain usable.
    if (r != _OK) {
        sub->clear();
        sub->setEnabled(false);
    }
    // Entries the speeder put into the sub-menu's top stay there; the
    // sub-menu itself goes above the separator.
    pop_->insertMenu(sentinelSeparator_, sub);
    sentinelMenu_ = sub;
    // Both stay set after the menu closes, because the handlers read them when an entry is
    // triggered. The speeder may be null, when the click met none.
    selectedSentinel_ = sentinel;
    selectedSpeeder_ = speeder;

    // The captions are the translated ones; the selection is added to them
    // while the menu is open and taken off when it closes.
    RestoreMenuCaptions();
    QAction* hideSpeeder = MenuItem(QStringLiteral("HideSpeederMENU"));
    QAction* deleteSpeeder = MenuItem(QStringLiteral("DeleteSpeederMENU"));
    QAction* disposition = MenuItem(QStringLiteral("DespositionMENU"));
    QAction* hideSentinel = MenuItem(QStringLiteral("HideSentinelMENU"));
    // Saved after the restore above and before any text is changed, so the map holds plain
    // captions. Without that order a second right click would append its names to those of the
    // first.
    for (QAction* a : {hideSpeeder, deleteSpeeder, disposition, hideSentinel})
        baseCaptions_[a] = a->text();
    hideSpeeder->setEnabled(speeder != nullptr);
    deleteSpeeder->setEnabled(speeder != nullptr);
    if (speeder) {
        // Destroying needs both a sentinel that is dynamic and a speeder that is not fixed;
        // otherwise the entry is greyed and keeps its plain caption. Hiding has no such condition.
        // For a speeder named Load the entry reads: Destroy Speeder "Load".
        if (sentinel->Options.Has(SENTINEL_DYNAMIC) && !speeder->Options.Has(SPEEDER_FIXED))
            deleteSpeeder->setText(Format(u"%s \"%s\"", baseCaptions_[deleteSpeeder], speeder->Name));
        else
            deleteSpeeder->setEnabled(false);
        hideSpeeder->setText(Format(u"%s \"%s\"", baseCaptions_[hideSpeeder], speeder->Name));
    }
    // The item offers the other orientation.
    if (sentinel->IsHorizontal())
        disposition->setText(verticalCaption_->text());
    hideSentinel->setText(Format(u"%s: \"%s\"", baseCaptions_[hideSentinel], sentinel->Name));
    // popup returns at once instead of waiting for a choice. Opening the menu emits aboutToShow,
    // so POPPopup still runs after the changes made here.
    if (show)
        pop_->popup(onScreen);
    return _OK;
}

// Runs at each opening, so the hide entry and the process list's sort key follow the state of that
// moment and not that of the menu's creation.
void TPULSE::POPPopup()
{
    // Hidden sentinels must always come back: through a tray icon that a
    // status area shows, or through the global hot key while it is held.
    const bool trayShown = QSystemTrayIcon::isSystemTrayAvailable() && (mainTray_->Visible() || KTrayContainer.Count() > 0);
    QAction* hide = MenuItem(QStringLiteral("HideMENU"));
    // Either way back is enough. With no tray icon shown and no hot key registered the entry is
    // greyed, and hotkey_ may be null.
    hide->setEnabled(trayShown || (hotkey_ && hotkey_->Registered()));
    // The process list itself is made when its menu opens.
    if (taskMenu_)
        taskMenu_->SortKey = Options.TaskMenuSort == 1 ? PROCESS_SORT_PID : PROCESS_SORT_NAME;
}

// The caption names what a click would do, not the present state: while the sentinels are visible
// it offers to hide them. Callers must set Options.Visible first, since everything here is derived
// from it.
void TPULSE::UpdateHideCaption()
{
    QAction* hide = MenuItem(QStringLiteral("HideMENU"));
    if (!hide)
        return;
    hide->setData(!Options.Visible);
    const QString caption = LanguageText(Options.Visible ? kTextHideAll : kTextShowAll);
    // A language without this text leaves the previous caption in place instead of blanking the
    // entry.
    if (!caption.isEmpty())
        hide->setText(caption);
    // While everything is hidden this entry is the menu's default. Once the sentinels are visible
    // the default is cleared only if it is still this entry, so a default set elsewhere survives.
    if (!Options.Visible)
        pop_->setDefaultAction(hide);
    else if (pop_->defaultAction() == hide)
        pop_->setDefaultAction(nullptr);
}

// Works in two passes: first the windows, then the signals to the speeders, which so find
// Options.Visible and the windows already in their new state. The busy mark makes HideMENUClick
// refuse a toggle that arrives while the windows are changing.
_result TPULSE::SetVisibility(bool visible)
{
    hideBusy_ = true;
    // A sentinel marked SENTINEL_HIDDEN was hidden on its own and is passed over in both passes,
    // so showing all does not bring it back. One without a glider has no window to switch but
    // still gets its signal below.
    for (_sentinel* s : KSentinels)
        if (TGLIDER* g = GliderOf(s); g && !s->Options.Has(SENTINEL_HIDDEN))
            g->setVisible(visible);
    // Set before UpdateHideCaption, which picks the caption from it.
    Options.Visible = visible;
    UpdateHideCaption();
    hideBusy_ = false;
    // Speeders follow what is visible.
    for (_sentinel* s : KSentinels)
        if (!s->Options.Has(SENTINEL_HIDDEN))
            s->SignalSpeeders(visible ? SIGNAL_APPEAR : SIGNAL_DISAPPEAR);
    return _OK;
}

// The one toggle behind the menu entry, the hot key and the double click on a gauge icon.
void TPULSE::HideMENUClick()
{
    if (hideBusy_) {
        TraceAssert(false, u"TPULSE.HideMENUClick: cannot process: BUSY");
        return;
    }
    Discard(SetVisibility(!Options.Visible), "hiding and showing always succeed");
}

// Also called by a double click on a gauge icon. Input that arrives while the engine is starting
// or in another state than SORV_RUNNING is dropped, not kept for later.
void TPULSE::KERNEL_OnHotKey()
{
    if (state_ != SORV_RUNNING) {
        Trace(1, u"TPULSE.KERNEL_OnHotKey: Sorvane is not in SORV_RUNNING: REJECTED");
        return;
    }
    HideMENUClick();
}

void TPULSE::HideSentinelMENUClick()
{
    if (TraceAssert(selectedSentinel_ != nullptr, u"TPULSE.HideSentinelMENUClick: KSelectedSentinel==NULL") == DEBUG_ASSERT)
        return;
    // The plan records where the windows stand now, so it has to be made before the sentinel is
    // hidden. ShiftSentinels then compares it with the new state and moves the neighbours.
    CollectShiftableSentinels(selectedSentinel_);
    selectedSentinel_->HideSentinel();
    ShiftSentinels(selectedSentinel_);
    if (designer_)
        designer_->RefreshDesigner();
    if (taskMenu_)
        taskMenu_->OnLanguageChanged();
}

void TPULSE::HideSpeederMENUClick()
{
    if (TraceAssert(selectedSpeeder_ != nullptr, u"TPULSE.HideSpeederMENUClick: KSelectedSpeeder==NULL") == DEBUG_ASSERT)
        return;
    // The owner is asked of the speeder itself, so the resize reaches the sentinel that holds it.
    _sentinel* s = selectedSpeeder_->Sentinel();
    selectedSpeeder_->SetShown(false);
    // The mark is up only for this one Resize call, so later resizes run without it.
    s->RearrangeMark = true;
    s->Resize();
    s->RearrangeMark = false;
    if (designer_)
        designer_->RefreshDesigner();
}

void TPULSE::DeleteSpeederMENUClick()
{
    if (TraceAssert(selectedSpeeder_ != nullptr, u"TPULSE.DeleteSpeederMENUClick: KSelectedSpeeder==NULL") == DEBUG_ASSERT)
        return;
    // Fetched before KillSpeeder, because the speeder must not be used after that call.
    _sentinel* s = selectedSpeeder_->Sentinel();
    Discard(s->KillSpeeder(selectedSpeeder_), "the menu offers only a speeder of this sentinel");
    // Cleared so that a further trigger stops at the assertion above instead of using a pointer to
    // a speeder that has been killed.
    selectedSpeeder_ = nullptr;
    // Taken before Resize, since the followers are found from the geometry that is about to
    // change; ShiftSentinels comes after it.
    CollectShiftableSentinels(s);
    s->RearrangeMark = true;
    s->Resize();
    s->RearrangeMark = false;
    ShiftSentinels(s);
    if (designer_)
        designer_->RefreshDesigner();
}

void TPULSE::DespositionMENUClick()
{
    if (TraceAssert(selectedSentinel_ != nullptr, u"TPULSE.DespositionMENUClick: KSelectedSentinel==NULL") == DEBUG_ASSERT)
        return;
    _sentinel* s = selectedSentinel_;
    // Flips the orientation. The entry's caption is not changed here; BuildMenu chooses it again
    // at the next right click.
    s->SetSentinelOption({SENTINEL_HORIZONTAL}, !s->IsHorizontal());
    s->RearrangeMark = true;
    s->Resize();
    s->RearrangeMark = false;
}

// --- neighbours that follow -------------------------------------------------------------

std::vector<ShiftWindow> TPULSE::ShiftWindows() const
{
    // One entry for each sentinel, in the order of KSentinels, with none left out. The shift
    // methods use the same index for both lists, so skipping an entry here would move the wrong
    // windows.
    std::vector<ShiftWindow> windows;
    for (_sentinel* s : KSentinels) {
        TGLIDER* g = GliderOf(s);
        // Without a glider the sentinel's own geometry stands in and the entry counts as not
        // visible.
        windows.push_back({g ? g->geometry() : s->geometry(), g && g->isVisible(), s->Options.Has(SENTINEL_HIDDEN), s->IsHorizontal()});
    }
    return windows;
}

// First half of a pair: call this, change the sentinel, then call ShiftSentinels. A new call
// replaces a plan that was not used.
void TPULSE::CollectShiftableSentinels(_sentinel* sentinel)
{
    if (TraceAssert(sentinel != nullptr, u"TPULSE.CollectShiftableSentinels: Se==NULL") == DEBUG_ASSERT)
        return;
    shiftPlan_ = CollectShiftable(ShiftWindows(), FindSentinel(sentinel));
}

// Second half of the pair. The plan holds positions in KSentinels, so no sentinel may be added,
// removed or reordered between the two calls.
void TPULSE::ShiftSentinels(_sentinel* sentinel)
{
    if (TraceAssert(sentinel != nullptr, u"TPULSE.ShiftSentinels: Se==NULL") == DEBUG_ASSERT)
        return;
    // Catches a call without a plan as well as a plan whose sentinel was not in the list. Nothing
    // is moved, and the plan is dropped.
    if (!shiftPlan_ || shiftPlan_->reference < 0) {
        TraceAssert(false, u"TPULSE.ShiftSentinels: KShiftableList==NULL");
        shiftPlan_.reset();
        return;
    }
    const std::vector<ShiftWindow> windows = ShiftWindows();
    // The windows were read again just above, so the stored plan supplies the old state and this
    // entry the new one.
    const QPoint offset = ShiftOffset(*shiftPlan_, windows[size_t(FindSentinel(sentinel))]);
    // All followers move by the same offset and keep their distances to each other: with an offset
    // of (0,-20) a glider at (100,200) goes to (100,180).
    for (int k : shiftPlan_->followers)
        if (TGLIDER* g = GliderOf(KSentinels[size_t(k)]))
            g->move(g->pos() + offset);
    // A plan serves once; used again it would shift the followers by a change that has already
    // been applied.
    shiftPlan_.reset();
}

// --- help and language ---------------------------------------------------------------------

void TPULSE::ShowHelp(const QString& page, const QString& anchor)
{
    // The two parts are joined without a separator, so folders_.Help has to end with one.
    QUrl url = QUrl::fromLocalFile(folders_.Help + page);
    // The anchor is set apart from the path because fromLocalFile would take a # as part of the
    // file name.
    if (!anchor.isEmpty())
        url.setFragment(anchor);
    Trace(10, u"TPULSE.HelpMENUClick: requesting help %s", url.toString());
    QDesktopServices::openUrl(url);
}

void TPULSE::OnLanguageChanged()
{
    RefreshScreenRes();
    // During start-up the hide entry keeps its caption; the rest of the method still runs.
    if (state_ != SORV_STARTING)
        UpdateHideCaption();
    for (_sentinel* s : KSentinels)
        for (_speeder* sp : s->Speeders())
            sp->OnLanguageChanged();
    // The lists the designer fills from the objects and the language.
    if (designer_)
        designer_->RefreshDesigner();
}

// --- the designer ----------------------------------------------------------------------

_result TPULSE::LaunchDesigner()
{
    Trace(10, u"LaunchDesigner: <-");
    // At most one designer exists at a time. A second launch restores the open window, which may
    // be minimized, and brings it to the front.
    if (designer_) {
        designer_->showNormal();
        designer_->raise();
        designer_->activateWindow();
        return _OK;
    }
    // The stored right and bottom edges lie one past the window, while QRect's corner points are
    // inclusive. Left 100 and Right 500 give a last column of 499 and so a width of 400.
    const QRect bounds(QPoint(designerBounds_.Left, designerBounds_.Top), QPoint(designerBounds_.Right - 1, designerBounds_.Bottom - 1));
    designer_ = std::make_unique<TDESIGNER>(*this, bounds, designerSpeederH_);
    designer_->OpenDesigner();
    return _OK;
}

// Moving the pointer out leaves designer_ empty, so DesignerClosed only stores the bounds and
// schedules no second deletion. The local pointer destroys the window when the block ends. Without
// an open designer nothing happens.
void TPULSE::CloseDesigner()
{
    // Taken first: the close below reports back through DesignerClosed.
    if (std::unique_ptr<TDESIGNER> designer = std::move(designer_))
        designer->close();
}

void TPULSE::DesignerClosed(const QRect& bounds, int speederHeight)
{
    // The reverse of the conversion in LaunchDesigner: a last column of 499 is stored as 500.
    // Dropping the +1 on one side only would change the window by a pixel at each opening.
    designerBounds_ = {bounds.left(), bounds.top(), bounds.right() + 1, bounds.bottom() + 1};
    designerSpeederH_ = speederHeight;
    // Closed by the user: the window goes once its close has run.
    if (designer_)
        designer_.release()->deleteLater();
}

void TPULSE::DesignerSpeederAdded(_speeder* speeder)
{
    if (designer_)
        Discard(designer_->AddSpeeder(speeder->Sentinel(), speeder), "a speeder of an unknown sentinel is traced");
}

// Has to be called while the speeder still exists and knows its sentinel, as both are read here.
void TPULSE::DesignerSpeederRemoved(_speeder* speeder)
{
    if (designer_)
        Discard(designer_->KillSpeeder(speeder->Sentinel(), speeder), "a speeder of an unknown sentinel is traced");
}

void TPULSE::DesignerUpdateAlerts()
{
    if (designer_)
        designer_->UpdateAlerts();
}

void TPULSE::DesignerUpdateLogs()
{
    if (designer_)
        designer_->UpdateLogs();
}

// The value is kept in the sentinel even when it has no glider to apply it to.
void TPULSE::SetSentinelGlue(_sentinel* sentinel, int glue)
{
    sentinel->Glue = glue;
    if (TGLIDER* glider = GliderOf(sentinel))
        Discard(glider->UpdateGlue(glue), "window decoration is best effort; without X11 it does nothing");
}

// The colour is given to the glider if there is one and otherwise straight to the sentinel, never
// to both from here.
void TPULSE::SetSentinelBackColor(_sentinel* sentinel, TColor color)
{
    if (TGLIDER* glider = GliderOf(sentinel))
        glider->SetBackColor(color, true);
    else
        sentinel->SetBackColor(color);
}

void TPULSE::SetSentinelTransparency(_sentinel* sentinel, int alpha, bool opaque)
{
    // The stored value stays within 0 to 255: 300 is kept as 255 and -5 as 0.
    sentinel->Transparency = std::clamp(alpha, 0, 255);
    sentinel->Opaque = opaque;
    if (TGLIDER* glider = GliderOf(sentinel))
        Discard(glider->SetTransparency(alpha, opaque), "window decoration is best effort; without X11 it does nothing");
}

} // namespace sorvane
