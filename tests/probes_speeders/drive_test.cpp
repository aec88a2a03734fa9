// Drive speeders over fake drives: values, the notice and the icon across a
// medium change, opening the folder, which drives get a worker, a drive that
// hangs; the Drive sentinel over fixture mount tables.
#include "fake_drives.h"
#include "fake_engine.h"
#include "perf_fixture.h"
#include "qm_format.h"
#include "qm_impulse.h"
#include "qm_system.h"
#include "qm_units.h"
#include "sorv_drive_kind.h"
#include "test_support.h"

#include <QDesktopServices>
#include <QUrl>

#include <gtest/gtest.h>

#include <atomic>

namespace sorvane::test {
namespace {

// Receives the URLs the program asks the desktop to open.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    // The handler is set for the whole process and Qt finds "Open" by name at run time, so the
    // method must stay Q_INVOKABLE and keep that name.
    UrlCatcher() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "Open"); }
    // Taken back here because Qt would otherwise keep a pointer to a destroyed object for later
    // file URLs.
    ~UrlCatcher() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    Q_INVOKABLE void Open(const QUrl& url) { urls << url; }
    QList<QUrl> urls;
};

// Writes "name free total" for every log entry.
class ValueCalculator : public SpeederCalculator {
public:
    // Compile reads through this pointer, so a speeder has to be set before an entry is compiled.
    void SetCurrentSpeeder(_speeder* speeder) override { current = speeder; }
    bool Assert(const QString&) override { return false; }
    _result Compile(const QString&, QString& compiled) override
    {
        // The entry text is ignored, and the casts cut fractions: a drive with 5 free of 10 gives
        // "/media/usb 5 10", one without values "/media/usb -1 -1". The "\r" seen in the logged
        // lines is not added here.
        compiled = Format(u"%s %d %d", current->Name, int(current->Free), int(current->Total));
        return _OK;
    }
    _speeder* current = nullptr;
};

class RecordingLog : public LogSink {
    Q_OBJECT
public:
    // The same number is the index in engine.logs and the argument of AttachLog in the sentinel
    // test; the three have to agree.
    uint32_t LogID() const override { return 9; }
    void WriteEntry(const QString& line) override { lines << line; }
    QStringList lines;
};

// Speeders are added by hand to a plain sentinel, so no mount table is involved. The sentinel is
// declared last and therefore destroyed first, while the engine and the fake drives still exist.
struct DriveTest : ::testing::Test {
    FakeEngine engine;
    std::shared_ptr<FakeDrives> drives = std::make_shared<FakeDrives>();
    _sentinel sentinel{nullptr};

    // Makes a speeder and hands it to the sentinel; tests remove it with KillSpeeder and do not
    // delete it. The type may already create a worker, so engine.threadedDrives must be set before
    // this call.
    _sdrive* MakeDrive(const std::string& mountPoint, _drivetype type)
    {
        auto* drive = new _sdrive(&sentinel, QueryOf(drives));
        drive->SetDriveType(type);
        drive->SetDrive(mountPoint);
        EXPECT_EQ(sentinel.AddSpeeder(drive), _OK);
        return drive;
    }
    void IgniteAndStart()
    {
        sentinel.SignalSpeeders(SIGNAL_IGNITE);
        sentinel.SignalSpeeders(SIGNAL_APPEAR);
    }
};

