// The docking window offscreen, with a fake window shell: window kind and
// state calls, glue switched in place, alpha and the colour key, dragging,
// snapping, group moves, edge resizing, Lock, the right click, minimising.
#include "fake_platform.h"
#include "sorv_glider.h"
#include "x11_client.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

#include <memory>

namespace sorvane {
namespace {

using test::FakeWindowShell;
using test::WaitUntil;

constexpr TColor kBack = 0x1E140A;  // RGB 10, 20, 30

// A sentinel stand-in: its back colour everywhere, and a black block.
class Panel : public QWidget {
public:
    QRect block{5, 4, 10, 6};

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(10, 20, 30));
        painter.fillRect(block, Qt::black);
    }
};

class GliderTest : public ::testing::Test {
protected:
    GliderTest() : board(shell)
    {
        board.ScreenSize = [] { return QSize(1280, 1024); };
    }

    TGLIDER& Make(QRect geometry)
    {
        auto glider = std::make_unique<TGLIDER>(board);
        auto* panel = new Panel;
        glider->SetSentinel(panel);
        glider->setGeometry(geometry);
        glider->show();
        gliders.push_back(std::move(glider));
        return *gliders.back();
    }

    // Mouse input as the window system delivers it: to the native window.
    static void Mouse(TGLIDER& g, QEvent::Type type, QPoint global, Qt::MouseButton button,
                      Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton
                                         : type == QEvent::MouseMove      ? Qt::MouseButtons(Qt::LeftButton)
                                                                          : Qt::MouseButtons(button);
        QMouseEvent event(type, QPointF(global - g.geometry().topLeft()), QPointF(global), button, buttons, modifiers);
        QCoreApplication::sendEvent(g.windowHandle(), &event);
    }
    static void Drag(TGLIDER& g, QPoint from, QPoint to, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        Mouse(g, QEvent::MouseButtonPress, from, Qt::LeftButton, modifiers);
        Mouse(g, QEvent::MouseMove, (from + to) / 2, Qt::NoButton, modifiers);
        Mouse(g, QEvent::MouseMove, to, Qt::NoButton, modifiers);
        Mouse(g, QEvent::MouseButtonRelease, to, Qt::LeftButton, modifiers);
    }

    FakeWindowShell shell;
    GliderBoard board;
    std::vector<std::unique_ptr<TGLIDER>> gliders;
};

