// The Alarm sentinel: alarm speeders.
// The family's issues give the kinds their speeders and hooks here.
#include "sorv_registry.h"
#include "qm_texts.h"
#include "sorv_sentinels.h"

namespace sorvane {

class _alarmsentinel : public _sentinel {
public:
    static constexpr const char* KindName = "Alarm Sentinel";
    explicit _alarmsentinel(QWidget* owner) : _sentinel(owner) { Describe(KindName, kTextAlarmsCaption, 26, {SENTINEL_DYNAMIC}); }
    QString HelpAnchor() const override { return QStringLiteral("_alarmsentinel"); }
};
SORVANE_SENTINEL_KIND(17, _alarmsentinel, 0);

} // namespace sorvane