TEST_F(DriveTest, ValuesNoticeAndIconAcrossAMediumChange)
{
    // Without a worker the drive is asked inside Refresh itself, so the results can be checked as
    // soon as it returns, with no ServeUntil.
    engine.threadedDrives = DRIVES_MAIN_THREAD;
    drives->Set("/media/usb", 25, 100);
    _sdrive* drive = MakeDrive("/media/usb", DRIVE_REMOVABLE);
    EXPECT_EQ(drive->Name, "/media/usb");
    EXPECT_EQ(drive->Nick, "usb");
    EXPECT_EQ(drive->Worker(), nullptr);
    EXPECT_TRUE(drive->Ready());
    IgniteAndStart();

    drive->Refresh(1000);
    EXPECT_EQ(drive->Free, 25);
    EXPECT_EQ(drive->Total, 100);
    // 25 free of 100 leaves 75 used; further down, 30 free gives 70.
    EXPECT_EQ(drive->Gauge()->Progress(), 75u);  // the used share
    EXPECT_EQ(drive->FreeLabel()->text(), FormatSize(25));
    EXPECT_EQ(drive->TotalLabel()->text(), FormatSize(100));
    // Kept as a value, to be compared with the icon after the failure and again after the return.
    const QPixmap readyIcon = drive->ShellIcon();
    ASSERT_FALSE(readyIcon.isNull());
    EXPECT_FALSE(drive->IconCheck());

    // The drive stops answering: values go, the icon is watched and changes.
    drives->Fail("/media/usb");
    // The refresh that finds the failure drops the values and starts the icon watch; the notice is
    // checked only after the next one.
    drive->Refresh(1000);
    EXPECT_FALSE(drive->Ready());
    EXPECT_TRUE(drive->Options.Has(SPEEDER_NO_VALUES));
    EXPECT_TRUE(drive->IconCheck());
    EXPECT_EQ(drive->IconCheckCount(), 59);
    EXPECT_FALSE(SameIcon(drive->ShellIcon(), readyIcon));
    EXPECT_TRUE(SameIcon(drive->ShellIcon(), drive->CurrentIcon()));

    // While it does not answer it shows the notice instead of values.
    drive->Refresh(1000);
    EXPECT_TRUE(drive->Options.Has(SPEEDER_NOTICE));
    EXPECT_EQ(drive->Gauge()->Text(), "<4>");
    EXPECT_TRUE(drive->FreeLabel()->text().isEmpty());
    EXPECT_TRUE(drive->TotalLabel()->text().isEmpty());

    // It answers again: values, labels and the icon come back.
    drives->Set("/media/usb", 30, 100);
    // A single good refresh clears both flags and fills the labels again.
    drive->Refresh(1000);
    EXPECT_TRUE(drive->Ready());
    EXPECT_FALSE(drive->Options.Has(SPEEDER_NO_VALUES));
    EXPECT_FALSE(drive->Options.Has(SPEEDER_NOTICE));
    EXPECT_EQ(drive->Gauge()->Progress(), 70u);
    EXPECT_EQ(drive->FreeLabel()->text(), FormatSize(30));
    EXPECT_EQ(drive->TotalLabel()->text(), FormatSize(100));
    EXPECT_TRUE(SameIcon(drive->ShellIcon(), readyIcon));

    // The icon watch lasts 60 refreshes from the change.
    EXPECT_EQ(drive->IconCheckCount(), 59);
    // These 58 refreshes bring the count from 59 to 1, so the watch is still on; the one after the
    // loop ends it.
    for (int i = 0; i < 58; ++i)
        drive->Refresh(1000);
    EXPECT_TRUE(drive->IconCheck());
    drive->Refresh(1000);
    EXPECT_FALSE(drive->IconCheck());
}

TEST_F(DriveTest, KindsAndNames)
{
    engine.threadedDrives = DRIVES_MAIN_THREAD;
    // Only "/" gets an answer. The CD drive is unknown to the fake, which returns an empty
    // DriveSpace for it, hence not ready.
    drives->Set("/", 1, 2);
    _sdrive* root = MakeDrive("/", DRIVE_FIXED);
    _sdrive* cd = MakeDrive("/media/cdrom", DRIVE_CDROM);
    // The nick is the last part of the mount point, as "usb" for "/media/usb"; the root has no
    // such part and keeps "/".
    EXPECT_EQ(root->Nick, "/");
    EXPECT_FALSE(root->Options.Has(SPEEDER_STASIS));
    EXPECT_TRUE(cd->Options.Has(SPEEDER_STASIS));  // read-only media: stasis colours
    EXPECT_FALSE(cd->Ready());
    // -1 stands for "no value", so that it differs from a full drive with 0 free.
    EXPECT_EQ(cd->Free, -1);
    EXPECT_EQ(cd->Total, -1);
    EXPECT_TRUE(root->Unsupported.Has(SPEEDER_ICON_CHOICE));
    EXPECT_TRUE(root->Options.Has(SPEEDER_METERS));
    EXPECT_EQ(root->IconMuseum, 2);
}

