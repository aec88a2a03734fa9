// The Desktop sentinel with its desk speeders on windows in memory: the
// first run's two desks, clicks that switch, the painted buttons, the stored
// keys, a desk that goes with its speeder, the end of the engine, the
// designer pages on a plain panel and the sticky windows editor.
#include "fake_client_windows.h"
#include "fake_engine.h"
#include "qm_colors.h"
#include "qm_desktop_sticky_wizard.h"
#include "qm_hotedit.h"
#include "sorv_desktop_kind.h"
#include "test_support.h"
#include "trace_capture.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTreeWidget>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

namespace sorvane {
namespace {

using test::FakeClientWindows;
using ::testing::ElementsAre;

const QString kKey = QStringLiteral("Sentinels\\Desktop Sentinel");

class DeskSpeederTest : public ::testing::Test {
protected:
    void SetUp() override { QFile::remove(_vdesktop::RescuePath()); }

    // As the engine starts a sentinel: plug (or load), ignite, start, lay out.
    std::unique_ptr<_desktopsentinel> Start(bool load = false)
    {
        auto sentinel = std::make_unique<_desktopsentinel>(nullptr, windows);
        sentinel->Init();
        if (load) {
            engine.settings.SetKey(kKey);
            EXPECT_EQ(sentinel->LoadOptions(kKey, engine.settings), _OK);
        }
        sentinel->SignalSpeeders(SIGNAL_IGNITE);
        sentinel->SignalSpeeders(SIGNAL_START);
        sentinel->Arrange(0, 0, 150, -1);
        return sentinel;
    }
    // As the engine ends: stop, shut down, then save.
    void End(_desktopsentinel& sentinel)
    {
        sentinel.SignalSpeeders(SIGNAL_STOP);
        sentinel.SignalSpeeders(SIGNAL_SHUTDOWN);
        engine.settings.SetKey(kKey);
        sentinel.SaveOptions(kKey, engine.settings);
    }
    static _sdesk* Desk(_desktopsentinel& sentinel, int index) { return qobject_cast<_sdesk*>(sentinel.KERNEL_GetSpeeder(index)); }
    static void Click(QWidget* control)
    {
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), control->mapToGlobal(QPointF(2, 2)), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(control, &press);
    }

