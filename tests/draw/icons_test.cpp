/*
 * Writes a small bitmap with known pixels, runs LoadIconStrip on it and reads the resulting
 * pixmaps back as images. The tests cover the cut into icons, the two treatments of the key colour
 * and the refusal of bad input, where the caller's list must stay as it was.
 */
#include <draw_icons.h>

#include <test_support.h>

#include <gtest/gtest.h>

#include <QImage>

using namespace sorvane;

namespace {

// A 14 × 2 strip: magenta key at the top-left and in a few other places,
// icons told apart by colour (red, green, blue).
QString WriteStrip()
{
    QImage strip(14, 2, QImage::Format_RGB32);
    // Columns 0 to 3 are red, 4 to 7 green and 8 to 13 blue, so icons 4 pixels wide have one
    // colour each and columns 12 and 13 are a remainder that makes no icon.
    for (int x = 0; x < 14; ++x) {
        const QRgb colour = x < 4 ? qRgb(255, 0, 0) : x < 8 ? qRgb(0, 255, 0) : qRgb(0, 0, 255);
        strip.setPixel(x, 0, colour);
        strip.setPixel(x, 1, colour);
    }
    strip.setPixel(0, 0, qRgb(255, 0, 255));
    strip.setPixel(5, 1, qRgb(255, 0, 255));
    strip.setPixel(11, 0, qRgb(255, 0, 255));
    const QString path = test::ScratchDir() + QStringLiteral("/strip.bmp");
    EXPECT_TRUE(strip.save(path, "BMP"));
    return path;
}

} // namespace

TEST(IconStripTest, CutsTheStripAndReplacesTheKeyColour)
{
    const QString path = WriteStrip();
    // Five entries beforehand and three afterwards show that loading replaces the contents instead
    // of appending.
    QVector<QPixmap> icons(5);
    ASSERT_EQ(LoadIconStrip(icons, 4, 2, clWhite, path), _OK);
    ASSERT_EQ(icons.size(), 3); // 14 div 4
    const QImage first = icons[0].toImage(), second = icons[1].toImage(), third = icons[2].toImage();
    EXPECT_EQ(first.size(), QSize(4, 2));
    EXPECT_EQ(first.pixel(0, 0), qRgb(255, 255, 255));
    EXPECT_EQ(first.pixel(1, 0), qRgb(255, 0, 0));
    EXPECT_EQ(second.pixel(1, 1), qRgb(255, 255, 255)); // x = 5
    EXPECT_EQ(second.pixel(0, 1), qRgb(0, 255, 0));
    EXPECT_EQ(third.pixel(3, 0), qRgb(255, 255, 255)); // x = 11
    EXPECT_EQ(third.pixel(2, 0), qRgb(0, 0, 255));
}

TEST(IconStripTest, ClNoneMakesKeyPixelsTransparent)
{
    const QString path = WriteStrip();
    QVector<QPixmap> icons;
    ASSERT_EQ(LoadIconStrip(icons, 4, 2, clNone, path), _OK);
    ASSERT_EQ(icons.size(), 3);
    // A fixed format with alpha makes the values comparable whatever format the pixmap hands back.
    const QImage first = icons[0].toImage().convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(qAlpha(first.pixel(0, 0)), 0);
    EXPECT_EQ(first.pixel(1, 0), qRgba(255, 0, 0, 255));
}

TEST(IconStripTest, FailuresLeaveTheListAlone)
{
    // With two entries already in it, the list shows both a wrongful clearing and a wrongful
    // append.
    QVector<QPixmap> icons(2);
    EXPECT_EQ(LoadIconStrip(icons, 4, 2, clWhite, test::ScratchDir() + QStringLiteral("/missing.bmp")), _ERROR);
    EXPECT_EQ(icons.size(), 2);
    const QString path = WriteStrip();
    EXPECT_EQ(LoadIconStrip(icons, 0, 2, clWhite, path), _ERROR);
    EXPECT_EQ(icons.size(), 2);

    // Damaged pictures: the reader would take a cut bitmap as whole.
    const QByteArray whole = test::ReadFile(path);
    // 30 bytes end inside the headers, which take 54 bytes in an ordinary BMP. The last case keeps
    // the file whole but asks for icons 3 pixels high from 2 rows.
    const struct {
        const char* name;
        QByteArray contents;
        int iconHeight;
    } damaged[] = {
        {"pixel rows cut off", whole.left(whole.size() - 1), 2},
        {"headers cut off", whole.left(30), 2},
        {"not a picture", QByteArray("BM but nothing else of a bitmap"), 2},
        {"lower than one icon", whole, 3},
    };
    for (const auto& d : damaged) {
        const QString file = test::WriteScratchFile(QStringLiteral("damaged.bmp"), d.contents);
        EXPECT_EQ(LoadIconStrip(icons, 4, d.iconHeight, clWhite, file), _ERROR) << d.name;
        EXPECT_EQ(icons.size(), 2) << d.name;
    }
    EXPECT_EQ(LoadIconStrip(icons, 4, 2, clWhite, path), _OK);  // the whole strip still loads
}
