/*
 * Drives a colour combo box through its setters and through simulated user choices, then checks
 * the selected entry, the held colours and the number of OnChange calls. Choosing the last entry
 * opens a colour dialog, which FakeDialogs answers from a script, so no window waits for a user.
 * The drawing tests paint entries into small images and compare them with rows of characters or
 * search them for text pixels.
 */
#include "fake_dialogs.h"
#include "pixel_art.h"

#include <qm_colors.h>

#include <gtest/gtest.h>

using namespace sorvane;

namespace {

struct Picker {
    _colors colors;
    int changes = 0;
    Picker()
    {
        colors.OnChange = [this] { ++changes; };
    }
    // QComboBox emits activated only for a user's choice, not from setCurrentIndex, so the helper
    // emits it by hand. The index moves first, which is the state a handler meets after a real
    // click.
    void Choose(int entry)
    {
        colors.setCurrentIndex(entry);
        emit colors.activated(entry);
    }
};

} // namespace

TEST(ColorsTest, EntriesAndDefaults)
{
    _colors colors;
    ASSERT_EQ(colors.count(), 17);
    EXPECT_EQ(colors.itemText(16), QStringLiteral("choose..."));
    EXPECT_EQ(colors.maxVisibleItems(), 17);
    EXPECT_EQ(colors.PickedColor(), clBlack);
    EXPECT_EQ(colors.VividColor(), clBlack);
    EXPECT_TRUE(colors.SharedPicker());
    EXPECT_EQ(colors.currentIndex(), 0);
    // This order ties colours to indices, and literals in the other tests lean on it: 4 is clNavy,
    // 9 clRed, 10 clLime and 15 clWhite.
    const TColor order[] = {clBlack, clMaroon, clGreen, clOlive, clNavy,    clPurple, clTeal, clGray,
                            clSilver, clRed,   clLime,  clYellow, clBlue, clFuchsia, clAqua, clWhite};
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(_colors::StandardColor(i), order[i]);
}

TEST(ColorsTest, SettingThePickedColourSelectsItsEntryAndAlwaysNotifies)
{
    Picker p;
    p.colors.SetPickedColor(clWhite);
    EXPECT_EQ(p.colors.currentIndex(), 15);
    EXPECT_EQ(p.changes, 1);
    p.colors.SetPickedColor(clWhite);
    EXPECT_EQ(p.changes, 2);
    p.colors.SetPickedColor(RGB(1, 2, 3));
    EXPECT_EQ(p.colors.currentIndex(), _colors::CHOOSE_ENTRY);
    p.colors.SetColor(clBtnFace); // a system colour is none of the sixteen
    EXPECT_EQ(p.colors.currentIndex(), _colors::CHOOSE_ENTRY);
    p.colors.SetVividColor(clNavy);
    EXPECT_EQ(p.colors.VividColor(), clNavy);
    EXPECT_EQ(p.colors.PickedColor(), clNavy);
    EXPECT_EQ(p.colors.currentIndex(), 4);
}

TEST(ColorsTest, ChoosingEntriesAndTheDialog)
{
    test::FakeDialogs dialogs;
    Picker p;
    p.Choose(9);
    EXPECT_EQ(p.colors.PickedColor(), clRed);
    EXPECT_EQ(p.changes, 1);
    EXPECT_EQ(dialogs.calls, 0);

    dialogs.color = RGB(10, 20, 30);
    p.Choose(_colors::CHOOSE_ENTRY);
    EXPECT_EQ(dialogs.colorInitial, clRed);
    EXPECT_TRUE(dialogs.colorShared);
    EXPECT_EQ(p.colors.PickedColor(), RGB(10, 20, 30));
    EXPECT_EQ(p.colors.VividColor(), RGB(10, 20, 30));
    EXPECT_EQ(p.changes, 2);

    dialogs.color = clLime; // a standard colour from the dialog selects its entry
    p.Choose(_colors::CHOOSE_ENTRY);
    EXPECT_EQ(p.colors.currentIndex(), 10);

    dialogs.color.reset(); // Cancel: nothing changes, the entry goes back
    p.colors.SetSharedPicker(false);
    // Choose has already moved the index to CHOOSE_ENTRY when the dialog is cancelled, so reading
    // 10 afterwards shows that the control put it back.
    p.Choose(_colors::CHOOSE_ENTRY);
    EXPECT_FALSE(dialogs.colorShared);
    EXPECT_EQ(p.colors.PickedColor(), clLime);
    EXPECT_EQ(p.colors.VividColor(), clLime);
    EXPECT_EQ(p.colors.currentIndex(), 10);
}

