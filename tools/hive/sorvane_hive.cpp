// sorvane-hive: reads out or fills a settings hive as text.
//
//   sorvane-hive export [--machine | --file HIVE] [KEY]
//   sorvane-hive import [--machine | --file HIVE] [TEXT-FILE | -]
//
// Without --machine or --file the user's hive is used. Export writes to
// standard output; import reads the file or standard input and changes
// nothing unless the whole text applies. Exit codes: 0 done, 1 usage, 2 failure.
#include "hive_text.h"

#include <QFile>
#include <QStringList>

#include <cstdio>

using namespace sorvane;

namespace {

int Usage()
{
    std::fputs("usage: sorvane-hive export [--machine | --file HIVE] [KEY]\n"
               "       sorvane-hive import [--machine | --file HIVE] [TEXT-FILE | -]\n",
               stderr);
    return 1;
}

int Fail(const QString& why)
{
    std::fprintf(stderr, "sorvane-hive: %s\n", qPrintable(why));
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    if (args.isEmpty())
        return Usage();
    const QString command = args.takeFirst();
    QString path = UserHivePath();
    if (!args.isEmpty() && args.first() == QStringLiteral("--machine")) {
        path = MachineHivePath();
        args.removeFirst();
    } else if (args.size() >= 2 && args.first() == QStringLiteral("--file")) {
        path = args[1];
        args.remove(0, 2);
    }
    if (args.size() > 1 || (!args.isEmpty() && args.first().startsWith(QStringLiteral("--"))))
        return Usage();
    const QString operand = args.value(0);

    QString error;
    if (command == QStringLiteral("export")) {
        auto hive = OpenFileHive(path, false, &error);
        if (!hive)
            return Fail(error);
        const QByteArray text = ExportHive(*hive, operand).toUtf8();
        return std::fwrite(text.constData(), 1, size_t(text.size()), stdout) == size_t(text.size()) ? 0 : Fail("cannot write");
    }
    if (command == QStringLiteral("import")) {
        const QString source = operand.isEmpty() ? QStringLiteral("-") : operand;
        QFile in(source);
        const bool opened = source == QStringLiteral("-") ? in.open(stdin, QIODevice::ReadOnly) : in.open(QIODevice::ReadOnly);
        if (!opened)
            return Fail(QStringLiteral("cannot read \"%1\"").arg(source));
        const QString text = QString::fromUtf8(in.readAll());
        auto hive = OpenFileHive(path, true, &error);
        if (!hive)
            return Fail(error);
        if (!ImportHive(*hive, text, &error))
            return Fail(error);
        return 0;
    }
    return Usage();
}
