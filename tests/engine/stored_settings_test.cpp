// Stored settings survive a load and a save unchanged: the fixtures hold the
// hives (as text) and the sequences of writes that the engine's options and
// the sentinels and speeders of the framework produced, and loading a
// fixture and saving it again must give the same hive and the same writes in
// the same order.
//
// With SORVANE_WRITE_FIXTURES set the tests write the fixtures instead (after
// a deliberate change of what is stored; review the difference).
#include "fake_engine.h"
#include "fake_platform.h"
#include "hive.h"
#include "hive_text.h"
#include "qm_drives.h"
#include "qm_impulse.h"
#include "qm_memory.h"
#include "qm_scpu.h"
#include "recording_hive.h"
#include "sorv_glider.h"
#include "sorv_main.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>

using namespace sorvane;
using namespace sorvane::test;

namespace {

const QString kBinMark = QStringLiteral("@BIN@");

QString FixturePath(const QString& name) { return SourceDir() + QStringLiteral("/tests/engine/fixtures/") + name; }
bool Writing() { return qEnvironmentVariableIsSet("SORVANE_WRITE_FIXTURES"); }

// The fixture pair of a scenario: hive text and write sequence.
struct Fixture {
    QString name;
    QString HiveText() const { return QString::fromUtf8(ReadFile(FixturePath(name + ".hive.txt"))).replace(kBinMark, BinDir()); }
    QStringList Writes() const
    {
        return QString::fromUtf8(ReadFile(FixturePath(name + ".writes.txt"))).replace(kBinMark, BinDir()).split(u'\n', Qt::SkipEmptyParts);
    }
    void Store(const QString& hiveText, const QStringList& writes) const
    {
        auto write = [](const QString& path, QString text) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
            file.write(text.replace(BinDir(), kBinMark).toUtf8());
        };
        write(FixturePath(name + ".hive.txt"), hiveText);
        write(FixturePath(name + ".writes.txt"), writes.join(u'\n') + u'\n');
    }
    // Fills the hive from the fixture (nothing when writing it).
    void Load(Hive& hive) const
    {
        if (Writing())
            return;
        QString error;
        ASSERT_TRUE(ImportHive(hive, HiveText(), &error)) << error.toStdString();
    }
    // The hive and the writes of the save, against the fixture.
    void Check(Hive& hive, const QStringList& writes) const
    {
        if (Writing()) {
            Store(ExportHive(hive), writes);
            return;
        }
        EXPECT_EQ(ExportHive(hive), HiveText());
        const QStringList expected = Writes();
        for (qsizetype k = 0; k < std::max(expected.size(), writes.size()); ++k)
            ASSERT_EQ(writes.value(k), expected.value(k)) << "write " << k << ": " << writes.value(k).toStdString() << " instead of " << expected.value(k).toStdString();
    }
};

// Runs the save into an emptied hive, recording it.
template <class Save>
QStringList RecordSave(RecordingHive& hive, Save save)
{
    hive.Inner().DeleteTree(QStringLiteral("Software"));
    hive.recording = true;
    save();
    hive.recording = false;
    return hive.changes;
}

} // namespace

// The engine's options, screen records, designer bounds and the sentinels
// without machine-dependent speeders (drives, processors, the system facts,
// addresses and network links differ between machines; drive and processor
// speeders are the next test's).
TEST(StoredSettings, EngineOptionsAndSentinelsLoadAndSaveUnchanged)
{
    const Fixture fixture{"engine"};
    auto hive = std::make_shared<RecordingHive>(NewMemoryHive());
    fixture.Load(hive->Inner());
    FakeKeyGrabber keys;
    FakeDisplayModes modes;
    FakeWindowShell shell;
    SorvaneInputs inputs;
    // drives, processors, this machine's facts and addresses, its network links
    inputs.UnpluggedSentinels = {0, 1, 5, 6, 13};
    TPULSE engine(inputs, EngineFolders::ForExecutable(BinDir() + "/sorvaned"), {&modes, &keys, &shell, hive});
    ASSERT_EQ(engine.Launch(), _OK);
    QCoreApplication::processEvents();
    if (Writing()) {
        auto* ram = qobject_cast<_sram*>(engine.KSentinels[0]->Speeders().front());
        ASSERT_NE(ram, nullptr);
        ram->FreeLevel = int64_t(1) << 30;  // the default follows this machine's memory
        EngineOptions& o = engine.Options;
        o.Update = 1500;
        o.Stick = 4;
        o.Lock = true;
        o.CronJobInterval = 7;
        o.TaskMenuSort = 2;
        _sentinel* memory = engine.KSentinels[0];
        _sentinel* fsr = engine.KSentinels[1];
        ASSERT_EQ(memory->Name, "Memory Sentinel");
        ASSERT_EQ(engine.ExchangeSentinels(memory, fsr), _OK);
        engine.GliderOf(memory)->move(300, 200);
        memory->SetSentinelOption({SENTINEL_HORIZONTAL}, true);
        memory->RearrangeMark = true;  // its speeders side by side, as loading lays them out
        memory->Resize();
        memory->RearrangeMark = false;
        memory->Transparency = 180;
        memory->SetBackColor(clTeal);
        engine.KSentinels[3]->HideSentinel();
        engine.KSentinels[4]->SetSentinelOption({SENTINEL_BORDER}, false);
    }
    const QStringList writes = RecordSave(*hive, [&] { ASSERT_EQ(engine.SaveOptions(), _OK); });
    fixture.Check(hive->Inner(), writes);
}

