// The Process sentinel: process speeders.
// The family's issues give the kinds their speeders and hooks here.
#include "sorv_registry.h"
#include "qm_texts.h"
#include "sorv_sentinels.h"

namespace sorvane {

class _processsentinel : public _sentinel {
public:
    static constexpr const char* KindName = "Process Sentinel";
    explicit _processsentinel(QWidget* owner) : _sentinel(owner) { Describe(KindName, kTextProcessesCaption, 42, {SENTINEL_SPEEDER_ENGINE, SENTINEL_DYNAMIC}); }
    QString HelpAnchor() const override { return QStringLiteral("_processsentinel"); }
};
SORVANE_SENTINEL_KIND(8, _processsentinel, 7);

} // namespace sorvane
