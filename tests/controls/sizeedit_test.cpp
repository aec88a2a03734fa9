/*
 * Tests an edit field made of a number and a unit list that together show one 64-bit value.
 * SetValue picks the largest fitting unit and shows the whole part in it, while Value() keeps the
 * exact amount. Typing replaces the amount by number times unit; choosing a unit only converts the
 * display. OnChanged is counted throughout to tell real changes from mere redisplay.
 */
#include <qm_sizeedit.h>

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include <limits>

using namespace sorvane;

namespace {

// The callback captures this object's address, so a Watched must stay where it was made while its
// edit can fire.
struct Watched {
    _sizeedit& edit;
    int changes = 0;
    explicit Watched(_sizeedit& e) : edit(e)
    {
        edit.OnChanged = [this] { ++changes; };
    }
    // Reads the text on display, which may be less exact than Value(): 90000 ms reads "1" with the
    // unit minute.
    QString Number() const { return edit.Number()->findChild<QLineEdit*>()->text(); }
    QString Unit() const { return edit.Units()->currentText(); }
    // The user replaces the number.
    void Type(const QString& text)
    {
        QLineEdit* line = edit.Number()->findChild<QLineEdit*>();
        line->selectAll();
        // Real key events pass through the field's checks one character at a time. Emptying the
        // field and typing a digit may each fire OnChanged, which is why the tests expect a least
        // count after typing.
        QTest::keyClick(line, Qt::Key_Delete);
        QTest::keyClicks(line, text);
    }
    // The user picks a unit from the list.
    void Choose(const QString& unit)
    {
        const int index = edit.Units()->findText(unit);
        ASSERT_GE(index, 0) << unit.toStdString();
        edit.Units()->setCurrentIndex(index);
    }
};

} // namespace

// Expected units are indexes from the smallest up. 1023 bytes stay at 0 and 1024 move to 1;
// 1099511627776 is 1024 to the fourth, so 4. Bits step by 1000. 90000 ms are one and a half
// minutes, giving 2, and 86400000 ms are exactly one day, giving 4. A negative value falls back to
// the smallest unit.
TEST(SizeEditTest, UnitForAValue)
{
    struct Case {
        _seditstyle style;
        int64_t value;
        int unit;
    } cases[] = {
        {SIZEEDIT_BYTE, 0, 0},          {SIZEEDIT_BYTE, 1023, 0},          {SIZEEDIT_BYTE, 1024, 1},
        {SIZEEDIT_BYTE, 1048575, 1},    {SIZEEDIT_BYTE, 1099511627776, 4}, {SIZEEDIT_BYTE, -5, 0},
        {SIZEEDIT_BIT, 999, 0},         {SIZEEDIT_BIT, 1000, 1},           {SIZEEDIT_BIT, 2500000000, 3},
        {SIZEEDIT_MSEC, 59999, 1},      {SIZEEDIT_MSEC, 90000, 2},         {SIZEEDIT_MSEC, 86400000, 4},
    };
    for (const Case& c : cases)
        EXPECT_EQ(_sizeedit::UnitFor(c.style, c.value), c.unit) << c.style << " " << c.value;
}

TEST(SizeEditTest, MillisecondsShowTheLargestUnitAndKeepTheExactValue)
{
    _iedit edit;
    Watched w(edit);
    EXPECT_EQ(edit.Style(), SIZEEDIT_MSEC);
    EXPECT_EQ(edit.size(), QSize(130, 22));
    EXPECT_EQ(edit.Units()->width(), 60);
    EXPECT_EQ(edit.Units()->count(), 5);
    EXPECT_EQ(edit.Units()->itemText(2), QStringLiteral("minute"));

    edit.SetValue(90000);
    EXPECT_EQ(w.Number(), QStringLiteral("1"));
    EXPECT_EQ(w.Unit(), QStringLiteral("minute"));
    EXPECT_EQ(w.changes, 1);
    edit.SetValue(90000); // the same value: no event
    EXPECT_EQ(w.changes, 1);

    // The unit is still minute, so the 2 means 2 * 60000 = 120000 and the earlier half minute is
    // dropped.
    w.Type(QStringLiteral("2"));
    EXPECT_EQ(edit.Value(), 120000);
    EXPECT_GE(w.changes, 2);
    const int afterTyping = w.changes;

    w.Choose(QStringLiteral("sec")); // shows the value in the new unit only
    EXPECT_EQ(w.Number(), QStringLiteral("120"));
    EXPECT_EQ(edit.Value(), 120000);
    EXPECT_EQ(w.changes, afterTyping);
}

