// The Desktop sentinel: virtual desktop speeders.
// The family's issues give the kinds their speeders and hooks here.
#include "sorv_registry.h"
#include "qm_texts.h"
#include "sorv_sentinels.h"

namespace sorvane {

class _desktopsentinel : public _sentinel {
public:
    static constexpr const char* KindName = "Desktop Sentinel";
    explicit _desktopsentinel(QWidget* owner) : _sentinel(owner) { Describe(KindName, kTextDesktopsCaption, 31, {SENTINEL_DYNAMIC}); }
    QString HelpAnchor() const override { return QStringLiteral("_desktopsentinel"); }
};
SORVANE_SENTINEL_KIND(19, _desktopsentinel, 0);

} // namespace sorvane
