// The System sentinel: the system text speeders, plugged in the order the
// panel shows them.
#include "qm_battery.h"
#include "qm_fsinfo.h"
#include "qm_system_text.h"
#include "qm_texts.h"
#include "qm_time.h"
#include "sorv_registry.h"
#include "sorv_sentinels.h"

namespace sorvane {

// Adds no refresh of its own: it describes itself and creates its speeders, and leaves the rest to
// the base class.
class _syssentinel : public _sentinel {
public:
    static constexpr const char* KindName = "System Sentinel";
    explicit _syssentinel(QWidget* owner) : _sentinel(owner) { Describe(KindName, kTextSystemCaption, 10); }
    QString HelpAnchor() const override { return QStringLiteral("_syssentinel"); }

    // The order of the calls is the order on the panel, so a new speeder goes in where it should
    // appear.
    void PlugSpeeders() override
    {
        // One result serves all the calls and is not read between them, so a speeder that fails
        // does not keep the later ones from being created.
        _result r;  // an unlinked speeder is left out
        CreateSpeeder<_sclock>(QStringLiteral("clock"), r);
        CreateSpeeder<_splatform>(QStringLiteral("os"), r);
        CreateSpeeder<_sscreen>(QStringLiteral("scr"), r);
        CreateSpeeder<_sdomain>(QStringLiteral("domain"), r);
        CreateSpeeder<_suser>(QStringLiteral("user"), r);
        CreateSpeeder<_srunning>(QStringLiteral("live"), r);
        CreateSpeeder<_skey>(QStringLiteral("key"), r);
        CreateSpeeder<_sexe>(QStringLiteral("exe"), r);
        CreateSpeeder<_spower>(QStringLiteral("power"), r);
        CreateSpeeder<_strash>(QStringLiteral("trash"), r);
        CreateSpeeder<_sclip>(QStringLiteral("clip"), r);
    }
};
// Stands after the class because it names the type.
SORVANE_SENTINEL_KIND(5, _syssentinel, 0);

} // namespace sorvane
