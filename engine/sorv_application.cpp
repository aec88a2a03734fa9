/*
 * Fixes process-wide settings after QApplication exists, whose constructor on Unix adopts the
 * user's number locale.
 */
#include "sorv_application.h"

#include <QApplication>

#include <clocale>

namespace sorvane {

void PrepareApplication()
{
    QApplication::setApplicationName(QStringLiteral("sorvaned"));
    QApplication::setQuitOnLastWindowClosed(false);
    std::setlocale(LC_NUMERIC, "C");
}

} // namespace sorvane
