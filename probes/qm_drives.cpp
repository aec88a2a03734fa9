/*
 * Measures the space of a mount point, on the window thread or on a worker, and shows it in a
 * gauge with an icon box laid over it. With a worker, RefreshPulse posts a command and sets an
 * event; Execute wakes, runs the query with the lock released and publishes through a synchronous
 * call, and a later RefreshPulse reads what was published. Command slot, mount point and exit flag
 * are shared under the worker's lock, while the published values and the released flag belong to
 * the window thread. The worker is created suspended and refuses commands until Ignite has resumed
 * it.
 */
#include "qm_drives.h"

#include "qm_error.h"
#include "qm_impulse.h"
#include "qm_lair.h"
#include "qm_texts.h"
#include "qm_trace.h"
#include "sorv_sentinels.h"

#include <QDesktopServices>
#include <QFile>
#include <QIcon>
#include <QPainter>
#include <QUrl>

#include <chrono>
#include <thread>

namespace sorvane {

namespace {

// How long the window thread waits for a worker that was told to end.
constexpr auto kReleaseWait = std::chrono::milliseconds(10);
// Refreshes of icon comparison after a medium change.
constexpr int kMediumIconChecks = 60;
// The language text shown for a drive that does not answer.

// The icon box: the drive's icon over the speeder's icon image. Clicks fall
// through to the icon image below.
class DriveIconBox : public QWidget {
public:
    DriveIconBox(QWidget* parent, const _sdrive* drive) : QWidget(parent), drive_(drive)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        resize(16, 16);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // The options are tested here as well as in RefreshVisibility, so a paint that comes
        // before the box is hidden draws nothing.
        if (drive_->Options.Has(SPEEDER_HIDDEN) || !drive_->Options.Has(SPEEDER_ICONED) || drive_->ShellIcon().isNull())
            return;
        QPainter(this).drawPixmap(0, 0, drive_->ShellIcon());
    }

private:
    const _sdrive* drive_;
};

// The theme's name for the icon of a drive kind.
const char* ThemeIconName(_drivetype type)
{
    // Kinds without a name of their own, such as the DRIVE_RAMDISK a speeder starts with, get the
    // hard disk icon.
    switch (type) {
    case DRIVE_REMOVABLE: return "drive-removable-media";
    case DRIVE_REMOTE: return "folder-remote";
    case DRIVE_CDROM: return "drive-optical";
    default: return "drive-harddisk";
    }
}

} // namespace

bool DriveNeedsWorker(int mode, _drivetype type, bool threaded)
{
    // Tested before the mode, so that DRIVES_MAIN_THREAD cannot put a network drive on the window
    // thread.
    if (type == DRIVE_REMOTE)
        return true;
    switch (mode) {
    case DRIVES_ALL_THREADED: return true;
    case DRIVES_MAIN_THREAD: return false;
    // Takes unknown modes too, which then act like DRIVES_NETWORK_THREADED: a local drive gets a
    // worker if it is set threaded.
    default: return threaded;
    }
}

bool SameIcon(const QPixmap& a, const QPixmap& b)
{
    // Two null icons count as the same, a null one and a drawn one as different.
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull();
    // Both are brought to one pixel format, so equal pictures stored in different formats match. A
    // difference in size settles the answer before the conversion.
    return a.size() == b.size() && a.toImage().convertToFormat(QImage::Format_ARGB32) == b.toImage().convertToFormat(QImage::Format_ARGB32);
}

// --- _edrive ------------------------------------------------------------------------

_edrive::_edrive(DriveSpaceQuery query) : query_(std::move(query))
{
    Discard(MutexCreate(lock_), "creating a mutex cannot fail");
    // A null wake_ marks the failure; Execute tests it before its first wait and gives up.
    if (EventCreate(wake_) != _OK) {
        wake_ = nullptr;
        TraceFatal(u"_edrive.Create: %p: could not create Event (%s)", static_cast<const void*>(this), LastErrorText());
    }
}

_edrive::~_edrive()
{
    // The thread has to end first, since Execute uses the event and the mutex up to its last
    // lines.
    TerminateAndWait();
    Discard(EventDestroy(wake_), "destroying what the constructor made cannot fail");
    Discard(MutexDestroy(lock_), "destroying what the constructor made cannot fail");
}

void _edrive::SetDrive(const std::string& drive)
{
    MutexGuard guard(lock_);
    drive_ = drive;
}

int _edrive::State() const
{
    MutexGuard guard(lock_);
    return state_;
}

