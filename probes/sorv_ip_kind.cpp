// The IP sentinel: one host speeder per local address.
// The family's issues give the kinds their speeders and hooks here.
#include "sorv_registry.h"
#include "qm_texts.h"
#include "sorv_sentinels.h"

namespace sorvane {

class _ipsentinel : public _sentinel {
public:
    static constexpr const char* KindName = "IP Sentinel";
    explicit _ipsentinel(QWidget* owner) : _sentinel(owner) { Describe(KindName, kTextIpAddressesCaption, 12); }
    QString HelpAnchor() const override { return QStringLiteral("_ipsentinel"); }
};
SORVANE_SENTINEL_KIND(6, _ipsentinel, 0);

} // namespace sorvane
