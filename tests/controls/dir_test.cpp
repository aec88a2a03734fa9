/*
 * Checks a line edit that carries a file button and a folder button: where the buttons sit, which
 * starting folder and filters reach the dialogs, and what a chosen path does to the text.
 * FakeDialogs stands in for the dialogs, so a click returns at once and the request can be read
 * afterwards. The path cases depend on what exists on disk, so folders are created under the
 * scratch directory first.
 */
#include "fake_dialogs.h"

#include <qm_dir.h>
#include <test_support.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QKeyEvent>
#include <QTest>
#include <QToolButton>

using namespace sorvane;

namespace {

// Serves as the edit's parent and counts the keys the edit leaves unaccepted, since Qt passes an
// ignored key event on to the parent widget.
class Form : public QWidget {
public:
    int keys = 0;

protected:
    void keyPressEvent(QKeyEvent*) override { ++keys; }
};

} // namespace

TEST(DirsTest, ButtonsSitInsideTheRightEdge)
{
    _dirs edit;
    edit.resize(200, 24);
    edit.show();
    ASSERT_NE(edit.FileButton(), nullptr);
    ASSERT_NE(edit.DirButton(), nullptr);
    const QRect file = edit.FileButton()->geometry(), dir = edit.DirButton()->geometry();
    // QRect::right() is left + width - 1, so a button flush with the edge of the 200 pixel edit
    // would end at 199 and give a frame of 0.
    const int frame = 200 - 1 - file.right(); // the same on every side
    EXPECT_GE(frame, 0);
    EXPECT_EQ(file.top(), frame);
    EXPECT_EQ(file.bottom(), 24 - 1 - frame);
    EXPECT_EQ(file.width(), 20);
    EXPECT_EQ(dir.width(), 20);
    EXPECT_EQ(dir.right() + 1, file.left());
    EXPECT_EQ(dir.height(), file.height());
    // Two 20 pixel buttons and the spare pixel make 41; one button alone gives 21, and none gives
    // 0.
    EXPECT_EQ(edit.textMargins().right(), 41); // the text stops a pixel before the buttons

    edit.SetArt({DIR_DIR});
    EXPECT_EQ(edit.FileButton(), nullptr);
    EXPECT_EQ(edit.DirButton()->geometry(), file); // alone at the edge
    EXPECT_EQ(edit.textMargins().right(), 21);
    edit.SetArt({});
    EXPECT_EQ(edit.DirButton(), nullptr);
    EXPECT_EQ(edit.textMargins().right(), 0);
    edit.SetArt({DIR_FILE});
    EXPECT_EQ(edit.FileButton()->geometry(), file);
    edit.resize(300, 24); // follows a size change
    EXPECT_EQ(edit.FileButton()->geometry(), file.translated(100, 0));

    edit.setEnabled(false);
    EXPECT_FALSE(edit.FileButton()->isEnabled());
}

TEST(DirsTest, FileDialogStartingPoint)
{
    const QString root = test::ScratchDir() + QStringLiteral("/start");
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/sub")));
    test::WriteScratchFile(QStringLiteral("start/sub/file.log"), "x");
    // The split depends on the disk: an existing folder is the start itself, with no name.
    // Otherwise the last part becomes the name and its parent the folder, provided that parent
    // exists, so start/missing/new.log keeps new.log but yields no folder.
    struct Case {
        QString text, folder, name;
    } cases[] = {
        {root + QStringLiteral("/sub/"), root + QStringLiteral("/sub"), QString()},
        {root + QStringLiteral("/sub"), root + QStringLiteral("/sub"), QString()},
        {root + QStringLiteral("/sub/file.log"), root + QStringLiteral("/sub"), QStringLiteral("file.log")},
        {root + QStringLiteral("/sub/new.log"), root + QStringLiteral("/sub"), QStringLiteral("new.log")},
        {root + QStringLiteral("/missing/new.log"), QString(), QStringLiteral("new.log")},
        {QStringLiteral("plain.log"), QString(), QStringLiteral("plain.log")},
        {QString(), QString(), QString()},
    };
    for (const Case& c : cases) {
        const _dirs::StartPoint start = _dirs::FileStartPoint(c.text);
        EXPECT_EQ(start.folder, c.folder) << c.text.toStdString();
        EXPECT_EQ(start.name, c.name) << c.text.toStdString();
    }
}

