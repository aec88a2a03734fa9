// The delivered language files and keyboard table: complete, consistent
// between languages, and every icon they name loads.
#include "../settings/qstring_print.h"
#include "qm_language.h"
#include "qm_system.h"
#include "qm_units.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QPixmap>
#include <QRegularExpression>
#include <QSet>

using namespace sorvane;

namespace {

// Reads the delivered language files and the keyboard table with the program's own reader and
// compares what they hold. english.lng and german.lng are first matched text by text, then loaded
// through _language to check unit words, flags and switching, and keylang.ini is checked last.
// Loading a language also sets unit words that live outside the _language object, so the tests
// that load one put the defaults back. kTexts has to follow whenever a numbered text is added to
// or removed from both files.
constexpr int kTexts = 227;

QString DataDir() { return test::SourceDir() + "/data/"; }

QStringList Texts(const _lngfile& file)
{
    QStringList texts;
    for (const auto& [key, value] : file.Lines("Dynamic"))
        texts << value;
    return texts;
}

// The printf directives of a text, in order: what the code fills in.
QStringList Directives(const QString& text)
{
    // Flags, width and precision belong to the match, so %d and %3d count as different. "%d%%"
    // yields "%d" and "%%". A blank is a flag too: "5% done" yields "% d".
    static const QRegularExpression directive(QStringLiteral("%[-+ 0]*\\d*(?:\\.\\d+)?[diuxXpscefg%]"));
    QStringList found;
    for (auto it = directive.globalMatch(text); it.hasNext();)
        found << it.next().captured();
    return found;
}

TEST(LanguageFiles, EveryNumberedTextIsThereInEveryLanguage)
{
    const auto english = _lngfile::Read(DataDir() + "english.lng");
    const auto german = _lngfile::Read(DataDir() + "german.lng");
    ASSERT_TRUE(english && german);
    const QStringList en = Texts(*english), de = Texts(*german);
    // These sizes must be fatal checks, since the loop indexes both lists up to kTexts - 1.
    ASSERT_EQ(en.size(), kTexts);
    ASSERT_EQ(de.size(), kTexts);
    for (int i = 0; i < kTexts; ++i) {
        // Texts are fetched by position, so a key that differs from its position reveals a line
        // left out or added further up.
        EXPECT_EQ(english->Lines("Dynamic")[i].first, QString::number(i)) << "english line of text " << i;
        EXPECT_EQ(german->Lines("Dynamic")[i].first, QString::number(i)) << "german line of text " << i;
        EXPECT_FALSE(en[i].trimmed().isEmpty()) << i;
        EXPECT_FALSE(de[i].trimmed().isEmpty()) << i;
        // Order counts as well as kind, because printf arguments are filled in by position.
        EXPECT_EQ(Directives(en[i]), Directives(de[i])) << "text " << i;
        EXPECT_FALSE(en[i].contains("\\n")) << "numbered texts are shown as they stand: " << i;
    }
    // Texts that the code joins to other words keep their blanks.
    for (int i : {24, 30, 163}) {
        EXPECT_TRUE(en[i].startsWith(u' ')) << i;
        EXPECT_TRUE(de[i].startsWith(u' ')) << i;
    }
    for (int i : {84, 85, 86}) {
        EXPECT_TRUE(en[i].endsWith(u' ')) << i;
        EXPECT_TRUE(de[i].endsWith(u' ')) << i;
    }
    // The loop above would still pass if both languages had the same wrong directive, so these two
    // are pinned.
    EXPECT_EQ(Directives(en[105]), QStringList{"%s"});
    EXPECT_EQ(Directives(en[195]), QStringList{"%d"});
}

TEST(LanguageFiles, EnglishUnitWordsAreTheBuiltInOnes)
{
    _language lang;
    ASSERT_EQ(lang.KERNEL_Load(DataDir() + "english.lng"), _OK);
    // The load has replaced the shared unit words; lang keeps its own texts, so the comparison
    // below is unaffected.
    SetUnitWords(DefaultUnitWords());
    const UnitWords defaults = DefaultUnitWords();
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(lang.Text(24 + i), defaults[size_t(i)]) << i;
}

TEST(LanguageFiles, BothLanguagesAreListedWithTheirFlags)
{
    _language lang;
    lang.KERNEL_Search(DataDir());
    QStringList captions;
    for (const _langinfo& info : lang.Languages()) {
        captions << info.Caption;
        // Icon is an index into Flags(), and -1 marks a language whose flag did not load.
        EXPECT_GE(info.Icon, 0) << info.Caption.toStdString();
    }
    EXPECT_EQ(captions, (QStringList{"English", "Deutsch"}));
    for (const QPixmap& flag : lang.Flags())
        EXPECT_EQ(flag.size(), QSize(16, 16));

    // Switching language changes the texts and fires the change event.
    int changes = 0;
    lang.OnChange = [&] { ++changes; };
    ASSERT_EQ(lang.KERNEL_Change(1), _OK);
    EXPECT_EQ(lang.Text(0), "Hilfe");
    ASSERT_EQ(lang.KERNEL_Change(0), _OK);
    EXPECT_EQ(lang.Text(0), "help");
    EXPECT_EQ(changes, 2);
    SetUnitWords(DefaultUnitWords());
}

TEST(KeyboardTable, EveryLayoutHasANumberAndAnIcon)
{
    const auto table = _lngfile::Read(DataDir() + "keylang.ini");
    ASSERT_TRUE(table);
    const auto lines = table->Lines("Languages");
    EXPECT_GE(lines.size(), 20);
    QSet<int> ids;
    // A value has the form number,icon file; the size check is fatal because both parts are read
    // below.
    for (const auto& [name, value] : lines) {
        const QStringList parts = value.split(u',');
        ASSERT_EQ(parts.size(), 2) << name.toStdString();
        bool ok = false;
        const int id = parts[0].toInt(&ok);
        EXPECT_TRUE(ok) << name.toStdString();
        EXPECT_FALSE(ids.contains(id)) << name.toStdString();
        ids.insert(id);
        // An icon that fails to load is a null pixmap of size 0x0, so the size check covers that
        // too.
        EXPECT_EQ(QPixmap(DataDir() + parts[1]).size(), QSize(16, 16)) << parts[1].toStdString();
    }
    EXPECT_TRUE(ids.contains(1033));
    EXPECT_TRUE(ids.contains(1031));
}

} // namespace
