// The engine's process menu over this machine, and the Process sentinel's
// designer page on a plain panel: the menu lists a child of the test and
// changes its processors; an action for a process that has gone (or whose
// pid now belongs to another) is refused; the page adds a speeder of the
// selected process or a top speeder; every named control of both pages has
// a caption in every language, and translating the page keeps it working.
#include "fake_engine.h"
#include "qm_language.h"
#include "qm_sprocess.h"
#include "sorv_process_kind.h"
#include "sorv_taskmenu.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QThread>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace sorvane::test {
namespace {

// The child stays in its pause loop and so never runs on into the test's code. The destructor
// kills it with a signal it cannot ignore and then waits for it, so no zombie is left behind.
struct SleepingChild {
    SleepingChild()
    {
        pid = ::fork();
        if (pid == 0)
            for (;;)
                ::pause();
    }
    ~SleepingChild()
    {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    pid_t pid;
};

// Looks only at the menu's own actions, not into submenus. The texts searched for are caption
// numbers in angle brackets.
QAction* Find(const QMenu* menu, const QString& text)
{
    for (QAction* a : menu->actions())
        if (a->text() == text)
            return a;
    return nullptr;
}

TEST(ProcessMenu, ListsProcessesAndActsOnlyOnTheOneListed)
{
    FakeEngine engine;
    PerfProvider provider;
    _processcache cache{&provider};
    QMenu menu;
    auto* tasks = new _taskmenu(&menu, &cache);
    // Building the task menu has already connected it to the shared cache.
    EXPECT_EQ(cache.Connections(), 1);
    tasks->OnLanguageChanged();
    EXPECT_EQ(menu.title(), QStringLiteral("<196>"));
    SleepingChild child;
    QThread::msleep(50);

    // The order has to be set before Compile, as the loop below expects rising pids.
    tasks->SortKey = PROCESS_SORT_PID;
    ASSERT_EQ(tasks->Compile(), _OK);
    QMenu* entry = nullptr;
    int64_t previousPid = 0;
    for (QAction* a : menu.actions()) {
        const QString text = a->text();
        // The pid stands in the last parentheses of the text: "a (b) (123)" gives "123)" and,
        // without its last character, 123. Parentheses in a process name therefore do no harm.
        const int64_t pid = text.section(u'(', -1).chopped(1).toLongLong();
        // Starting from 0, this also fails for a text without a readable pid, which converts to 0,
        // and for a pid listed twice.
        EXPECT_GT(pid, previousPid) << "by pid: " << text.toStdString();
        previousPid = pid;
        if (pid == child.pid)
            entry = a->menu();
    }
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(entry->actions().isEmpty()) << "a process's menu is made when it opens";
    // Nothing opens on screen here; sending the signal by hand is what fills the submenu.
    emit entry->aboutToShow();
    QAction* affinityMenu = Find(entry, QStringLiteral("<193>"));
    ASSERT_NE(affinityMenu, nullptr);
    QAction* all = Find(affinityMenu->menu(), QStringLiteral("<194>"));
    ASSERT_NE(all, nullptr);
    EXPECT_TRUE(all->isChecked());
    // One entry for all processors and one for each that is online: 9 entries with 8 processors.
    EXPECT_EQ(affinityMenu->menu()->actions().size(), 1 + OnlineCpus().Count());
    EXPECT_FALSE(Find(entry, QStringLiteral("<187>"))->isEnabled()) << "kill is not offered";

    // The value -1 means that no error was reported; otherwise the handler leaves the number of
    // the refused action here.
    int failed = -1;
    tasks->OnError = [&](int action) { failed = action; };
    affinityMenu->menu()->actions().at(1)->trigger();  // the first processor
    EXPECT_EQ(failed, -1);
    CpuMask bound;
    // The mask is read back for the child's pid instead of being taken from the menu, so the check
    // covers the real effect of the click.
    ASSERT_TRUE(ReadAffinity(child.pid, bound));
    EXPECT_TRUE(bound == CpuMask::Single(0));

    // An identity that is not the listed process's: refused, nothing done.
    EXPECT_EQ(tasks->KERNEL_Action(QStringLiteral("x"), child.pid, 1, TASK_TERMINATE, 0), _ERROR);
    // With WNOHANG, waitpid gives 0 while the child is still running; had it ended, the result
    // would be its pid.
    EXPECT_EQ(::waitpid(child.pid, nullptr, WNOHANG), 0) << "the child lives on";
}

TEST(ProcessPage, AddsASpeederOfTheSelectedProcessOrOfTheRanking)
{
    FakeEngine engine;
    PerfProvider provider;
    _processcache cache{&provider};
    _processsentinel sentinel{nullptr, &cache};
    QWidget panel, speederPanel;
    panel.resize(400, 300);
    ASSERT_TRUE(sentinel.OnCreateDesigner(&panel, &speederPanel, nullptr));
    ASSERT_NE(sentinel.View(), nullptr);
    ASSERT_GT(sentinel.View()->topLevelItemCount(), 2);

    _speeder* added = nullptr;
    // The refusal must also leave the pointer alone, which the next line checks.
    EXPECT_EQ(sentinel.OnDesignerAddSpeeder(added), _ERROR) << "no process selected";
    EXPECT_EQ(added, nullptr);

    // The first real process of the list, for its threads.
    QTreeWidgetItem* row = nullptr;
    // The search stops at the first match. A row may have no entry, so the pointer is tested
    // before IsPseudo is asked.
    for (int i = 0; i < sentinel.View()->topLevelItemCount() && !row; ++i)
        if (const _process* p = _processview::EntryOf(sentinel.View()->topLevelItem(i)); p && !p->IsPseudo())
            row = sentinel.View()->topLevelItem(i);
    ASSERT_NE(row, nullptr);
    sentinel.View()->setCurrentItem(row);
    // The list position is not the resource number: position 4 becomes Resource 5 in the speeder,
    // with 10 as its Total.
    sentinel.ResourceList()->setCurrentIndex(4);  // threads
    ASSERT_EQ(sentinel.OnDesignerAddSpeeder(added), _OK);
    auto* named = qobject_cast<_sprocess*>(added);
    ASSERT_NE(named, nullptr);
    EXPECT_EQ(named->Survey, PROCESS_SURVEY_NAMED);
    EXPECT_EQ(named->ProcessName, row->text(0));
    EXPECT_EQ(named->Resource, 5);
    EXPECT_EQ(named->Total, 10.0);

    // The row is still selected, but the checked box takes precedence: the new speeder is a
    // ranking named "survey", not one of that process.
    sentinel.TopBox()->setChecked(true);
    ASSERT_EQ(sentinel.OnDesignerAddSpeeder(added), _OK);
    auto* top = qobject_cast<_sprocess*>(added);
    EXPECT_EQ(top->Survey, PROCESS_SURVEY_TOP);
    EXPECT_EQ(top->ProcessName, QStringLiteral("survey"));
    EXPECT_EQ(top->Name, QStringLiteral("survey"));
    // Only the two accepted calls added a speeder; the refused first one left none behind.
    EXPECT_EQ(sentinel.SpeederCount(), 2);
    // The page is taken down while both panels still exist; as locals they go only at the end of
    // the test.
    sentinel.OnDestroyDesigner(&panel, &speederPanel);
}

TEST(ProcessPage, EveryLanguageCaptionsThePagesAndTheTranslatedPageStillWorks)
{
    FakeEngine engine;
    PerfProvider provider;
    _processcache cache{&provider};
    _processsentinel sentinel{nullptr, &cache};
    // The designer hosts the pages: their captions are in its section.
    QWidget designer;
    // The name is the section used for the captions below. findChildren returns only descendants,
    // so the designer's own name is not among the controls checked.
    designer.setObjectName(QStringLiteral("DESIGNER"));
    auto* panel = new QWidget(&designer);
    auto* speederPanel = new QWidget(&designer);
    panel->resize(400, 300);
    ASSERT_TRUE(sentinel.OnCreateDesigner(panel, speederPanel, nullptr));
    auto* top = new _sprocess(&sentinel);
    top->Survey = PROCESS_SURVEY_TOP;
    ASSERT_EQ(sentinel.AddSpeeder(top), _OK);
    ASSERT_TRUE(top->OnCreateDesigner(speederPanel));

    QStringList named;
    // Names beginning with "qt_" belong to parts that Qt creates inside its widgets, which need no
    // caption.
    for (QObject* o : designer.findChildren<QObject*>())
        if (!o->objectName().isEmpty() && !o->objectName().startsWith("qt_"))
            named << o->objectName();
    // These names make sure that both pages were really collected; with an empty list the caption
    // loop would pass without checking anything.
    for (const char* wanted : {"TopCHECK", "ResourceCOMBO", "ProcessVIEW", "LimitEDIT", "ExcludeSorvaneCHECK"})
        EXPECT_TRUE(named.contains(wanted)) << wanted;
    const QStringList files = QDir(SourceDir() + "/data").entryList({"*.lng"}, QDir::Files, QDir::Name);
    ASSERT_GE(files.size(), 2);
    for (const QString& file : files) {
        const auto language = _lngfile::Read(SourceDir() + "/data/" + file);
        ASSERT_TRUE(language);
        // A missing key gives the empty default, and trimming makes a caption of blanks count as
        // missing too.
        for (const QString& control : named)
            EXPECT_FALSE(language->Value("DESIGNER", control, QString()).trimmed().isEmpty()) << (file + ": " + control).toStdString();
    }

    // German captions; the resource list keeps its choice, the limit its value.
    sentinel.ResourceList()->setCurrentIndex(2);
    auto* limit = speederPanel->findChild<QLineEdit*>("LimitEDIT");
    ASSERT_NE(limit, nullptr);
    const QString limitText = limit->text();
    _language language;
    language.SetRoots({&designer});
    ASSERT_EQ(language.TranslateForm(SourceDir() + "/data/german.lng", "DESIGNER"), _OK);
    EXPECT_EQ(sentinel.TopBox()->text(), QStringLiteral("die größten Prozesse zeigen"));
    // The count shows that translated entries replace the old ones and are not appended to them.
    EXPECT_EQ(sentinel.ResourceList()->count(), int(SENTINEL_PROCESS_RESOURCES.size()));
    EXPECT_EQ(sentinel.ResourceList()->itemText(0), QStringLiteral("CPU,%"));
    EXPECT_EQ(sentinel.ResourceList()->currentIndex(), 2);
    EXPECT_EQ(sentinel.View()->headerItem()->text(2), QStringLiteral("CPU,%"));
    EXPECT_EQ(sentinel.View()->columnCount(), int(PROCESS_COLUMNS.size()));
    EXPECT_EQ(limit->text(), limitText);
    EXPECT_EQ(speederPanel->findChild<QCheckBox*>("ExcludeSorvaneCHECK")->text(), QStringLiteral("Sorvane auslassen"));

    sentinel.TopBox()->setChecked(true);
    _speeder* added = nullptr;
    ASSERT_EQ(sentinel.OnDesignerAddSpeeder(added), _OK);
    // The kept position must still lead to the same resource after translation, so the expected
    // value is looked up in the table at position 2.
    EXPECT_EQ(qobject_cast<_sprocess*>(added)->Resource, SENTINEL_PROCESS_RESOURCES[2].Resource);
    sentinel.OnDestroyDesigner(panel, speederPanel);
}

} // namespace
} // namespace sorvane::test