TEST_F(GliderTest, BorderlessToolWindowOnEveryDesk)
{
    TGLIDER& g = Make({100, 100, 60, 30});
    EXPECT_EQ(g.windowTitle(), "_glider");
    EXPECT_EQ(g.windowFlags() & Qt::WindowType_Mask, Qt::Tool);
    EXPECT_TRUE(g.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(g.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(shell.ClassName, "TGLIDER");
    EXPECT_EQ(shell.Instance, QCoreApplication::applicationName());
    EXPECT_EQ(shell.dockStateCalls, 1);
    // The state goes again with every show (the window manager drops it).
    g.hide();
    g.show();
    EXPECT_EQ(shell.dockStateCalls, 2);
    // The panel fills the window, also after a resize.
    g.resize(80, 44);
    EXPECT_EQ(g.Sentinel()->geometry(), QRect(0, 0, 80, 44));
    // Never below the minimum.
    g.resize(5, 5);
    EXPECT_EQ(g.size(), QSize(18, 18));
}

TEST_F(GliderTest, GlueSwitchesTheLayerInPlace)
{
    TGLIDER& g = Make({100, 100, 60, 30});
    QWindow* window = g.windowHandle();
    const WId id = g.winId();
    struct Case {
        int glue;
        bool top, bottom;
    } cases[] = {{2, false, true}, {1, false, false}, {0, true, false}, {7, false, false}, {2, false, true}};
    for (const Case& c : cases) {
        EXPECT_EQ(g.UpdateGlue(c.glue), _OK);
        EXPECT_EQ(g.Glue(), c.glue);
        for (Qt::WindowFlags flags : {g.windowFlags(), window->flags()}) {
            EXPECT_EQ(bool(flags & Qt::WindowStaysOnTopHint), c.top) << c.glue;
            EXPECT_EQ(bool(flags & Qt::WindowStaysOnBottomHint), c.bottom) << c.glue;
            EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Tool);
        }
        EXPECT_EQ(g.windowHandle(), window);
        EXPECT_EQ(g.winId(), id);
        EXPECT_TRUE(g.isVisible());
    }
}

TEST_F(GliderTest, AlphaAndColourKey)
{
    TGLIDER& g = Make({100, 100, 60, 30});
    std::vector<TColor> painted;
    g.OnBackColor = [&](TColor c) { painted.push_back(c); };
    g.SetBackColor(kBack, false);
    EXPECT_EQ(painted, std::vector<TColor>{kBack});

    EXPECT_EQ(g.SetTransparency(128, true), _OK);
    EXPECT_EQ(shell.Alpha, 128);
    EXPECT_FALSE(shell.Shaped);

    // Keyed out: only the pixels that differ from the back colour remain.
    EXPECT_EQ(g.SetTransparency(255, false), _OK);
    EXPECT_FALSE(g.Opaque());
    EXPECT_EQ(shell.Alpha, 255);
    ASSERT_TRUE(shell.Shaped);
    EXPECT_EQ(shell.Shape, QRegion(5, 4, 10, 6));

    // The panel repaints: the shape follows.
    auto* panel = static_cast<Panel*>(g.Sentinel());
    panel->block = QRect(20, 10, 30, 5);
    panel->update();
    EXPECT_TRUE(WaitUntil([&] { return shell.Shape == QRegion(20, 10, 30, 5); }));
    // Nothing changed, nothing sent.
    const int calls = shell.shapeCalls;
    panel->update();
    WaitUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_EQ(shell.shapeCalls, calls);

    // Another back colour with reapply: now black is the key and the rest stays.
    g.SetBackColor(0x000000, true);
    QRegion rest(0, 0, 60, 30);
    rest -= QRegion(20, 10, 30, 5);
    EXPECT_EQ(shell.Shape, rest);

    // Shown again: the plain rectangle; out of range alpha is clamped.
    EXPECT_EQ(g.SetTransparency(300, true), _OK);
    EXPECT_FALSE(shell.Shaped);
    EXPECT_EQ(g.Transparency(), 255);
    EXPECT_EQ(g.SetTransparency(-4, true), _OK);
    EXPECT_EQ(g.Transparency(), 0);

    // Glue changes apply the transparency again.
    Discard(g.SetTransparency(200, false), "checked through its effect below");
    Discard(g.UpdateGlue(1), "checked through its effect below");
    EXPECT_TRUE(shell.Shaped);
    EXPECT_EQ(shell.Alpha, 200);
}

TEST_F(GliderTest, SettingsMadeBeforeTheFirstShowApplyWhenShown)
{
    // As at launch: glue, colour and transparency first, then show.
    TGLIDER g(board);
    g.SetSentinel(new Panel);
    g.setGeometry(100, 100, 60, 30);
    Discard(g.UpdateGlue(2), "checked through its effect below");
    g.SetBackColor(kBack, false);
    Discard(g.SetTransparency(100, false), "checked through its effect below");
    EXPECT_FALSE(shell.Shaped);
    g.show();
    EXPECT_EQ(shell.Alpha, 100);
    EXPECT_TRUE(g.windowHandle()->flags() & Qt::WindowStaysOnBottomHint);
    EXPECT_TRUE(WaitUntil([&] { return shell.Shape == QRegion(5, 4, 10, 6); }));
}

TEST_F(GliderTest, DragSnapsToTheScreenEdgeAndToOthers)
{
    TGLIDER& a = Make({300, 300, 100, 50});
    TGLIDER& b = Make({600, 300, 100, 50});
    // Dropped 7 pixels from the left edge: at the edge.
    Drag(a, {350, 320}, {57, 330});
    EXPECT_EQ(a.pos(), QPoint(0, 310));
    // 11 pixels away: where it was dropped.
    Drag(a, {50, 330}, {61, 330});
    EXPECT_EQ(a.pos(), QPoint(11, 310));
    // Next to b, tops nearly level: beside it, tops aligned.
    Drag(a, {50, 330}, {534, 325});
    EXPECT_EQ(a.pos(), QPoint(500, 300));
    EXPECT_EQ(b.pos(), QPoint(600, 300));
    // With Control: no snapping to b, but still to the screen's edge.
    Drag(a, {520, 320}, {515, 320}, Qt::ControlModifier);
    EXPECT_EQ(a.pos(), QPoint(495, 300));
    Drag(a, {520, 320}, {1203, 320}, Qt::ControlModifier);  // over b, ends 2 pixels short of the right edge
    EXPECT_EQ(a.pos(), QPoint(1180, 300));
}

TEST_F(GliderTest, HiddenGlidersAreNoPartners)
{
    TGLIDER& a = Make({300, 300, 100, 50});
    TGLIDER& b = Make({600, 300, 100, 50});
    b.hide();
    Drag(a, {350, 320}, {546, 320});
    EXPECT_EQ(a.pos(), QPoint(496, 300));
}

TEST_F(GliderTest, ArrangingSentinelDoesNotSnap)
{
    TGLIDER& a = Make({300, 300, 100, 50});
    a.IsArranging = [] { return true; };
    Drag(a, {350, 320}, {57, 320});
    EXPECT_EQ(a.pos(), QPoint(7, 300));
}

TEST_F(GliderTest, ShiftMovesEveryGliderAlong)
{
    TGLIDER& a = Make({300, 300, 100, 50});
    TGLIDER& b = Make({300, 350, 100, 50});
    TGLIDER& c = Make({800, 100, 60, 60});
    c.hide();  // hidden ones move too, so they come back in place

    Drag(a, {350, 320}, {390, 300}, Qt::ShiftModifier);
    EXPECT_EQ(a.pos(), QPoint(340, 280));
    EXPECT_EQ(b.pos(), QPoint(340, 330));
    EXPECT_EQ(c.pos(), QPoint(840, 80));

    // Without Shift the others stay.
    Drag(a, {350, 300}, {300, 300});
    EXPECT_EQ(a.pos(), QPoint(290, 280));
    EXPECT_EQ(b.pos(), QPoint(340, 330));

    // Shift pressed halfway: the others follow only the steps made with it.
    Mouse(a, QEvent::MouseButtonPress, {300, 300}, Qt::LeftButton);
    Mouse(a, QEvent::MouseMove, {320, 300}, Qt::NoButton);
    Mouse(a, QEvent::MouseMove, {350, 300}, Qt::NoButton, Qt::ShiftModifier);
    Mouse(a, QEvent::MouseButtonRelease, {350, 300}, Qt::LeftButton);
    EXPECT_EQ(a.pos(), QPoint(340, 280));
    EXPECT_EQ(b.pos(), QPoint(370, 330));

    // The program's own moves take nobody along.
    a.move(100, 100);
    EXPECT_EQ(b.pos(), QPoint(370, 330));
}

TEST_F(GliderTest, EdgesResizeAndLeftEdgeTakesTheGroupAlong)
{
    TGLIDER& a = Make({300, 300, 100, 50});
    TGLIDER& b = Make({600, 600, 100, 50});
    Drag(a, {398, 320}, {428, 330});  // right edge
    EXPECT_EQ(a.geometry(), QRect(300, 300, 130, 50));
    Drag(a, {429, 320}, {200, 320});  // far past the left: the minimum
    EXPECT_EQ(a.geometry(), QRect(300, 300, 18, 50));
    Drag(a, {316, 320}, {400, 320});
    Drag(a, {301, 320}, {281, 320}, Qt::ShiftModifier);  // left edge with Shift
    EXPECT_EQ(a.geometry(), QRect(280, 300, 122, 50));
    EXPECT_EQ(b.pos(), QPoint(580, 600));

    // Top and bottom only for a sentinel that may grow vertically.
    Drag(a, {320, 348}, {320, 370});
    EXPECT_EQ(a.geometry(), QRect(280, 322, 122, 50));  // a plain drag (no snapping nearby)
    a.CanResizeVertically = [] { return true; };
    Drag(a, {320, 370}, {320, 390});
    EXPECT_EQ(a.geometry(), QRect(280, 322, 122, 70));
    // A splitter being dragged takes the edges away.
    a.IsSplitting = [] { return true; };
    Drag(a, {400, 340}, {420, 340});
    EXPECT_EQ(a.geometry(), QRect(300, 322, 122, 70));
}

TEST_F(GliderTest, LockKeepsWindowsInPlaceButTheMenuWorks)
{
    TGLIDER& a = Make({300, 300, 100, 50});
    QPoint menuAt, menuOnScreen;
    a.OnRightClick = [&](QPoint inSentinel, QPoint onScreen) {
        menuAt = inSentinel;
        menuOnScreen = onScreen;
    };
    board.SetLock(true);
    Drag(a, {350, 320}, {450, 420});
    Drag(a, {398, 320}, {450, 320});
    EXPECT_EQ(a.geometry(), QRect(300, 300, 100, 50));

    Mouse(a, QEvent::MouseButtonPress, {310, 325}, Qt::RightButton);
    Mouse(a, QEvent::MouseButtonRelease, {310, 325}, Qt::RightButton);
    EXPECT_EQ(menuAt, QPoint(10, 25));
    EXPECT_EQ(menuOnScreen, QPoint(310, 325));

    board.SetLock(false);
    Drag(a, {350, 320}, {450, 420});
    EXPECT_EQ(a.pos(), QPoint(400, 400));
}

TEST_F(GliderTest, ChildThatTakesThePressKeepsIt)
{
    TGLIDER& a = Make({300, 300, 100, 50});
    // A splitter-like control of a speeder: it handles the left button.
    class Grip : public QWidget {
    protected:
        void mousePressEvent(QMouseEvent* e) override { e->accept(); }
    };
    auto* grip = new Grip;
    grip->setParent(a.Sentinel());
    grip->setGeometry(40, 10, 20, 20);
    grip->show();
    Drag(a, {350, 320}, {450, 420});
    EXPECT_EQ(a.pos(), QPoint(300, 300));
}

TEST_F(GliderTest, MinimisedGliderComesBack)
{
    TGLIDER& a = Make({300, 300, 100, 50});
    a.setWindowState(Qt::WindowMinimized);
    EXPECT_TRUE(WaitUntil([&] { return !a.isMinimized() && a.isVisible(); }));
}

TEST_F(GliderTest, BoardKnowsItsGliders)
{
    TGLIDER& a = Make({0, 0, 20, 20});
    {
        TGLIDER b(board);
        EXPECT_EQ(board.Gliders(), (std::vector<TGLIDER*>{&a, &b}));
    }
    EXPECT_EQ(board.Gliders(), std::vector<TGLIDER*>{&a});
}

} // namespace
} // namespace sorvane