TEST_F(DriveTest, DoubleClickOpensTheDriveFolder)
{
    engine.threadedDrives = DRIVES_MAIN_THREAD;
    // The space in the name checks that the path is turned into a proper file URL.
    drives->Set("/media/my disk", 1, 2);
    _sdrive* drive = MakeDrive("/media/my disk", DRIVE_REMOVABLE);
    IgniteAndStart();
    // Has to exist before the first hit, or the URLs would go to the real desktop.
    UrlCatcher catcher;

    // _CANCEL comes back from the hits that open the folder, _OK from those that do not. The
    // gauge, the nick label and the icon make the three URLs expected below.
    EXPECT_EQ(drive->OnHit(drive->Gauge(), {3, 4}, HIT_DOUBLE_CLICK), _CANCEL);
    EXPECT_EQ(drive->OnHit(drive->NickLabel(), {}, HIT_DOUBLE_CLICK), _CANCEL);
    drive->KERNEL_OnIconDblClick();
    EXPECT_EQ(drive->OnHit(drive->FreeLabel(), {}, HIT_DOUBLE_CLICK), _OK);
    EXPECT_EQ(drive->OnHit(drive->Gauge(), {}, HIT_CLICK), _OK);
    ASSERT_EQ(catcher.urls.size(), 3);
    for (const QUrl& url : catcher.urls)
        EXPECT_EQ(url, QUrl::fromLocalFile(QStringLiteral("/media/my disk")));
}

// Each case looks for a worker twice: once after the type is set, and again after the stored
// settings are restored and the speeder ignited. A network drive has its worker from the start in
// every mode.
TEST_F(DriveTest, ThreadModesDecideWhichDrivesGetAWorker)
{
    const struct {
        int mode;
        _drivetype type;
        bool storedThreaded;
        bool workerAtType, workerAtIgnition;
    } cases[] = {
        {DRIVES_ALL_THREADED, DRIVE_FIXED, false, true, true},
        {DRIVES_ALL_THREADED, DRIVE_REMOTE, false, true, true},
        {DRIVES_MAIN_THREAD, DRIVE_FIXED, true, false, false},
        {DRIVES_MAIN_THREAD, DRIVE_REMOTE, false, true, true},  // never on the window thread
        {DRIVES_NETWORK_THREADED, DRIVE_FIXED, false, false, false},
        {DRIVES_NETWORK_THREADED, DRIVE_REMOTE, false, true, true},
        {DRIVES_NETWORK_THREADED, DRIVE_CDROM, true, false, true},  // "threaded" is loaded after the type
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " type " << c.type << " threaded " << c.storedThreaded);
        // Set before MakeDrive, since setting the type already consults the mode.
        engine.threadedDrives = c.mode;
        // The key is the path given to RestoreAndIgnite plus the mount point; the stored value is
        // found only if the two match.
        engine.settings.SetKey(QStringLiteral("Drives\\Speeders\\/mnt/x"));
        Discard(engine.settings.WriteBool(QStringLiteral("threaded"), c.storedThreaded), "checked through its effect below");
        drives->Set("/mnt/x", 1, 2);
        _sdrive* drive = MakeDrive("/mnt/x", c.type);
        EXPECT_EQ(drive->Worker() != nullptr, c.workerAtType);
        drive->RestoreAndIgnite(QStringLiteral("Drives\\Speeders"));
        // Threaded() gives the stored choice, not whether a worker exists: a fixed drive in
        // DRIVES_MAIN_THREAD answers true here and still has none.
        EXPECT_EQ(drive->Threaded(), c.storedThreaded);
        EXPECT_EQ(drive->Worker() != nullptr, c.workerAtIgnition);
        if (drive->Worker()) {
            EXPECT_TRUE(drive->Worker()->Started());
        }
        // Removed so that the next case can use the same mount point and settings key.
        EXPECT_EQ(sentinel.KillSpeeder(drive), _OK);
    }
    EXPECT_GT(drives->WindowThreadQueries(), 0);  // the unthreaded ones
}

