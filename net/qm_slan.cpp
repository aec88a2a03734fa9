#include "qm_slan.h"

#include "perf_titles.h"
#include "qm_lair_table.h"
#include "qm_pulse.h"
#include "qm_texts.h"
#include "qm_trace.h"
#include "sorv_sentinels.h"

#include <algorithm>

namespace sorvane {

// The bar shows the rate against the full scale (not the unused rest).
_slan::_slan(_sentinel* owner, int counter, int icon) : _gspeeder(owner), Counter(counter), icon_(icon)
{
    Options.Add(SPEEDER_OWN_PAGE);
    Options.Remove(SPEEDER_USED);
}

// Rates beyond 2^31 bits per second are common: the full scale is kept as a
// floating-point value, exact for any link.
const LairTable<_slan>& _slan::StoredKeys()
{
    using K = LairKeys<_slan>;
    static const LairTable<_slan> table = {
        K::Float(u"Bandwidth", [](const _slan& s) { return double(s.Bandwidth); },
                 [](_slan& s, double v) { s.Bandwidth = int64_t(std::clamp(v, 0.0, 9.2e18)); }),
        K::Bool(u"Autoband", &_slan::Autoband),
        K::Bool(u"bps", [](const _slan& s) { return s.Options.Has(SPEEDER_BITS); },
                [](_slan& s, bool on) { s.SetOption({SPEEDER_BITS}, on); }),
    };
    return table;
}

void _slan::SaveOwnOptions(const QString&, _lair& s) { Discard(SaveTable(s, StoredKeys(), *this), kWriteTraced); }
void _slan::LoadOwnOptions(const QString&, _lair& s) { LoadTable(s, StoredKeys(), *this); }

void _slan::SetDefaults()
{
    _gspeeder::SetDefaults();
    IconMuseum = icon_;
    Bandwidth = 0;
    Autoband = true;
    Options.Remove(SPEEDER_BITS);
}

// The bandwidth was read when the speeder was made, before its settings
// were loaded: a fixed scale applies from the start.
void _slan::Start()
{
    if (!KEngine)
        TraceAssert(false, u"_slan.RefreshName: KEngine==NIL");
    SetBandwidth(detected_);
    _gspeeder::Start();
}

void _slan::SetCounts(int64_t count)
{
    previous_ = primed_ ? current_ : count;
    current_ = count;
    primed_ = true;
}

// The detected bandwidth is kept whatever the scale: Autoband may be
// switched off later.
void _slan::SetBandwidth(int64_t bitsPerSecond)
{
    detected_ = bitsPerSecond;
    if (!Autoband)
        Total = double((Bandwidth != 0 ? Bandwidth : detected_) >> 3);
}

void _slan::RefreshPulse(uint32_t elapsed)
{
    if (!KEngine) {
        TraceAssert(false, u"_slan.RefreshPulse: KEngine==NIL");
        return;
    }
    const int64_t delta = current_ - previous_;
    Free = elapsed > 799 ? double(delta) / (elapsed / 1000.0) : double(delta);
    if (Free < 0)
        Free = 0;
    if (Autoband && Total - Free < 100)
        Total = Free + 100;
    _gspeeder::RefreshPulse(elapsed);
}

_slanout::_slanout(_sentinel* owner) : _slan(owner, TITLE_BYTES_SENT, 21) { Name = QStringLiteral("out"); }
_slanin::_slanin(_sentinel* owner) : _slan(owner, TITLE_BYTES_RECEIVED, 20) { Name = QStringLiteral("in"); }

// --- the dial-up link --------------------------------------------------------------

_sras::_sras(_sentinel* owner, int counter, int icon, const char* name) : _slan(owner, counter, icon)
{
    Name = QString::fromLatin1(name);
    Nick = Name;
}

void _sras::RefreshPulse(uint32_t elapsed)
{
    if (Instance == -1)
        return;
    _slan::RefreshPulse(elapsed);
}

void _sras::Assign(int position, const QString& interfaceName)
{
    Instance = position;
    if (Interface == interfaceName)
        return;
    Interface = interfaceName;
    ResetCounts();
    Free = 0;
}

void _sras::GoOnline()
{
    Options.Remove(SPEEDER_NO_VALUES);
    RefreshDisplay(true);
}

void _sras::GoOffline()
{
    SetFreeText(QString());
    SetTotalText(QString());
    Instance = -1;
    Interface.clear();
    Free = 0;
    EngineTexts* texts = Engine<EngineTexts>();
    ShowNotice(texts ? texts->LanguageText(kTextOffline) : QString());
    Options.Add(SPEEDER_NO_VALUES);
}

_srasout::_srasout(_sentinel* owner) : _sras(owner, TITLE_BYTES_SENT, 24, "outbound") {}
_srasin::_srasin(_sentinel* owner) : _sras(owner, TITLE_BYTES_RECEIVED, 23, "inbound") {}

} // namespace sorvane
