// The product's own sentinel: version watch and timed actions.
// The family's issues give the kinds their speeders and hooks here.
#include "sorv_registry.h"
#include "qm_texts.h"
#include "sorv_sentinels.h"

namespace sorvane {

class _svsentinel : public _sentinel {
public:
    static constexpr const char* KindName = "Sorvane Sentinel";
    explicit _svsentinel(QWidget* owner) : _sentinel(owner) { Describe(KindName, kTextSorvaneCaption, 43, {SENTINEL_DYNAMIC, SENTINEL_HIDDEN}); }
    QString HelpAnchor() const override { return QStringLiteral("_svsentinel"); }
};
SORVANE_SENTINEL_KIND(20, _svsentinel, 0);

} // namespace sorvane