TEST_F(DriveTest, AHangingDriveNeverBlocksTheWindowThreadAndItsWorkerIsNeverKilled)
{
    engine.threadedDrives = DRIVES_ALL_THREADED;
    drives->Set("/mnt/slow", 40, 100);
    // The gate is closed before the speeder exists, so no worker query can slip through early.
    drives->Hold();
    _sdrive* drive = MakeDrive("/mnt/slow", DRIVE_FIXED);
    _edrive* worker = drive->Worker();
    ASSERT_NE(worker, nullptr);
    EXPECT_EQ(worker->Post(EDRIVE_MEASURE), _ERROR);  // not started: dropped
    IgniteAndStart();
    // Waiting must go on serving the workers' calls to the window thread, which is why this is not
    // a plain sleep.
    ASSERT_TRUE(ServeUntil([&] { return worker->State() == EDRIVE_IDLE; }));

    // The first refresh posts a measurement and shows the notice: nothing is
    // published yet. The drive holds the worker.
    drive->Refresh(1000);
    EXPECT_TRUE(drive->Options.Has(SPEEDER_NOTICE));
    // Only once the worker is known to be inside the query is the next Post sure to meet a busy
    // worker.
    ASSERT_TRUE(drives->WaitUntilInside());
    EXPECT_EQ(worker->Post(EDRIVE_MEASURE), _ERROR);  // busy: dropped
    // Reaching the checks below shows that refreshing returns while the drive is still held.
    for (int i = 0; i < 3; ++i)
        drive->Refresh(1000);
    EXPECT_TRUE(drive->Options.Has(SPEEDER_NOTICE));
    EXPECT_FALSE(drive->Ready());

    // The drive answers: the result reaches the speeder on the next refresh.
    drives->Open();
    // Idle alone would not prove that a result was published, so both are awaited.
    ASSERT_TRUE(ServeUntil([&] { return worker->Published && worker->State() == EDRIVE_IDLE; }));
    drive->Refresh(1000);
    EXPECT_TRUE(drive->Ready());
    EXPECT_EQ(drive->Free, 40);
    EXPECT_EQ(drive->Total, 100);
    EXPECT_FALSE(drive->Options.Has(SPEEDER_NOTICE));
    // Without this wait the worker could still be busy at the next Refresh, whose measurement
    // would be dropped, and nothing would be held inside the gate.
    ASSERT_TRUE(ServeUntil([&] { return worker->State() == EDRIVE_IDLE; }));  // that refresh's measurement

    // The drive hangs again and its speeder goes meanwhile: the window
    // thread does not wait for the drive, the worker is left alive, and
    // when the drive answers its result is dropped and the worker ends.
    drives->Hold();
    drive->Refresh(1000);
    // The speeder must go while its worker is inside the query, which is the case under test.
    ASSERT_TRUE(drives->WaitUntilInside());
    EXPECT_EQ(sentinel.KillSpeeder(drive), _OK);
    EXPECT_EQ(drives.use_count(), 2);  // the test's and the worker's
    drives->Open();
    // The worker's query holds a share of the fake drives, so the count falling to 1 shows that it
    // has let go. The worker pointer itself is not used after KillSpeeder.
    EXPECT_TRUE(ServeUntil([&] { return drives.use_count() == 1; }));
    EXPECT_EQ(drives->WindowThreadQueries(), 0);
    // A worker's query is counted once it has passed the gate, so at least the two that were held
    // are included.
    EXPECT_GE(drives->WorkerQueries(), 2);
}

// --- the Drive sentinel over fixture mount tables -----------------------------------------