_result _edrive::Post(int command)
{
    MutexGuard guard(lock_);
    // Refuses in the starting, kill and done states as well as during a command, so a post cannot
    // overwrite a pending kill.
    if (state_ != EDRIVE_IDLE)
        return _ERROR;
    state_ = command;
    return EventSignal(wake_);
}

_result _edrive::Shutdown()
{
    MutexGuard guard(lock_);
    Terminate();
    // Written without the idle test of Post, so it replaces a waiting or running command. The
    // signal wakes a worker that sleeps in EventWait.
    state_ = EDRIVE_KILL;
    Trace(40, u"_edrive.Shutdown: Drive %s: killing", drive_);
    return EventSignal(wake_);
}

void _edrive::Execute()
{
    std::string drive;
    {
        MutexGuard guard(lock_);
        drive = drive_;
        Trace(40, u"_edrive.Execute: Drive: %s: starting engine...", drive);
        if (!wake_) {
            TraceFatal(u"_edrive.Execute: %p: cannot start, because Event is not available", static_cast<const void*>(this));
            // Set on this way out too, so that Release can delete the worker rather than leave it
            // to free itself.
            exiting_ = true;
            return;
        }
        // Told to end before it ran: the command stays.
        if (state_ != EDRIVE_KILL)
            state_ = EDRIVE_IDLE;
    }
    for (;;) {
        int command;
        {
            // Finds a kill that came before the first wait or while the last command ran; the
            // worker then leaves without waiting again.
            MutexGuard guard(lock_);
            if (state_ == EDRIVE_KILL)
                break;
        }
        Discard(EventWait(wake_), "fails only without an event, which the constructor ensures");
        // Cleared before the slot is read. A Shutdown after this point signals anew, and its kill
        // stays in state_ for the test at the top of the loop.
        Discard(EventReset(wake_), "fails only without an event, which the constructor ensures");
        {
            MutexGuard guard(lock_);
            command = state_;
            drive = drive_;
        }
        switch (command) {
        case EDRIVE_KILL: break;
        case EDRIVE_IDLE: TraceAssert(false, u"_edrive.Execute: Drive %s: signalled in EDRIVE_IDLE state", drive); break;
        case EDRIVE_MEASURE:
        case EDRIVE_CHECK: {
            if (Terminated())
                break;
            // Runs without lock_, as the query may block for long; meanwhile the window thread can
            // still take the lock in Post, SetDrive and Shutdown.
            const DriveSpace space = query_(drive);
            const bool withValues = command == EDRIVE_MEASURE;
            // lock_ must not be held here: the window thread could be waiting for it in Post while
            // this call waits for the window thread. The call is synchronous, so the lambda may
            // refer to locals.
            Synchronize([&] { SYNCHRO_Publish(space.Ok, space.Free, space.Total, withValues); });
            break;
        }
        default: TraceAssert(false, u"_edrive.Execute: Drive %s: unknown command %d", drive, command); break;
        }
        MutexGuard guard(lock_);
        // Opens the slot for the next Post, but keeps a kill that arrived during the query, or the
        // loop would go back to waiting.
        if (state_ != EDRIVE_KILL)
            state_ = EDRIVE_IDLE;
    }
    // Release reads exiting_ under the same lock and decides who frees the worker. Nothing that
    // may block belongs after this point, because with exiting_ set Release deletes the worker and
    // waits for the thread.
    MutexGuard guard(lock_);
    state_ = EDRIVE_DONE;
    exiting_ = true;
    Trace(40, u"_edrive.Execute: Drive: %s: engine finished", drive);
}

void _edrive::SYNCHRO_Publish(bool ok, double free, double total, bool withValues)
{
    if (released_)
        return;  // a late result: its speeder is gone
    PublishedOk = ok;
    // EDRIVE_CHECK publishes the readiness alone and leaves the earlier figures, which are 0
    // before the first measurement.
    if (withValues) {
        PublishedFree = free;
        PublishedTotal = total;
    }
    Published = true;
}

