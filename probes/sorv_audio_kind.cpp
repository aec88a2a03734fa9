// The Audio sentinel: the mixer's volume speeders.
// The family's issues give the kinds their speeders and hooks here.
#include "sorv_registry.h"
#include "qm_texts.h"
#include "sorv_sentinels.h"

namespace sorvane {

class _audiosentinel : public _sentinel {
public:
    static constexpr const char* KindName = "Audio Sentinel";
    explicit _audiosentinel(QWidget* owner) : _sentinel(owner) { Describe(KindName, kTextAudioCaption, 6, {SENTINEL_DYNAMIC}); }
    QString HelpAnchor() const override { return QStringLiteral("_audiosentinel"); }
};
SORVANE_SENTINEL_KIND(4, _audiosentinel, 0);

} // namespace sorvane
