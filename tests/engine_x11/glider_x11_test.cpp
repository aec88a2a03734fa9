// The docking window under a real window manager (openbox on Xvfb): its
// properties read back with xprop, glue in place, opacity, the colour key as
// a shape, a drag with the real mouse, close requests and minimising.
#include "sorv_glider.h"
#include "x11_client.h"
#include "x11_display.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPainter>
#include <QWindow>

#include <xcb/xcb.h>

#include <memory>

namespace sorvane {
namespace {

using test::RunTool;
using test::WaitUntil;
using test::XClient;
using test::Xprop;

// Drives real docking windows on an X display and checks what other programs see of them. The
// fixture shows each window and waits for the window manager to take it over; the tests then
// change it through its own methods, through xdotool or through a raw X message. Results are read
// back with xprop or over a second X connection, so they show the server's state and not just Qt's
// belief. Since the window manager answers later, most checks poll with WaitUntil instead of
// reading once. The panel painted here has fixed colours, which the colour key test relies on.
class Panel : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // Must stay equal to the colour passed to SetBackColor in the colour key test, otherwise
        // nothing is keyed out.
        painter.fillRect(rect(), QColor(10, 20, 30));
        // The only pixels that differ from the back colour, hence the rectangle {5, 4, 10, 6}
        // expected as the window's shape.
        painter.fillRect(5, 4, 10, 6, Qt::black);
    }
};

class GliderX11 : public ::testing::Test {
protected:
    // Returns only after the window manager has set WM_STATE, so a test can send requests to a
    // window that is already managed. The position may still be on its way; tests that depend on
    // it call Settled as well.
    TGLIDER& Make(QRect geometry)
    {
        auto glider = std::make_unique<TGLIDER>(board);
        glider->SetSentinel(new Panel);
        glider->setGeometry(geometry);
        glider->show();
        gliders.push_back(std::move(glider));
        // The reference stays valid when the vector grows, because only the owning pointers move,
        // not the windows.
        TGLIDER& g = *gliders.back();
        // EXPECT and not ASSERT: a fatal assertion returns without a value, which a function
        // returning a reference cannot do.
        EXPECT_TRUE(WaitUntil([&] { return Xprop(Id(g), {"WM_STATE"}).contains("Normal"); }));
        return g;
    }
    static uint32_t Id(TGLIDER& g) { return uint32_t(g.winId()); }
    static QString State(TGLIDER& g) { return Xprop(Id(g), {"_NET_WM_STATE"}); }
    // Waits until the window manager shows the window where Qt believes it is.
    static bool Settled(TGLIDER& g, QPoint at)
    {
        // The widget and its QWindow each keep a position of their own, so both must have arrived
        // at the expected point.
        return WaitUntil([&] { return g.pos() == at && g.windowHandle()->position() == at; });
    }

    // Declared before the windows, so it is destroyed after them: each window was built with this
    // board and leaves its list when it is destroyed.
    GliderBoard board;
    std::vector<std::unique_ptr<TGLIDER>> gliders;
};

TEST_F(GliderX11, PropertiesSeenByOtherPrograms)
{
    TGLIDER& g = Make({200, 200, 80, 40});
    QString props;
    // Every attempt overwrites props, so the checks below, and the failure message, work on the
    // last reading.
    EXPECT_TRUE(WaitUntil([&] {
        props = Xprop(Id(g), {"WM_CLASS", "_NET_WM_NAME", "_NET_WM_STATE", "_NET_WM_DESKTOP"});
        return props.contains("_NET_WM_STATE_ABOVE");
    })) << props.toStdString();
    EXPECT_TRUE(props.contains(QString("WM_CLASS(STRING) = \"%1\", \"TGLIDER\"").arg(QCoreApplication::applicationName())))
        << props.toStdString();
    EXPECT_TRUE(props.contains("_NET_WM_NAME(UTF8_STRING) = \"_glider\"")) << props.toStdString();
    EXPECT_TRUE(props.contains("_NET_WM_STATE_SKIP_TASKBAR")) << props.toStdString();
    EXPECT_TRUE(props.contains("_NET_WM_STATE_SKIP_PAGER")) << props.toStdString();
    // 4294967295 is 0xFFFFFFFF, the value that stands for all desktops.
    EXPECT_TRUE(props.contains("_NET_WM_DESKTOP(CARDINAL) = 4294967295")) << props.toStdString();
}