void _edrive::Release(_edrive* worker)
{
    if (!worker)
        return;
    // Set before the loop below serves synchronous calls, so a result delivered there is dropped.
    worker->released_ = true;
    // A worker that was not resumed has no Execute to wait for and can be deleted at once.
    if (!worker->Started()) {
        delete worker;
        return;
    }
    Discard(worker->Shutdown(), "the worker ends on its own once told");
    const auto deadline = std::chrono::steady_clock::now() + kReleaseWait;
    // The worker may be blocked in Synchronize, waiting for this very thread; serving its calls
    // lets it go on and end. One that hangs in its drive uses up the 10 ms.
    while (!worker->Finished() && std::chrono::steady_clock::now() < deadline) {
        ServeWindowThreadCalls();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    bool leftAlone;
    std::string drive;
    {
        MutexGuard guard(worker->lock_);
        leftAlone = !worker->exiting_;
        drive = worker->drive_;
        // Read by the worker after its last lock: it frees itself at its end.
        if (leftAlone)
            worker->FreeOnTerminate = true;
    }
    if (leftAlone) {
        // The worker may be gone already: only the copies are used.
        Trace(2, u"_edrive.Release: Drive %s: still inside the drive, left to end by itself", drive);
        return;
    }
    delete worker;  // past its last wait: the thread ends at once
}

// --- _sdrive ------------------------------------------------------------------------

_sdrive::_sdrive(_sentinel* owner, DriveSpaceQuery query)
    : _gspeeder(owner), query_(std::move(query)), iconBox_(Adopt(new DriveIconBox(owner, this)))
{
    Options.Add(SPEEDER_METERS).Remove(SPEEDER_ICON_CHOICE);
    Unsupported.Add(SPEEDER_ICON_CHOICE);
    OnHit = [this](QWidget* control, QPoint point, int kind) { return KERNEL_OnHit(control, point, kind); };
}

_sdrive::~_sdrive()
{
    Trace(10, u"_sdrive.Destroy: %s", Name);
    if (worker_) {
        Trace(10, u"_sdrive.Destroy: killing %s thread...", Name);
        // Not a plain delete, whose wait for the thread has no bound while the drive does not
        // answer.
        _edrive::Release(worker_);
        worker_ = nullptr;
    }
}

void _sdrive::SetDriveType(_drivetype type)
{
    type_ = type;
    DecideWorker();
}

void _sdrive::DecideWorker()
{
    const int mode = Engine<EngineInputs>() ? Engine<EngineInputs>()->ThreadedDrives() : DRIVES_NETWORK_THREADED;
    // A worker once made is kept, even if type or setting no longer ask for one, so repeated calls
    // are harmless.
    if (worker_ || !DriveNeedsWorker(mode, type_, threaded_))
        return;
    worker_ = new _edrive(query_);
    worker_->SetDrive(mountPoint_);
}

void _sdrive::SetDrive(const std::string& mountPoint)
{
    mountPoint_ = mountPoint;
    Name = QFile::decodeName(QByteArray::fromStdString(mountPoint));
    const qsizetype slash = Name.lastIndexOf(u'/');
    // A nick already set is kept. "/media/usb" gives "usb"; for "/" nothing follows the slash, so
    // the whole name is used.
    if (Nick.isEmpty())
        Nick = slash >= 0 && slash + 1 < Name.size() ? Name.mid(slash + 1) : Name;
    if (worker_) {
        worker_->SetDrive(mountPoint_);
        Discard(worker_->Post(EDRIVE_CHECK), "a busy worker drops the command; the next refresh posts again");  // dropped until the worker runs
        // Unknown until the worker has published; RefreshPulse then turns it true.
        ready_ = false;
    } else {
        const DriveSpace space = query_(mountPoint_);
        ready_ = space.Ok;
        Free = ready_ ? space.Free : -1;
        Total = ready_ ? space.Total : -1;
    }
    if (type_ == DRIVE_CDROM)
        Options.Add(SPEEDER_STASIS);
    RefreshIcon();
    RefreshLabels();
}

void _sdrive::StartIconCheck(int refreshes)
{
    // A count of zero or less ends a comparison in progress.
    iconCheck_ = refreshes > 0;
    iconCheckCount_ = refreshes;
}

QPixmap _sdrive::CurrentIcon() const
{
    const QIcon::Mode mode = ready_ ? QIcon::Normal : QIcon::Disabled;
    const QIcon themed = QIcon::fromTheme(QLatin1String(ThemeIconName(type_)));
    if (!themed.isNull())
        return themed.pixmap(QSize(16, 16), mode);
    const QPixmap museum = Engine<EngineIcons>() ? Engine<EngineIcons>()->MuseumIcon(IconMuseum) : QPixmap();
    // A ready drive gets the engine's icon as it is; otherwise QIcon makes the disabled look from
    // it.
    if (museum.isNull() || ready_)
        return museum;
    return QIcon(museum).pixmap(QSize(16, 16), mode);
}

void _sdrive::RefreshIcon()
{
    shellIcon_ = CurrentIcon();
    // This schedules a paint; the box reads shellIcon_ when the paint runs.
    iconBox_->update();
}

void _sdrive::KERNEL_Vanished()
{
    Free = -1;
    Total = -1;
    // Called directly, because RefreshPulse would ask the drive again and overwrite the -1 values.
    KL_RefreshPulse();
}

int _sdrive::KERNEL_OnHit(QWidget* control, QPoint point, int kind)
{
    Trace(10, u"_sdrive.KERNEL_OnHit(%p,%d,%d,%d): \"%s\": <-", static_cast<const void*>(control), point.x(), point.y(), kind, Name);
    const bool ownControl = control && (control == Gauge() || control == IconControl() || control == iconBox_ || control == NickLabel());
    // Other hits answer _OK. A double click on one of the four controls answers _CANCEL, even when
    // the file manager could not be opened.
    if (kind != HIT_DOUBLE_CLICK || !ownControl)
        return _OK;
    Trace(10, u"_sdrive.KERNEL_OnHit: opening the file manager: \"%s\"", Name);
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(Name)))
        TraceAssert(false, u"_sdrive.KERNEL_OnHit: \"%s\": %s", Name, LastErrorText());
    return _CANCEL;
}

