// The settings store on a hive: paths, typed reads and their fallbacks,
// fonts, rectangles, the key stack, first run, subtree deletion, batches.
#include "hive.h"
#include "qm_lair.h"
#include "qstring_print.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cmath>
#include <limits>

using namespace sorvane;

namespace {

// Given without the leading backslash that FullPath shows; the hive finds the same keys either
// way.
const QString kProduct = QStringLiteral("Software\\Sorvane\\sorvane\\0.0.5");

// Sets an environment variable for one test and puts it back.
class EnvGuard {
public:
    // The initialiser list reads the old value before the body sets the new one. The name must
    // outlive the guard, as a literal does.
    EnvGuard(const char* name, const QString& value) : name_(name), old_(qgetenv(name)) { qputenv(name, value.toUtf8()); }
    ~EnvGuard() { qputenv(name_, old_); }

private:
    const char* name_;
    QByteArray old_;
};

class LairTest : public testing::Test {
protected:
    void SetUp() override { Configure(lair); }
    void Configure(_lair& l)
    {
        l.SetHive(hive);
        l.SetCompany("Sorvane");
        l.SetApp("sorvane");
        l.SetVer("0.0.5");
        l.SetFirstRunId("Sentinels");
        l.Loaded();
    }
    std::shared_ptr<Hive> hive = NewMemoryHive();
    _lair lair;
};

TEST_F(LairTest, PathAndDefaults)
{
    _lair fresh;
    EXPECT_EQ(fresh.Place(), LAIR_USER);
    EXPECT_EQ(fresh.Ver(), "0.0.1");
    lair.SetKey("Options\\TrayContainer");
    EXPECT_EQ(lair.FullPath(), "\\Software\\Sorvane\\sorvane\\0.0.5\\Options\\TrayContainer");
}

TEST_F(LairTest, TypedValuesRoundTripWithTheirEncodings)
{
    lair.SetKey("Options");
    ASSERT_EQ(lair.WriteString("Language", "/usr/share/sorvane/data/english.lng"), _OK);
    // As an int this is -1073741737; the store keeps the 32 bits, so the cast back gives
    // 0xC0000057 again.
    ASSERT_EQ(lair.WriteInteger("Hotkey", int(0xC0000057u)), _OK);
    ASSERT_EQ(lair.WriteInteger("Update", -250), _OK);
    ASSERT_EQ(lair.WriteBool("Visible", true), _OK);
    ASSERT_EQ(lair.WriteFloat("Scale", 1.5), _OK);
    ASSERT_EQ(lair.WriteFloat("Tiny", -2.5e-300), _OK);

    EXPECT_EQ(lair.ReadString("language", ""), "/usr/share/sorvane/data/english.lng");
    EXPECT_EQ(uint32_t(lair.ReadInteger("Hotkey", 0)), 0xC0000057u);
    EXPECT_LT(lair.ReadInteger("Hotkey", 0), 0);
    EXPECT_EQ(lair.ReadInteger("Update", 0), -250);
    EXPECT_TRUE(lair.ReadBool("Visible", false));
    EXPECT_EQ(lair.ReadFloat("Scale", 0), 1.5);
    EXPECT_EQ(lair.ReadFloat("Tiny", 0), -2.5e-300);
    EXPECT_FALSE(lair.FellBack());

    // What other programs and earlier runs see in the hive.
    const QString key = kProduct + "\\Options";
    EXPECT_EQ(hive->ReadValue(key, "Hotkey"), HiveValue::Dword(0xC0000057u));
    EXPECT_EQ(hive->ReadValue(key, "Visible"), HiveValue::Dword(1));
    // The eight bytes of the double 1.5, lowest byte first. The length is passed because the data
    // begins with zero bytes, which would end a plain C string at once.
    EXPECT_EQ(hive->ReadValue(key, "Scale"), HiveValue::Binary(QByteArray("\x00\x00\x00\x00\x00\x00\xf8\x3f", 8)));
    EXPECT_EQ(hive->ReadValue(key, "Language")->type, REG_SZ);
}

// A stored value is used only if its type fits the read. Text and numbers are not turned into each
// other, so the string "12" does not become the number 12.
TEST_F(LairTest, ReadsFallBackOnMissingOrMistypedValues)
{
    const QString key = kProduct + "\\K";
    hive->WriteValue(key, "text", HiveValue::String("12"));
    hive->WriteValue(key, "expand", HiveValue::ExpandString("$HOME/x"));
    hive->WriteValue(key, "five", HiveValue::Dword(5));
    hive->WriteValue(key, "short", HiveValue::Binary(QByteArray(4, '\1')));
    lair.SetKey("K");

    EXPECT_EQ(lair.ReadInteger("text", 7), 7);
    EXPECT_TRUE(lair.FellBack());
    EXPECT_EQ(lair.ReadString("expand", "d"), "$HOME/x");
    EXPECT_EQ(lair.ReadString("five", "d"), "d");
    EXPECT_TRUE(lair.ReadBool("five", false));
    EXPECT_TRUE(lair.ReadBool("missing", true));
    EXPECT_FALSE(lair.ReadBool("text", false));
    EXPECT_EQ(lair.ReadFloat("short", 2.5), 2.5);
    EXPECT_EQ(lair.ReadFloat("five", 2.5), 2.5);
    EXPECT_EQ(lair.ReadString("missing", "d"), "d");
    // Reading created nothing.
    lair.SetKey("Never\\Written");
    EXPECT_EQ(lair.ReadInteger("x", 3), 3);
    EXPECT_FALSE(hive->KeyExists(kProduct + "\\Never"));
}

TEST_F(LairTest, EmptyCompanyDisablesTheStoreWithoutTouchingIt)
{
    _lair off;
    off.SetHive(hive);
    off.SetApp("sorvane");
    off.Loaded();
    EXPECT_TRUE(off.FirstRun());
    EXPECT_FALSE(off.Open());
    EXPECT_EQ(off.WriteString("a", "b"), _ERROR);
    EXPECT_EQ(off.WriteInteger("a", 1), _ERROR);
    EXPECT_EQ(off.WriteFont("Font", {"Sans", 8, 1, 0}), _ERROR);
    EXPECT_EQ(off.WriteRect("R", {1, 2, 3, 4}), _ERROR);
    EXPECT_EQ(off.DeleteSubtree("\\Software"), _ERROR);
    EXPECT_EQ(off.ReadInteger("a", 9), 9);
    EXPECT_EQ(off.ReadString("a", "z"), "z");
    // The root of the shared memory hive is still empty, so none of the refused calls left even a
    // company key behind.
    EXPECT_TRUE(hive->SubKeys("").isEmpty());
}

TEST_F(LairTest, AHiveThatCannotOpenDisablesTheStoreForTheRun)
{
    // The machine hive below a path that cannot be a folder.
    const QString blocker = test::WriteScratchFile("blocker", "x");
    // The folder would have to lie below a plain file, which cannot be created whatever rights the
    // test runs with.
    EnvGuard dirs("XDG_CONFIG_DIRS", blocker + "/etc");
    _lair machine;
    machine.SetPlace(LAIR_SYSTEM);
    machine.SetCompany("Sorvane");
    machine.SetApp("sorvane");
    machine.Loaded();
    EXPECT_FALSE(machine.Open());
    EXPECT_EQ(machine.WriteInteger("a", 1), _ERROR);
    EXPECT_EQ(machine.ReadInteger("a", 4), 4);
    // Once failed, the root is not tried again in this run.
    ASSERT_TRUE(QFile::remove(blocker));
    // With the file gone the shared hive opens, yet the store still refuses: it keeps its own
    // failure and does not look again.
    EXPECT_TRUE(SharedHive(LAIR_SYSTEM));
    EXPECT_EQ(machine.WriteInteger("a", 1), _ERROR);
}

TEST_F(LairTest, KeyStack)
{
    EXPECT_EQ(lair.PopKey(), _ERROR);
    lair.SetKey("Options");
    EXPECT_EQ(lair.PopKey(), _ERROR);
    EXPECT_EQ(lair.Key(), "Options");

    lair.PushKey();
    lair.SetKey("Sentinels\\cpu");
    // Each push saves the key of that moment, so the pops below give back Sentinels\cpu first and
    // then Options.
    lair.PushKey();
    lair.SetKey(lair.Key() + "\\Speeders\\load");
    ASSERT_EQ(lair.WriteInteger("order", 0), _OK);
    EXPECT_EQ(lair.PopKey(), _OK);
    EXPECT_EQ(lair.Key(), "Sentinels\\cpu");
    EXPECT_EQ(lair.PopKey(), _OK);
    EXPECT_EQ(lair.Key(), "Options");
    // Written below cpu and load, found as CPU and Load: key names ignore case.
    EXPECT_TRUE(hive->KeyExists(kProduct + "\\Sentinels\\CPU\\Speeders\\Load"));
}

TEST_F(LairTest, KeyScopeRestoresTheKeyOnEveryWayOut)
{
    lair.SetKey("Options");
    // With leaveEarly the function returns while only the outer scope is open. Otherwise the inner
    // scope ends first and gives back the key that was current when it began.
    auto writeBelow = [this](const QString& key, bool leaveEarly) {
        LairKeyScope scope(lair);
        lair.SetKey(key);
        if (leaveEarly)
            return;
        LairKeyScope inner(lair);
        lair.SetKey(key + "\\Impulse");
        ASSERT_EQ(lair.WriteInteger("Style", 2), _OK);
    };
    writeBelow("Sentinels\\cpu", true);
    EXPECT_EQ(lair.Key(), "Options");
    writeBelow("Sentinels\\cpu", false);
    EXPECT_EQ(lair.Key(), "Options");
    EXPECT_TRUE(hive->KeyExists(kProduct + "\\Sentinels\\cpu\\Impulse"));
    // Each scope has taken its own saved key off again; a leftover would make this pop succeed.
    EXPECT_EQ(lair.PopKey(), _ERROR);  // nothing left on the stack
}

TEST_F(LairTest, Rectangles)
{
    lair.SetKey("Options\\Designer");
    // The last two numbers are the far edges, not a size: 10 + 400 = 410 and 20 + 300 = 320.
    const LairRect bounds{10, 20, 410, 320};
    ASSERT_EQ(lair.WriteRect("Bounds", bounds), _OK);
    EXPECT_EQ(lair.ReadRect("Bounds", {}), bounds);
    // Bounds.W holds the right edge 410 and not the width 400, so the name must not be taken at
    // its word.
    EXPECT_EQ(hive->ReadValue(kProduct + "\\Options\\Designer", "Bounds.W"), HiveValue::Dword(410));
    // QRect::right() would answer 409 here, one less than the edge stored, so the conversion has
    // to go by left plus width.
    EXPECT_EQ(LairRect::FromQRect(QRect(10, 20, 400, 300)), bounds);
    EXPECT_EQ(bounds.ToQRect(), QRect(10, 20, 400, 300));

    // Only half of a rectangle stored: the whole default.
    ASSERT_EQ(lair.WriteInteger("Half.X", 5), _OK);
    ASSERT_EQ(lair.WriteInteger("Half.Y", 6), _OK);
    const LairRect fallback{1, 2, 3, 4};
    EXPECT_EQ(lair.ReadRect("Half", fallback), fallback);
}

TEST_F(LairTest, Fonts)
{
    lair.SetKey("Sentinels\\cpu\\Speeders\\load");
    // Art is a set of bits, here 1 and 4, stored as 5. The color has its top bit set and is
    // negative as an int.
    const LairFont font{"DejaVu Sans", 7, 1 | 4, int(0x80000008u)};
    ASSERT_EQ(lair.WriteFont("Text Label", font), _OK);
    EXPECT_EQ(lair.Key(), "Sentinels\\cpu\\Speeders\\load");
    EXPECT_EQ(hive->ReadValue(kProduct + "\\Sentinels\\cpu\\Speeders\\load\\Text Label", "Art"), HiveValue::Dword(5));

    LairFont into;
    const LairFont fallback{"Fallback", 9, 0, 0};
    EXPECT_EQ(lair.ReadFont("text label", into, fallback), font);
    EXPECT_EQ(into, font);

    // A font missing "Art": the fallback, and the values read before it stay read.
    hive->DeleteValue(kProduct + "\\Sentinels\\cpu\\Speeders\\load\\Text Label", "Art");
    // The parts are read in the order Name, Size, Art. The first two replace Old and 1, then the
    // missing Art ends the read and 8 stays. Callers have to use the returned font, as this one
    // may be a mixture.
    LairFont partial{"Old", 1, 8, 3};
    EXPECT_EQ(lair.ReadFont("Text Label", partial, fallback), fallback);
    EXPECT_EQ(partial.Name, "DejaVu Sans");
    EXPECT_EQ(partial.Size, 7);
    EXPECT_EQ(partial.Art, 8);
    EXPECT_EQ(lair.Key(), "Sentinels\\cpu\\Speeders\\load");
}

TEST_F(LairTest, FirstRunUntilTheSentinelsKeyExists)
{
    EXPECT_TRUE(lair.FirstRun());
    EXPECT_FALSE(hive->KeyExists(kProduct));

    // Other keys below the product do not end the first run; only the one given to SetFirstRunId
    // does.
    hive->WriteValue(kProduct + "\\Options", "Update", HiveValue::Dword(1000));
    _lair second;
    Configure(second);
    EXPECT_TRUE(second.FirstRun());

    hive->CreateKey(kProduct + "\\sentinels");
    _lair third;
    third.SetKey("Options");  // the current key does not matter
    Configure(third);
    EXPECT_FALSE(third.FirstRun());
    EXPECT_EQ(third.Key(), "Options");
}

TEST_F(LairTest, DeleteSubtreeFromRootOrCurrentKey)
{
    lair.SetKey("Options");
    for (int n = 1; n <= 3; ++n) {
        lair.PushKey();
        lair.SetKey(QStringLiteral("Options\\TrayContainer\\%1").arg(n));
        ASSERT_EQ(lair.WriteInteger("Color", n), _OK);
        Discard(lair.PopKey(), "checked through its effect below");
    }
    ASSERT_EQ(lair.WriteInteger("Update", 1000), _OK);
    // Only direct children are listed and counted, so the keys 1 to 3 and their Color values do
    // not appear.
    EXPECT_EQ(lair.SubKeys(), QStringList{"TrayContainer"});
    EXPECT_EQ(lair.CountValues(), 1);

    // A path with a leading backslash is taken from the root of the hive, one without it from the
    // current key.
    EXPECT_EQ(lair.DeleteSubtree(lair.FullPath() + "\\TrayContainer"), _OK);
    EXPECT_FALSE(hive->KeyExists(kProduct + "\\Options\\TrayContainer"));
    EXPECT_EQ(lair.ReadInteger("Update", 0), 1000);

    EXPECT_EQ(lair.DeleteSubtree("\\Software\\Nothing\\There"), _OK);
    EXPECT_EQ(lair.DeleteSubtree("NotThere"), _OK);
    // The empty key is the product's own. From Options the next call would look for
    // Options\Options and delete nothing.
    lair.SetKey("");
    EXPECT_EQ(lair.DeleteSubtree("Options"), _OK);
    EXPECT_FALSE(lair.KeyExists("Options"));
    EXPECT_TRUE(hive->KeyExists(kProduct));
}

TEST(LairSharedHive, OneBatchCoversEveryStoreOfTheProcess)
{
    // No SetHive: both stores end up on the process's one user hive, which lives in a file.
    auto configure = [](_lair& l) {
        l.SetCompany("Sorvane");
        l.SetApp("sorvane");
        l.SetVer("0.0.5");
        l.SetKey("Options");
    };
    _lair engine, dialog;
    configure(engine);
    configure(dialog);
    ASSERT_EQ(engine.WriteInteger("Update", 1000), _OK);
    EXPECT_TRUE(QFileInfo::exists(UserHivePath()));

    ASSERT_EQ(engine.BeginBatch(), _OK);
    ASSERT_EQ(dialog.WriteInteger("Update", 250), _OK);
    ASSERT_EQ(engine.WriteBool("Visible", false), _OK);
    // Ending without commit answers _ERROR even when asked for. Update is 1000 again, and Visible,
    // first written inside the batch, is gone, so its default is read.
    EXPECT_EQ(engine.EndBatch(false), _ERROR);
    EXPECT_EQ(engine.ReadInteger("Update", 0), 1000);
    EXPECT_TRUE(engine.ReadBool("Visible", true));

    ASSERT_EQ(engine.BeginBatch(), _OK);
    ASSERT_EQ(dialog.WriteInteger("Update", 250), _OK);
    EXPECT_EQ(engine.EndBatch(true), _OK);
    // Opened again from the file, so the check sees what reached the disk and not what the shared
    // hive holds in memory.
    auto reopened = OpenFileHive(UserHivePath(), false);
    ASSERT_TRUE(reopened);
    EXPECT_EQ(reopened->ReadValue(kProduct + "\\Options", "Update"), HiveValue::Dword(250));
}

} // namespace
