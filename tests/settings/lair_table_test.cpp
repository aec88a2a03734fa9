// Settings tables: both walks follow the table (names, order, subkeys,
// conditions), defaults are the current value or the one the table gives,
// and a save answers its first failure without skipping the keys after it.
#include "hive.h"
#include "qm_lair_table.h"
#include "qstring_print.h"
#include "recording_hive.h"

#include <gtest/gtest.h>

using namespace sorvane;
using namespace sorvane::test;

namespace {

enum Mode : int { MODE_PLAIN = 0, MODE_BARS = 1, MODE_LINES = 2 };

// The owner that the table's entries read and set; its start values serve as the defaults of keys
// that give none of their own.
struct Panel {
    bool shown = true;
    uint32_t id = 7;
    Mode mode = MODE_PLAIN;
    int alpha = 100;
    QString title = QStringLiteral("cpu");
    double scale = 1.5;
    LairRect bounds{1, 2, 3, 4};
    LairFont face{QStringLiteral("Mono"), 9, 1, 0x102030};
    bool grid = false;
    int gridSpan = 10;
    int origin = 3;
    int written = 0;
    int setterCalls = 0;

    // Built once, on the first call. Its functions capture nothing and get the owner as a
    // parameter, so one table serves every Panel.
    static const LairTable<Panel>& Keys()
    {
        using K = LairKeys<Panel>;
        static const LairTable<Panel> table = {
            K::Bool(u"Shown", &Panel::shown),
            K::Int(u"ID", &Panel::id),
            K::Int(u"Mode", &Panel::mode),
            K::Int(u"Alpha", [](const Panel& p) { return p.alpha; },
                   [](Panel& p, int v) {
                       // Values out of range are pulled to the nearest end, 300 to 255 and -5 to
                       // 0; the count tells a test whether a load went through this setter at all.
                       p.alpha = std::clamp(v, 0, 255);
                       ++p.setterCalls;
                   })
                .Default(255),
            K::String(u"Title", &Panel::title).Under(u"Look"),
            K::Font(u"Face", &Panel::face).Under(u"Look"),
            K::Float(u"Scale", &Panel::scale),
            K::Rect(u"Bounds", &Panel::bounds),
            K::Int(u"GridSpan", &Panel::gridSpan).WriteWhen([](const Panel& p) { return p.grid; }),
            K::Bool(u"Grid", &Panel::grid),
            K::Int(u"Origin", &Panel::origin).DefaultOf([](const Panel& p) { return p.alpha + 1; }).ReadWhen([](const Panel& p) {
                // Asked when the walk reaches Origin. Shown stands first in the table, so a stored
                // false for it is already in the owner and blocks this read.
                return p.shown;
            }),
            K::Int(u"Written", [](const Panel& p) { return p.written; }),
        };
        return table;
    }
};

// The recorded lines carry the full path with its leading backslash, so this must match what the
// store passes to the hive letter for letter.
const QString kBase = QStringLiteral("\\Software\\Sorvane\\sorvane\\0.0.5\\Panels\\One");

class LairTableTest : public testing::Test {
protected:
    void SetUp() override
    {
        lair.SetHive(hive);
        lair.SetCompany("Sorvane");
        lair.SetApp("sorvane");
        lair.SetVer("0.0.5");
        lair.Loaded();
        lair.SetKey("Panels\\One");
    }
    std::shared_ptr<RecordingHive> hive = std::make_shared<RecordingHive>(NewMemoryHive());
    _lair lair;
};

TEST_F(LairTableTest, SaveWritesTheTableInOrderAndLoadReadsItBack)
{
    Panel saved;
    // All of these differ from the start values of a new Panel, so a field that the load leaves
    // alone cannot pass for one it read.
    saved.shown = false;
    saved.id = 0xfffffffe;
    saved.mode = MODE_LINES;
    saved.alpha = 40;
    saved.title = QStringLiteral("net");
    saved.scale = 0.25;
    saved.bounds = {-5, 6, 70, 80};
    saved.face = {QStringLiteral("Sans"), 12, 3, 0xff};
    // Opens the write condition of GridSpan, which comes before Grid in the table but looks at the
    // owner, not at the stored value.
    saved.grid = true;
    saved.gridSpan = 16;
    saved.origin = 9;
    saved.written = 5;

    hive->recording = true;
    EXPECT_EQ(SaveTable(lair, Panel::Keys(), saved), _OK);
    EXPECT_EQ(lair.Key(), "Panels\\One");
    // Values in table order; a subkey is entered and left where the table does.
    QStringList named;
    // A line looks like [key] "Shown"=dword:00000000; cut at the quotes, piece 0 is the key and
    // piece 1 the value name.
    for (const QString& change : hive->changes)
        named << change.section(u'"', 1, 1);
    // Twelve entries give eighteen names, since the font and the rectangle are stored as four
    // values each.
    EXPECT_EQ(named, QStringList({"Shown", "ID", "Mode", "Alpha", "Title", "Name", "Size", "Art", "Color", "Scale", "Bounds.X", "Bounds.Y", "Bounds.W", "Bounds.H",
                                  "GridSpan", "Grid", "Origin", "Written"}));
    // Index 4 is Title, the first value below Look, and index 9 is Scale, the first one after the
    // font. The closing bracket rules out a deeper key.
    EXPECT_TRUE(hive->changes[4].startsWith("[" + kBase + "\\Look]"));
    EXPECT_TRUE(hive->changes[9].startsWith("[" + kBase + "]"));

    Panel loaded;
    LoadTable(lair, Panel::Keys(), loaded);
    EXPECT_EQ(lair.Key(), "Panels\\One");
    EXPECT_EQ(loaded.shown, false);
    EXPECT_EQ(loaded.id, 0xfffffffeu);
    EXPECT_EQ(loaded.mode, MODE_LINES);
    EXPECT_EQ(loaded.alpha, 40);
    EXPECT_EQ(loaded.title, "net");
    EXPECT_EQ(loaded.scale, 0.25);
    EXPECT_EQ(loaded.bounds, saved.bounds);
    EXPECT_EQ(loaded.face, saved.face);
    EXPECT_EQ(loaded.grid, true);
    EXPECT_EQ(loaded.gridSpan, 16);
    EXPECT_EQ(loaded.origin, 3) << "read only while shown";
    EXPECT_EQ(loaded.written, 0) << "written, never read";
}

TEST_F(LairTableTest, ConditionsDecideWhatIsWrittenAndRead)
{
    Panel hidden;
    hidden.grid = false;
    hive->recording = true;
    ASSERT_EQ(SaveTable(lair, Panel::Keys(), hidden), _OK);
    for (const QString& change : hive->changes)
        EXPECT_FALSE(change.contains("\"GridSpan\"")) << change.toStdString();

    // A stored value under a read condition that holds is read.
    ASSERT_EQ(lair.WriteInteger("Origin", 42), _OK);
    // A new Panel has shown set, and so had the saved one, so the condition holds. 42 is neither
    // the start value 3 nor the computed default 101.
    Panel shown;
    LoadTable(lair, Panel::Keys(), shown);
    EXPECT_EQ(shown.origin, 42);
}

TEST_F(LairTableTest, MissingKeysFallBackToTheirDefaults)
{
    Panel p;
    p.alpha = 30;
    p.title = QStringLiteral("disk");
    p.face = {QStringLiteral("Serif"), 8, 0, 1};
    ASSERT_EQ(lair.WriteString("Mode", "two"), _OK); // of another type
    LoadTable(lair, Panel::Keys(), p);
    EXPECT_EQ(p.alpha, 255) << "fixed default";
    EXPECT_EQ(p.setterCalls, 1) << "a missing value is still set, to its default";
    // Alpha comes earlier in the walk and has already become 255, hence 255 + 1; the starting
    // alpha of 30 would have given 31.
    EXPECT_EQ(p.origin, 256) << "computed from the owner as it is when the key is read";
    EXPECT_EQ(p.mode, MODE_PLAIN);
    EXPECT_EQ(p.title, "disk") << "current value";
    EXPECT_EQ(p.gridSpan, 10);
}

TEST_F(LairTableTest, PartlyStoredFontKeepsTheCurrentFont)
{
    Panel p;
    lair.SetKey("Panels\\One\\Look\\Face");
    ASSERT_EQ(lair.WriteString("Name", "Other"), _OK);
    lair.SetKey("Panels\\One");
    const LairFont before = p.face;
    LoadTable(lair, Panel::Keys(), p);
    // One stored part is not mixed with the rest: the name Other without a size, art and color
    // counts as no font.
    EXPECT_EQ(p.face, before);
}

// Fails the writes of one value name.
class FailingHive : public RecordingHive {
public:
    using RecordingHive::RecordingHive;
    QString failing;
    bool WriteValue(const QString& key, const QString& name, const HiveValue& value) override
    {
        // The value is recorded and passed on first; only the answer is turned to false, so the
        // failing name still shows in changes.
        const bool written = RecordingHive::WriteValue(key, name, value);
        return name != failing && written;
    }
};

TEST(LairTableSave, AnswersTheFirstFailureAndWritesTheRest)
{
    auto hive = std::make_shared<FailingHive>(NewMemoryHive());
    _lair lair;
    lair.SetHive(hive);
    lair.SetCompany("Sorvane");
    lair.SetApp("sorvane");
    lair.Loaded();
    lair.SetKey("Panels\\One");
    hive->failing = QStringLiteral("Mode");
    hive->recording = true;
    EXPECT_NE(SaveTable(lair, Panel::Keys(), Panel{}), _OK);
    EXPECT_TRUE(hive->changes.last().contains("\"Written\"")) << "keys after the failure are still written";
    // The same store and hive then save cleanly, so one failed write does not block later saves.
    hive->failing.clear();
    EXPECT_EQ(SaveTable(lair, Panel::Keys(), Panel{}), _OK);
}

} // namespace