TEST_F(GliderX11, PlacedWhereTheProgramPutsThem)
{
    // As at the first launch: shown, then laid out at once; and a column of
    // windows shown one after the other without waiting.
    XClient x;
    TGLIDER& first = Make({400, 300, 60, 30});
    first.setGeometry(0, 0, 150, 30);
    std::vector<TGLIDER*> column;
    for (int i = 0; i < 4; ++i) {
        // Built by hand, as Make would wait for each window in turn. The four are 40 high and
        // start at y = 30, 70, 110 and 150, right below the first window.
        auto g = std::make_unique<TGLIDER>(board);
        g->setGeometry(0, 30 + 40 * i, 150, 40);
        g->show();
        column.push_back(g.get());
        gliders.push_back(std::move(g));
    }
    // Origin asks the X server, Settled asks Qt; the two have to agree.
    EXPECT_TRUE(WaitUntil([&] { return x.Origin(Id(first)) == std::make_pair(0, 0); }));
    EXPECT_TRUE(Settled(first, {0, 0}));
    for (int i = 0; i < 4; ++i) {
        TGLIDER& g = *column[size_t(i)];
        EXPECT_TRUE(WaitUntil([&] { return x.Origin(Id(g)) == std::make_pair(0, 30 + 40 * i); })) << i;
        EXPECT_TRUE(Settled(g, {0, 30 + 40 * i})) << i;
    }
}

TEST_F(GliderX11, GlueChangesTheLayerOfTheSameWindow)
{
    TGLIDER& g = Make({200, 200, 80, 40});
    // Kept to show at the end that the layer changed on the same native window, not on a newly
    // created one.
    const uint32_t id = Id(g);
    Discard(g.UpdateGlue(2), "checked through its effect below");
    EXPECT_TRUE(WaitUntil([&] {
        const QString s = State(g);
        // Both conditions look at one reading, so a change between two xprop runs cannot mix old
        // and new state.
        return s.contains("_NET_WM_STATE_BELOW") && !s.contains("_NET_WM_STATE_ABOVE");
    })) << State(g).toStdString();
    Discard(g.UpdateGlue(1), "checked through its effect below");
    EXPECT_TRUE(WaitUntil([&] {
        const QString s = State(g);
        return !s.contains("_NET_WM_STATE_BELOW") && !s.contains("_NET_WM_STATE_ABOVE");
    })) << State(g).toStdString();
    Discard(g.UpdateGlue(0), "checked through its effect below");
    EXPECT_TRUE(WaitUntil([&] { return State(g).contains("_NET_WM_STATE_ABOVE"); })) << State(g).toStdString();
    EXPECT_EQ(Id(g), id);
    EXPECT_TRUE(State(g).contains("_NET_WM_STATE_SKIP_TASKBAR"));
    EXPECT_TRUE(Xprop(id, {"WM_STATE"}).contains("Normal"));
}

TEST_F(GliderX11, OpacityAndColourKey)
{
    TGLIDER& g = Make({200, 200, 80, 40});
    // The colour is written as blue, green, red: 0x1E is 30, 0x14 is 20 and 0x0A is 10, the
    // panel's RGB 10, 20, 30.
    g.SetBackColor(0x1E140A, false);
    Discard(g.SetTransparency(128, true), "checked through its effect below");
    EXPECT_TRUE(WaitUntil([&] {
        // Alpha 128 is 0x80, repeated over the four bytes of the property: 0x80808080 =
        // 2155905152.
        return Xprop(Id(g), {"_NET_WM_WINDOW_OPACITY"}).contains("_NET_WM_WINDOW_OPACITY(CARDINAL) = 2155905152");
    }));

    XClient reader;
    Discard(g.SetTransparency(255, false), "checked through its effect below");
    using Rect = std::array<int, 4>;
    EXPECT_TRUE(WaitUntil([&] { return reader.ShapeRectangles(Id(g)) == std::vector<Rect>{{5, 4, 10, 6}}; }));
    // xprop prints "= " only in front of a value, so this holds when the property is gone, as it
    // is for alpha 255.
    EXPECT_FALSE(Xprop(Id(g), {"_NET_WM_WINDOW_OPACITY"}).contains("= "));

    Discard(g.SetTransparency(255, true), "checked through its effect below");
    EXPECT_EQ(reader.ShapeRectangles(Id(g)), (std::vector<Rect>{{0, 0, 80, 40}}));
}

