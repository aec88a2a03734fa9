// Helper process of the hive tests: a second writer on the same hive file.
//   hive_child PATH hang        begins a batch, changes things, prints "ready", waits to be killed
//   hive_child PATH pairs N     N batches each setting Pair\A and Pair\B to the same number
//   hive_child PATH fill KEY N  N single writes below KEY
// Exit code 0 when every write succeeded.
#include "hive.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

using namespace sorvane;

int main(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    QString error;
    auto hive = OpenFileHive(QString::fromLocal8Bit(argv[1]), true, &error);
    if (!hive) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 3;
    }
    const QByteArray mode = argv[2];
    if (mode == "hang") {
        if (!hive->BeginBatch())
            return 4;
        hive->WriteValue("Crash", "A", HiveValue::String("changed"));
        hive->WriteValue("Crash", "New", HiveValue::Dword(7));
        hive->DeleteTree("Crash\\Keep");
        std::printf("ready\n");
        std::fflush(stdout);
        for (;;)
            pause();
    }
    if (mode == "pairs" && argc == 4) {
        const int n = atoi(argv[3]);
        for (int i = 1; i <= n; ++i) {
            HiveBatch batch(*hive);
            if (!hive->WriteValue("Pair", "A", HiveValue::Dword(i)) || !hive->WriteValue("Pair", "B", HiveValue::Dword(i)) ||
                !batch.Commit())
                return 5;
        }
        return 0;
    }
    if (mode == "fill" && argc == 5) {
        const QString key = QString::fromLocal8Bit(argv[3]);
        const int n = atoi(argv[4]);
        for (int i = 0; i < n; ++i) {
            if (!hive->WriteValue(key, QString::number(i), HiveValue::Dword(i)))
                return 6;
        }
        return 0;
    }
    return 2;
}
