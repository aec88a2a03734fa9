// The captions other programs read from the engine's windows on a real X
// server: WM_NAME and _NET_WM_NAME carry exactly the window's own caption,
// with nothing of the application added (the desktops' sticky rules compare
// them).
#include "fake_platform.h"
#include "sorv_application.h"
#include "qm_yell.h"
#include "sorv_main.h"
#include "test_support.h"
#include "x11_client.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QRegularExpression>
#include <QWidget>

#include <map>

using namespace sorvane;
using namespace sorvane::test;

namespace {

// A text property as xprop shows it, or a null string when it is not set.
QString TextProperty(uint32_t window, const QString& name)
{
    const QRegularExpression line(QStringLiteral("^%1\\(\\w+\\) = \"(.*)\"$").arg(name), QRegularExpression::MultilineOption);
    const QRegularExpressionMatch m = line.match(Xprop(window, {name}));
    return m.hasMatch() ? m.captured(1) : QString();
}

// Checks every shown window of the program against its own caption (by
// objectName, else the title it was given); answers how many windows each
// objectName had.
std::map<QString, int> CheckShownWindows(const std::map<QString, QString>& own)
{
    std::map<QString, int> seen;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!w->isVisible())
            continue;
        const auto it = own.find(w->objectName());
        const QString caption = it != own.end() ? it->second : w->windowTitle();
        EXPECT_EQ(w->windowTitle(), caption) << w->objectName().toStdString();
        const uint32_t id = uint32_t(w->winId());
        QString wmName, netWmName;
        EXPECT_TRUE(WaitUntil([&] {
            wmName = TextProperty(id, "WM_NAME");
            netWmName = TextProperty(id, "_NET_WM_NAME");
            return wmName == caption && netWmName == caption;
        })) << w->objectName().toStdString() << ": WM_NAME \"" << wmName.toStdString() << "\", _NET_WM_NAME \""
            << netWmName.toStdString() << "\", expected \"" << caption.toStdString() << "\"";
        ++seen[w->objectName()];
    }
    return seen;
}

} // namespace

TEST(EngineCaptions, EveryWindowCarriesExactlyItsCaption)
{
    PrepareApplication();
    const std::map<QString, QString> own{{"IGNITE", "Sorvane ignition..."}, {"TGLIDER", "_glider"}};
    FakeKeyGrabber keys;
    FakeDisplayModes modes;
    TPULSE engine({}, EngineFolders::ForExecutable(BinDir() + "/sorvaned"), {&modes, &keys, &WindowShell::Native()});
    EXPECT_EQ(CheckShownWindows(own)["IGNITE"], 1);  // starting: the ignition window

    ASSERT_EQ(engine.Launch(), _OK);
    Discard(KERNEL_YellInfo(nullptr, "Sorvane", "a message"), "non-modal");
    Discard(KERNEL_YellWarning(nullptr, "Sorvane: question", "a question"), "non-modal");
    const std::map<QString, int> seen = CheckShownWindows(own);
    EXPECT_GE(seen.at("TGLIDER"), 3);
    EXPECT_EQ(seen.count("IGNITE"), 0u);
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<TYellWIZARD*>(w))
            w->close();
    engine.FormClose();
}