TEST(ColorsTest, EntryDrawing)
{
    _colors colors;
    colors.SetPickedColor(RGB(1, 2, 3));
    const std::initializer_list<test::Ink> legend = {
        {clWindow, ' '}, {clBlack, '#'}, {clRed, 'r'}, {RGB(1, 2, 3), 'p'}, {clHighlight, '='}};
    QImage image(12, 6, QImage::Format_RGB32);
    Canvas canvas(image);
    // In a row 6 pixels high the swatch is a 4 by 4 black frame, one pixel in from the edge,
    // around a 2 by 2 fill.
    colors.DrawEntry(canvas, {0, 0, 12, 6}, 9, true, false);
    EXPECT_EQ(test::PixelRows(image, legend), (std::vector<std::string>{"            ", " ####       ", " #rr#       ",
                                                                         " #rr#       ", " ####       ", "            "}));
    colors.DrawEntry(canvas, {0, 0, 12, 6}, _colors::CHOOSE_ENTRY, false, true); // the picked colour's swatch
    EXPECT_EQ(test::PixelRows(image, legend), (std::vector<std::string>{"============", "=####=======", "=#pp#=======",
                                                                         "=#pp#=======", "=####=======", "============"}));

    // Text 2 pixels right of the swatch: "..." in the open list, hex digits on request.
    QImage tall(120, 16, QImage::Format_RGB32);
    Canvas big(tall);
    auto textColumns = [&](bool dropped) {
        // Wipes the previous call's text; red is neither the text colour nor the picked colour.
        big.SetBrushColor(clRed);
        big.FillRect({0, 0, 120, 16});
        colors.DrawEntry(big, {0, 0, 120, 16}, _colors::CHOOSE_ENTRY, dropped, false);
        int first = -1, last = -1;
        // Starts past the swatch, whose black frame would count as text. Columns run in the outer
        // loop, so first is the leftmost inked column and last the rightmost; both stay -1 without
        // text.
        for (int x = 16; x < 120; ++x)
            for (int y = 0; y < 16; ++y)
                if (FromQRgb(tall.pixel(x, y)) == clBlack) {
                    if (first < 0)
                        first = x;
                    last = x;
                }
        return std::pair(first, last);
    };
    EXPECT_EQ(textColumns(false).first, -1); // closed box, no hex: no text
    const auto dots = textColumns(true);
    EXPECT_GE(dots.first, 18);
    // TColor holds red in its lowest byte, so RGB(1, 2, 3) reads 00030201 in hex.
    colors.SetShowHexColor(true);
    const auto hex = textColumns(false);
    EXPECT_GE(hex.first, 18);
    EXPECT_GT(hex.second - hex.first, dots.second - dots.first); // "00030201" is wider than "..."
    EXPECT_EQ(FromQRgb(tall.pixel(8, 8)), RGB(1, 2, 3));
}

TEST(ColorsTest, ClosedBoxShowsThePickedSwatch)
{
    _colors colors;
    colors.resize(120, 24);
    colors.SetPickedColor(RGB(1, 2, 3));
    const QImage shown = colors.grab().toImage().convertToFormat(QImage::Format_RGB32);
    // The style draws its own frame and arrow around the swatch, so matching pixels are counted
    // instead of comparing the whole picture.
    int swatch = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            swatch += FromQRgb(shown.pixel(x, y)) == RGB(1, 2, 3);
    EXPECT_GT(swatch, 20);
}
