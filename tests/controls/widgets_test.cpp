/*
 * Covers small helpers that other controls rely on: enabling a whole widget tree, hit testing, a
 * check box, a timer and a guard flag. The tests are independent of one another and mostly pin
 * down edge cases, such as null widgets, unchanged values and a zero interval.
 */
#include <qm_widgets.h>

#include <gtest/gtest.h>

#include <QTest>

using namespace sorvane;

TEST(WidgetsTest, EnableControlsReachesEveryDepth)
{
    QWidget top;
    auto* middle = new QWidget(&top);
    auto* inner = new QWidget(middle);
    auto* other = new QWidget(&top);
    EXPECT_EQ(EnableControls(&top, false), _OK);
    // isEnabled() would be false for any child of a disabled widget, so the attribute is read to
    // prove that each widget was switched off itself.
    for (QWidget* w : {&top, middle, inner, other})
        EXPECT_TRUE(w->testAttribute(Qt::WA_ForceDisabled)); // each one's own state
    EXPECT_EQ(EnableControls(middle, true), _OK);
    EXPECT_FALSE(inner->testAttribute(Qt::WA_ForceDisabled));
    EXPECT_FALSE(inner->isEnabled()); // its window is still off
    EXPECT_TRUE(other->testAttribute(Qt::WA_ForceDisabled));
    EXPECT_EQ(EnableControls(&top, true), _OK);
    EXPECT_TRUE(inner->isEnabled());
    EXPECT_EQ(EnableControls(nullptr, true), _ERROR);
}

TEST(WidgetsTest, PointInControlIncludesBothEdges)
{
    QWidget parent;
    auto* control = new QWidget(&parent);
    // The right edge is 10 + 30 = 40 and still counts as inside, one pixel further than
    // QRect::contains would go.
    control->setGeometry(10, 20, 30, 40);
    struct Case {
        int x, y;
        bool in;
    } cases[] = {{10, 20, true}, {40, 60, true}, {25, 30, true}, {9, 20, false},
                 {41, 60, false}, {10, 61, false}, {10, 19, false}};
    for (const Case& c : cases)
        EXPECT_EQ(PointInControl(c.x, c.y, control), c.in) << c.x << "," << c.y;
    EXPECT_FALSE(PointInControl(0, 0, nullptr));
}

TEST(WidgetsTest, CheckBoxClickFiresForCodeAndUser)
{
    CheckBox box(QStringLiteral("box"));
    int clicks = 0;
    box.OnClick = [&] { ++clicks; };
    box.SetChecked(true);
    EXPECT_EQ(clicks, 1);
    box.SetChecked(true); // no change
    EXPECT_EQ(clicks, 1);
    box.resize(80, 20);
    QTest::mouseClick(&box, Qt::LeftButton, {}, QPoint(8, 10));
    EXPECT_FALSE(box.Checked());
    EXPECT_EQ(clicks, 2);
    box.SetAllowGrayed(true);
    // Setting the state directly on the Qt base must fire OnClick too, not just SetChecked.
    box.setCheckState(Qt::PartiallyChecked);
    EXPECT_EQ(clicks, 3);
}

TEST(WidgetsTest, IntervalZeroStopsTheTimer)
{
    IntervalTimer timer;
    EXPECT_TRUE(timer.Enabled());
    EXPECT_EQ(timer.Interval(), 1000u);
    EXPECT_TRUE(timer.Running());
    // Running needs both a non-zero interval and the enabled flag. Zero leaves the flag alone, so
    // a new interval is enough to start the timer again.
    timer.SetInterval(0);
    EXPECT_FALSE(timer.Running());
    int ticks = 0;
    timer.OnTimer = [&] { ++ticks; };
    timer.SetInterval(5);
    EXPECT_TRUE(timer.Running());
    // The timer fires from the event loop, which qWaitFor keeps turning; two ticks show that it
    // repeats.
    EXPECT_TRUE(QTest::qWaitFor([&] { return ticks >= 2; }, 5000));
    timer.SetEnabled(false);
    EXPECT_FALSE(timer.Running());
    timer.SetInterval(7); // disabled: stays stopped
    EXPECT_FALSE(timer.Running());
    timer.SetEnabled(true);
    EXPECT_TRUE(timer.Running());
}

TEST(WidgetsTest, UpdatingGuardNestsAndRestores)
{
    UpdatingGuard guard;
    EXPECT_FALSE(guard.IsSet());
    {
        // The returned object holds the state until its scope ends, so it must be kept in a
        // variable.
        auto outer = guard.Hold();
        EXPECT_TRUE(guard.IsSet());
        {
            // The end of this scope brings back the outer true rather than a fixed value.
            auto inner = guard.Hold(false); // cleared for one step
            EXPECT_FALSE(guard.IsSet());
        }
        EXPECT_TRUE(guard.IsSet());
    }
    EXPECT_FALSE(guard.IsSet());
}
