// Colour values as the system stores them.
//
// A TColor is the integer kept in settings: 0x00BBGGRR for a plain colour,
// 0x80000000 | index for a system colour, clNone for "no colour". System
// colours resolve through one FIXED classic palette (below), never through the
// desktop theme, so stored values keep their meaning and pictures drawn in
// tests are the same on every machine.
#pragma once

#include <QColor>
#include <QRgb>

#include <cstdint>

namespace sorvane {

using TColor = int32_t;

inline constexpr TColor RGB(int r, int g, int b)
{
    return TColor((uint32_t(r) & 0xFF) | ((uint32_t(g) & 0xFF) << 8) | ((uint32_t(b) & 0xFF) << 16));
}
inline constexpr int GetRValue(TColor c) { return int(uint32_t(c) & 0xFF); }
inline constexpr int GetGValue(TColor c) { return int((uint32_t(c) >> 8) & 0xFF); }
inline constexpr int GetBValue(TColor c) { return int((uint32_t(c) >> 16) & 0xFF); }

// The sixteen standard colours.
inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clMaroon = 0x000080;
inline constexpr TColor clGreen = 0x008000;
inline constexpr TColor clOlive = 0x008080;
inline constexpr TColor clNavy = 0x800000;
inline constexpr TColor clPurple = 0x800080;
inline constexpr TColor clTeal = 0x808000;
inline constexpr TColor clGray = 0x808080;
inline constexpr TColor clSilver = 0xC0C0C0;
inline constexpr TColor clRed = 0x0000FF;
inline constexpr TColor clLime = 0x00FF00;
inline constexpr TColor clYellow = 0x00FFFF;
inline constexpr TColor clBlue = 0xFF0000;
inline constexpr TColor clFuchsia = 0xFF00FF;
inline constexpr TColor clAqua = 0xFFFF00;
inline constexpr TColor clWhite = 0xFFFFFF;

// "No colour" and "the default colour": not drawable; ColorToRGB keeps them.
inline constexpr TColor clNone = 0x1FFFFFFF;
inline constexpr TColor clDefault = 0x20000000;

// System colours: the flag bit and the index of the colour in the palette.
inline constexpr uint32_t SYSTEM_COLOR_FLAG = 0x80000000u;
inline constexpr TColor SystemColor(int index) { return TColor(SYSTEM_COLOR_FLAG | uint32_t(index)); }
inline constexpr bool IsSystemColor(TColor c) { return (uint32_t(c) & SYSTEM_COLOR_FLAG) != 0; }

inline constexpr TColor clScrollBar = SystemColor(0);
inline constexpr TColor clBackground = SystemColor(1);
inline constexpr TColor clActiveCaption = SystemColor(2);
inline constexpr TColor clInactiveCaption = SystemColor(3);
inline constexpr TColor clMenu = SystemColor(4);
inline constexpr TColor clWindow = SystemColor(5);
inline constexpr TColor clWindowFrame = SystemColor(6);
inline constexpr TColor clMenuText = SystemColor(7);
inline constexpr TColor clWindowText = SystemColor(8);
inline constexpr TColor clCaptionText = SystemColor(9);
inline constexpr TColor clActiveBorder = SystemColor(10);
inline constexpr TColor clInactiveBorder = SystemColor(11);
inline constexpr TColor clAppWorkSpace = SystemColor(12);
inline constexpr TColor clHighlight = SystemColor(13);
inline constexpr TColor clHighlightText = SystemColor(14);
inline constexpr TColor clBtnFace = SystemColor(15);
inline constexpr TColor clBtnShadow = SystemColor(16);
inline constexpr TColor clGrayText = SystemColor(17);
inline constexpr TColor clBtnText = SystemColor(18);
inline constexpr TColor clInactiveCaptionText = SystemColor(19);
inline constexpr TColor clBtnHighlight = SystemColor(20);
inline constexpr TColor cl3DDkShadow = SystemColor(21);
inline constexpr TColor cl3DLight = SystemColor(22);
inline constexpr TColor clInfoText = SystemColor(23);
inline constexpr TColor clInfoBk = SystemColor(24);
inline constexpr TColor clHotLight = SystemColor(26);
inline constexpr TColor clGradientActiveCaption = SystemColor(27);
inline constexpr TColor clGradientInactiveCaption = SystemColor(28);
inline constexpr TColor clMenuHighlight = SystemColor(29);
inline constexpr TColor clMenuBar = SystemColor(30);

// Number of entries of the system palette; higher indexes resolve to black.
inline constexpr int SYSTEM_COLOR_COUNT = 31;

// A system colour resolved through the fixed palette; any other value as it is.
TColor ColorToRGB(TColor color);

// a × b ÷ c in 64 bits, rounded to the nearest integer with halves away from
// zero; -1 when c is 0 or the result does not fit 32 bits.
int MulDiv(int a, int b, int c);

// Each channel moved p percent of the way to white / to black (p in 0..100;
// results are clamped to 0..255). System colours are resolved first.
TColor Lighten(TColor color, int percent);
TColor Darken(TColor color, int percent);

// Step k of an n-step blend from c1 to c2 (k = 1 gives c1, k = n gives c2).
// A step beyond n gives c2; a blend of one step (or k below 1) gives c1.
TColor Gradient(TColor c1, TColor c2, int k, int n);

// Opaque Qt colour values of a TColor (system colours resolved, clNone and
// clDefault black), and back.
QRgb ToQRgb(TColor color);
inline QColor ToQColor(TColor color) { return QColor::fromRgb(ToQRgb(color)); }
inline TColor FromQRgb(QRgb rgb) { return RGB(qRed(rgb), qGreen(rgb), qBlue(rgb)); }
inline TColor FromQColor(const QColor& c) { return FromQRgb(c.rgb()); }

} // namespace sorvane
