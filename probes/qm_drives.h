// Drive speeders and their workers.
//
// `_sdrive` is the gauge of one drive: free space against size, the drive's
// icon, a notice while the drive does not answer, and its folder opened on a
// double click. A drive is a mount point (see platform/drives): the speeder's
// Name is the mount point, its nick defaults to the mount point's last
// component ("/" for the root), which fits the default nick box.
//
// Asking a drive for its space (statvfs) can block as long as the file system
// does — a network server that went away, a FUSE daemon that hangs — so a
// speeder may measure on a worker of its own, `_edrive`. The engine's drive
// thread mode decides which drives get one:
//   0 every drive, 1 none, 2 network drives and drives set "threaded";
// and whatever the mode, a network drive always gets one: the window thread
// never asks a network file system anything. The decision is taken when the
// sentinel gives the type and again at ignition, after the settings were
// loaded, so a stored "threaded" takes effect.
//
// The worker serves one command at a time; a command posted while it is busy
// is dropped and the next refresh posts again. A refresh never waits: it
// posts a measurement and shows the results of the previous one, which the
// worker handed to the window thread by a synchronous call. So the first
// refresh of a threaded drive shows the notice and the second its values.
//
// A worker is never killed. When its speeder goes, the worker is told to end
// and waited for a short, bounded time; one that is still inside its drive is
// left to end by itself when the drive answers (it then frees itself), and
// what it measured is dropped.
//
// The icon is the desktop theme's icon for the drive's kind (the engine's
// drive icon where the theme has none), drawn disabled while the drive does
// not answer. Making it touches no drive, so it is made on the window thread.
// After a medium change (the drive stops or starts answering) and for a new
// drive, the icon is compared with the shown one for a number of refreshes
// and redrawn when it differs.
#pragma once

#include "drives.h"
#include "qm_thread.h"
#include "sorv_speeders.h"

#include <QPixmap>

#include <functional>
#include <memory>
#include <string>

namespace sorvane {

class _sdrive;

// How a drive is asked for its space; GetDriveSpace (statvfs) unless a test
// puts a slow or failing drive in its place. Called on the window thread
// only for drives without a worker.
using DriveSpaceQuery = std::function<DriveSpace(const std::string& mountPoint)>;

// The engine's drive thread modes.
enum _threadeddrives : int {
    DRIVES_ALL_THREADED = 0,
    DRIVES_MAIN_THREAD = 1,
    DRIVES_NETWORK_THREADED = 2,
};
// Whether a drive of this type measures on a worker in a mode.
bool DriveNeedsWorker(int mode, _drivetype type, bool threaded);

// The command slot of a drive worker.
enum _edrivestate : int {
    EDRIVE_STARTING = 0,
    EDRIVE_KILL = 1,
    EDRIVE_DONE = 2,
    EDRIVE_IDLE = 3,
    EDRIVE_MEASURE = 4,
    EDRIVE_CHECK = 5,
};

class _edrive : public _thread {
public:
    // Created suspended; the work starts at Resume.
    explicit _edrive(DriveSpaceQuery query);
    ~_edrive() override;

    // The mount point the next command measures.
    void SetDrive(const std::string& drive);
    // Hands a command to an idle worker; _ERROR (the command dropped) when
    // the worker is busy, not started yet or ending.
    _result Post(int command);
    // Asks the worker to end; answers whether it could be woken.
    _result Shutdown();
    int State() const;

    // Ends the worker without waiting longer than a short bound (see the
    // header comment); the worker is gone for the caller either way.
    static void Release(_edrive* worker);

    // The results of the last measurement as the window thread holds them;
    // the only values the speeder reads. Published tells whether any came.
    bool PublishedOk = false;
    double PublishedFree = 0;
    double PublishedTotal = 0;
    bool Published = false;

protected:
    void Execute() override;

private:
    // The publish step, on the window thread.
    void SYNCHRO_Publish(bool ok, double free, double total, bool withValues);

    const DriveSpaceQuery query_;
    MUTEX lock_ = nullptr;
    EVENT wake_ = nullptr;
    int state_ = EDRIVE_STARTING;  // under lock_
    std::string drive_;            // under lock_
    bool exiting_ = false;         // under lock_: past its last wait
    bool released_ = false;        // window thread: results are dropped
};

class _sdrive : public _gspeeder {
    Q_OBJECT
public:
    explicit _sdrive(_sentinel* owner, DriveSpaceQuery query = GetDriveSpace);
    ~_sdrive() override;

    // The type given by the sentinel; decides whether the speeder gets a
    // worker (see the header comment).
    void SetDriveType(_drivetype type);
    _drivetype DriveType() const { return type_; }
    // The mount point: Name, the worker's drive, the first readiness check.
    void SetDrive(const std::string& mountPoint);
    const std::string& MountPoint() const { return mountPoint_; }

    bool Ready() const { return ready_; }
    bool Threaded() const { return threaded_; }
    void SetThreaded(bool threaded) { threaded_ = threaded; }
    _edrive* Worker() const { return worker_; }

    // Compares the icon with the shown one for the next refreshes.
    void StartIconCheck(int refreshes);
    bool IconCheck() const { return iconCheck_; }
    int IconCheckCount() const { return iconCheckCount_; }
    // The icon as it is shown, and as the drive's state asks for it now.
    const QPixmap& ShellIcon() const { return shellIcon_; }
    QPixmap CurrentIcon() const;
    QWidget* IconBox() const { return iconBox_; }

    // The drive went while the engine runs: one last sample with Free and
    // Total -1, so that the alert and the log see it go.
    void KERNEL_Vanished();

    // Double click on the gauge, the icon or the nick: the drive's folder
    // opens in the file manager.
    int KERNEL_OnHit(QWidget* control, QPoint point, int kind);

    void SaveOwnOptions(const QString& key, _lair& settings) override;
    void LoadOwnOptions(const QString& key, _lair& settings) override;
    void Ignite() override;
    void SetDisplayBounds(int left, int top, int width, int height) override;
    void RefreshVisibility() override;
    void SetDefaults() override;
    void OnLanguageChanged() override;
    void RefreshPulse(uint32_t elapsed) override;
    void RefreshIcon() override;
    QString HelpAnchor() const override { return QStringLiteral("_sdrive"); }

private:
    void DecideWorker();
    void ShowNoMedium();

    DriveSpaceQuery query_;
    _drivetype type_ = DRIVE_RAMDISK;
    std::string mountPoint_;
    bool ready_ = false;
    bool iconCheck_ = false;
    int iconCheckCount_ = 0;
    bool threaded_ = false;
    _edrive* worker_ = nullptr;  // owned; handed to _edrive::Release at the end
    QPixmap shellIcon_;
    QWidget* iconBox_;
};

// Whether two icons show the same picture.
bool SameIcon(const QPixmap& a, const QPixmap& b);

} // namespace sorvane
