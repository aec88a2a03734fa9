// The designer on a real X server with a drive speeder selected: what the
// screen shows of the window is the window's own drawing (mapped, on the
// screen, not blank), the selected row is highlighted, and the pages hold
// visible controls. The screen picture is kept beside the tests
// (designer-drive-x11.png) for review.
#include "fake_platform.h"
#include "sorv_application.h"
#include "sorv_designer.h"
#include "sorv_main.h"
#include "test_support.h"
#include "x11_client.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QScreen>
#include <QTabWidget>
#include <QTreeWidget>

#include <set>

using namespace sorvane;
using namespace sorvane::test;

namespace {

// The share of pixels of `a` equal in `b` (pictures of one size).
double SameShare(const QImage& a, const QImage& b)
{
    int same = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            same += a.pixel(x, y) == b.pixel(x, y);
    return double(same) / (a.width() * a.height());
}

int ColourCount(const QImage& picture)
{
    std::set<QRgb> colours;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            colours.insert(picture.pixel(x, y));
    return int(colours.size());
}

// Pixels near the colour (styles shade a highlight a little).
int PixelsNear(const QImage& picture, QColor colour)
{
    int n = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QColor c = picture.pixelColor(x, y);
            n += std::abs(c.red() - colour.red()) < 24 && std::abs(c.green() - colour.green()) < 24 && std::abs(c.blue() - colour.blue()) < 24;
        }
    return n;
}

} // namespace

TEST(DesignerOnX11, ShowsTheDriveSpeedersPages)
{
    PrepareApplication();
    FakeKeyGrabber keys;
    FakeDisplayModes modes;
    TPULSE engine({}, EngineFolders::ForExecutable(BinDir() + "/sorvaned"), {&modes, &keys, &WindowShell::Native()});
    ASSERT_EQ(engine.Launch(), _OK);
    _sentinel* drives = nullptr;
    for (_sentinel* s : engine.KSentinels)
        if (s->Name == "Drive Sentinel")
            drives = s;
    ASSERT_NE(drives, nullptr);
    if (drives->SpeederCount() == 0)
        GTEST_SKIP() << "no drive to select on this machine";
    _speeder* drive = drives->Speeders().front();

    engine.MenuItem("DesignerMENU")->trigger();
    TDESIGNER* d = engine.Designer();
    ASSERT_NE(d, nullptr);
    d->SelectNodes({d->NodeOf(drive)});
    d->raise();
    d->activateWindow();
    ASSERT_TRUE(WaitUntil([&] {
        QCoreApplication::processEvents();
        return d->isVisible() && d->windowHandle() && d->windowHandle()->isExposed();
    }));
    // Give the server the window's latest drawing.
    QImage own, shown;
    ASSERT_TRUE(WaitUntil([&] {
        QCoreApplication::processEvents();
        own = d->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QRect inner(d->mapToGlobal(QPoint(0, 0)), d->size());
        shown = d->screen()->grabWindow(0, inner.x(), inner.y(), inner.width(), inner.height()).toImage().convertToFormat(QImage::Format_RGB32);
        return shown.size() == own.size() && SameShare(own, shown) > 0.97;
    })) << "the screen does not show the window's drawing";
    EXPECT_TRUE(shown.save(BinDir() + "/../tests/designer-drive-x11.png"));
    EXPECT_TRUE(d->screen()->geometry().contains(QRect(d->mapToGlobal(QPoint(0, 0)), d->size())));
    // The first run's stored top edge (0) is the frame's: the title bar is on
    // the screen, not above it.
    EXPECT_GE(d->frameGeometry().top(), 0);
    EXPECT_GT(d->mapToGlobal(QPoint(0, 0)).y(), d->frameGeometry().top()) << "no title bar: the test needs a window manager";

    // The drive's row is selected and highlighted on the screen.
    QTreeWidget* tree = d->Tree();
    ASSERT_EQ(tree->selectedItems(), QList<QTreeWidgetItem*>{d->NodeOf(drive)});
    const QRect row(tree->viewport()->mapTo(d, tree->visualItemRect(d->NodeOf(drive)).topLeft()), tree->visualItemRect(d->NodeOf(drive)).size());
    ASSERT_TRUE(row.isValid());
    const QPalette& colours = tree->palette();
    const QImage rowPicture = shown.copy(row);
    const QPalette::ColorGroup group = d->isActiveWindow() ? QPalette::Active : QPalette::Inactive;
    EXPECT_GT(PixelsNear(rowPicture, colours.color(group, QPalette::Highlight)), row.width() * row.height() / 2);

    // The page of the speeder shows controls, not an empty field.
    auto* pages = d->findChild<QTabWidget*>("CommonEditorPANEL");
    ASSERT_NE(pages, nullptr);
    ASSERT_TRUE(pages->currentWidget()->isVisible());
    const QRect page(pages->currentWidget()->mapTo(d, QPoint(0, 0)), pages->currentWidget()->size());
    EXPECT_GE(ColourCount(shown.copy(page)), 20);
    int enabledControls = 0;
    for (QWidget* w : pages->currentWidget()->findChildren<QWidget*>())
        enabledControls += w->isVisible() && w->isEnabled() && !w->objectName().isEmpty();
    EXPECT_GE(enabledControls, 5);
    engine.FormClose();
}
