#include "draw_icons.h"

#include <qm_trace.h>

#include <QImage>

namespace sorvane {

_result LoadIconStrip(QVector<QPixmap>& icons, int width, int height, TColor background, const QString& file)
{
    if (width < 1 || height < 1) {
        TraceAssert(false, u"LoadIconStrip: invalid icon size %dx%d", width, height);
        return _ERROR;
    }
    QImage picture;
    if (!picture.load(file)) {
        Trace(1, u"LoadIconStrip: could not load \"%s\"", file);
        return _ERROR;
    }
    const bool transparent = background == clNone;
    picture = picture.convertToFormat(transparent ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    const QRgb key = picture.isNull() || picture.width() == 0 ? 0 : picture.pixel(0, 0);
    const QRgb replacement = transparent ? qRgba(0, 0, 0, 0) : ToQRgb(background);
    for (int y = 0; y < picture.height(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < picture.width(); ++x)
            if (line[x] == key)
                line[x] = replacement;
    }
    icons.clear();
    const int count = picture.width() / width;
    icons.reserve(count);
    for (int i = 0; i < count; ++i)
        icons.append(QPixmap::fromImage(picture.copy(i * width, 0, width, height)));
    return _OK;
}

} // namespace sorvane
