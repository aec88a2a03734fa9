// The help pages carry an anchor for every topic the program opens them at:
// each sentinel and speeder class (their popup help), the designer and the options.
#include "test_support.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QSet>

namespace {

// Gathers the id attributes of the two help pages and looks up fixed lists of topics among them.
// Anchors reads a page as UTF-8, finds the ids by pattern and reports repeated ones on the way;
// the test then checks each topic against the returned set. Anchors that are on a page but not in
// the list are not reported.
QSet<QString> Anchors(const QString& file)
{
    const QString html = QString::fromUtf8(sorvane::test::ReadFile(sorvane::test::SourceDir() + "/help/" + file));
    QSet<QString> ids;
    // Double quotes are required, so id='x' is missed, while the end of data-id="x" would match.
    static const QRegularExpression id(QStringLiteral("id=\"([^\"]+)\""));
    for (auto it = id.globalMatch(html); it.hasNext();) {
        const QString name = it.next().captured(1);
        // The set would swallow a second copy silently, so the check has to come before the
        // insert.
        EXPECT_FALSE(ids.contains(name)) << file.toStdString() << ": anchor " << name.toStdString() << " twice";
        ids.insert(name);
    }
    return ids;
}

TEST(HelpPages, CarryEveryTopicAnchor)
{
    const QSet<QString> main = Anchors("main.htm");
    // Names are compared exactly, including case and the leading underscore that some of them
    // have.
    const char* topics[] = {
        "_drivessentinel", "_cpusentinel", "_memsentinel", "_fsrsentinel", "_audiosentinel", "_syssentinel",
        "_ipsentinel", "_ntsentinel", "_processsentinel", "_alertsentinel", "_logsentinel", "_mailsentinel",
        "_fssentinel", "_lansentinel", "_netsentinel", "_kernelsentinel", "_rassentinel", "_alarmsentinel",
        "_mbmsentinel", "_desktopsentinel", "_svsentinel",
        "_sdrive", "_scpu", "_sram", "_sswap", "_suser32", "_sgdi32", "_ssysusr32", "_ssysgdi32", "_ssysthread",
        "_ssysprocess", "_ssyshandles", "_saudio", "_swave", "_sclock", "_splatform", "_sscreen", "_sdomain",
        "_suser", "_srunning", "_skey", "_sexe", "_spower", "_strash", "_sclip", "_shost", "_snt", "_sprocess",
        "_salert", "_slog", "_smapi", "_spop3", "_sfile", "_sdir", "_slanin", "_slanout", "_spingicmp",
        "_spingsock", "_spinghttp", "_sthread", "_sprocesses", "_sevent", "_smutex", "_ssemaphore", "_ssection",
        "_srasin", "_srasout", "_salarm", "_smbm", "_sdesk", "_sversion", "_ssave",
        "_designer", "_options", "alerts", "expressions", "logs",
    };
    for (const char* topic : topics)
        EXPECT_TRUE(main.contains(QString::fromLatin1(topic))) << topic;

    // These topics belong to the other page; an anchor of the same name in main.htm does not
    // count.
    const QSet<QString> start = Anchors("help.htm");
    for (const char* topic : {"launcher", "start", "files", "languages"})
        EXPECT_TRUE(start.contains(QString::fromLatin1(topic))) << topic;
}

} // namespace
