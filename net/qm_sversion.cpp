/*
 * Checks for a newer release and shows the outcome in the speeder's text line. RefreshPulse starts
 * KERNEL_CheckVersion when Due says so or RefreshNow has set forced_; the watcher then fetches the
 * document and ends in KERNEL_OnFinished or KERNEL_OnError. inProgress_ spans that time and turns
 * away a second check. The proxy settings belong to the watcher, which saves and loads them
 * itself.
 */
#include "qm_sversion.h"

#include "qm_alarm.h"
#include "qm_texts.h"
#include "qm_trace.h"
#include "qm_version.h"
#include "qm_yell.h"

namespace sorvane {

namespace {
QString Text(int n)
{
    EngineTexts* texts = Engine<EngineTexts>();
    return texts ? texts->LanguageText(n) : QString();
}

// The stored form of Last: days since 30 December 1899, local wall clock.
double DayNumber(const QDateTime& moment) { return _salarm::ToDayNumber(moment, QTimeZone::systemTimeZone()); }
QDateTime FromDayNumber(double days) { return _salarm::FromDayNumber(days, QTimeZone::systemTimeZone()); }
} // namespace

// The watcher starts without a proxy; LoadOwnOptions may bring one in. Its callbacks lead back
// into this object, which owns it.
_sversion::_sversion(_sentinel* owner) : _tspeeder(owner), OwnVersion(QString::fromLatin1(SORVANE_VERSION))
{
    Options.Add({SPEEDER_ALWAYS_RUN, SPEEDER_OWN_PAGE, SPEEDER_STATE_STYLE});
    Options.Remove(SPEEDER_METERS);
    Unsupported.Add(SPEEDER_METERS);
    Name = QStringLiteral("update");
    ClassID = 1;
    watcher_.ProxyUse = false;
    watcher_.Proxy.clear();
    watcher_.ProxyPort = 0;
    watcher_.ProxyUser.clear();
    watcher_.ProxyPass.clear();
    watcher_.OnFinished = [this](_vwatch*) { KERNEL_OnFinished(); };
    watcher_.OnError = [this](_vwatch*) { KERNEL_OnError(); };
    // A newer release is told in a window that does not stop the panels.
    Announce = [](const QString& caption, const QString& text) {
        Discard(KERNEL_YellInfo(nullptr, caption, text), "a non-modal window answers at once");
    };
}

const LairTable<_sversion>& _sversion::StoredKeys()
{
    using K = LairKeys<_sversion>;
    static const LairTable<_sversion> table = {
        K::Int(u"Check", &_sversion::Check),
        K::Float(u"Last", [](const _sversion& s) { return DayNumber(s.Last); },
                 [](_sversion& s, double days) { s.Last = FromDayNumber(days); }),
        K::String(u"Server", &_sversion::Server),
    };
    return table;
}

void _sversion::SaveOwnOptions(const QString&, _lair& s)
{
    Discard(SaveTable(s, StoredKeys(), *this), kWriteTraced);
    Discard(watcher_.SaveOptions(&s), kWriteTraced);
}

void _sversion::LoadOwnOptions(const QString&, _lair& s)
{
    LoadTable(s, StoredKeys(), *this);
    Discard(watcher_.LoadOptions(&s), "missing settings keep their values");
}

void _sversion::SetDefaults()
{
    _tspeeder::SetDefaults();
    IconMuseum = 43;
    // 12 hours in milliseconds: 12 * 3600 * 1000.
    Frequency = 43200000;
}

// Sets the weight on each call, so the bold of a new release goes away with the next plain text.
// repaint draws at once instead of waiting for the event loop.
void _sversion::ShowText(const QString& text, bool bold)
{
    FontRec font = TextFont();
    font.SetStyle(FONT_BOLD, bold);
    SetTextFont(font);
    TextLabel()->setText(text);
    TextLabel()->repaint();
}

void _sversion::Ignite()
{
    _tspeeder::Ignite();
    // The program's own version stands in the line until a check replaces it.
    TextLabel()->setText(OwnVersion);
}

void _sversion::RefreshNow(bool repaint)
{
    // Set before the base class refreshes, so that RefreshPulse finds it; it stays set until
    // RefreshPulse clears it.
    forced_ = true;
    _tspeeder::RefreshNow(repaint);
}

// Not a plain query: a true answer for a dated schedule also moves Last, so call it once for each
// decision.
bool _sversion::Due()
{
    // Indexed by Check; entry 0 is a filler, as CHECK_AT_START has its own case.
    static constexpr int kDays[] = {0, 1, 7, 30};
    switch (Check) {
    case CHECK_AT_START: {
        EngineState* state = Engine<EngineState>();
        return state && state->Starting();
    }
    case CHECK_DAILY:
    case CHECK_WEEKLY:
    case CHECK_MONTHLY: {
        const QDateTime now = Now();
        // A weekly check last made on the 1st at 10:00 is due from the 8th at 10:00, that moment
        // included.
        if (Last.addDays(kDays[Check]) > now)
            return false;
        // Written before the check runs, so a failed check also waits for the next full period.
        Last = now;
        return true;
    }
    default: return false;
    }
}

void _sversion::RefreshPulse(uint32_t elapsed)
{
    _tspeeder::RefreshPulse(elapsed);
    // forced_ is tested first, so a check on demand skips Due and leaves the schedule's Last
    // alone.
    if (forced_ || Due())
        Discard(KERNEL_CheckVersion(), "a check already running is traced");
    forced_ = false;
}

_result _sversion::KERNEL_CheckVersion()
{
    Trace(10, u"_sversion.KERNEL_CheckVersion: checking version...");
    if (inProgress_) {
        TraceAssert(false, u"_sversion.KERNEL_CheckVersion: already in progress: REJECTED");
        return _ERROR;
    }
    // Set before Update, which may fail and call KERNEL_OnError before it returns; that call
    // clears the flag again.
    inProgress_ = true;
    // The two parts are joined as they are, so one of them has to bring the slash between them.
    watcher_.XMLUrl = Server + Text(kTextVersionDocument);
    ShowText(Text(kTextCheckingVersion), false);
    if (watcher_.Update() != _OK)
        inProgress_ = false;  // its error has been shown
    return _OK;
}

void _sversion::KERNEL_OnFinished()
{
    // Cleared first, so the early return below also leaves the speeder free for another check.
    inProgress_ = false;
    VersionRecord own;
    if (StrToVersion(OwnVersion, own) != _OK) {
        TraceAssert(false, u"_sversion.KERNEL_OnFinished: StrToVersion failed: \"%s\"", OwnVersion);
        ShowText(Text(kTextOwnVersionUnknown), false);
        return;
    }
    const QString fetched = watcher_.VersionStr();
    // The fetched version is on the left: -1 means the server's is older than this program. A
    // fetched 1.2.0 build:5 against an own 1.1.9 build:80 gives 1 and lands in default, because
    // the minor number decides before the build.
    switch (CompareVersions(watcher_.Version(), own)) {
    case -1: ShowText(Text(kTextLatestRelease) + u' ' + fetched, false); break;
    case 0: ShowText(fetched, false); break;
    default:
        ShowText(Text(kTextNewVersion) + QStringLiteral(": ") + fetched, true);
        if (Announce)
            Announce(QStringLiteral("Sorvane"), fetched + u'\r' + watcher_.ReleaseDate() + u'\r' + watcher_.News());
        break;
    }
}

void _sversion::KERNEL_OnError()
{
    ShowText(Text(kTextUpdateCheckFailed) + u' ' + watcher_.ErrorStr(), false);
    inProgress_ = false;
}

} // namespace sorvane