std::string FixtureRoot()
{
    // The running number gives every fixture its own directory, so the tables of one test do not
    // reach another.
    static std::atomic<int> next{0};
    return (ScratchDir() + QStringLiteral("/drives%1").arg(next++)).toStdString();
}

// The sentinel is made in Start and not in the constructor, because the mount table has to be
// written first. It is declared after the engine, drives and fixture, so it is destroyed before
// them.
struct DriveSentinelTest : ::testing::Test {
    FakeEngine engine;
    std::shared_ptr<FakeDrives> drives = std::make_shared<FakeDrives>();
    PerfFixture fixture{FixtureRoot()};
    std::unique_ptr<_drivessentinel> sentinel;
    const QString key = QStringLiteral("Sentinels\\Drive Sentinel");

    static constexpr const char* kRoot = "1 0 8:1 / / rw - ext4 /dev/sda1 rw\n";
    static constexpr const char* kStick = "2 1 8:17 / /media/usb rw,nosuid - vfat /dev/sdb1 rw\n";

    DriveSentinelTest()
    {
        // The device numbers have to match the 8:1 and 8:17 fields of kRoot and kStick, which tie
        // a mount to its block device.
        fixture.AddBlockDevice(8, 1, "sda", "sda1", false);
        fixture.AddBlockDevice(8, 17, "sdb", "sdb1", true);
        drives->Set("/", 50, 200);
        // The stick can answer from the start; whether it has a speeder depends on the mount table
        // alone.
        drives->Set("/media/usb", 5, 10);
    }
    void Start(const std::string& mountinfo)
    {
        fixture.SetMountinfo(mountinfo);
        sentinel = std::make_unique<_drivessentinel>(nullptr, DriveRoots{fixture.Roots().proc, fixture.Roots().sys}, QueryOf(drives));
        sentinel->Init();
        engine.settings.SetKey(key);
        Discard(sentinel->LoadOptions(key, engine.settings), "checked through its effect below");
        sentinel->SignalSpeeders(SIGNAL_IGNITE);
        sentinel->SignalSpeeders(SIGNAL_APPEAR);
    }
    // Moves the store's current key as a side effect. "(none)" tells a setting that is not there
    // from one stored empty.
    QString Stored(const QString& mountPoint, const QString& name)
    {
        engine.settings.SetKey(key + QStringLiteral("\\Speeders\\") + mountPoint);
        return engine.settings.ReadString(name, QStringLiteral("(none)"));
    }
};