TEST(SizeEditTest, BytesAndStyleChanges)
{
    _sizeedit edit;
    Watched w(edit);
    EXPECT_EQ(edit.Style(), SIZEEDIT_BYTE);
    EXPECT_EQ(w.Unit(), QStringLiteral("bytes"));
    edit.SetValue(1536);
    EXPECT_EQ(w.Number(), QStringLiteral("1"));
    EXPECT_EQ(w.Unit(), QStringLiteral("K"));
    EXPECT_EQ(edit.Value(), 1536);

    // 1536 is 1.5 K in steps of 1024 and 1.536 Kbit in steps of 1000, so the number stays 1. A new
    // style keeps the value and fires no event.
    edit.SetStyle(SIZEEDIT_BIT); // refills the names and shows the value anew
    EXPECT_EQ(edit.Units()->itemText(1), QStringLiteral("Kbit"));
    EXPECT_EQ(w.Unit(), QStringLiteral("Kbit"));
    EXPECT_EQ(w.Number(), QStringLiteral("1"));
    EXPECT_EQ(edit.Value(), 1536);
    EXPECT_EQ(w.changes, 1);

    w.Choose(QStringLiteral("bit"));
    EXPECT_EQ(w.Number(), QStringLiteral("1536"));
    w.Type(QStringLiteral("1536")); // the same number typed again still counts
    EXPECT_EQ(edit.Value(), 1536);
    EXPECT_GT(w.changes, 1);
}

TEST(SizeEditTest, MaxLimitsTheNumberAndProductsSaturate)
{
    _sizeedit edit;
    Watched w(edit);
    edit.SetMax(50);
    w.Type(QStringLiteral("75")); // 7 is taken, 75 is refused
    EXPECT_EQ(w.Number(), QStringLiteral("7"));
    EXPECT_EQ(edit.Value(), 7);

    // A maximum of 0 lifts the limit, otherwise the long numbers below would be refused at their
    // third digit.
    edit.SetMax(0);
    w.Choose(QStringLiteral("T"));
    // 99999999999 times 2^40 is about 1.1e23, far over the 64-bit limit of about 9.2e18. The
    // product must stop at that limit and not wrap round to a wrong or negative value.
    w.Type(QStringLiteral("99999999999"));
    EXPECT_EQ(edit.Value(), std::numeric_limits<int64_t>::max());
    w.Type(QStringLiteral("9999999999999999999")); // 19 nines do not fit 64 bits: the last is refused
    EXPECT_EQ(w.Number(), QStringLiteral("999999999999999999"));
    EXPECT_EQ(edit.Value(), std::numeric_limits<int64_t>::max());

    edit.setEnabled(false);
    EXPECT_FALSE(edit.Units()->isEnabled());
    EXPECT_FALSE(edit.Number()->isEnabled());
}

TEST(SizeEditTest, ArrowKeysStepTheNumber)
{
    _sizeedit edit;
    Watched w(edit);
    // 3072 shows as 3 K, so one step up adds a whole unit and gives 4096, not 3073.
    edit.SetValue(3 * 1024);
    QTest::keyClick(edit.Number(), Qt::Key_Up);
    EXPECT_EQ(w.Number(), QStringLiteral("4"));
    EXPECT_EQ(edit.Value(), 4 * 1024);
    edit.SetValue(0);
    QTest::keyClick(edit.Number(), Qt::Key_Down); // not below 0
    EXPECT_EQ(edit.Value(), 0);
}
