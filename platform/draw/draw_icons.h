// Icon lists cut from a picture strip.
#pragma once

#include "draw_color.h"

#include <qm_core.h>

#include <QPixmap>
#include <QString>
#include <QVector>

namespace sorvane {

// Loads the picture `file` and cuts it from left to right into icons of
// width × height (picture width div width icons), replacing `icons`. The
// colour of the picture's top-left pixel marks transparent pixels: every
// pixel of that colour becomes `background`, or fully transparent when
// `background` is clNone. A picture that cannot be loaded, a bitmap file
// that ends before the pixel data its headers declare, a picture lower than
// one icon, or a width or height below 1 answers _ERROR and leaves `icons`
// unchanged.
_result LoadIconStrip(QVector<QPixmap>& icons, int width, int height, TColor background, const QString& file);

} // namespace sorvane
