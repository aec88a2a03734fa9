// The language component: the reader's rules, numbered texts, the change
// event, the languages menu and translation by control kind.
#include "../settings/qstring_print.h"
#include "qm_language.h"
#include "qm_system.h"
#include "qm_units.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolBox>
#include <QTreeWidget>

using namespace sorvane;

namespace {

// Tests the language component from the bottom up: first the reader on literal text, then
// _language on small files written for the purpose. NewFolder and Write place those files in a
// newly numbered folder, so a folder search finds just what the test put there. Effects are
// observed through the numbered texts, the OnChange event, the menu and real widgets, which are
// matched to sections and keys by objectName. Loading can also change the unit words outside the
// component, which the LanguageTest fixture resets after each test.
int g_folder = 0;

// A fresh language folder per test.
QString NewFolder() { return test::ScratchDir() + QStringLiteral("/lang%1/").arg(++g_folder); }

// Cuts the scratch folder and the slash after it off the front, because WriteScratchFile is given
// a name relative to that folder: "<scratch>/lang3/" and "ten.lng" become "lang3/ten.lng". The
// folder must therefore come from NewFolder and keep its closing slash.
QString Write(const QString& folder, const QString& name, const QByteArray& bytes)
{
    return test::WriteScratchFile(folder.mid(test::ScratchDir().size() + 1) + name, bytes);
}

TEST(LngFile, ValuesAreTakenExactlyAfterTheFirstEquals)
{
    // The byte order mark must not spoil the first line, CRLF and LF endings are mixed, and
    // "[dynamic]" continues the earlier "[Dynamic]" instead of opening a third section.
    const _lngfile file = _lngfile::Parse("\xEF\xBB\xBF"
                                          "; comment\r\n"
                                          " [ Language ] \r\n"
                                          "Name = English\r\n"
                                          "\r\n"
                                          "[Dynamic]\r\n"
                                          "0= bytes\r\n"
                                          "1=a=b \r\n"
                                          "no equals sign\r\n"
                                          "1=duplicate key\r\n"
                                          "x=\r\n"
                                          "[dynamic]\n"
                                          "5=continued\n");
    EXPECT_EQ(file.Sections(), (QStringList{"Language", "Dynamic"}));
    // The blank before the equals sign is dropped from the key, but the one after it stays in the
    // value.
    EXPECT_EQ(file.Value("LANGUAGE", "name", "unknown"), " English");
    EXPECT_EQ(file.Value("Language", "FlagIcon", "none"), "none");
    QStringList values;
    for (const auto& [key, value] : file.Lines("DYNAMIC"))
        values << value;
    // "1=a=b " is split at the first equals sign only. The line without one is dropped, while the
    // second key 1 and the empty value of x each remain an entry of their own.
    EXPECT_EQ(values, (QStringList{" bytes", "a=b ", "duplicate key", "", "continued"}));
    EXPECT_TRUE(file.Lines("Missing").isEmpty());
}

TEST(LngFile, Utf8FallsBackToLatin1)
{
    // The literal is split because a hex escape takes in all hex digits that follow, and the a of
    // "ais" is one.
    EXPECT_EQ(_lngfile::Parse("[Language]\nName=Fran\xc3\xa7" "ais\n").Value("Language", "Name", ""), "Français");
    // A lone E7 byte followed by a letter is not valid UTF-8, so the text is read as Latin-1,
    // where E7 is the same letter.
    EXPECT_EQ(_lngfile::Parse("[Language]\nName=Fran\xe7" "ais\n").Value("Language", "Name", ""), "Français");
    EXPECT_FALSE(_lngfile::Read(test::ScratchDir() + "/no/such.lng").has_value());
}

TEST(LngFile, CommaTextAndLineBreaks)
{
    // Blanks around unquoted items fall away, quotes protect a comma, and a doubled quote stands
    // for one. A closing comma adds an empty item, yet an empty text gives no items at all.
    const struct {
        const char* text;
        QStringList items;
    } cases[] = {
        {"a,b,c", {"a", "b", "c"}},
        {" every minute , every hour", {"every minute", "every hour"}},
        {"\"a, b\",c", {"a, b", "c"}},
        {"\"say \"\"hi\"\"\"", {"say \"hi\""}},
        {"a,,b", {"a", "", "b"}},
        {"a,", {"a", ""}},
        {"", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SplitCommaText(QString::fromUtf8(c.text)), c.items) << c.text;
    EXPECT_EQ(ApplyLineBreaks("one\\ntwo\\n"), "one\ntwo\n");
}

class LanguageTest : public testing::Test {
protected:
    // Unit words outlive lang, so without this reset a later test would format numbers with the
    // words of an earlier one.
    void TearDown() override { SetUnitWords(DefaultUnitWords()); }
    _language lang;
};

TEST_F(LanguageTest, DynamicTextsAndTheChangeEvent)
{
    const QString folder = NewFolder();
    QByteArray dynamic = "[Dynamic]\n";
    // The keys are t0 to t9, not numbers, so Text(9) can find " text 9" only by counting
    // positions.
    for (int i = 0; i < 10; ++i)
        dynamic += "t" + QByteArray::number(i) + "= text " + QByteArray::number(i) + "\n";
    // No widget is called NOFORM; a section without a form must not make the load fail.
    const QString file = Write(folder, "ten.lng", "[Language]\nName=Ten\n" + dynamic + "[NOFORM]\nX=y\n");
    int changes = 0;
    lang.OnChange = [&] { ++changes; };

    ASSERT_EQ(lang.KERNEL_Load(file), _OK);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(lang.TextCount(), 10);
    EXPECT_EQ(lang.Text(0), " text 0");
    EXPECT_EQ(lang.KERNEL_GetResource(9), " text 9");
    EXPECT_EQ(lang.Text(10), "");
    EXPECT_EQ(lang.Text(-1), "");

    // One form's section: no event, numbered texts untouched.
    const QString other = Write(folder, "other.lng", "[Dynamic]\n0=other\n[NOFORM]\nX=z\n");
    // other.lng has a Dynamic section too, so the unchanged text 0 shows that only the named
    // section was applied.
    EXPECT_EQ(lang.TranslateForm(other, "NOFORM"), _OK);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(lang.Text(0), " text 0");
    // The Dynamic section alone fires it.
    EXPECT_EQ(lang.KERNEL_Load(other, "dynamic"), _OK);
    EXPECT_EQ(changes, 2);
    // The new list replaces the old one: ten texts become one, with nothing left over from
    // ten.lng.
    EXPECT_EQ(lang.TextCount(), 1);

    // A missing file leaves everything in place.
    EXPECT_EQ(lang.KERNEL_Load(folder + "missing.lng"), _ERROR);
    EXPECT_EQ(lang.KERNEL_Load(""), _ERROR);
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(lang.Text(0), "other");
}

TEST_F(LanguageTest, UnitWordsComeFromTexts24To35)
{
    QByteArray dynamic = "[Dynamic]\n";
    // Twenty-four fillers take positions 0 to 23, so the twelve words below land on 24 to 35.
    for (int i = 0; i < 24; ++i)
        dynamic += QByteArray::number(i) + "=x\n";
    // All twelve share the key u, which works because repeated keys are kept and texts go by
    // position.
    for (const char* word : {" Bytes", "PB", "TB", "GB", "MB", "KB", " bit/s", "Pbit", "Tbit", "Gbit", "Mbit", "Kbit"})
        dynamic += "u=" + QByteArray(word) + "\n";
    ASSERT_EQ(lang.KERNEL_Load(Write(NewFolder(), "units.lng", dynamic)), _OK);
    EXPECT_EQ(FormatBytes(1023), "1.023 Bytes");
    EXPECT_EQ(FormatSize(1536), "1.50 KB");
    EXPECT_EQ(FormatRate(1500), "1.50 Kbit");

    // Fewer texts leave the unit words alone.
    ASSERT_EQ(lang.KERNEL_Load(Write(NewFolder(), "short.lng", "[Dynamic]\n0=a\n")), _OK);
    EXPECT_EQ(FormatBytes(1), "1 Bytes");
}

// QImage::save creates no folders, so something must have been put into the folder with Write
// first. The extension in the name decides the image format.
QString WriteFlag(const QString& folder, const QString& name, QColor color)
{
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(color);
    const QString path = folder + name;
    image.save(path);
    return path;
}

TEST_F(LanguageTest, SearchAndMenu)
{
    const QString folder = NewFolder();
    // The files are written out of alphabetical order on purpose: the list is sorted by file name,
    // which puts a-german.lng at index 0.
    Write(folder, "b-english.lng", "[Language]\nName=English\nFlagIcon=en.png\n[Dynamic]\n0=Help\n");
    Write(folder, "a-german.lng", "[Language]\nName=Deutsch\nFlagIcon=de.png\n[Dynamic]\n0=Hilfe\n");
    Write(folder, "c-plain.lng", "[Dynamic]\n0=plain\n");
    Write(folder, "d-broken.lng", "[Language]\nName=Broken\nFlagIcon=missing.png\n");
    // The contents would pass for a language, so it is the extension that must keep this file out
    // of the list.
    Write(folder, "notes.txt", "[Language]\nName=Not a language\n");
    WriteFlag(folder, "en.png", Qt::blue);
    WriteFlag(folder, "de.png", Qt::red);

    lang.SetFolder(folder);
    QMenu menu;
    // CompileMenu has to remove this entry, otherwise the menu would hold five actions instead of
    // four.
    menu.addAction("stale entry");
    lang.CompileMenu(&menu);
    ASSERT_EQ(lang.Languages().size(), 4);
    EXPECT_EQ(lang.KERNEL_GetCaption(0), "Deutsch");
    EXPECT_EQ(lang.KERNEL_GetCaption(1), "English");
    EXPECT_EQ(lang.KERNEL_GetCaption(2), "unknown");
    EXPECT_EQ(lang.KERNEL_GetFile(1), folder + "b-english.lng");
    EXPECT_EQ(lang.KERNEL_GetCaption(4), "");
    // Flags are numbered as they load, German 0 and English 1. A language that names no icon and
    // one whose icon is missing both get -1, which leaves two flags for four languages.
    EXPECT_EQ(lang.Languages()[0].Icon, 0);
    EXPECT_EQ(lang.Languages()[2].Icon, -1);
    EXPECT_EQ(lang.Languages()[3].Icon, -1);
    EXPECT_EQ(lang.Flags().size(), 2);
    EXPECT_EQ(lang.Flags()[1].toImage().pixelColor(8, 8), QColor(Qt::blue));

    const QList<QAction*> actions = menu.actions();
    ASSERT_EQ(actions.size(), 4);
    EXPECT_EQ(actions[1]->text(), "English");
    EXPECT_FALSE(actions[1]->icon().isNull());
    EXPECT_TRUE(actions[2]->icon().isNull());

    EXPECT_EQ(lang.KERNEL_GetLangFile(), "");
    int changes = 0;
    lang.OnChange = [&] { ++changes; };
    // Triggering the action takes the same path as a click: the file is loaded, the event fires
    // once and the check mark moves.
    actions[0]->trigger();
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(lang.Text(0), "Hilfe");
    EXPECT_EQ(lang.Current(), 0);
    EXPECT_TRUE(actions[0]->isChecked());
    // The current language is found by its path, without case.
    ASSERT_EQ(lang.KERNEL_Load(folder + "./b-english.lng"), _OK);
    EXPECT_EQ(lang.Current(), 1);
    EXPECT_TRUE(actions[1]->isChecked());
    EXPECT_FALSE(actions[0]->isChecked());
    // The path is returned as the search listed it, without the "./" used for loading.
    EXPECT_EQ(lang.KERNEL_GetLangFile(), folder + "b-english.lng");
    // A new search keeps the current language.
    lang.CompileMenu(&menu);
    // The menu has just been rebuilt, so the pointers in actions, taken from the old one, must not
    // be used from here on.
    EXPECT_EQ(lang.Current(), 1);
    EXPECT_EQ(menu.actions().size(), 4);

    // Four is one past the last index. Both refused changes leave the loaded texts alone, as text
    // 0 shows.
    EXPECT_EQ(lang.KERNEL_Change(4), _ERROR);
    EXPECT_EQ(lang.KERNEL_Change(-1), _ERROR);
    EXPECT_EQ(lang.Text(0), "Help");
}

// Records the value handed to Translate, so the test can see that such a control gets it raw, with
// backslash and n still two characters, and has to split it by itself.
class SelfTranslating : public QWidget, public Translatable {
public:
    void Translate(const QString& value) override { received = value; }
    QString received;
};

TEST_F(LanguageTest, TranslatesFormsByControlKind)
{
    QWidget form;
    // The object name serves twice: as the section to read, and as the key within it that sets the
    // window title.
    form.setObjectName("OPTIONS");
    auto* label = new QLabel("old", &form);
    label->setObjectName("InfoLABEL");
    auto* button = new QPushButton("old", &form);
    button->setObjectName("OkBUTTON");
    auto* check = new QCheckBox("old", &form);
    check->setObjectName("HiddenCHECK");
    auto* radios = new QGroupBox("old", &form);
    radios->setObjectName("PriorityRADIO");
    // The radio buttons have no object names; their captions come from the later lines of the
    // group's value.
    auto* r1 = new QRadioButton("r1", radios);
    auto* r2 = new QRadioButton("r2", radios);
    auto* group = new QGroupBox("old", &form);
    group->setObjectName("PlainGROUP");
    auto* combo = new QComboBox(&form);
    combo->setObjectName("SortCOMBO");
    combo->addItems({"a", "b", "c"});
    // A choice other than the first is needed to show that refilling the list restores it.
    combo->setCurrentIndex(1);
    int choices = 0;  // an options combo applies every change of its choice
    QObject::connect(combo, &QComboBox::currentIndexChanged, &form, [&] { ++choices; });
    auto* edit = new QComboBox(&form);
    edit->setObjectName("ExeCOMBO");
    edit->setEditable(true);
    edit->setEditText("typed");
    auto* tree = new QTreeWidget(&form);
    tree->setObjectName("ProcessLIST");
    tree->setColumnCount(2);
    auto* table = new QTableWidget(1, 3, &form);
    table->setObjectName("ModeLIST");
    auto* bands = new QToolBox(&form);
    bands->setObjectName("BandsCOOL");
    bands->addItem(new QWidget, "b1");
    bands->addItem(new QWidget, "b2");
    auto* memo = new QPlainTextEdit(&form);
    memo->setObjectName("HelpMEMO");
    auto* tabs = new QTabWidget(&form);
    // The page is created without a parent because addTab hands it to the tab widget. Its own
    // object name, not that of the tabs, finds the tab's title.
    auto* page = new QWidget;
    page->setObjectName("GeneralSHEET");
    tabs->addTab(page, "old");
    auto* action = new QAction("old", &form);
    action->setObjectName("HelpMENU");
    auto* menu = new QMenu("old", &form);
    menu->setObjectName("LanguageMENU");
    auto* own = new SelfTranslating;
    // The class inherits no QWidget constructor that takes a parent, so it joins the form here and
    // is deleted with it.
    own->setParent(&form);
    own->setObjectName("OptionsTREE");
    auto* slider = new QSlider(&form);
    slider->setObjectName("LevelSLIDER");

    // In these literals \\n puts a backslash and an n into the file, while a plain \n ends the
    // line.
    const QString file = Write(NewFolder(), "forms.lng",
                               "[OPTIONS]\n"
                               "OPTIONS=Options\n"
                               "InfoLABEL=first\\nsecond\n"
                               "OkBUTTON=&OK\\n\n"
                               "NotThere=skipped\n"
                               "HiddenCHECK=&hidden\n"
                               "PriorityRADIO=Priority\\nHigh\\nLow\\nSurplus\n"
                               "PlainGROUP=Group\n"
                               "SortCOMBO=by name,\"by size, then name\"\n"
                               "ExeCOMBO=one,two\n"
                               "ProcessLIST=Name\\nCPU\\nSurplus\n"
                               "ModeLIST=Width\\nHeight\n"
                               "BandsCOOL=Top\n"
                               "HelpMEMO=line 1\\nline 2\n"
                               "GeneralSHEET=General\n"
                               "HelpMENU=&help\n"
                               "LanguageMENU=&language\n"
                               "OptionsTREE=raw\\nvalue\n"
                               "LevelSLIDER=ignored\n");
    // NotThere matches no control, and the result is still _OK.
    ASSERT_EQ(lang.TranslateForm(file, "OPTIONS"), _OK);

    EXPECT_EQ(form.windowTitle(), "Options");
    EXPECT_EQ(label->text(), "first\nsecond");
    // Buttons keep the backslash and n as they stand, unlike the label above, where they become a
    // line break.
    EXPECT_EQ(button->text(), "&OK\\n");
    EXPECT_EQ(check->text(), "&hidden");
    EXPECT_EQ(radios->title(), "Priority");
    // The first line of the value is the title and the rest go to the buttons in order; "Surplus"
    // has no button and is dropped.
    EXPECT_EQ(r1->text(), "High");
    EXPECT_EQ(r2->text(), "Low");
    EXPECT_EQ(group->title(), "Group");
    ASSERT_EQ(combo->count(), 2);
    EXPECT_EQ(combo->itemText(1), "by size, then name");
    EXPECT_EQ(combo->currentIndex(), 1);
    // Refilling would normally emit currentIndexChanged, so zero means the signals were held back
    // and no option was applied by a mere translation.
    EXPECT_EQ(choices, 0);
    EXPECT_EQ(edit->count(), 2);
    // For an editable combo the typed text survives, although the list below it is new.
    EXPECT_EQ(edit->currentText(), "typed");
    EXPECT_EQ(tree->headerItem()->text(0), "Name");
    EXPECT_EQ(tree->headerItem()->text(1), "CPU");
    // A surplus title must not add a third column to the tree.
    EXPECT_EQ(tree->columnCount(), 2);
    EXPECT_EQ(table->horizontalHeaderItem(1)->text(), "Height");
    // Two titles for three columns leave the last without a header item, so Qt falls back to the
    // column number.
    EXPECT_EQ(table->model()->headerData(2, Qt::Horizontal).toString(), "3");
    EXPECT_EQ(bands->itemText(0), "Top");
    EXPECT_EQ(bands->itemText(1), "b2");
    EXPECT_EQ(memo->toPlainText(), "line 1\nline 2");
    EXPECT_EQ(tabs->tabText(0), "General");
    EXPECT_EQ(action->text(), "&help");
    EXPECT_EQ(menu->title(), "&language");
    EXPECT_EQ(own->received, "raw\\nvalue");
    EXPECT_EQ(slider->objectName(), "LevelSLIDER");

    // The form by its widget, from the current language file.
    lang.KERNEL_Search(QFileInfo(file).absolutePath());
    ASSERT_EQ(lang.KERNEL_Load(file), _OK);
    // The load has already translated the form, so the title is spoiled first to make the next
    // call prove itself.
    form.setWindowTitle("changed");
    EXPECT_EQ(lang.TranslateForm(&form), _OK);
    EXPECT_EQ(form.windowTitle(), "Options");
}

TEST_F(LanguageTest, MissingFormsAreSkippedAndRootsLimitTheSearch)
{
    QWidget inside, outside;
    inside.setObjectName("IGNITE");
    outside.setObjectName("DESIGNER");
    auto* label = new QLabel(&inside);
    label->setObjectName("StepLABEL");
    const QString file = Write(NewFolder(), "roots.lng",
                               "[ABSENT]\nX=1\n[IGNITE]\nStepLABEL=Plugging\n[DESIGNER]\nDESIGNER=Designer\n");
    // Without roots set, the load finds both windows by name among the program's widgets and
    // passes over [ABSENT].
    ASSERT_EQ(lang.KERNEL_Load(file), _OK);
    EXPECT_EQ(label->text(), "Plugging");
    EXPECT_EQ(outside.windowTitle(), "Designer");

    lang.SetRoots({&inside});
    outside.setWindowTitle("kept");
    ASSERT_EQ(lang.KERNEL_Load(file), _OK);
    EXPECT_EQ(outside.windowTitle(), "kept");
    // No control under this root bears the name, which is an error here, whereas a whole section
    // skips unknown keys. A null root is refused in the same way.
    EXPECT_EQ(lang.KERNEL_Translate(&inside, "Nobody", "x"), _ERROR);
    EXPECT_EQ(lang.KERNEL_Translate(nullptr, "StepLABEL", "x"), _ERROR);
}

} // namespace
