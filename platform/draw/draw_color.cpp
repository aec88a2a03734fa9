#include "draw_color.h"

#include <algorithm>
#include <array>
#include <limits>

namespace sorvane {

namespace {

// The classic grey desktop scheme, by system colour index.
constexpr std::array<TColor, SYSTEM_COLOR_COUNT> kClassicPalette = {
    RGB(192, 192, 192), // 0 scroll bar
    RGB(0, 128, 128),   // 1 desktop background
    RGB(0, 0, 128),     // 2 active caption
    RGB(128, 128, 128), // 3 inactive caption
    RGB(192, 192, 192), // 4 menu
    RGB(255, 255, 255), // 5 window
    RGB(0, 0, 0),       // 6 window frame
    RGB(0, 0, 0),       // 7 menu text
    RGB(0, 0, 0),       // 8 window text
    RGB(255, 255, 255), // 9 caption text
    RGB(192, 192, 192), // 10 active border
    RGB(192, 192, 192), // 11 inactive border
    RGB(128, 128, 128), // 12 application work space
    RGB(0, 0, 128),     // 13 highlight
    RGB(255, 255, 255), // 14 highlight text
    RGB(192, 192, 192), // 15 button face
    RGB(128, 128, 128), // 16 button shadow
    RGB(128, 128, 128), // 17 grey text
    RGB(0, 0, 0),       // 18 button text
    RGB(192, 192, 192), // 19 inactive caption text
    RGB(255, 255, 255), // 20 button highlight
    RGB(0, 0, 0),       // 21 3-D dark shadow
    RGB(192, 192, 192), // 22 3-D light
    RGB(0, 0, 0),       // 23 tool tip text
    RGB(255, 255, 225), // 24 tool tip background
    RGB(0, 0, 0),       // 25 unused
    RGB(0, 0, 128),     // 26 hot-tracked item
    RGB(16, 132, 208),  // 27 active caption gradient
    RGB(192, 192, 192), // 28 inactive caption gradient
    RGB(0, 0, 128),     // 29 menu highlight
    RGB(192, 192, 192), // 30 menu bar
};

int Channel(int value) { return std::clamp(value, 0, 255); }

} // namespace

TColor ColorToRGB(TColor color)
{
    if (!IsSystemColor(color))
        return color;
    const uint32_t index = uint32_t(color) & 0xFF;
    return index < kClassicPalette.size() ? kClassicPalette[index] : clBlack;
}

int MulDiv(int a, int b, int c)
{
    if (c == 0)
        return -1;
    const int64_t product = int64_t(a) * int64_t(b);
    const int64_t divisor = c;
    const bool negative = (product < 0) != (divisor < 0);
    const uint64_t p = product < 0 ? uint64_t(-product) : uint64_t(product);
    const uint64_t d = divisor < 0 ? uint64_t(-divisor) : uint64_t(divisor);
    const uint64_t q = (p + d / 2) / d;
    if (q > uint64_t(std::numeric_limits<int>::max()) + (negative ? 1 : 0))
        return -1;
    return negative ? int(-int64_t(q)) : int(q);
}

TColor Lighten(TColor color, int percent)
{
    const TColor c = ColorToRGB(color);
    auto up = [percent](int ch) { return Channel(ch + MulDiv(255 - ch, percent, 100)); };
    return RGB(up(GetRValue(c)), up(GetGValue(c)), up(GetBValue(c)));
}

TColor Darken(TColor color, int percent)
{
    const TColor c = ColorToRGB(color);
    auto down = [percent](int ch) { return Channel(ch - MulDiv(ch, percent, 100)); };
    return RGB(down(GetRValue(c)), down(GetGValue(c)), down(GetBValue(c)));
}

TColor Gradient(TColor c1, TColor c2, int k, int n)
{
    const TColor from = ColorToRGB(c1);
    const TColor to = ColorToRGB(c2);
    if (k > n)
        return to;
    if (n <= 1 || k < 1)
        return from;
    auto blend = [k, n](int a, int b) { return Channel(a + MulDiv(k - 1, b - a, n - 1)); };
    return RGB(blend(GetRValue(from), GetRValue(to)), blend(GetGValue(from), GetGValue(to)),
               blend(GetBValue(from), GetBValue(to)));
}

QRgb ToQRgb(TColor color)
{
    const TColor c = ColorToRGB(color);
    if (c == clNone || c == clDefault)
        return qRgb(0, 0, 0);
    return qRgb(GetRValue(c), GetGValue(c), GetBValue(c));
}

} // namespace sorvane