    test::FakeEngine engine;
    FakeClientWindows windows;
};

TEST_F(DeskSpeederTest, FirstRunGivesTwoDesksThatClicksSwitch)
{
    auto sentinel = Start();
    ASSERT_EQ(sentinel->SpeederCount(), 2);
    _sdesk* one = Desk(*sentinel, 0);
    _sdesk* two = Desk(*sentinel, 1);
    EXPECT_EQ(one->Name, "desk1");
    EXPECT_EQ(two->Name, "desk2");
    _vdesktop& desktop = sentinel->Desktop();
    EXPECT_TRUE(desktop.Active());
    EXPECT_EQ(desktop.FrequencyNormal(), 250);
    EXPECT_EQ(desktop.ActiveDesk(), one->Desk());
    EXPECT_EQ(one->IconMuseum, _sdesk::kCurrentIcon);
    EXPECT_EQ(two->IconMuseum, _sdesk::kOtherIcon);

    const XWindow editor = windows.Open("editor", "notes");
    ASSERT_EQ(desktop.KERNEL_OnTimer(), _OK);
    // The button: desk 2 is current, desk 1's window is withdrawn.
    Click(two->PaintBox());
    EXPECT_EQ(desktop.ActiveDesk(), two->Desk());
    EXPECT_FALSE(windows[editor].shown);
    EXPECT_EQ(one->IconMuseum, _sdesk::kOtherIcon);
    EXPECT_EQ(two->IconMuseum, _sdesk::kCurrentIcon);
    // Controls other than the icon, the name and the button are not the desk's.
    EXPECT_EQ(one->KERNEL_OnHit(one->FreeLabel(), QPoint(), HIT_CLICK), _OK);
    EXPECT_EQ(desktop.ActiveDesk(), two->Desk());
    // The icon switches back.
    Click(one->IconControl());
    EXPECT_EQ(desktop.ActiveDesk(), one->Desk());
    EXPECT_TRUE(windows[editor].shown);

    // A later start plugs no desks: they come from the settings.
    engine.firstRun = false;
    _desktopsentinel later(nullptr, windows);
    later.Init();
    EXPECT_EQ(later.SpeederCount(), 0);
    EXPECT_EQ(later.Desktop().Count(), 0);
}

TEST_F(DeskSpeederTest, ButtonsArePaintedAsTheCurrentDeskAndTheOthers)
{
    auto sentinel = Start();
    _sdesk* one = Desk(*sentinel, 0);
    _sdesk* two = Desk(*sentinel, 1);
    const auto expected = [&](_sdesk* desk, bool current) {
        QImage picture(desk->PaintBox()->size(), QImage::Format_RGB32);
        Canvas canvas(picture);
        DrawDeskButton(canvas, TRect{0, 0, picture.width(), picture.height()}, current, desk->Colors(), "<53>");
        return picture;
    };
    const auto shown = [](_sdesk* desk) { return desk->PaintBox()->grab().toImage().convertToFormat(QImage::Format_RGB32); };
    ASSERT_GT(one->PaintBox()->width(), 20);
    ASSERT_GT(one->PaintBox()->height(), 8);
    EXPECT_EQ(shown(one), expected(one, true));
    EXPECT_EQ(shown(two), expected(two, false));
    ASSERT_EQ(two->SwitchDesk(), _OK);
    EXPECT_EQ(shown(one), expected(one, false));
    EXPECT_EQ(shown(two), expected(two, true));

    two->KERNEL_SetColor(0, clRed);
    EXPECT_EQ(two->KERNEL_GetColor(0), clRed);
    EXPECT_EQ(shown(two), expected(two, true));
    EXPECT_EQ(shown(two).pixelColor(two->PaintBox()->width() / 2, two->PaintBox()->height() - 3), QColor(Qt::red));

    test::CapturedTrace trace;
    two->KERNEL_SetColor(8, clRed);
    EXPECT_EQ(two->KERNEL_GetColor(-1), clNone);
    EXPECT_EQ(trace.Lines("ASSERT"), (QStringList{"_sdesk.KERNEL_SetColor: index invalid: 8", "_sdesk.KERNEL_GetColor: index invalid: -1"}));
}

// The engine saves after the speeders were shut down: the desks' hot keys
// are stored all the same, and the next start makes the same desks again.
TEST_F(DeskSpeederTest, DesksHotKeysAndColoursAreStoredAndComeBack)
{
    auto sentinel = Start();
    _sdesk* two = Desk(*sentinel, 1);
    Discard(two->Desk()->Hotkey.SetHotVKey(0xC0000032), "away from X11 the key is kept, not grabbed");
    two->KERNEL_SetColor(4, clLime);
    two->KERNEL_SetColor(7, clAqua);
    ASSERT_EQ(sentinel->Desktop().AddStickyWindow("xterm", "", false, 0), _OK);
    End(*sentinel);
    sentinel.reset();

    _lair& s = engine.settings;
    s.SetKey(kKey + "\\Speeders\\desk2");
    EXPECT_EQ(uint32_t(s.ReadInteger("Hotkey", 0)), 0xC0000032u);
    EXPECT_EQ(s.ReadInteger("ColorKnobActive", 0), clLime);
    EXPECT_EQ(s.ReadInteger("ColorTextInactive", 0), clAqua);
    EXPECT_EQ(s.ReadInteger("Color1", 0), Darken(clBtnFace, 50));
    s.SetKey(kKey + "\\Speeders\\desk1");
    EXPECT_EQ(s.ReadInteger("Hotkey", -1), 0);

    engine.firstRun = false;
    auto again = Start(true);
    ASSERT_EQ(again->SpeederCount(), 2);
    EXPECT_EQ(again->Desktop().Count(), 2);
    _sdesk* loaded = Desk(*again, 1);
    EXPECT_EQ(loaded->Name, "desk2");
    ASSERT_NE(loaded->Desk(), nullptr);
    EXPECT_EQ(loaded->Desk()->Hotkey.HotVKey(), 0xC0000032u);
    EXPECT_EQ(loaded->KERNEL_GetColor(4), clLime);
    EXPECT_EQ(loaded->KERNEL_GetColor(7), clAqua);
    const int rule = again->Desktop().FindStickyWindow("xterm", "x");
    ASSERT_NE(rule, -1);
    EXPECT_FALSE(again->Desktop().StickyRules()[size_t(rule)].builtIn);
    // The first speeder's desk is the current one, and its icon says so.
    EXPECT_EQ(again->Desktop().ActiveDesk(), Desk(*again, 0)->Desk());
    EXPECT_EQ(Desk(*again, 0)->IconMuseum, _sdesk::kCurrentIcon);
    EXPECT_EQ(loaded->IconMuseum, _sdesk::kOtherIcon);
}

TEST_F(DeskSpeederTest, ADeskGoesWithItsSpeederWhileTheEngineEndLeavesThemAll)
{
    auto sentinel = Start();
    _vdesktop& desktop = sentinel->Desktop();
    const XWindow early = windows.Open("editor", "early");
    ASSERT_EQ(desktop.KERNEL_OnTimer(), _OK);
    ASSERT_EQ(Desk(*sentinel, 1)->SwitchDesk(), _OK);
    const XWindow late = windows.Open("xterm", "late");
    ASSERT_EQ(desktop.KERNEL_OnTimer(), _OK);
    ASSERT_FALSE(windows[early].shown);

    // The current desk's speeder is deleted: the neighbour becomes current
    // and both desks' windows are shown, now on it.
    ASSERT_EQ(sentinel->KillSpeeder(Desk(*sentinel, 1)), _OK);
    EXPECT_EQ(desktop.Count(), 1);
    EXPECT_EQ(desktop.ActiveDesk(), Desk(*sentinel, 0)->Desk());
    EXPECT_TRUE(windows[early].shown);
    EXPECT_TRUE(windows[late].shown);
    EXPECT_THAT(desktop.ActiveDesk()->KWindows, ElementsAre(late, early));
    EXPECT_EQ(Desk(*sentinel, 0)->IconMuseum, _sdesk::kCurrentIcon);

    // A desk made later holds the windows away; the end shows them, and the
    // desks stay to the last.
    _result made = _ERROR;
    _sdesk* third = sentinel->CreateDeskSpeeder("desk3", true, made);
    ASSERT_EQ(made, _OK);
    third->RestoreAndIgnite(QString());
    ASSERT_EQ(third->SwitchDesk(), _OK);
    ASSERT_FALSE(windows[early].shown || windows[late].shown);
    int deleted = 0;
    desktop.OnDeleteDesk = [&](_vdesktop&, _desk*) {
        ++deleted;
        return _OK;
    };
    End(*sentinel);
    EXPECT_TRUE(windows[early].shown && windows[late].shown);
    EXPECT_FALSE(QFile::exists(_vdesktop::RescuePath()));
    EXPECT_EQ(desktop.Count(), 2);
    sentinel.reset();
    EXPECT_EQ(deleted, 0);
}

TEST_F(DeskSpeederTest, SentinelPageAddsRenamesAndOpensTheStickyEditor)
{
    auto sentinel = Start();
    QWidget panel;
    panel.resize(300, 120);
    panel.show();
    ASSERT_TRUE(sentinel->OnCreateDesigner(&panel, nullptr, nullptr));
    auto* edit = panel.findChild<QLineEdit*>("DeskEDIT");
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->text(), "desk");
    EXPECT_EQ(edit->geometry().right(), 300 - 10 - 1);
    panel.resize(400, 120);
    EXPECT_EQ(edit->geometry().right(), 400 - 10 - 1);