TEST_F(DriveSentinelTest, DrivesComeGoAndComeBackWithTheirSettings)
{
    ValueCalculator calculator;
    RecordingLog log;
    engine.calculator = &calculator;
    engine.logs[9] = &log;

    Start(kRoot);
    ASSERT_EQ(sentinel->SpeederCount(), 1);
    EXPECT_EQ(sentinel->FindDrive("/")->DriveType(), DRIVE_FIXED);
    // The table is unchanged, so this tick makes no speeder and asks for no collect.
    Discard(sentinel->RefreshPulse(1000), "checked through its effect below");
    EXPECT_EQ(sentinel->SpeederCount(), 1);
    EXPECT_EQ(engine.collects, 0);

    // A stick is plugged in: its speeder is made, restored and running.
    fixture.SetMountinfo(std::string(kRoot) + kStick);
    // One tick does it all: it finds the new mount, makes and ignites the speeder and measures it,
    // so 5 and 10 are there when it returns.
    Discard(sentinel->RefreshPulse(1000), "checked through its effect below");
    ASSERT_EQ(sentinel->SpeederCount(), 2);
    _sdrive* stick = sentinel->FindDrive("/media/usb");
    ASSERT_NE(stick, nullptr);
    EXPECT_EQ(stick->DriveType(), DRIVE_REMOVABLE);
    EXPECT_EQ(stick->Stage, SPEEDER_IGNITED);
    EXPECT_FALSE(stick->Options.Has(SPEEDER_STOPPED));
    EXPECT_EQ(stick->Free, 5);
    EXPECT_EQ(stick->Total, 10);
    EXPECT_TRUE(stick->IconCheck());
    EXPECT_EQ(engine.collects, 1);
    EXPECT_EQ(engine.shifts, 1);

    // These changes are made on the running speeder only; what is read from the store after the
    // pull was written when the drive went.
    stick->SetNick(QStringLiteral("stick"));
    stick->HorW = 77;
    stick->SetThreaded(true);
    stick->AttachLog(9);
    stick->Options.Add(SPEEDER_LOGGED);
    stick->LogEntry = QStringLiteral("entry");

    // It is pulled: its settings are stored, the log sees it go, it goes.
    fixture.SetMountinfo(kRoot);
    Discard(sentinel->RefreshPulse(1000), "checked through its effect below");
    ASSERT_EQ(sentinel->SpeederCount(), 1);
    EXPECT_EQ(sentinel->FindDrive("/media/usb"), nullptr);
    ASSERT_FALSE(log.lines.isEmpty());
    // The values are taken away before the last entry, so the log ends with -1 -1 and not with the
    // 5 and 10 measured earlier.
    EXPECT_EQ(log.lines.back(), "/media/usb -1 -1\r");
    EXPECT_EQ(Stored("/media/usb", "Nick"), "stick");
    engine.settings.SetKey(key + QStringLiteral("\\Speeders\\/media/usb"));
    EXPECT_EQ(engine.settings.ReadInteger(QStringLiteral("HorW"), 0), 77);
    EXPECT_TRUE(engine.settings.ReadBool(QStringLiteral("threaded"), false));
    // One collect for the coming and one for the going.
    EXPECT_EQ(engine.collects, 2);

    // It comes back with its old settings.
    fixture.SetMountinfo(std::string(kRoot) + kStick);
    Discard(sentinel->RefreshPulse(1000), "checked through its effect below");
    // Looked up again because the old pointer belonged to the speeder that was removed.
    stick = sentinel->FindDrive("/media/usb");
    ASSERT_NE(stick, nullptr);
    EXPECT_EQ(stick->GetNick(), "stick");
    EXPECT_EQ(stick->HorW, 77);
    EXPECT_TRUE(stick->Threaded());
    EXPECT_NE(stick->Worker(), nullptr);  // mode 2 with "threaded"
    EXPECT_EQ(stick->Log(), &log);

    // The same mount point with another kind is a new drive.
    const int logged = int(log.lines.size());
    // Still two speeders afterwards: the root and the network drive that took the stick's place in
    // the same tick.
    fixture.SetMountinfo(std::string(kRoot) + "3 1 0:45 / /media/usb rw - nfs4 nas:/x rw\n");
    Discard(sentinel->RefreshPulse(1000), "checked through its effect below");
    ASSERT_EQ(sentinel->SpeederCount(), 2);
    stick = sentinel->FindDrive("/media/usb");
    ASSERT_NE(stick, nullptr);
    EXPECT_EQ(stick->DriveType(), DRIVE_REMOTE);
    EXPECT_NE(stick->Worker(), nullptr);
    // Searched for and not taken as the last line, since the new speeder may log in the same tick.
    EXPECT_TRUE(log.lines.mid(logged).contains("/media/usb -1 -1\r"));  // the old one's last sample
}

TEST_F(DriveSentinelTest, MountsThatAreNoDrivesChangeNothing)
{
    Start(kRoot);
    // Had these two mounts been taken for drives, the count would be 3.
    fixture.SetMountinfo(std::string(kRoot) + "4 1 0:22 /proc rw - proc proc rw\n5 1 0:23 / /run/user/1 rw - tmpfs tmpfs rw\n");
    Discard(sentinel->RefreshPulse(1000), "checked through its effect below");
    EXPECT_EQ(sentinel->SpeederCount(), 1);
    EXPECT_EQ(engine.collects, 0);
}

} // namespace
} // namespace sorvane::test

#include "drive_test.moc"
