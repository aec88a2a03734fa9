// sorvane-screenshot FILE.png: saves the whole X screen as a PNG.
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include <cstdio>

int main(int argc, char** argv)
{
    // Must come before the count check, as it takes Qt's own options, such as -platform, out of
    // argc and argv.
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: sorvane-screenshot FILE.png\n");
        return 1;
    }
    QScreen* screen = QGuiApplication::primaryScreen();
    // A failed grab gives a null pixmap, whose save() returns false, so it ends here too.
    if (!screen || !screen->grabWindow(0).save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "sorvane-screenshot: could not save %s\n", argv[1]);
        return 1;
    }
    return 0;
}
