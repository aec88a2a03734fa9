// The text form of a hive and the sorvane-hive command.
#include "hive_text.h"
#include "qstring_print.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <QProcess>

using namespace sorvane;

namespace {

// A hive with the awkward cases: names needing escapes, empty keys, every type.
void Fill(Hive& hive)
{
    const QString opt = QStringLiteral("Software\\Sorvane\\sorvane\\0.0.5\\Options");
    hive.WriteValue(opt, "Language", HiveValue::String("/usr/share/sorvane/data/english.lng"));
    hive.WriteValue(opt, "Hotkey", HiveValue::Dword(0xC0000057u));
    // The length is passed because the bytes contain zeros.
    hive.WriteValue(opt, "Scale", HiveValue::Binary(QByteArray("\x00\x00\x00\x00\x00\x00\xf8\x3f", 8)));
    hive.WriteValue(opt, "Empty", HiveValue::Binary({}));
    hive.WriteValue(opt, "Logs", HiveValue::ExpandString("$HOME/logs"));
    // A value with an empty name is the key's default, which the text form writes as @.
    hive.WriteValue(opt, "", HiveValue::String("default"));
    // Puts quotes, a backslash, line breaks, a tab, a control character and non-ASCII letters into
    // one value, so both the name and the data need escapes.
    hive.WriteValue(opt, "Quote \"and\" back\\slash", HiveValue::String("line1\nline2\ttab\r\x01 ünï €"));
    // This key has no values, so only its own header line can carry it through an export.
    hive.CreateKey(opt + "\\Designer\\Empty Key");
    hive.WriteValue("Software\\Odd 100%\\[brackets]", "x", HiveValue::Dword(0));
    hive.WriteValue(QStringLiteral("Software\\new\nline"), "y", HiveValue::Dword(1));
}

TEST(HiveText, RoundTripKeepsEveryKeyAndValue)
{
    auto source = NewMemoryHive();
    Fill(*source);
    const QString text = ExportHive(*source);
    EXPECT_TRUE(text.startsWith("Sorvane settings hive 1\n"));
    // Numbers are written as eight lower-case hex digits, with no 0x.
    EXPECT_TRUE(text.contains("\"Hotkey\"=dword:c0000057\n")) << text.toStdString();
    EXPECT_TRUE(text.contains("\"Scale\"=hex:00,00,00,00,00,00,f8,3f\n"));
    EXPECT_TRUE(text.contains("\"Logs\"=expand:\"$HOME/logs\"\n"));
    EXPECT_TRUE(text.contains("@=\"default\"\n"));
    EXPECT_TRUE(text.contains("\"Quote \\\"and\\\" back\\\\slash\"=\"line1\\nline2\\ttab\\r\\x01 ünï €\"\n"));
    // In key names % itself becomes %25, because it starts an escape. Brackets stay as they are,
    // and the last one ends the header.
    EXPECT_TRUE(text.contains("[\\Software\\Odd 100%25\\[brackets]]\n"));
    // A raw line break would cut the header in two, so it is written as %0a.
    EXPECT_TRUE(text.contains("[\\Software\\new%0aline]\n"));

    auto copy = NewMemoryHive();
    QString error;
    ASSERT_TRUE(ImportHive(*copy, text, &error)) << error.toStdString();
    // Exporting the copy must give the same text, which compares all keys, names, types and data
    // at once.
    EXPECT_EQ(ExportHive(*copy), text);
    EXPECT_TRUE(copy->KeyExists("Software\\Sorvane\\sorvane\\0.0.5\\Options\\Designer\\Empty Key"));
    EXPECT_EQ(copy->ReadValue("Software\\new\nline", "y"), HiveValue::Dword(1));

    // A subtree only.
    const QString part = ExportHive(*source, "software\\odd 100%");
    // The path was asked for in lower case, but the export shows the stored spelling. Its first
    // key has no values and appears as a bare header.
    EXPECT_EQ(part, "Sorvane settings hive 1\n\n[\\Software\\Odd 100%25]\n\n[\\Software\\Odd 100%25\\[brackets]]\n\"x\"=dword:00000000\n");
}

TEST(HiveText, ImportDeletesAndOverwrites)
{
    auto hive = NewMemoryHive();
    Fill(*hive);
    QString error;
    // The text uses CRLF line ends. A minus before the path deletes the whole tree, a minus as the
    // value deletes that value, and "language" overwrites the value stored as "Language".
    ASSERT_TRUE(ImportHive(*hive,
                           "Sorvane settings hive 1\r\n"
                           "; a comment\r\n"
                           "[-\\Software\\Odd 100%25]\r\n"
                           "[\\Software\\Sorvane\\sorvane\\0.0.5\\Options]\r\n"
                           "\"Hotkey\"=-\r\n"
                           "\"language\"=\"german.lng\"\r\n",
                           &error))
        << error.toStdString();
    EXPECT_FALSE(hive->KeyExists("Software\\Odd 100%"));
    EXPECT_FALSE(hive->ReadValue("Software\\Sorvane\\sorvane\\0.0.5\\Options", "Hotkey").has_value());
    EXPECT_EQ(hive->ReadValue("Software\\Sorvane\\sorvane\\0.0.5\\Options", "Language"), HiveValue::String("german.lng"));
}

TEST(HiveText, BadTextChangesNothingAndNamesTheLine)
{
    // Several cases have a good key line before the bad one, so an import that applied lines as it
    // read them would leave key A behind. A number needs exactly eight digits and a hex byte at
    // most two.
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"[\\A]\n\"x\"=dword:00000001\n", "line 1:"},
        {"Sorvane settings hive 1\n\"x\"=\"outside\"\n", "line 2: a value outside a key"},
        {"Sorvane settings hive 1\n[\\A]\n\"x\"=dword:1\n", "line 3: bad value"},
        {"Sorvane settings hive 1\n[\\A]\n\"x\"=dword:0000000g\n", "line 3: bad value"},
        {"Sorvane settings hive 1\n[\\A]\n\"x\"=hex:00,100\n", "line 3: bad value"},
        {"Sorvane settings hive 1\n[\\A]\n\"x\"=\"unterminated\n", "line 3: bad value"},
        {"Sorvane settings hive 1\n[\\A]\n\"x\"=\"bad \\q escape\"\n", "line 3: bad value"},
        {"Sorvane settings hive 1\n[\\A]\n\"x\"=\"ok\" trailing\n", "line 3: bad value"},
        {"Sorvane settings hive 1\n[\\A]\nx=\"no quotes\"\n", "line 3: a value line"},
        {"Sorvane settings hive 1\n[\\A\n", "line 2: a key line"},
        {"Sorvane settings hive 1\n[\\A%zz]\n", "line 2: bad %HH"},
        {"", "line 1:"},
    };
    for (const auto& c : cases) {
        auto hive = NewMemoryHive();
        // Gives the hive some content, so that an import which cleared it before failing would be
        // noticed.
        hive->WriteValue("Keep", "v", HiveValue::Dword(1));
        const QString before = ExportHive(*hive);
        QString error;
        EXPECT_FALSE(ImportHive(*hive, QString::fromUtf8(c.text), &error)) << c.text;
        // Only the start is compared, because the message may go on after the part listed here.
        EXPECT_TRUE(error.startsWith(QString::fromUtf8(c.error))) << c.text << " -> " << error.toStdString();
        EXPECT_EQ(ExportHive(*hive), before) << c.text;
    }
}

