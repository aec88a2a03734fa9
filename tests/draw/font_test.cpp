/*
 * Checks the conversions between FontRec and QFont and the point size that MakeFont derives from a
 * pixel height. FontRec sizes are points at 96 dpi, so the plain expectations follow from a factor
 * of 72/96 one way and 96/72 the other.
 */
#include <draw_font.h>

#include <gtest/gtest.h>

#include <QFontInfo>
#include <QFontMetrics>

using namespace sorvane;

TEST(FontTest, HeightAndSizeAt96Dpi)
{
    // Both directions round to the nearest whole number: 9 pixels give 6.75, stored as 7, and 7
    // points give 9.33, which comes back as 9.
    struct Case {
        int pixels, size, backToPixels;
    } cases[] = {{11, 8, 11}, {9, 7, 9}, {13, 10, 13}, {16, 12, 16}};
    for (const Case& c : cases) {
        const FontRec font = MakeFont(QStringLiteral("DejaVu Sans"), c.pixels, clBlack);
        EXPECT_EQ(font.Size, c.size);
        EXPECT_EQ(font.Height(), c.backToPixels);
    }
}

TEST(FontTest, SmallFontsIsCondensedDejaVuWithCellHeight11)
{
    const QFont q = ToQFont(MakeFont(QStringLiteral("Small Fonts"), 11, clWhite));
    EXPECT_EQ(q.pixelSize(), 10);
    EXPECT_EQ(QFontInfo(q).family(), QStringLiteral("DejaVu Sans Condensed"));
    EXPECT_EQ(QFontMetrics(q).height(), 11);
    EXPECT_EQ(q.styleStrategy() & QFont::NoAntialias, QFont::NoAntialias);

    // The name matches in lower case too: 7 points give 8 pixels here, where the plain rule would
    // give 9.
    FontRec seven;
    seven.Name = QStringLiteral("small fonts");
    seven.Size = 7;
    EXPECT_EQ(ToQFont(seven).pixelSize(), 8);

    FontRec plain;
    plain.Name = QStringLiteral("DejaVu Sans");
    plain.Size = 8;
    EXPECT_EQ(ToQFont(plain).family(), QStringLiteral("DejaVu Sans"));
    EXPECT_EQ(ToQFont(plain).pixelSize(), 11);
}

TEST(FontTest, StyleBitsMapBothWays)
{
    FontRec font;
    font.Art = FONT_BOLD | FONT_UNDERLINE;
    QFont q = ToQFont(font);
    EXPECT_TRUE(q.bold());
    EXPECT_FALSE(q.italic());
    EXPECT_TRUE(q.underline());
    EXPECT_FALSE(q.strikeOut());

    q.setItalic(true);
    q.setStrikeOut(true);
    // Setting a point size discards the pixel size ToQFont chose, so FromQFont has to take the
    // points.
    q.setPointSize(12);
    const FontRec back = FromQFont(q, clRed);
    EXPECT_EQ(back.Art, FONT_BOLD | FONT_ITALIC | FONT_UNDERLINE | FONT_STRIKEOUT);
    EXPECT_EQ(back.Size, 12);
    EXPECT_EQ(back.Color, clRed);
    EXPECT_EQ(back.Name, font.Name);
}
