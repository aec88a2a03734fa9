/*
 * Checks a combo box that lists a "choose..." entry followed by the system's font families, while
 * holding a complete font. Setters, simulated choices and the scripted font dialog change the same
 * held font, and the tests compare it with the selected entry and the count of OnChange calls. The
 * cases need the DejaVu Sans, Sans Mono and Serif families to be installed.
 */
#include "fake_dialogs.h"

#include <qm_fonts.h>

#include <gtest/gtest.h>

#include <QAbstractItemDelegate>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QStyleOptionViewItem>

using namespace sorvane;

namespace {

struct Chooser {
    _fonts fonts;
    int changes = 0;
    Chooser()
    {
        fonts.OnChange = [this] { ++changes; };
    }
    // Both steps are needed: setCurrentIndex alone does not emit activated, the signal QComboBox
    // keeps for user choices.
    void Choose(int entry)
    {
        fonts.setCurrentIndex(entry);
        emit fonts.activated(entry);
    }
    int EntryOf(const QString& name) const { return fonts.findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive); }
};

} // namespace

TEST(FontsTest, ChooseThenTheSystemsFamiliesInOrder)
{
    _fonts fonts;
    const QStringList families = QFontDatabase::families();
    ASSERT_EQ(fonts.count(), families.size() + 1);
    EXPECT_EQ(fonts.itemText(0), QStringLiteral("choose..."));
    // Entry 0 is taken by "choose...", so family i sits at entry i + 1.
    for (int i = 0; i < families.size(); ++i)
        EXPECT_EQ(fonts.itemText(i + 1), families[i]);
    EXPECT_EQ(fonts.currentIndex(), 0);
    EXPECT_TRUE(families.contains(QStringLiteral("DejaVu Serif")));
}

TEST(FontsTest, SettingNamesAndFonts)
{
    Chooser c;
    c.fonts.SetFontName(QStringLiteral("DejaVu Serif"));
    EXPECT_EQ(c.fonts.currentIndex(), c.EntryOf(QStringLiteral("DejaVu Serif")));
    EXPECT_EQ(c.changes, 1);
    c.fonts.SetFontName(QStringLiteral("DejaVu Serif")); // the same name: nothing
    EXPECT_EQ(c.changes, 1);
    const int serif = c.fonts.currentIndex();
    c.fonts.SetFontName(QStringLiteral("dejavu sans")); // case counts: no entry, selection stays
    EXPECT_EQ(c.fonts.currentIndex(), serif);
    // The name is stored even though no entry matches, so the held name and the selected entry can
    // differ.
    EXPECT_EQ(c.fonts.FontName(), QStringLiteral("dejavu sans"));
    EXPECT_EQ(c.changes, 2);

    FontRec font = MakeFont(QStringLiteral("DejaVu Sans Mono"), 13, clRed, FONT_ITALIC);
    c.fonts.SetFont(font);
    c.fonts.SetFont(font); // a font is always copied and announced
    EXPECT_EQ(c.fonts.Font(), font);
    EXPECT_EQ(c.fonts.currentIndex(), c.EntryOf(QStringLiteral("DejaVu Sans Mono")));
    // SetFont does not compare with the held font: its two calls take the count from 2 to 4.
    EXPECT_EQ(c.changes, 4);
}

TEST(FontsTest, ChoosingAnEntryOrTheDialog)
{
    test::FakeDialogs dialogs;
    Chooser c;
    FontRec start = MakeFont(QStringLiteral("DejaVu Sans"), 11, clBlue, FONT_BOLD);
    c.fonts.SetFont(start);
    // SetFont has already notified once, so the count starts afresh here.
    c.changes = 0;

    const int mono = c.EntryOf(QStringLiteral("DejaVu Sans Mono"));
    c.Choose(mono);
    EXPECT_EQ(c.fonts.FontName(), QStringLiteral("DejaVu Sans Mono"));
    EXPECT_EQ(c.fonts.Font().Art, FONT_BOLD); // only the name changes
    EXPECT_EQ(c.changes, 1);

    dialogs.font.reset(); // Cancel
    c.Choose(0);
    EXPECT_EQ(dialogs.fontInitial.Name, QStringLiteral("DejaVu Sans Mono"));
    EXPECT_EQ(c.fonts.FontName(), QStringLiteral("DejaVu Sans Mono"));
    EXPECT_EQ(c.fonts.currentIndex(), mono);
    // Choosing the dialog entry notifies even after Cancel, taking the count from 1 to 2, while
    // the font name stays as it was.
    EXPECT_EQ(c.changes, 2);

    const FontRec chosen = MakeFont(QStringLiteral("DejaVu Serif"), 16, clBlue, FONT_UNDERLINE);
    dialogs.font = chosen;
    c.Choose(0);
    EXPECT_EQ(c.fonts.Font(), chosen);
    EXPECT_EQ(c.fonts.currentIndex(), c.EntryOf(QStringLiteral("DejaVu Serif")));
    EXPECT_EQ(c.changes, 3);
}

TEST(FontsTest, ItemHeightsFollowTheHeldSize)
{
    _fonts fonts;
    fonts.SetFont(MakeFont(QStringLiteral("DejaVu Sans"), 20, clBlack));
    QStyleOptionViewItem option;
    const int serif = fonts.findText(QStringLiteral("DejaVu Serif"));
    const QSize serifHint = fonts.itemDelegate()->sizeHint(option, fonts.model()->index(serif, 0));
    // A row is as high as its own entry's font plus 4 pixels, so heights differ between families.
    EXPECT_EQ(serifHint.height(), QFontMetrics(fonts.EntryFont(serif)).height() + 4);
    EXPECT_EQ(fonts.EntryFont(serif).family(), QStringLiteral("DejaVu Serif"));
    EXPECT_EQ(fonts.EntryFont(serif).pixelSize(), 20);
    const QSize chooseHint = fonts.itemDelegate()->sizeHint(option, fonts.model()->index(0, 0));
    // Entry 0 keeps its own size whatever font is held: at 96 dpi, 8 × 96 / 72 = 10.67, rounded to
    // 11 pixels.
    EXPECT_EQ(fonts.EntryFont(0).pixelSize(), 11); // 8 points
    EXPECT_LT(chooseHint.height(), serifHint.height());
}
