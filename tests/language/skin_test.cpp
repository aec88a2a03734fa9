// The built-in icon strip: 46 distinct 16x16 icons on the transparent colour.
#include "test_support.h"

#include <gtest/gtest.h>

#include <QImage>

namespace {

// Cuts default.bmp into 16x16 squares and checks that each has enough visible pixels and differs
// from those before it.
TEST(SkinStrip, HoldsFortySixDistinctIcons)
{
    const QImage strip(sorvane::test::SourceDir() + "/skin/default.bmp");
    ASSERT_FALSE(strip.isNull());
    ASSERT_EQ(strip.height(), 16);
    ASSERT_GE(strip.width(), 46 * 16);
    // The top left pixel must show the transparent colour, since it is the measure for visible
    // pixels below.
    const QRgb transparent = strip.pixel(0, 0);
    EXPECT_EQ(transparent, qRgb(255, 0, 255));

    QList<QImage> icons;
    // Icons beyond the 46th are checked too; a remainder narrower than 16 pixels is ignored.
    for (int i = 0; i < strip.width() / 16; ++i) {
        const QImage icon = strip.copy(16 * i, 0, 16, 16);
        int visible = 0;
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 16; ++x)
                visible += icon.pixel(x, y) != transparent;
        }
        EXPECT_GE(visible, 40) << "icon " << i << " is nearly empty";
        for (int j = 0; j < icons.size(); ++j)
            EXPECT_NE(icon, icons[j]) << "icons " << j << " and " << i << " are the same";
        icons << icon;
    }
}

} // namespace
