/*
 * Feeds network speeders from one shared reader over the interface counters. The reader calls back
 * per interface and per counter, and phase_ decides what the callbacks do: create the speeder
 * pairs, set their full scale, or store traffic counts. Init runs the first two phases and leaves
 * the third in force for KERNEL_RefreshEngine. The dial-up variant takes over the interface
 * callback, makes no pairs, and hands its two fixed speeders the point-to-point link a read finds,
 * comparing successive pulses to notice when it comes or goes.
 */
#include "sorv_lan_kinds.h"

#include "perf_titles.h"
#include "qm_slan.h"
#include "qm_texts.h"
#include "qm_trace.h"
#include "sorv_registry.h"

namespace sorvane {

SORVANE_SENTINEL_KIND(13, _lansentinel, 7);
SORVANE_SENTINEL_KIND(16, _rassentinel, 7);

_lansentinel::_lansentinel(QWidget* owner, PerfDataSource* source, std::string sysRoot)
    : _sentinel(owner), reader_(source), sysRoot_(std::move(sysRoot))
{
    Describe(KindName, kTextNetworkTrafficCaption, 20, {SENTINEL_SPEEDER_ENGINE});
    reader_.SetScope(QString::number(TITLE_NETWORK_INTERFACE));
    reader_.SetObjectIDFilter(TITLE_NETWORK_INTERFACE);
    reader_.OnInstance = [this](int position) { return KERNEL_OnInstance(position); };
    reader_.OnCounter = [this](int counter, const uint8_t* data) { return KERNEL_OnCounter(counter, data); };
}

// The speeders share the reader: they go first.
_lansentinel::~_lansentinel() { KillSpeeders(); }

LinkKind _lansentinel::KindOf(const QString& interfaceName)
{
    for (const auto& [name, kind] : kinds_)
        if (name == interfaceName)
            return kind;
    const LinkKind kind = NetLinkKind(sysRoot_, interfaceName.toStdString());
    kinds_.emplace_back(interfaceName, kind);
    return kind;
}

// The passes cannot be swapped: the bandwidth pass looks up speeders by interface name, and they
// exist only after the discovery pass. A dead reader skips both, but the base Init still runs.
void _lansentinel::Init()
{
    if (!reader_.Dead()) {
        phase_ = 0;
        reader_.SetCounterIDFilter(0);
        Discard(reader_.Refresh(), "no interfaces found: an empty sentinel");
        phase_ = 1;
        reader_.SetCounterIDFilter(TITLE_CURRENT_BANDWIDTH);
        Discard(reader_.Refresh(), "the full scale then follows the traffic");
        phase_ = 2;
        reader_.SetCounterIDFilter(-1);
    }
    _sentinel::Init();
}

_result _lansentinel::KERNEL_RefreshEngine(_speeder* speeder, uint32_t elapsed)
{
    if (reader_.Dead())
        return _OK;
    // The callbacks run inside Refresh, and SpeederFor consults refreshing_ there, so it is set
    // for just this call and cleared before a failed read returns.
    refreshing_ = speeder;
    const _result r = reader_.Refresh();
    refreshing_ = nullptr;
    if (r != _OK)
        return r;
    return _sentinel::KERNEL_RefreshEngine(speeder, elapsed);
}

_result _lansentinel::KERNEL_OnInstance(int position)
{
    // ClaimInstance is asked first, in every phase, because the dial-up sentinel has to see the
    // interfaces on traffic reads too; with the two conditions swapped it would lose sight of the
    // link after phase 0.
    if (ClaimInstance(position) || phase_ != 0)
        return _OK;
    const QString name = reader_.InstanceName;
    if (KindOf(name) == LinkKind::Loopback)
        return _OK;
    _result r;
    const auto make = [&]<class S>(S* speeder, const char* prefix) {
        if (!speeder)
            return;  // unlinked by the user
        speeder->KEngine = &reader_;
        speeder->Instance = position;
        speeder->Interface = name;
        speeder->Name = QLatin1String(prefix) + name;
        speeder->Nick = speeder->Name;
        speeder->RefreshLabels();
    };
    make(CreateSpeeder<_slanout>(QStringLiteral("out"), r), "out ");
    make(CreateSpeeder<_slanin>(QStringLiteral("in"), r), "in ");
    return _OK;
}

// Matches interface name and counter, then decides whose read this is. With refreshing_ set, only
// that speeder qualifies; in a common read, only those with Frequency 0 do. A speeder with
// Frequency 5000 is thus passed over in the common read and gets its counts when it is refreshed
// itself. An empty Interface never matches.
_slan* _lansentinel::SpeederFor(int counter) const
{
    for (_speeder* s : Speeders()) {
        auto* lan = qobject_cast<_slan*>(s);
        if (!lan || lan->Counter != counter || lan->Interface.isEmpty() || lan->Interface != reader_.InstanceName)
            continue;
        const bool refreshedHere = refreshing_ ? refreshing_ == lan : lan->Frequency == 0;
        if (refreshedHere)
            return lan;
    }
    return nullptr;
}

_result _lansentinel::KERNEL_OnCounter(int counter, const uint8_t* data)
{
    switch (phase_) {
    case 0: return _CANCEL;
    case 1: {
        if (counter != TITLE_CURRENT_BANDWIDTH) {
            TraceAssert(false, u"_lansentinel.KERNEL_OnCounter: CounterID==%d, must be %d", counter, int(TITLE_CURRENT_BANDWIDTH));
            return _ERROR;
        }
        int64_t bandwidth = 0;
        if (reader_.GetData(reader_.CurrentCounter, data, bandwidth) != _OK)
            return _ERROR;
        for (_speeder* s : Speeders())
            if (auto* lan = qobject_cast<_slan*>(s); lan && lan->Interface == reader_.InstanceName)
                lan->SetBandwidth(bandwidth);
        return _OK;
    }
    default: {
        _slan* lan = SpeederFor(counter);
        // A counter that no speeder wants, or whose data cannot be read, still answers _OK; in the
        // second case the speeder keeps its former counts.
        if (!lan)
            return _OK;
        int64_t count = 0;
        if (reader_.GetData(reader_.CurrentCounter, data, count) == _OK) {
            // Speeders are found by name, so the index is taken anew with each read and follows an
            // interface whose position has changed.
            lan->Instance = reader_.InstanceIndex;
            lan->SetCounts(count);
        }
        return _OK;
    }
    }
}

// --- the dial-up link ----------------------------------------------------------------

_rassentinel::_rassentinel(QWidget* owner, PerfDataSource* source, std::string sysRoot)
    : _lansentinel(owner, source, std::move(sysRoot))
{
    // The LAN sentinel's constructor ran first: only name, caption, icon and
    // the hidden bit differ.
    Name = QString::fromLatin1(KindName);
    CaptionText = kTextDialUpCaption;
    IconIndex = 23;
    Options.Add(SENTINEL_HIDDEN);
}

void _rassentinel::PlugSpeeders()
{
    _result r;  // an unlinked speeder is left out
    if (auto* in = CreateSpeeder<_srasin>(QStringLiteral("inbound"), r))
        in->KEngine = &reader_;
    if (auto* out = CreateSpeeder<_srasout>(QStringLiteral("outbound"), r))
        out->KEngine = &reader_;
}

// Returns true for every interface, which makes KERNEL_OnInstance return before it could create an
// out/in pair.
bool _rassentinel::KERNEL_ProcessInstance(int position)
{
    const QString& name = reader_.InstanceName;
    Trace(60, u"_rassentinel.KERNEL_ProcessInstance: Interface: %s", name);
    if (KindOf(name) != LinkKind::PointToPoint)
        return true;
    Trace(60, u"_rassentinel.KERNEL_ProcessInstance: *** ONLINE ***");
    // The speeders take the link in the read that finds it (from the first
    // pulse on: they are plugged after Init looked at the interfaces), so
    // its counts reach them from this read on.
    for (_speeder* s : Speeders())
        if (auto* ras = qobject_cast<_sras*>(s))
            ras->Assign(position, name);
    online_ = true;
    return true;
}

_result _rassentinel::RefreshPulse(uint32_t elapsed)
{
    // Cleared before the read, which sets it again through KERNEL_ProcessInstance if the link is
    // still there. previousOnline_ starts true, so a first pulse without a link counts as a change
    // and sends the speeders offline.
    online_ = false;
    const _result r = _lansentinel::RefreshPulse(elapsed);
    if (online_ == previousOnline_)
        return r;
    if (online_) {
        Trace(10, u"_rassentinel.RefreshPulse: ONLINE");
        for (_speeder* s : Speeders())
            if (auto* ras = qobject_cast<_sras*>(s))
                ras->GoOnline();
    } else {
        Trace(10, u"_rassentinel.RefreshPulse: OFFLINE");
        for (_speeder* s : Speeders())
            if (auto* ras = qobject_cast<_sras*>(s))
                ras->GoOffline();
    }
    previousOnline_ = online_;
    return r;
}

} // namespace sorvane
