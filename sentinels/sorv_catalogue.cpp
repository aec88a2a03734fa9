/*
 * Defines the built-in sentinel kinds and the table that creates them by name. Most kinds are only
 * a constructor that fills in name, caption, icon and options. The drive sentinel does more: at
 * each pulse it compares the mounted drives with its speeders, removes those that left and adds
 * those that came. The processor sentinel owns one data source that its speeders share, and
 * chooses which processors to update. The alert and log sentinels find one of their speeders'
 * sinks by its id.
 */
#include "sorv_catalogue.h"

#include "qm_heart.h"
#include "qm_lair.h"
#include "qm_scpu.h"
#include "qm_trace.h"

namespace sorvane {

namespace {
// Name, caption text, icon and the option bits a kind adds to the border.
void Describe(_sentinel& s, const char* name, int caption, int icon, _sentinelart options = {})
{
    // The options are added to those the base constructor has set, not put in their place, so this
    // has to run after the base is built.
    s.Name = QString::fromLatin1(name);
    s.CaptionText = caption;
    s.IconIndex = icon;
    s.Options.Add(options);
}
} // namespace

_memsentinel::_memsentinel(QWidget* o) : _sentinel(o) { Describe(*this, "Memory Sentinel", 122, 1); }
_fsrsentinel::_fsrsentinel(QWidget* o) : _sentinel(o) { Describe(*this, "FSR Sentinel", 123, 3, {SENTINEL_SPEEDER_ENGINE}); }
_audiosentinel::_audiosentinel(QWidget* o) : _sentinel(o) { Describe(*this, "Audio Sentinel", 124, 6, {SENTINEL_DYNAMIC}); }
_syssentinel::_syssentinel(QWidget* o) : _sentinel(o) { Describe(*this, "System Sentinel", 125, 10); }
_ipsentinel::_ipsentinel(QWidget* o) : _sentinel(o) { Describe(*this, "IP Sentinel", 221, 12); }
_ntsentinel::_ntsentinel(QWidget* o) : _sentinel(o)
{
    Describe(*this, "NT Sentinel", 134, 36, {SENTINEL_SPEEDER_ENGINE, SENTINEL_DYNAMIC});
}
_processsentinel::_processsentinel(QWidget* o) : _sentinel(o)
{
    Describe(*this, "Process Sentinel", 136, 42, {SENTINEL_SPEEDER_ENGINE, SENTINEL_DYNAMIC});
}
_alertsentinel::_alertsentinel(QWidget* o) : _sentinel(o)
{
    Describe(*this, "Alert Sentinel", 222, 44, {SENTINEL_NO_PULSE, SENTINEL_DYNAMIC});
}
_logsentinel::_logsentinel(QWidget* o) : _sentinel(o)
{
    Describe(*this, "Log Sentinel", 223, 45, {SENTINEL_NO_PULSE, SENTINEL_DYNAMIC});
}
_mailsentinel::_mailsentinel(QWidget* o) : _sentinel(o) { Describe(*this, "Mail Sentinel", 130, 13, {SENTINEL_DYNAMIC}); }
_fssentinel::_fssentinel(QWidget* o) : _sentinel(o) { Describe(*this, "File System Sentinel", 132, 30, {SENTINEL_DYNAMIC}); }
_lansentinel::_lansentinel(QWidget* o) : _sentinel(o) { Describe(*this, "LAN Sentinel", 128, 20, {SENTINEL_SPEEDER_ENGINE}); }
_netsentinel::_netsentinel(QWidget* o) : _sentinel(o) { Describe(*this, "Net Sentinel", 126, 12, {SENTINEL_DYNAMIC}); }
_kernelsentinel::_kernelsentinel(QWidget* o) : _sentinel(o)
{
    Describe(*this, "Kernel Sentinel", 127, 4, {SENTINEL_SPEEDER_ENGINE, SENTINEL_HIDDEN});
}
_rassentinel::_rassentinel(QWidget* o) : _lansentinel(o)
{
    // The network sentinel's constructor ran first: only name, caption,
    // icon and the hidden bit differ.
    Name = QStringLiteral("RAS Sentinel");
    CaptionText = 129;
    IconIndex = 23;
    // Add keeps the SENTINEL_SPEEDER_ENGINE bit that the base class constructor has set.
    Options.Add(SENTINEL_HIDDEN);
}
_alarmsentinel::_alarmsentinel(QWidget* o) : _sentinel(o) { Describe(*this, "Alarm Sentinel", 131, 26, {SENTINEL_DYNAMIC}); }
_mbmsentinel::_mbmsentinel(QWidget* o) : _sentinel(o)
{
    Describe(*this, "Motherboard Sentinel", 135, 37, {SENTINEL_SPEEDER_ENGINE, SENTINEL_DYNAMIC});
}
_desktopsentinel::_desktopsentinel(QWidget* o) : _sentinel(o) { Describe(*this, "Desktop Sentinel", 133, 31, {SENTINEL_DYNAMIC}); }
_svsentinel::_svsentinel(QWidget* o) : _sentinel(o)
{
    Describe(*this, "Sorvane Sentinel", 164, 43, {SENTINEL_DYNAMIC, SENTINEL_HIDDEN});
}

// --- drives -------------------------------------------------------------------------------

namespace {
// Refreshes of icon comparison for a drive that came while the engine runs.
constexpr int kNewDriveIconChecks = 10;
} // namespace

// Only stores the roots and the space query; the drives are first read in PlugSpeeders.
_drivessentinel::_drivessentinel(QWidget* o, DriveRoots roots, DriveSpaceQuery query)
    : _sentinel(o), watch_(std::move(roots)), query_(std::move(query))
{
    Describe(*this, "Drive Sentinel", 120, 2);
}

_drivessentinel::~_drivessentinel() = default;

// Returns null if the speeder is refused. The drive enters mounts_ only after it was added, so a
// refused one is not taken for present and is tried again when RefreshPulse next sees a change.
_sdrive* _drivessentinel::AddDrive(const Drive& drive)
{
    auto* speeder = new _sdrive(this, query_);
    // Type and mount point are set before AddSpeeder, which thus receives a speeder that already
    // stands for its drive.
    speeder->SetDriveType(drive.Type);
    speeder->SetDrive(drive.MountPoint);
    if (AddSpeeder(speeder) != _OK) {
        delete speeder;
        return nullptr;
    }
    mounts_[drive.MountPoint] = drive.Type;
    return speeder;
}

// Compares the mount point exactly and returns null if no speeder has it. The speeder stays owned
// by the sentinel.
_sdrive* _drivessentinel::FindDrive(const std::string& mountPoint) const
{
    for (_speeder* s : Speeders())
        if (auto* drive = qobject_cast<_sdrive*>(s); drive && drive->MountPoint() == mountPoint)
            return drive;
    return nullptr;
}

void _drivessentinel::PlugSpeeders()
{
    // The result is ignored here: at the start the whole list is wanted, changed or not.
    watch_.Refresh();
    for (const Drive& drive : watch_.Drives())
        AddDrive(drive);
}

// Does its work only when the watch reports a change. Drives that left are removed first, then new
// ones are added. A mount point whose type changed counts as both: its old speeder is stored,
// killed and erased from mounts_, and the second loop then finds it missing and makes a new one.
_result _drivessentinel::RefreshPulse(uint32_t elapsed)
{
    if (watch_.Refresh()) {
        std::map<std::string, _drivetype> now;
        for (const Drive& drive : watch_.Drives())
            now.emplace(drive.MountPoint, drive.Type);
        // The type is compared as well as the path, so another kind of drive at the same mount
        // point does not inherit the old speeder.
        auto gone = [&now](const std::string& mountPoint, _drivetype type) {
            const auto found = now.find(mountPoint);
            return found == now.end() || found->second != type;
        };
        const QString speedersKey = Key + QStringLiteral("\\Speeders");
        // Without an engine there are no settings to position, and the push and the pop are both
        // left out.
        _lair* settings = Engine() ? &Engine()->Settings() : nullptr;
        if (settings)
            settings->PushKey();
        bool changed = false;
        // Runs backwards because killing a speeder moves the later ones down. With three speeders,
        // killing index 1 moves index 2 to 1, which has been visited already; a forward walk would
        // skip it.
        for (int i = SpeederCount() - 1; i >= 0; --i) {
            auto* drive = qobject_cast<_sdrive*>(KERNEL_GetSpeeder(i));
            if (!drive || !gone(drive->MountPoint(), drive->DriveType()))
                continue;
            Trace(10, u"_drivessentinel.RefreshPulse: drive gone: \"%s\"", drive->Name);
            // A name that cannot be a settings key is not stored.
            drive->StoreAndShutdown(IsValidSpeederName(drive->Name) ? speedersKey : QString());
            drive->KERNEL_Vanished();
            // The mount point is read from the speeder, so this has to come before the kill.
            mounts_.erase(drive->MountPoint());
            Discard(KillSpeederByIndex(i), "the index comes from the walk over this sentinel's speeders");
            changed = true;
        }
        for (const Drive& drive : watch_.Drives()) {
            // After the loop above, mounts_ holds just the drives that kept their speeder, so
            // whatever is missing from it is new.
            if (mounts_.count(drive.MountPoint))
                continue;
            _sdrive* speeder = AddDrive(drive);
            if (!speeder)
                continue;
            Trace(10, u"_drivessentinel.RefreshPulse: drive came: \"%s\"", speeder->Name);
            // Reads from the same key the leaving drives are stored under, so a drive that comes
            // back under its old name can find its settings again.
            speeder->RestoreAndIgnite(IsValidSpeederName(speeder->Name) ? speedersKey : QString());
            speeder->StartIconCheck(kNewDriveIconChecks);
            changed = true;
        }
        if (settings)
            Discard(settings->PopKey(), "balanced with the PushKey above");
        if (changed) {
            // The neighbours to move are collected before the size changes and shifted after it.
            // RearrangeMark is set only for the Resize between the two steps.
            if (Engine())
                Engine()->CollectShiftableSentinels(this);
            RearrangeMark = true;
            Resize();
            RearrangeMark = false;
            if (Engine())
                Engine()->ShiftSentinels(this);
        }
    }
    // The base class runs in either case, and only after the set of speeders is settled.
    return _sentinel::RefreshPulse(elapsed);
}

// --- processors ---------------------------------------------------------------------------

_cpusentinel::_cpusentinel(QWidget* o, PerfDataSource* source) : _sentinel(o), heart_(std::make_unique<_heart>(source))
{
    Describe(*this, "CPU Sentinel", 121, 0, {SENTINEL_SPEEDER_ENGINE});
}

_cpusentinel::~_cpusentinel()
{
    // The speeders refer to the heart: they go first.
    KillSpeeders();
}

// Makes one speeder for each processor the heart counts. The names start at 1 while the heart's
// index starts at 0, so "cpu 1" reads processor 0.
void _cpusentinel::PlugSpeeders()
{
    for (int n = 0; n < heart_->Total(); ++n) {
        auto* speeder = new _scpu(this);
        speeder->Name = Format(u"cpu %d", n + 1);
        // Hands over a plain pointer: the sentinel keeps the ownership, which is why its
        // destructor removes the speeders first.
        speeder->SetHeart(heart_.get(), n);
        if (AddSpeeder(speeder) != _OK)
            delete speeder;
    }
}

// With a speeder given, only its processor is updated, and a speeder of another class is an error.
// Without one, all processors on the common pulse are updated together. The result returned is the
// heart's, not the base class's.
_result _cpusentinel::KERNEL_RefreshEngine(_speeder* speeder, uint32_t elapsed)
{
    Discard(_sentinel::KERNEL_RefreshEngine(speeder, elapsed), "speeders show their own failures");
    if (speeder) {
        auto* cpu = qobject_cast<_scpu*>(speeder);
        return cpu ? heart_->UpdateCPU(elapsed, cpu->Processor()) : _ERROR;
    }
    // Collects the processors of speeders whose Frequency is 0; the others are left out of the
    // common update. With frequencies 0, 500 and 0 on processors 0, 1 and 2, the vector holds 0
    // and 2.
    _cpuvector pulse = _cpuvector::None();
    for (_speeder* s : Speeders())
        if (auto* cpu = qobject_cast<_scpu*>(s); cpu && cpu->Frequency == 0)
            pulse.Add(cpu->Processor());
    heart_->SetCPUVector(pulse);
    return heart_->Update(elapsed);
}

// --- alerts and logs ----------------------------------------------------------------------

AlertSink* _alertsentinel::FindAlert(uint32_t id, int& index) const
{
    // Looks through the speeders in order and returns the first match, with its position in index.
    // A speeder that is no AlertOwner, or owns no alert at the moment, is passed over.
    for (int k = 0; k < SpeederCount(); ++k) {
        auto* owner = dynamic_cast<AlertOwner*>(Speeders()[size_t(k)]);
        if (AlertSink* alert = owner ? owner->OwnedAlert() : nullptr; alert && alert->AlertID() == id) {
            index = k;
            return alert;
        }
    }
    // An unknown id gives -1 together with the null pointer, so the caller can test either.
    index = -1;
    return nullptr;
}

LogSink* _logsentinel::FindLog(uint32_t id, int& index) const
{
    // Works like FindAlert, but over the speeders that are LogOwners; index is again the position
    // among all speeders, not among the logs.
    for (int k = 0; k < SpeederCount(); ++k) {
        auto* owner = dynamic_cast<LogOwner*>(Speeders()[size_t(k)]);
        if (LogSink* log = owner ? owner->OwnedLog() : nullptr; log && log->LogID() == id) {
            index = k;
            return log;
        }
    }
    index = -1;
    return nullptr;
}

namespace {
// A constructor has no address that a table could hold, so this wraps each one in a plain function
// of a common type. The new object is returned to the caller.
template <class K>
_sentinel* Make(QWidget* owner)
{
    return new K(owner);
}
} // namespace

const std::array<SentinelKind, SENTINEL_KIND_COUNT>& InternalSentinelTable()
{
    // Built at the first call and kept until the program ends, so references to its entries stay
    // valid. The names repeat those set by the constructors above and must be changed together
    // with them. One entry too many does not compile, but one too few leaves an empty entry at the
    // end, so SENTINEL_KIND_COUNT has to follow the list.
    static const std::array<SentinelKind, SENTINEL_KIND_COUNT> table = {{
        {"Drive Sentinel", 0, Make<_drivessentinel>},
        {"CPU Sentinel", 0, Make<_cpusentinel>},
        {"Memory Sentinel", 0, Make<_memsentinel>},
        {"FSR Sentinel", 0, Make<_fsrsentinel>},
        {"Audio Sentinel", 0, Make<_audiosentinel>},
        {"System Sentinel", 0, Make<_syssentinel>},
        {"IP Sentinel", 0, Make<_ipsentinel>},
        {"NT Sentinel", 7, Make<_ntsentinel>},
        {"Process Sentinel", 7, Make<_processsentinel>},
        {"Alert Sentinel", 0, Make<_alertsentinel>},
        {"Log Sentinel", 0, Make<_logsentinel>},
        {"Mail Sentinel", 0, Make<_mailsentinel>},
        {"File System Sentinel", 0, Make<_fssentinel>},
        {"LAN Sentinel", 7, Make<_lansentinel>},
        {"Net Sentinel", 0, Make<_netsentinel>},
        {"Kernel Sentinel", 7, Make<_kernelsentinel>},
        {"RAS Sentinel", 7, Make<_rassentinel>},
        {"Alarm Sentinel", 0, Make<_alarmsentinel>},
        {"Motherboard Sentinel", 0, Make<_mbmsentinel>},
        {"Desktop Sentinel", 0, Make<_desktopsentinel>},
        {"Sorvane Sentinel", 0, Make<_svsentinel>},
    }};
    return table;
}

} // namespace sorvane
