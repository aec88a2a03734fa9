// The Mail sentinel: mailbox speeders.
// The family's issues give the kinds their speeders and hooks here.
#include "sorv_registry.h"
#include "qm_texts.h"
#include "sorv_sentinels.h"

namespace sorvane {

class _mailsentinel : public _sentinel {
public:
    static constexpr const char* KindName = "Mail Sentinel";
    explicit _mailsentinel(QWidget* owner) : _sentinel(owner) { Describe(KindName, kTextMailCaption, 13, {SENTINEL_DYNAMIC}); }
    QString HelpAnchor() const override { return QStringLiteral("_mailsentinel"); }
};
SORVANE_SENTINEL_KIND(11, _mailsentinel, 0);

} // namespace sorvane
