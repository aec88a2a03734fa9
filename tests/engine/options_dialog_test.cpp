// The options dialog driven offscreen: each control changes the running
// engine at once, and what it changed is there again after a restart.
#include "../settings/qstring_print.h"
#include "engine_fixture.h"
#include "qm_colors.h"
#include "qm_hotedit.h"
#include "qm_hotkey.h"
#include "qm_options_tree.h"
#include "qm_sizeedit.h"
#include "sorv_glider.h"
#include "sorv_main.h"
#include "sorv_options_dialog.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QGroupBox>
#include <QKeyEvent>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidgetItem>

#include <sys/resource.h>

using namespace sorvane;
using namespace sorvane::test;

namespace {

// Finds the dialog's controls by object name and feeds them key events, on top of the engine start
// and the fake key grabber of the fixture.
struct OptionsDialogTest : EngineFixture {
    template <class W>
    static W* Control(TPULSE& engine, const char* name)
    {
        // Both the object name and the widget class must match, otherwise findChild gives null and
        // the test fails with the name in its message.
        W* w = engine.OptionsDialog()->findChild<W*>(name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    static void Key(QWidget* w, QEvent::Type type, int key)
    {
        // The event carries no modifier flags, so Ctrl and Alt count only through their own key
        // presses. sendEvent returns after the widget has handled the event, and the result can be
        // checked on the next line.
        QKeyEvent event(type, key, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &event);
    }
    static QString AutostartFile() { return qEnvironmentVariable("XDG_CONFIG_HOME") + "/autostart/Sorvane.desktop"; }
};

// Turns a packed hot key into the keysym and X11 modifier mask by which the fake key grabber is
// asked what is held or taken.
KeyCombo ComboOf(uint32_t hotVKey) { return {VirtualKeyToKeysym(HotVKeyKey(hotVKey)), HotModToX11(HotVKeyModifiers(hotVKey))}; }

const uint32_t kCtrlAltQ = PackHotVKey({HOTKEY_CONTROL, HOTKEY_ALT}, 'Q');

} // namespace

// The first engine lives in an inner scope and is closed and destroyed before the second one
// starts, so the second can only know the values from what was stored. Each value is therefore
// checked twice: right after the control changes, and after the restart both in the engine and in
// its control.
TEST_F(OptionsDialogTest, EveryControlActsAtOnceAndSurvivesARestart)
{
    {
        auto engine = Start();
        QAction* menu = engine->MenuItem("OptionsMENU");
        ASSERT_TRUE(menu->isEnabled());
        menu->trigger();
        TOPTIONS* dialog = engine->OptionsDialog();
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(dialog->windowTitle(), "options");

        Control<_iedit>(*engine, "UpdateSPIN")->SetValue(2500);
        EXPECT_EQ(engine->TIMER.interval(), 2500);
        Control<QSpinBox>(*engine, "StickSPIN")->setValue(33);
        EXPECT_EQ(engine->Board().Stick(), 33);
        Control<QCheckBox>(*engine, "LockedCHECK")->click();
        EXPECT_TRUE(engine->Board().Lock());
        Control<QComboBox>(*engine, "PriorityCOMBO")->setCurrentIndex(3);
        // 19 is the weakest nice value on Linux; the 0 asks for the caller's own.
        EXPECT_EQ(getpriority(PRIO_PROCESS, 0), 19);
        Control<QComboBox>(*engine, "ProcessSortCOMBO")->setCurrentIndex(1);
        EXPECT_EQ(engine->Options.TaskMenuSort, 1);
        Control<QCheckBox>(*engine, "ConfirmResCHECK")->click();
        EXPECT_FALSE(engine->Options.ConfirmScreenRes);
        Control<QCheckBox>(*engine, "TrayCHECK")->click();
        EXPECT_FALSE(engine->MainTray().Visible());

        // The autostart box writes and removes the user's entry.
        auto* autostart = Control<QCheckBox>(*engine, "AutoCHECK");
        // The three clicks below switch the box on, off and on again, so it must start unchecked
        // for the entry to exist at the restart.
        ASSERT_FALSE(autostart->isChecked());
        autostart->click();
        EXPECT_TRUE(QFile::exists(AutostartFile()));
        EXPECT_TRUE(ReadFile(AutostartFile()).contains("Exec="));
        autostart->click();
        EXPECT_FALSE(QFile::exists(AutostartFile()));
        autostart->click();

        // Ctrl, Alt, Q: the hot key is that at once; Delete takes it away.
        auto* edit = Control<_hotedit>(*engine, "PopHOTKEY");
        for (int key : {Qt::Key_Control, Qt::Key_Alt, Qt::Key_Q})
            Key(edit, QEvent::KeyPress, key);
        EXPECT_EQ(edit->text(), "Ctrl+Alt+Q");
        EXPECT_TRUE(keys.Held(ComboOf(kCtrlAltQ)));
        Key(edit, QEvent::KeyPress, Qt::Key_Delete);
        EXPECT_EQ(edit->text(), "none");
        EXPECT_FALSE(keys.Held(ComboOf(kCtrlAltQ)));
        // No release has been sent up to here. Q is pressed once more, all three keys are let go,
        // and the combination is then typed afresh; this last value is the one the restart has to
        // bring back.
        Key(edit, QEvent::KeyPress, Qt::Key_Q);
        for (int key : {Qt::Key_Q, Qt::Key_Alt, Qt::Key_Control})
            Key(edit, QEvent::KeyRelease, key);
        for (int key : {Qt::Key_Control, Qt::Key_Alt, Qt::Key_Q})
            Key(edit, QEvent::KeyPress, key);
        EXPECT_EQ(engine->Hotkey()->HotVKey(), kCtrlAltQ);

        // A second gauge icon, coloured; then the first one deleted.
        QTreeWidgetItem* trayNode = dialog->TrayNode();
        // These counts are asserted rather than expected, because the children and the second
        // container item are used through pointers below.
        ASSERT_EQ(trayNode->childCount(), 1);
        Control<QPushButton>(*engine, "AddBUTTON")->click();
        ASSERT_EQ(engine->KTrayContainer.Count(), 2);
        ASSERT_EQ(trayNode->childCount(), 2);
        // Selecting an icon's node points the colour pickers at that icon. isVisibleTo asks
        // whether the group would show within the dialog, whatever the state of the dialog itself.
        dialog->Tree()->setCurrentItem(trayNode->child(1));
        EXPECT_TRUE(Control<QGroupBox>(*engine, "ColorsGROUP")->isVisibleTo(dialog));
        dialog->Picker(0)->SetPickedColor(clRed);
        dialog->Picker(3)->SetPickedColor(clNavy);
        _traypulse* second = engine->KTrayContainer.Item(1);
        // Picker 0 reaches the load colour of bar 0 and picker 3 the free colour of bar 1, so the
        // pickers run across both bars of the icon.
        EXPECT_EQ(second->KERNEL_GetBar(0)->Color(TRAYBAR_LOAD), clRed);
        EXPECT_EQ(second->KERNEL_GetBar(1)->Color(TRAYBAR_FREE), clNavy);
        // Going back to the first icon shows that colouring the second left it alone, and makes
        // the first the one that the delete button removes.
        dialog->Tree()->setCurrentItem(trayNode->child(0));
        EXPECT_EQ(dialog->Picker(0)->PickedColor(), clBlue);  // the first icon's own colour
        Control<QPushButton>(*engine, "DelBUTTON")->click();
        EXPECT_EQ(engine->KTrayContainer.Count(), 1);
        ASSERT_EQ(trayNode->childCount(), 1);
        // The remaining icon moves up and is renumbered from 2 to 1. No icon is selected any more,
        // so the colours are hidden and deleting is disabled.
        EXPECT_EQ(trayNode->child(0)->text(0), "1");
        EXPECT_FALSE(Control<QGroupBox>(*engine, "ColorsGROUP")->isVisibleTo(dialog));
        EXPECT_FALSE(Control<QPushButton>(*engine, "DelBUTTON")->isEnabled());

        Control<QPushButton>(*engine, "OkBUTTON")->click();
        EXPECT_FALSE(dialog->isVisible());
        engine->FormClose();
    }
    // The dialog is not opened through the menu this time; its controls must already show the
    // stored values.
    auto engine = Start();
    EXPECT_EQ(engine->TIMER.interval(), 2500);
    EXPECT_EQ(Control<_iedit>(*engine, "UpdateSPIN")->Value(), 2500);
    EXPECT_EQ(engine->Board().Stick(), 33);
    EXPECT_EQ(Control<QSpinBox>(*engine, "StickSPIN")->value(), 33);
    EXPECT_TRUE(Control<QCheckBox>(*engine, "LockedCHECK")->isChecked());
    EXPECT_EQ(Control<QComboBox>(*engine, "PriorityCOMBO")->currentIndex(), 3);
    EXPECT_EQ(Control<QComboBox>(*engine, "ProcessSortCOMBO")->currentIndex(), 1);
    EXPECT_FALSE(Control<QCheckBox>(*engine, "ConfirmResCHECK")->isChecked());
    EXPECT_FALSE(engine->Options.ConfirmScreenRes);
    EXPECT_FALSE(Control<QCheckBox>(*engine, "TrayCHECK")->isChecked());
    EXPECT_FALSE(engine->MainTray().Visible());
    EXPECT_TRUE(Control<QCheckBox>(*engine, "AutoCHECK")->isChecked());
    EXPECT_EQ(engine->Hotkey()->HotVKey(), kCtrlAltQ);
    EXPECT_EQ(Control<_hotedit>(*engine, "PopHOTKEY")->text(), "Ctrl+Alt+Q");
    ASSERT_EQ(engine->KTrayContainer.Count(), 1);
    // Red was given to the second icon while the first was blue, so this proves that the right one
    // was deleted and that the survivor's colour was stored.
    EXPECT_EQ(engine->KTrayContainer.Item(0)->KERNEL_GetBar(0)->Color(TRAYBAR_LOAD), clRed);
    EXPECT_EQ(engine->OptionsDialog()->TrayNode()->childCount(), 1);
    engine->FormClose();
}

// A refused grab must not discard the user's choice: the edit marks the combination as taken, the
// hot key stays unregistered, and its value is kept.
TEST_F(OptionsDialogTest, AKeyHeldByAnotherProgramIsShownAsTaken)
{
    const uint32_t ctrlShiftT = PackHotVKey({HOTKEY_CONTROL, HOTKEY_SHIFT}, 'T');
    // Entered before the keys are typed, so the grabber already counts the combination as another
    // program's when the engine asks for it.
    keys.Taken.push_back(ComboOf(ctrlShiftT));
    auto engine = Start();
    auto* edit = Control<_hotedit>(*engine, "PopHOTKEY");
    for (int key : {Qt::Key_Control, Qt::Key_Shift, Qt::Key_T})
        Key(edit, QEvent::KeyPress, key);
    EXPECT_EQ(edit->text(), "Ctrl+Shift+T (taken)");
    EXPECT_FALSE(engine->Hotkey()->Registered());
    EXPECT_EQ(engine->Hotkey()->HotVKey(), ctrlShiftT);  // kept, and stored as it is
    engine->FormClose();
}
