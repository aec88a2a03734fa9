/*
 * Keeps one gauge per mounted drive in step with the mount table. Plugging adds a gauge for each
 * drive found; after that, each pulse asks the watch for changes, and UpdateDrives removes the
 * gauges of drives that went before adding those that came. When the set changed, the panel is
 * resized and its neighbours shifted before the normal refresh runs. The map of mount points
 * records which drives have a gauge, and both steps must keep it current.
 */
#include "sorv_drive_kind.h"
#include "qm_texts.h"

#include "qm_lair.h"
#include "qm_trace.h"
#include "sorv_registry.h"

#include <optional>

namespace sorvane {

SORVANE_SENTINEL_KIND(0, _drivessentinel, 0);
SORVANE_SPEEDER_CLASS(_drivessentinel, 0, _sdrive);

namespace {
// Refreshes of icon comparison for a drive that came while the engine runs.
constexpr int kNewDriveIconChecks = 10;
} // namespace

_drivessentinel::_drivessentinel(QWidget* o, DriveRoots roots, DriveSpaceQuery query)
    : _sentinel(o), watch_(std::move(roots)), query_(std::move(query))
{
    Describe(KindName, kTextDrivesCaption, 2);
}

_drivessentinel::~_drivessentinel() = default;

_sdrive* _drivessentinel::AddDrive(const Drive& drive)
{
    auto* speeder = new _sdrive(this, query_);
    speeder->SetDriveType(drive.Type);
    speeder->SetDrive(drive.MountPoint);
    if (AddSpeeder(speeder) != _OK) {
        delete speeder;
        return nullptr;
    }
    // Recorded after AddSpeeder accepts, so a refused drive stays unknown and is tried again at
    // the next UpdateDrives.
    mounts_[drive.MountPoint] = drive.Type;
    return speeder;
}

_sdrive* _drivessentinel::FindDrive(const std::string& mountPoint) const
{
    for (_speeder* s : Speeders())
        if (auto* drive = qobject_cast<_sdrive*>(s); drive && drive->MountPoint() == mountPoint)
            return drive;
    return nullptr;
}

void _drivessentinel::PlugSpeeders()
{
    watch_.Refresh();
    for (const Drive& drive : watch_.Drives())
        AddDrive(drive);
}

bool _drivessentinel::UpdateDrives()
{
    std::map<std::string, _drivetype> now;
    for (const Drive& drive : watch_.Drives())
        now.emplace(drive.MountPoint, drive.Type);
    // A changed type counts as gone even though the mount point is still listed.
    auto gone = [&now](const std::string& mountPoint, _drivetype type) {
        const auto found = now.find(mountPoint);
        return found == now.end() || found->second != type;
    };
    const QString speedersKey = Key + QStringLiteral("\\Speeders");
    // Storing and restoring moves the settings key: it is kept for the caller.
    std::optional<LairKeyScope> scope;
    if (EngineSettings* engine = Engine<EngineSettings>())
        scope.emplace(engine->Settings());
    bool changed = false;
    // Walks from the end because removing a speeder moves the later ones down: after index 2 goes,
    // 1 and 0 still name the same speeders.
    for (int i = SpeederCount() - 1; i >= 0; --i) {
        auto* drive = qobject_cast<_sdrive*>(KERNEL_GetSpeeder(i));
        if (!drive || !gone(drive->MountPoint(), drive->DriveType()))
            continue;
        Trace(10, u"_drivessentinel.RefreshPulse: drive gone: \"%s\"", drive->Name);
        // A name that cannot be a settings key is not stored.
        drive->StoreAndShutdown(IsValidSpeederName(drive->Name) ? speedersKey : QString());
        drive->KERNEL_Vanished();
        // Must precede the kill, since the mount point is read from the speeder. Erasing it also
        // lets the loop below treat a drive whose type changed as new.
        mounts_.erase(drive->MountPoint());
        Discard(KillSpeederByIndex(i), "the index comes from the walk over this sentinel's speeders");
        changed = true;
    }
    for (const Drive& drive : watch_.Drives()) {
        // Drives that still have their gauge are skipped, so a gauge that stays keeps running
        // undisturbed.
        if (mounts_.count(drive.MountPoint))
            continue;
        _sdrive* speeder = AddDrive(drive);
        if (!speeder)
            continue;
        Trace(10, u"_drivessentinel.RefreshPulse: drive came: \"%s\"", speeder->Name);
        speeder->RestoreAndIgnite(IsValidSpeederName(speeder->Name) ? speedersKey : QString());
        speeder->StartIconCheck(kNewDriveIconChecks);
        changed = true;
    }
    return changed;
}

_result _drivessentinel::RefreshPulse(uint32_t elapsed)
{
    // UpdateDrives is not run unless the watch reports a change, so a quiet tick costs no walk
    // over the speeders.
    if (watch_.Refresh() && UpdateDrives()) {
        // Collecting comes before Resize and shifting after it, so the two calls enclose the
        // change of size.
        if (Engine<EngineShifting>())
            Engine<EngineShifting>()->CollectShiftableSentinels(this);
        RearrangeMark = true;
        Resize();
        RearrangeMark = false;
        if (Engine<EngineShifting>())
            Engine<EngineShifting>()->ShiftSentinels(this);
    }
    return _sentinel::RefreshPulse(elapsed);
}

} // namespace sorvane