TEST_F(GliderX11, MouseDragSnapsAndShiftTakesTheOthersAlong)
{
    TGLIDER& a = Make({200, 200, 80, 40});
    TGLIDER& b = Make({500, 500, 80, 40});
    // Where the program put them, also in Qt's view (see TGLIDER's Expose).
    ASSERT_TRUE(Settled(a, {200, 200})) << a.pos().x() << "," << a.pos().y();
    // Asserted, because the mouse coordinates below are fixed: with a window elsewhere the press
    // would miss it and the later positions would mean nothing.
    ASSERT_TRUE(Settled(b, {500, 500}));

    // Grab the middle, drop it 6 pixels from the left screen edge.
    ASSERT_EQ(RunTool("xdotool", {"mousemove", "240", "220", "mousedown", "1", "mousemove", "150", "220",
                                  "mousemove", "46", "225", "mouseup", "1"}),
              0);
    // The press at 240, 220 is 40, 20 inside the window. Released at 46, 225 it would stand at 6,
    // 205, and the left screen edge pulls it to 0.
    EXPECT_TRUE(Settled(a, {0, 205})) << a.pos().x() << "," << a.pos().y();

    // The same with Shift held: b follows by the same offset.
    ASSERT_EQ(RunTool("xdotool", {"mousemove", "40", "225", "keydown", "shift", "mousedown", "1", "mousemove",
                                  "80", "245", "mousemove", "140", "265", "mouseup", "1", "keyup", "shift"}),
              0);
    EXPECT_TRUE(Settled(a, {100, 245})) << a.pos().x() << "," << a.pos().y();
    // The pointer went from 40, 225 to 140, 265, an offset of 100, 40, which turns 500, 500 into
    // 600, 540.
    EXPECT_TRUE(Settled(b, {600, 540})) << b.pos().x() << "," << b.pos().y();
}

TEST_F(GliderX11, CloseFromOutsideIsRefused)
{
    TGLIDER& g = Make({200, 200, 80, 40});
    // What a window manager sends for Alt+F4.
    XClient wm;
    auto atom = [&](const char* name) {
        xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(
            wm.Connection(), xcb_intern_atom(wm.Connection(), 0, uint16_t(strlen(name)), name), nullptr);
        const uint32_t a = r->atom;
        // xcb hands the reply over to the caller, who has to free it.
        free(r);
        return a;
    };
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = Id(g);
    message.type = atom("WM_PROTOCOLS");
    message.data.data32[0] = atom("WM_DELETE_WINDOW");
    message.data.data32[1] = XCB_CURRENT_TIME;
    // With an empty event mask the server delivers the event to the client that created the
    // window, here the program under test.
    xcb_send_event(wm.Connection(), 0, Id(g), XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
    // xcb buffers its requests; without the flush the message might not leave before the wait
    // below.
    xcb_flush(wm.Connection());

    // The condition is never true, so this just lets half a second pass. A refusal gives no sign
    // to wait for; the window simply has to be there afterwards.
    WaitUntil([] { return false; }, std::chrono::milliseconds(500));
    EXPECT_TRUE(g.isVisible());
    EXPECT_TRUE(Xprop(Id(g), {"WM_STATE"}).contains("Normal"));

    // The program's own close works.
    EXPECT_TRUE(g.close());
    EXPECT_FALSE(g.isVisible());
}

TEST_F(GliderX11, MinimisedByTheWindowManagerComesBack)
{
    TGLIDER& g = Make({200, 200, 80, 40});
    ASSERT_EQ(RunTool("xdotool", {"windowminimize", QString::number(Id(g))}), 0);
    // Gives the minimising time to happen. Checked at once, WM_STATE could still hold the old
    // "Normal" and the test would pass without the window ever having been minimised.
    WaitUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_TRUE(WaitUntil([&] { return Xprop(Id(g), {"WM_STATE"}).contains("Normal") && !g.isMinimized(); }))
        << Xprop(Id(g), {"WM_STATE"}).toStdString();
    EXPECT_TRUE(g.isVisible());
}

} // namespace
} // namespace sorvane
