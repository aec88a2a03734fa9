// The product's own sentinel: see sorv_sv_kind.h.
#include "sorv_sv_kind.h"

#include "qm_sversion.h"
#include "qm_system_text.h"
#include "qm_texts.h"
#include "qm_trace.h"
#include "sorv_registry.h"

namespace sorvane {

_svsentinel::_svsentinel(QWidget* owner) : _sentinel(owner)
{
    Describe(KindName, kTextSorvaneCaption, 43, {SENTINEL_DYNAMIC, SENTINEL_HIDDEN});
}

// Class 1 gives _sversion and class 2 _ssave; the page's MakeEntry counts the same two from 0. An
// unknown class gives null with _ERROR, so result is set on every path.
_speeder* _svsentinel::SpawnSpeeder(int32_t classId, _result& result)
{
    result = _OK;
    if (classId == 1)
        return new _sversion(this);
    if (classId == 2)
        return new _ssave(this);
    TraceAssert(false, u"_svsentinel.SpawnSpeeder: unsupported ClassID: %d", classId);
    result = _ERROR;
    return nullptr;
}

void _svsentinel::PlugSpeeders()
{
    // Only the first run adds the two speeders, so one removed later is not put back here at the
    // next start.
    EngineState* state = Engine<EngineState>();
    if (!state || !state->FirstRun())
        return;
    _result r;  // an unlinked speeder is left out
    CreateSpeeder<_sversion>(QStringLiteral("update"), r);
    CreateSpeeder<_ssave>(QStringLiteral("save"), r);
}

SORVANE_SENTINEL_KIND(20, _svsentinel, 0);

} // namespace sorvane
