/*
 * Checks a panel's look and its mouse handling. The look is compared as rows of letters, one per
 * pixel, taken from the panel's own picture. For the mouse, the panel sits in a counting window,
 * which must receive its presses and releases but not its double clicks.
 */
#include "pixel_art.h"

#include <qm_tpanel.h>

#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QTest>

using namespace sorvane;

namespace {

// The window a panel sits in: counts what reaches it.
class Host : public QWidget {
public:
    int presses = 0, releases = 0, doubleClicks = 0;
    QPoint lastPress;

protected:
    // The handlers do not call the base class, so an event that arrives is counted and ends here.
    void mousePressEvent(QMouseEvent* e) override
    {
        ++presses;
        lastPress = e->position().toPoint();
    }
    void mouseReleaseEvent(QMouseEvent*) override { ++releases; }
    void mouseDoubleClickEvent(QMouseEvent*) override { ++doubleClicks; }
};

} // namespace

TEST(TransPanelTest, PaintsItsColourWithARaisedBevel)
{
    _transpanel panel;
    EXPECT_EQ(panel.Color(), clGray);
    EXPECT_EQ(panel.BevelOuter(), BEVEL_RAISED);
    EXPECT_EQ(panel.BevelWidth(), 1);
    panel.resize(5, 4);
    panel.SetColor(clBtnFace);
    // The panel is set to clBtnFace, yet its pixels are expected to read as clSilver, hence the
    // silver entry.
    const std::initializer_list<test::Ink> legend = {{clSilver, '.'}, {clWhite, 'L'}, {clGray, 'D'}};
    // The light edge covers the top row and left column with their corners; lowering the bevel
    // swaps light and dark.
    EXPECT_EQ(test::PixelRows(panel.Picture(), legend), (std::vector<std::string>{"LLLLL", "L...D", "L...D", "LDDDD"}));
    panel.SetBevelOuter(BEVEL_LOWERED);
    EXPECT_EQ(test::PixelRows(panel.Picture(), legend), (std::vector<std::string>{"DDDDD", "D...L", "D...L", "DLLLL"}));
    panel.SetBevelOuter(BEVEL_NONE);
    EXPECT_EQ(test::PixelRows(panel.Picture(), legend), (std::vector<std::string>{".....", ".....", ".....", "....."}));
}

TEST(TransPanelTest, PressesGoToTheWindowDoubleClicksStay)
{
    Host host;
    host.resize(100, 60);
    auto* panel = new _transpanel(&host);
    panel->setGeometry(10, 10, 50, 30);
    int panelDoubleClicks = 0;
    panel->OnDblClick = [&] { ++panelDoubleClicks; };
    host.show();

    QTest::mousePress(panel, Qt::LeftButton, {}, QPoint(5, 6));
    QTest::mouseRelease(panel, Qt::LeftButton, {}, QPoint(5, 6));
    QTest::mousePress(panel, Qt::RightButton, {}, QPoint(7, 8));
    EXPECT_EQ(host.presses, 2);
    // The panel stands at (10, 10), so its point (7, 8) is (17, 18) in the window.
    EXPECT_EQ(host.lastPress, QPoint(17, 18)); // in the window's coordinates
    EXPECT_EQ(host.releases, 1);

    // QTest::mouseDClick sends plain presses and releases as well, so those counts are checked
    // before it.
    QTest::mouseDClick(panel, Qt::LeftButton, {}, QPoint(5, 6));
    EXPECT_EQ(panelDoubleClicks, 1);
    EXPECT_EQ(host.doubleClicks, 0);
}