    // "desk" gives the first free numbered name; the new desk is not current.
    _speeder* added = nullptr;
    ASSERT_EQ(sentinel->OnDesignerAddSpeeder(added), _OK);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->Name, "desk3");
    EXPECT_EQ(sentinel->Desktop().Count(), 3);
    EXPECT_EQ(sentinel->Desktop().ActiveDesk(), Desk(*sentinel, 0)->Desk());
    EXPECT_EQ(engine.designer.last(), "add desk3");

    for (const char* refused : {"", "a\\b"}) {
        test::CapturedTrace trace;
        edit->setText(refused);
        _speeder* none = nullptr;
        EXPECT_EQ(sentinel->OnDesignerAddSpeeder(none), _ERROR) << refused;
        EXPECT_EQ(none, nullptr);
        EXPECT_EQ(sentinel->Desktop().Count(), 3);
        if (!*refused) {
            EXPECT_EQ(trace.Lines("ASSERT"), QStringList{"_desktopsentinel.OnDesignerAddSpeeder: DeskEDIT.Text: empty"});
        }
    }

    // Renaming keeps the desk and its windows.
    const XWindow window = windows.Open("editor", "notes");
    ASSERT_EQ(sentinel->Desktop().KERNEL_OnTimer(), _OK);
    _sdesk* one = Desk(*sentinel, 0);
    _desk* desk = one->Desk();
    sentinel->OnDestroyDesigner(&panel, nullptr);
    EXPECT_EQ(panel.findChild<QLineEdit*>("DeskEDIT"), nullptr);
    ASSERT_TRUE(sentinel->OnCreateDesigner(&panel, nullptr, one));
    edit = panel.findChild<QLineEdit*>("DeskEDIT");
    EXPECT_EQ(edit->text(), "desk1");
    edit->setText("work");
    sentinel->OnDesignerUpdateSpeeder(one);
    EXPECT_EQ(one->Name, "work1");
    EXPECT_EQ(one->Desk(), desk);
    EXPECT_THAT(desk->KWindows, ElementsAre(window));

    // The page's button opens the sticky windows editor, once.
    auto* button = panel.findChild<QPushButton*>();
    ASSERT_NE(button, nullptr);
    button->click();
    QPointer<QWidget> hunt = sentinel->Desktop().Hunt();
    ASSERT_NE(hunt, nullptr);
    EXPECT_EQ(hunt->objectName(), "StickyWIZARD");
    button->click();
    EXPECT_EQ(sentinel->Desktop().Hunt(), hunt);
    int editors = 0;
    for (QWidget* top : QApplication::topLevelWidgets())
        editors += top->objectName() == "StickyWIZARD";
    EXPECT_EQ(editors, 1);
    sentinel.reset();
    EXPECT_TRUE(hunt.isNull());  // it went with the rules it edits
}