TEST(HiveText, CommandExportsAndImportsFileHives)
{
    const QString program = test::BinDir() + "/sorvane-hive";
    const QString from = test::ScratchDir() + "/cli/from.hive";
    const QString to = test::ScratchDir() + "/cli/to.hive";
    {
        // The block closes the hive before the command opens the same file in another process.
        auto hive = OpenFileHive(from, true);
        ASSERT_TRUE(hive);
        Fill(*hive);
    }
    QProcess exporter;
    exporter.start(program, {"export", "--file", from});
    ASSERT_TRUE(exporter.waitForFinished());
    ASSERT_EQ(exporter.exitCode(), 0) << exporter.readAllStandardError().toStdString();
    const QByteArray text = exporter.readAllStandardOutput();

    QProcess importer;
    // The "-" makes the command read from standard input.
    importer.start(program, {"import", "--file", to, "-"});
    importer.write(text);
    // Ends the input; without it the importer would go on waiting for more text.
    importer.closeWriteChannel();
    ASSERT_TRUE(importer.waitForFinished());
    ASSERT_EQ(importer.exitCode(), 0) << importer.readAllStandardError().toStdString();
    auto copy = OpenFileHive(to, false);
    ASSERT_TRUE(copy);
    // Compares bytes, so both the command's output and its import must keep the non-ASCII text
    // intact.
    EXPECT_EQ(ExportHive(*copy).toUtf8(), text);

    QProcess bad;
    bad.start(program, {"import", "--file", to, test::WriteScratchFile("bad.txt", "not a hive\n")});
    ASSERT_TRUE(bad.waitForFinished());
    // Bad text gives exit code 2 and an unknown command gives 1, so a script can tell the two
    // apart.
    EXPECT_EQ(bad.exitCode(), 2);
    EXPECT_TRUE(bad.readAllStandardError().contains("line 1"));
    QProcess usage;
    usage.start(program, {"frobnicate"});
    ASSERT_TRUE(usage.waitForFinished());
    EXPECT_EQ(usage.exitCode(), 1);
}

} // namespace