void _sdrive::SaveOwnOptions(const QString&, _lair& settings) 
{
    Discard(settings.WriteBool(QStringLiteral("threaded"), threaded_), kWriteTraced);
}

void _sdrive::LoadOwnOptions(const QString&, _lair& settings) { threaded_ = settings.ReadBool(QStringLiteral("threaded"), threaded_); }

void _sdrive::Ignite()
{
    _gspeeder::Ignite();
    IconMuseum = 2;
    DecideWorker();
    // Commands posted before this point, as by SetDrive, were refused in the EDRIVE_STARTING
    // state.
    if (worker_) {
        worker_->SetDrive(mountPoint_);
        worker_->Resume();
    }
}

void _sdrive::SetDisplayBounds(int left, int top, int width, int height)
{
    _gspeeder::SetDisplayBounds(left, top, width, height);
    // Placed after the base class has laid out the icon control, whose position it copies, and
    // raised so that the control does not cover it.
    iconBox_->setGeometry(IconControl()->x(), IconControl()->y(), 16, 16);
    iconBox_->raise();
}

void _sdrive::RefreshVisibility()
{
    iconBox_->setVisible(!Options.Has(SPEEDER_HIDDEN) && Options.Has(SPEEDER_ICONED));
    _gspeeder::RefreshVisibility();
}

void _sdrive::SetDefaults()
{
    _gspeeder::SetDefaults();
    IconMuseum = 2;
}

void _sdrive::OnLanguageChanged()
{
    _gspeeder::OnLanguageChanged();
    RefreshPulse(0);
}

void _sdrive::ShowNoMedium()
{
    ShowNotice(Engine<EngineTexts>() ? Engine<EngineTexts>()->LanguageText(kTextNoMedium) : QString());
    SetFreeText(QString());
    SetTotalText(QString());
}

void _sdrive::RefreshPulse(uint32_t elapsed)
{
    bool ok;
    if (worker_) {
        // The values read below come from an earlier command. They need no lock, since
        // SYNCHRO_Publish runs on this same thread.
        Discard(worker_->Post(EDRIVE_MEASURE), "a busy worker drops the command; the next refresh posts again");
        ok = worker_->PublishedOk;
        Free = worker_->PublishedFree;
        Total = worker_->PublishedTotal;
    } else {
        const DriveSpace space = query_(mountPoint_);
        ok = space.Ok;
        Free = space.Free;
        Total = space.Total;
    }
    // Kept in a variable because ready_ changes below, while the labels can be filled again only
    // after the base refresh.
    const bool cameBack = ok && !ready_;
    // The refresh that first sees the drive gone still goes through the base class, with
    // SPEEDER_NO_VALUES set; the following ones end in the notice branch.
    if (!ok && ready_) {
        ready_ = false;
        Options.Add(SPEEDER_NO_VALUES);
        Trace(2, u"_sdrive.RefreshPulse: \"%s\": the drive stopped answering", Name);
        StartIconCheck(kMediumIconChecks);
    } else if (cameBack) {
        ready_ = true;
        Options.Remove(SPEEDER_NO_VALUES);
        Trace(2, u"_sdrive.RefreshPulse: \"%s\": the drive answers again", Name);
        StartIconCheck(kMediumIconChecks);
    } else if (!ok) {
        ShowNoMedium();
        KL_RefreshPulse();
        return;
    }
    if (iconCheck_) {
        if (!SameIcon(CurrentIcon(), shellIcon_))
            RefreshIcon();
        // A start with 60 covers this refresh and the next 59 that get this far.
        if (--iconCheckCount_ <= 0)
            iconCheck_ = false;
    }
    _gspeeder::RefreshPulse(elapsed);
    if (cameBack) {
        // The value labels were emptied while the drive did not answer.
        ShowFree();
        ShowTotal();
    }
}

} // namespace sorvane