TEST_F(DeskSpeederTest, SpeederPageEditsTheDesksHotKeyAndColours)
{
    auto sentinel = Start();
    _sdesk* two = Desk(*sentinel, 1);
    Discard(two->Desk()->Hotkey.SetHotVKey(0xC0000032), "away from X11 the key is kept, not grabbed");
    QWidget panel;
    panel.resize(300, 120);
    ASSERT_TRUE(two->OnCreateDesigner(&panel));
    auto* hot = panel.findChild<_hotedit*>();
    ASSERT_NE(hot, nullptr);
    EXPECT_EQ(hot->Hotkey(), &two->Desk()->Hotkey);
    EXPECT_TRUE(hot->text().startsWith("Ctrl+Alt+2")) << hot->text().toStdString();
    auto* elements = panel.findChild<QComboBox*>("ElementCOMBO");
    auto* picker = panel.findChild<_colors*>();
    ASSERT_NE(elements, nullptr);
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(elements->count(), 8);
    EXPECT_EQ(elements->itemText(0), "<204>");
    EXPECT_EQ(elements->itemText(7), "<211>");
    EXPECT_EQ(elements->currentIndex(), 0);
    EXPECT_EQ(picker->PickedColor(), two->KERNEL_GetColor(0));

    elements->setCurrentIndex(4);
    EXPECT_EQ(picker->PickedColor(), clHighlight);
    picker->SetPickedColor(clMaroon);
    EXPECT_EQ(two->KERNEL_GetColor(4), clMaroon);
    EXPECT_EQ(two->KERNEL_GetColor(0), clBtnFace);
    two->OnDestroyDesigner(&panel);
    EXPECT_EQ(panel.findChild<_colors*>(), nullptr);
}

