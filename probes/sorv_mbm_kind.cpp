// The Motherboard sentinel: sensor speeders.
// The family's issues give the kinds their speeders and hooks here.
#include "sorv_registry.h"
#include "qm_texts.h"
#include "sorv_sentinels.h"

namespace sorvane {

class _mbmsentinel : public _sentinel {
public:
    static constexpr const char* KindName = "Motherboard Sentinel";
    explicit _mbmsentinel(QWidget* owner) : _sentinel(owner) { Describe(KindName, kTextMotherboardCaption, 37, {SENTINEL_SPEEDER_ENGINE, SENTINEL_DYNAMIC}); }
    QString HelpAnchor() const override { return QStringLiteral("_mbmsentinel"); }
};
SORVANE_SENTINEL_KIND(18, _mbmsentinel, 0);

} // namespace sorvane
