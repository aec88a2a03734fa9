// The alert and log editors as standalone widgets, driven offscreen: every
// control changes its alert or log, the change is stored, and filling the
// editor changes nothing.
#include "hive.h"
#include "hive_text.h"
#include "../controls/fake_dialogs.h"
#include "qm_alert.h"
#include "qm_alertedit.h"
#include "qm_dir.h"
#include "qm_language.h"
#include "qm_log.h"
#include "qm_logedit.h"
#include "qm_sizeedit.h"
#include "test_support.h"
#include "trace_capture.h"

#include <gtest/gtest.h>

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTabBar>
#include <QToolButton>
#include <QTest>

using namespace sorvane;
using namespace sorvane::test;

namespace {

// Searches all descendants by object name. The check does not end the test: a wrong name or widget
// type is reported, and the null pointer still goes back to the caller.
template <class W>
W* Find(QWidget& form, const char* name)
{
    W* w = form.findChild<W*>(QLatin1String(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
}

// The radio button at a position of a radio group.
QRadioButton* Radio(QWidget& form, const char* group, int index)
{
    // The index counts the group's radio buttons in child order, not by a button id or a stored
    // level. Past the end, value() gives a null pointer.
    return Find<QGroupBox>(form, group)->findChildren<QRadioButton*>().value(index);
}

// An options store over its own memory hive. Company, program, version and key are the same in
// each instance, so two exports differ only by what was saved into them, and comparing the exports
// as text compares the options.
struct Store {
    std::shared_ptr<Hive> hive = NewMemoryHive();
    _lair s;
    Store()
    {
        s.SetHive(hive);
        s.SetCompany("Sorvane");
        s.SetApp("sorvane");
        s.SetVer("0.0.5");
        s.Loaded();
        s.SetKey("Sentinels\\Alert Sentinel\\Speeders\\alert1");
    }
};

} // namespace

TEST(AlertEditor, EveryControlChangesTheAlertAndTheChangeIsStored)
{
    // The logs are declared before the mux, the alert and the editor, so they are destroyed last
    // and the pointers handed out below stay valid throughout the test.
    _log first, second;
    first.SetLogFileName("first.log");
    second.SetLogFileName("second.log");
    _logmux mux(false);
    Discard(mux.Add(&first), "");
    Discard(mux.Add(&second), "");
    _alert alert;
    // The alert starts with the second log and an active window action, so an editor that wrote
    // its own initial state back while filling would show up in the export compared below.
    alert.Exec<_alertlog>(ALERT_LOG)->LogId = second.Id;
    alert.Exec<_alertwin>(ALERT_WIN)->SetActive(true);
    Store before;
    alert.SaveOptions(before.s);

    T_alertedit editor;
    editor.SetLogMux(&mux);
    editor.SetAlert(&alert);
    editor.show();
    // Filling the editor changed nothing.
    Store loaded;
    alert.SaveOptions(loaded.s);
    EXPECT_EQ(ExportHive(*loaded.hive), ExportHive(*before.hive));
    EXPECT_EQ(Find<QComboBox>(editor, "LogCOMBO")->currentText(), "second.log");
    EXPECT_TRUE(Find<QCheckBox>(editor, "WinActiveCHECK")->isChecked());
    EXPECT_EQ(Find<QTabWidget>(editor, "ActionPAGES")->count(), 6);

    // A click toggles. These five actions start inactive and end up active, while the window
    // action was switched on above and its click turns it off.
    for (const char* check : {"MailActiveCHECK", "NTActiveCHECK", "LogActiveCHECK", "NetActiveCHECK", "ExeActiveCHECK"})
        Find<QCheckBox>(editor, check)->click();
    Find<QCheckBox>(editor, "WinActiveCHECK")->click();
    auto* transport = Find<QComboBox>(editor, "TransportCOMBOX");
    transport->setCurrentIndex(0);
    EXPECT_TRUE(Find<QLineEdit>(editor, "ServerEDIT")->isEnabled());
    Find<QLineEdit>(editor, "ServerEDIT")->setText("smtp.example.org");
    Find<QSpinBox>(editor, "PortSPIN")->setValue(2525);
    Find<QComboBox>(editor, "ToCOMBO")->setEditText("ops@example.org");
    Find<QComboBox>(editor, "FromCOMBO")->setEditText("monitor@example.org");
    // Position and stored level are different numbers: position 3 here stores level 4, while
    // position 2 in the window group below stores level 2.
    Radio(editor, "LevelRADIOBOX", 3)->click();  // audit
    Find<QComboBox>(editor, "LogCOMBO")->setCurrentIndex(0);
    Find<QComboBox>(editor, "NetNameCOMBO")->setEditText("desk7");
    Find<_dirs>(editor, "ExeDIR")->setText("/usr/bin/true --flag");
    Radio(editor, "WinLevelRADIOBOX", 2)->click();  // info

    // This pointer is read again after the transport changes further down, so it must keep
    // pointing at the alert's live mail action.
    const auto* mail = alert.Exec<_alertmail>(ALERT_MAIL);
    EXPECT_TRUE(mail->Active());
    EXPECT_EQ(mail->Mode, _alertmail::MODE_SMTP);
    EXPECT_EQ(mail->Server, "smtp.example.org");
    EXPECT_EQ(mail->Port, 2525);
    EXPECT_EQ(mail->To, "ops@example.org");
    EXPECT_EQ(mail->From, "monitor@example.org");
    EXPECT_TRUE(alert.Exec<_alertnt>(ALERT_NT)->Active());
    EXPECT_EQ(alert.Exec<_alertnt>(ALERT_NT)->Level, 4);
    EXPECT_TRUE(alert.Exec<_alertlog>(ALERT_LOG)->Active());
    // Choosing a log has to update both the linked object and the id. Only the id is checked after
    // the reload below, since that alert is given no mux.
    EXPECT_EQ(alert.Exec<_alertlog>(ALERT_LOG)->LinkedLog(), &first);
    EXPECT_EQ(alert.Exec<_alertlog>(ALERT_LOG)->LogId, first.Id);
    EXPECT_TRUE(alert.Exec<_alertnetsend>(ALERT_NETSEND)->Active());
    EXPECT_EQ(alert.Exec<_alertnetsend>(ALERT_NETSEND)->To, "desk7");
    EXPECT_TRUE(alert.Exec<_alertrun>(ALERT_RUN)->Active());
    EXPECT_EQ(alert.Exec<_alertrun>(ALERT_RUN)->Exe, "/usr/bin/true --flag");
    EXPECT_FALSE(alert.Exec<_alertwin>(ALERT_WIN)->Active());
    EXPECT_EQ(alert.Exec<_alertwin>(ALERT_WIN)->Level, 2);

    // Stored: a second alert reads it all back.
    Store after;
    alert.SaveOptions(after.s);
    _alert back;
    back.LoadOptions(after.s);
    EXPECT_EQ(back.Exec<_alertmail>(ALERT_MAIL)->Server, "smtp.example.org");
    EXPECT_EQ(back.Exec<_alertnt>(ALERT_NT)->Level, 4);
    EXPECT_EQ(back.Exec<_alertlog>(ALERT_LOG)->LogId, first.Id);
    EXPECT_EQ(back.Exec<_alertrun>(ALERT_RUN)->Exe, "/usr/bin/true --flag");
    EXPECT_EQ(back.Exec<_alertwin>(ALERT_WIN)->Level, 2);

    // MAPI takes no server: its controls go grey, and come back with SMTP.
    transport->setCurrentIndex(1);
    EXPECT_EQ(mail->Mode, _alertmail::MODE_MAPI);
    for (const char* name : {"ServerEDIT", "PortSPIN", "ServerLABEL", "PortLABEL"})
        EXPECT_FALSE(Find<QWidget>(editor, name)->isEnabled()) << name;
    transport->setCurrentIndex(0);
    EXPECT_TRUE(Find<QWidget>(editor, "PortSPIN")->isEnabled());
}

// No mux is set here. Both the list of logs and the check box that activates logging must be
// disabled, while the other actions stay usable.
TEST(AlertEditor, WithoutLogsTheLogTabIsDisabled)
{
    _alert alert;
    T_alertedit editor;
    editor.SetAlert(&alert);
    EXPECT_FALSE(Find<QWidget>(editor, "LogCOMBO")->isEnabled());
    EXPECT_FALSE(Find<QWidget>(editor, "LogActiveCHECK")->isEnabled());
    EXPECT_TRUE(Find<QWidget>(editor, "WinActiveCHECK")->isEnabled());
}

TEST(LogEditor, EveryControlChangesTheLogAndThePatternAppliesWhenEditingEnds)
{
    // The directory listings below are compared exactly, so no other file may be written to this
    // folder.
    const QString dir = ScratchDir() + "/logedit";
    ASSERT_TRUE(QDir().mkpath(dir));
    _log log;
    log.Flush = 0;
    log.SetLogFileName(dir + "/a.log");
    Store before;
    log.SaveOptions(before.s);

    T_logedit editor;
    editor.SetLog(&log);
    editor.show();
    Store loaded;
    log.SaveOptions(loaded.s);
    EXPECT_EQ(ExportHive(*loaded.hive), ExportHive(*before.hive));  // the form's design values never reach the log
    EXPECT_EQ(Find<_dirs>(editor, "FileDIRS")->text(), dir + "/a.log");
    EXPECT_EQ(Find<_sizeedit>(editor, "SizeLIMIT")->Value(), 1048576);

    Find<QCheckBox>(editor, "EnabledCHECK")->click();
    EXPECT_TRUE(log.Logging());
    // LogFileName() is the configured pattern and LogFile() the file in use. Both are checked
    // after each change, since a new pattern has to move a running log to the new file.
    EXPECT_EQ(log.LogFile(), dir + "/a.log");

    // Typing opens no file per keystroke; leaving the field applies it.
    auto* file = Find<_dirs>(editor, "FileDIRS");
    editor.activateWindow();
    file->setFocus();
    // With the old path selected, the first typed character replaces it; otherwise the new path
    // would be mixed into the old one.
    file->selectAll();
    QTest::keyClicks(file, dir + "/b.log");
    EXPECT_EQ(log.LogFileName(), dir + "/a.log");
    // If each keystroke were applied, files with partial names such as "b.lo" would appear here
    // beside a.log.
    EXPECT_EQ(QDir(dir).entryList(QDir::Files), QStringList{"a.log"});
    // The signal is emitted by hand, so the test does not depend on how the offscreen platform
    // moves the focus.
    emit file->editingFinished();
    EXPECT_EQ(log.LogFileName(), dir + "/b.log");
    EXPECT_EQ(log.LogFile(), dir + "/b.log");
    EXPECT_EQ(QDir(dir).entryList(QDir::Files, QDir::Name), (QStringList{"a.log", "b.log"}));

    // A file the browse button picked applies at once.
    FakeDialogs dialogs;
    // The path the browse dialog answers with. Unlike typed text, it must reach the log without
    // editingFinished being emitted.
    dialogs.file = dir + "/c.log";
    file->FileButton()->click();
    EXPECT_EQ(log.LogFileName(), dir + "/c.log");
    EXPECT_EQ(log.LogFile(), dir + "/c.log");

    Find<_sizeedit>(editor, "FlushEDIT")->SetValue(5000);
    Find<_sizeedit>(editor, "TimeLimitEDIT")->SetValue(60000);
    // The operand is widened before the shift because 8 << 30 is 8589934592, more than an int
    // holds. The log keeps LOG_SIZE_LIMIT_MAX instead, and the reload below must return that same
    // value.
    Find<_sizeedit>(editor, "SizeLIMIT")->SetValue(int64_t(8) << 30);  // beyond what a limit can hold
    EXPECT_EQ(log.Flush, 5000);
    EXPECT_EQ(log.TimeLimit, 60000u);
    EXPECT_EQ(log.LogSizeLimit(), LOG_SIZE_LIMIT_MAX);
    Find<QCheckBox>(editor, "EnabledCHECK")->click();
    EXPECT_FALSE(log.Logging());

    Store after;
    log.SaveOptions(after.s);
    _log back;
    back.LoadOptions(after.s);
    EXPECT_EQ(back.LogFileName(), dir + "/c.log");
    EXPECT_EQ(back.Flush, 5000);
    EXPECT_EQ(back.TimeLimit, 60000u);
    EXPECT_EQ(back.LogSizeLimit(), LOG_SIZE_LIMIT_MAX);
}

TEST(Editors, EveryLanguageCaptionsEveryNamedControl)
{
    _log log;
    _logmux mux(false);
    Discard(mux.Add(&log), "");
    _alert alert;
    T_alertedit alertEditor;
    alertEditor.SetLogMux(&mux);
    alertEditor.SetAlert(&alert);
    T_logedit logEditor;
    const QStringList files = QDir(SourceDir() + "/data").entryList({"*.lng"}, QDir::Files, QDir::Name);
    // With no language files found the loop would check nothing and still pass, so at least two
    // are required.
    ASSERT_GE(files.size(), 2);
    for (const QString& name : files) {
        const auto file = _lngfile::Read(SourceDir() + "/data/" + name);
        ASSERT_TRUE(file);
        for (QWidget* form : {static_cast<QWidget*>(&alertEditor), static_cast<QWidget*>(&logEditor)})
            for (QObject* o : form->findChildren<QObject*>()) {
                const QString control = o->objectName();
                // Unnamed objects have no key to look up. Names starting with "qt_" and the
                // children of a tab bar, such as its scroll buttons, belong to Qt and need no
                // caption.
                if (control.isEmpty() || control.startsWith("qt_") || qobject_cast<QTabBar*>(o->parent()))
                    continue;
                // The form's object name is the section and the control's name the key. A missing
                // entry falls back to an empty string, and trimming makes a caption of blanks
                // count as missing too.
                EXPECT_FALSE(file->Value(form->objectName(), control, QString()).trimmed().isEmpty())
                    << (name + ": [" + form->objectName() + "] " + control).toStdString();
            }
    }

    // Translating reaches captions and radio buttons, and leaves the list of
    // logs (data, not captions) as it was.
    _language language;
    // The form is passed by name only, so the call has to find the live editor itself; alertEditor
    // must still exist here.
    ASSERT_EQ(language.TranslateForm(SourceDir() + "/data/german.lng", "T_alertedit"), _OK);
    EXPECT_EQ(Find<QCheckBox>(alertEditor, "MailActiveCHECK")->text(), "aktiv");
    EXPECT_EQ(Radio(alertEditor, "LevelRADIOBOX", 3)->text(), "Überwachung");
    // Indexing the tabs with an alert constant relies on the pages standing in the order of those
    // constants.
    EXPECT_EQ(Find<QTabWidget>(alertEditor, "ActionPAGES")->tabText(ALERT_NETSEND), "Netzwerknachricht");
    auto* logs = Find<QComboBox>(alertEditor, "LogCOMBO");
    ASSERT_EQ(logs->count(), 1);
    EXPECT_EQ(logs->itemText(0), log.LogFileName());
}

// No editor may exist while this test runs. Loading a whole language must then stay silent about
// both forms, although asking for one by name reports it.
TEST(Editors, ALanguageLoadPassesOverEditorsThatNoPageHosts)
{
    _language language;
    CapturedTrace trace;
    ASSERT_EQ(language.KERNEL_Load(SourceDir() + "/data/english.lng"), _OK);
    for (const QString& line : trace.Lines("ASSERT"))
        EXPECT_FALSE(line.contains("T_alertedit") || line.contains("T_logedit")) << line.toStdString();
    // Asked for by name, a missing form is still reported.
    trace.Clear();
    // The missing form does not change the return value, which is still _OK; only the trace line
    // tells.
    EXPECT_EQ(language.TranslateForm(SourceDir() + "/data/english.lng", "T_logedit"), _OK);
    EXPECT_EQ(trace.Lines("ASSERT"), QStringList{"_language.KERNEL_Load: Component: \"T_logedit\": NOT FOUND"});
}