TEST_F(DeskSpeederTest, StickyEditorListsTheDeskAndEditsTheRules)
{
    auto sentinel = Start();
    _vdesktop& desktop = sentinel->Desktop();
    ASSERT_EQ(desktop.AddStickyWindow("xterm", "", false, 0), _OK);  // OR: matches every "xterm"
    windows.Open("xterm", "one");  // sticky: not on the desk
    const XWindow notes = windows.Open("editor", "notes");
    ASSERT_EQ(desktop.KERNEL_OnTimer(), _OK);
    ASSERT_THAT(desktop.ActiveDesk()->KWindows, ElementsAre(notes));

    ASSERT_EQ(desktop.HuntStickyWindow(), _OK);
    auto* editor = static_cast<TStickyWIZARD*>(desktop.Hunt());
    QTreeWidget* view = editor->WindowList();
    QTreeWidget* rules = editor->RuleList();
    ASSERT_EQ(view->topLevelItemCount(), 1);
    EXPECT_EQ(view->topLevelItem(0)->text(0), "notes");
    EXPECT_EQ(view->topLevelItem(0)->text(1), "editor");
    const int builtIns = int(desktop.StickyRules().size()) - 1;
    ASSERT_EQ(rules->topLevelItemCount(), builtIns + 1);
    EXPECT_EQ(rules->topLevelItem(builtIns)->text(2), "OR");

    // Choosing a window fills the edits; double-clicking adds its rule.
    view->setCurrentItem(view->topLevelItem(0));
    EXPECT_EQ(editor->CaptionEdit()->text(), "notes");
    EXPECT_EQ(editor->ClassEdit()->text(), "editor");
    emit view->itemDoubleClicked(view->topLevelItem(0), 0);
    EXPECT_NE(desktop.FindStickyWindow("editor", "notes"), -1);
    ASSERT_EQ(rules->topLevelItemCount(), builtIns + 2);
    EXPECT_EQ(rules->topLevelItem(builtIns + 1)->text(2), "AND");

    // A rule an existing one covers is refused and not listed.
    editor->ClassEdit()->setText("xterm");
    editor->CaptionEdit()->setText("two");
    editor->AddAction()->trigger();
    EXPECT_EQ(rules->topLevelItemCount(), builtIns + 2);

    // Deleting works on the rule list while it has the focus, and takes the
    // item's rule from the vdesktop too.
    EXPECT_FALSE(editor->DelAction()->isEnabled());
    editor->activateWindow();
    rules->setFocus();
    rules->setCurrentItem(rules->topLevelItem(builtIns + 1));
    if (QApplication::focusWidget() == rules) {
        EXPECT_TRUE(editor->DelAction()->isEnabled());
        editor->DelAction()->trigger();
    } else {
        editor->DelStickyWindow(rules->topLevelItem(builtIns + 1), true);
    }
    EXPECT_EQ(desktop.FindStickyWindow("editor", "notes"), -1);
    EXPECT_EQ(rules->topLevelItemCount(), builtIns + 1);
    EXPECT_NE(desktop.FindStickyWindow("xterm", "one"), -1);

    // Closing frees it.
    QPointer<QWidget> gone = editor;
    editor->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(gone.isNull());
    EXPECT_EQ(desktop.Hunt(), nullptr);
}

} // namespace
} // namespace sorvane
