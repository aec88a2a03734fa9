// The Net sentinel: ping speeders.
// The family's issues give the kinds their speeders and hooks here.
#include "sorv_registry.h"
#include "qm_texts.h"
#include "sorv_sentinels.h"

namespace sorvane {

class _netsentinel : public _sentinel {
public:
    static constexpr const char* KindName = "Net Sentinel";
    explicit _netsentinel(QWidget* owner) : _sentinel(owner) { Describe(KindName, kTextPingCaption, 12, {SENTINEL_DYNAMIC}); }
    QString HelpAnchor() const override { return QStringLiteral("_netsentinel"); }
};
SORVANE_SENTINEL_KIND(14, _netsentinel, 0);

} // namespace sorvane
