// The Net sentinel: see sorv_net_kind.h.
#include "sorv_net_kind.h"

#include "qm_sping.h"
#include "qm_texts.h"
#include "qm_trace.h"
#include "sorv_registry.h"

namespace sorvane {

SORVANE_SENTINEL_KIND(14, _netsentinel, 0);
// These class numbers are tied to the order of the page's method list: entry 0 makes class 1,
// entry 2 makes class 3. Reordering one side alone would create the wrong kind of ping.
SORVANE_SPEEDER_CLASS(_netsentinel, 1, _spingicmp);
SORVANE_SPEEDER_CLASS(_netsentinel, 2, _spingsock);
SORVANE_SPEEDER_CLASS(_netsentinel, 3, _spinghttp);

_netsentinel::_netsentinel(QWidget* owner) : _sentinel(owner)
{
    Describe(KindName, kTextPingCaption, 12, {SENTINEL_DYNAMIC});
}

// An unknown class is an error here, with null returned and _ERROR set, which OnDesignerAddSpeeder
// passes on.
_speeder* _netsentinel::SpawnSpeeder(int32_t classId, _result& result)
{
    if (_speeder* s = SpawnRegisteredSpeeder(this, classId, result))
        return s;
    TraceAssert(false, u"_netsentinel.SpawnSpeeder: invalid Speeder class: %d", classId);
    result = _ERROR;
    return nullptr;
}

void _netsentinel::PlugSpeeders()
{
    EngineState* state = Engine<EngineState>();
    // On later runs nothing is plugged here.
    if (!state || !state->FirstRun())
        return;
    _result r;  // an unlinked speeder is left out
    const QString name = QStringLiteral("localhost");
    if (_spingicmp* local = CreateSpeeder<_spingicmp>(name, r))
        local->Name = name;
}

} // namespace sorvane
