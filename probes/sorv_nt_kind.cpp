// The NT sentinel: performance counter speeders.
// The family's issues give the kinds their speeders and hooks here.
#include "sorv_registry.h"
#include "qm_texts.h"
#include "sorv_sentinels.h"

namespace sorvane {

class _ntsentinel : public _sentinel {
public:
    static constexpr const char* KindName = "NT Sentinel";
    explicit _ntsentinel(QWidget* owner) : _sentinel(owner) { Describe(KindName, kTextPerformanceCountersCaption, 36, {SENTINEL_SPEEDER_ENGINE, SENTINEL_DYNAMIC}); }
    QString HelpAnchor() const override { return QStringLiteral("_ntsentinel"); }
};
SORVANE_SENTINEL_KIND(7, _ntsentinel, 7);

} // namespace sorvane