namespace {

// The window of a sentinel as a rectangle.
class StillWindow : public SentinelWindow {
public:
    QRect WindowBounds() const override { return bounds; }
    void SetWindowBounds(const QRect& r) override { bounds = r; }
    void ShowWindow() override {}
    void HideWindow() override {}
    QRect bounds{0, 0, 100, 50};
};

// A plain sentinel with a drive, a processor, a gauge and a text speeder,
// and a dynamic one whose speeders are re-created by their ClassID.
struct Sentinels {
    explicit Sentinels(bool withStoredSpeeders)
    {
        plain.SetGlider(&plainWindow);
        dynamic.SetGlider(&dynamicWindow);
        dynamic.Name = "Dynamic Sentinel";
        dynamic.Options.Add(SENTINEL_DYNAMIC);
        drive = new _sdrive(&plain, [](const std::string&) { return DriveSpace{true, 1, 2}; });
        drive->SetDriveType(DRIVE_FIXED);
        drive->SetDrive("/mnt/data");
        EXPECT_EQ(plain.AddSpeeder(drive), _OK);
        cpu = new _scpu(&plain);
        cpu->Name = "cpu 1";
        EXPECT_EQ(plain.AddSpeeder(cpu), _OK);
        gauge = new _gspeeder(&plain);
        gauge->Name = "gauge";
        EXPECT_EQ(plain.AddSpeeder(gauge), _OK);
        text = new ProbeSpeeder<_tspeeder>(&plain, "text");
        EXPECT_EQ(plain.AddSpeeder(text), _OK);
        if (withStoredSpeeders)
            for (const char* name : {"alpha", "beta"}) {
                auto* s = new ProbeSpeeder<_tspeeder>(&dynamic, name);
                s->ClassID = 7;
                EXPECT_EQ(dynamic.AddSpeeder(s), _OK);
            }
    }
    // Values other than the defaults wherever the classes store something.
    void Change()
    {
        plain.SetSentinelOption({SENTINEL_HORIZONTAL}, true);
        plain.Transparency = 200;
        plain.Opaque = false;
        plain.SetBackColor(clRed);
        plain.Glue = 2;
        plainWindow.bounds = QRect(40, 50, 300, 30);
        drive->SetThreaded(true);
        drive->SetNick("data");
        drive->NBX = 30;
        cpu->KERNEL_SetLimit(0, 40);
        cpu->KERNEL_SetColorLimit(2, clGreen);
        cpu->Gauge()->SetStyle(IMPULSE_OSCILLO);
        cpu->Gauge()->SetHistorySize(50);
        cpu->Gauge()->SetArt(cpu->Gauge()->Art().Add(IMPULSE_GRID).Remove(IMPULSE_GRID_DOTS).Remove(IMPULSE_SHADED));
        cpu->Gauge()->SetGridSpan(12);
        cpu->Gauge()->SetGridColor(clGray);
        cpu->Gauge()->SetFont(MakeFont("DejaVu Sans", 9, clYellow));
        gauge->TrayIndex = 1;
        gauge->TrayBarIndex = 0;
        gauge->Frequency = 5000;
        gauge->Options.Add(SPEEDER_HIDDEN).Add(SPEEDER_ALERTED).Remove(SPEEDER_NAMED);
        gauge->AlertID = 3;
        gauge->AlertAssert = "f<10";
        gauge->AlertSubj = "low";
        gauge->AlertMsg = "%n is low";
        gauge->SetNickFont(MakeFont("DejaVu Sans", 12, clMaroon, 1));
        text->SetTextFont(MakeFont("DejaVu Sans", 9, clNavy));
        text->Options.Add(SPEEDER_LOGGED);
        text->LogID = 2;
        text->LogEntry = "%n: %i";
        text->IconMuseum = 17;
        text->Priority = 1;
        dynamic.KERNEL_GetSpeeder(0)->SetNick("a");
        dynamic.KERNEL_GetSpeeder(1)->HorW = 80;
        dynamic.KERNEL_GetSpeeder(1)->VerH = 33;
    }
    void ForEach(const std::function<void(_sentinel&)>& f)
    {
        f(plain);
        f(dynamic);
    }

    StillWindow plainWindow, dynamicWindow;
    ProbeSentinel plain, dynamic;
    _sdrive* drive;
    _scpu* cpu;
    _gspeeder* gauge;
    _tspeeder* text;
};

} // namespace

TEST(StoredSettings, SentinelAndSpeederSettingsLoadAndSaveUnchanged)
{
    const Fixture fixture{"speeders"};
    FakeEngine engine;
    auto hive = std::make_shared<RecordingHive>(NewMemoryHive());
    fixture.Load(hive->Inner());
    _lair s;
    s.SetHive(hive);
    s.SetCompany("Sorvane");
    s.SetApp("sorvane");
    s.SetVer("0.0.5");
    s.Loaded();
    Sentinels sentinels(Writing());
    if (Writing())
        sentinels.Change();
    else
        sentinels.ForEach([&s](_sentinel& sentinel) {
            s.SetKey("Sentinels\\" + sentinel.Name);
            ASSERT_EQ(sentinel.LoadOptions(s.Key(), s), _OK);
        });
    ASSERT_EQ(sentinels.dynamic.SpeederCount(), 2);
    const QStringList writes = RecordSave(*hive, [&] {
        sentinels.ForEach([&s](_sentinel& sentinel) {
            s.SetKey("Sentinels\\" + sentinel.Name);
            sentinel.SaveOptions("Sentinels", s);
        });
    });
    fixture.Check(hive->Inner(), writes);
}
