#include "qm_format.h"

#include <gtest/gtest.h>

using namespace sorvane;

TEST(Format, Directives)
{
    EXPECT_EQ(Format(u"%d|%i|%u", -5, 7, 42u), "-5|7|42");
    EXPECT_EQ(Format(u"%x %X", 255, 255u), "FF FF");
    EXPECT_EQ(Format(u"%x", -1), "FFFFFFFF");  // hex of a 32-bit value
    EXPECT_EQ(Format(u"%x", int64_t(-1)), "FFFFFFFFFFFFFFFF");
    EXPECT_EQ(Format(u"%u", -1), "4294967295");
    EXPECT_EQ(Format(u"%s and %c", QStringLiteral("text"), 'c'), "text and c");
    EXPECT_EQ(Format(u"%f", 2.0), "2.00");  // two decimals unless told
    EXPECT_EQ(Format(u"%.0f %.1f %.3f", 2.5, 0.25, 1.0005), "2 0.2 1.000");
    EXPECT_EQ(Format(u"%5d|%-5d|%05d|%+d", 42, 42, -42, 7), "   42|42   |-0042|+7");
    EXPECT_EQ(Format(u"%.3d", 7), "007");
    EXPECT_EQ(Format(u"100%%"), "100%");
    EXPECT_EQ(Format(u"%p", static_cast<const void*>(nullptr)), "0000000000000000");
    EXPECT_EQ(Format(u"%.2s", QStringLiteral("abcdef")), "ab");
    EXPECT_EQ(Format(u"[%s]", QString()), "[]");  // a null string is empty, not missing
}

TEST(Format, MissingOrWrongArgumentsStayAsText)
{
    EXPECT_EQ(Format(u"%d and %s", 5), "5 and %s");
    EXPECT_EQ(Format(u"value %d", QStringLiteral("x")), "value %d");
    EXPECT_EQ(Format(u"%s %d", 1, 2), "%s 2");  // a misfit uses up its argument
    EXPECT_EQ(Format(u"%q %d", 1, 2), "%q 2");
    EXPECT_EQ(Format(u"ends with %"), "ends with %");
    EXPECT_EQ(Format(u"%f", 3), "%f");  // no silent integer-to-float reading
}

TEST(Format, FixedText)
{
    EXPECT_EQ(FixedText(1234.5678, 1), "1234.6");
    EXPECT_EQ(FixedText(-0.125, 2), "-0.12");  // the exact binary value, ties to even
}