TEST(DirsTest, FiltersInTheQtForm)
{
    // The stored form alternates descriptions and patterns, split by |, with ; between patterns.
    // Qt wants the patterns in brackets, separated by spaces, and ;; between filters.
    const QString stored = QStringLiteral("Log files|*.log;*.txt|All files|*");
    EXPECT_EQ(_dirs::QtFilter(stored), QStringLiteral("Log files (*.log *.txt);;All files (*)"));
    // Entries count from 1, and an index past the last, 3 of 2 below, gives an empty string.
    EXPECT_EQ(_dirs::QtFilterEntry(stored, 2), QStringLiteral("All files (*)"));
    EXPECT_EQ(_dirs::QtFilterEntry(stored, 3), QString());
    EXPECT_EQ(_dirs::QtFilter(QString()), QString());
}

TEST(DirsTest, ButtonsOpenTheDialogsAndFillTheText)
{
    test::FakeDialogs dialogs;
    const QString folder = test::ScratchDir() + QStringLiteral("/logs");
    ASSERT_TRUE(QDir().mkpath(folder));
    _dirs edit;
    edit.resize(200, 24);
    edit.SetFileTitle(QStringLiteral("log file"));
    edit.SetFileFilter(QStringLiteral("Logs|*.log|All|*"));
    edit.SetFileFilterIndex(2);
    edit.SetFileDefaultExt(QStringLiteral("log"));
    edit.SetDirTitle(QStringLiteral("log folder"));
    edit.setText(folder + QStringLiteral("/"));

    dialogs.file = folder + QStringLiteral("/today.log");
    QTest::mouseClick(edit.FileButton(), Qt::LeftButton);
    EXPECT_EQ(dialogs.fileRequest.title, QStringLiteral("log file"));
    EXPECT_EQ(dialogs.fileRequest.folder, folder);
    EXPECT_EQ(dialogs.fileRequest.name, QString());
    EXPECT_EQ(dialogs.fileRequest.filter, QStringLiteral("Logs (*.log);;All (*)"));
    EXPECT_EQ(dialogs.fileRequest.selectedFilter, QStringLiteral("All (*)"));
    EXPECT_EQ(dialogs.fileRequest.defaultExt, QStringLiteral("log"));
    EXPECT_EQ(edit.text(), folder + QStringLiteral("/today.log"));

    dialogs.file.reset(); // Cancel keeps the text
    QTest::mouseClick(edit.FileButton(), Qt::LeftButton);
    EXPECT_EQ(edit.text(), folder + QStringLiteral("/today.log"));

    // The trailing slash of the answer is dropped before the path reaches the text.
    dialogs.folder = test::ScratchDir() + QStringLiteral("/other/");
    QTest::mouseClick(edit.DirButton(), Qt::LeftButton);
    EXPECT_EQ(dialogs.folderTitle, QStringLiteral("log folder"));
    EXPECT_EQ(edit.text(), test::ScratchDir() + QStringLiteral("/other"));
    EXPECT_EQ(dialogs.calls, 3);
}

TEST(DirsTest, EnterIsSwallowed)
{
    Form form;
    // The form owns the edit as its parent and deletes it, hence the plain new.
    auto* edit = new _dirs(&form);
    QTest::keyClick(edit, Qt::Key_A);
    // Key_Return is the main key and Key_Enter the one on the keypad, so both have to be caught.
    QTest::keyClick(edit, Qt::Key_Return);
    QTest::keyClick(edit, Qt::Key_Enter);
    EXPECT_EQ(edit->text(), QStringLiteral("a"));
    EXPECT_EQ(form.keys, 0);
    QTest::keyClick(edit, Qt::Key_Escape); // other keys the edit ignores still go on
    EXPECT_EQ(form.keys, 1);
}
