// The System sentinel: the system text speeders.
// The family's issues give the kinds their speeders and hooks here.
#include "sorv_registry.h"
#include "qm_texts.h"
#include "sorv_sentinels.h"

namespace sorvane {

class _syssentinel : public _sentinel {
public:
    static constexpr const char* KindName = "System Sentinel";
    explicit _syssentinel(QWidget* owner) : _sentinel(owner) { Describe(KindName, kTextSystemCaption, 10); }
    QString HelpAnchor() const override { return QStringLiteral("_syssentinel"); }
};
SORVANE_SENTINEL_KIND(5, _syssentinel, 0);

} // namespace sorvane
