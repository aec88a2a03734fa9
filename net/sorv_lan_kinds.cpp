// The LAN sentinel and the dial-up (RAS) sentinel, which shares the network
// sentinel's reader. The family's issues give the kinds their speeders and
// hooks here.
#include "sorv_registry.h"
#include "qm_texts.h"
#include "sorv_sentinels.h"

namespace sorvane {

class _lansentinel : public _sentinel {
public:
    static constexpr const char* KindName = "LAN Sentinel";
    explicit _lansentinel(QWidget* owner) : _sentinel(owner) { Describe(KindName, kTextNetworkTrafficCaption, 20, {SENTINEL_SPEEDER_ENGINE}); }
    QString HelpAnchor() const override { return QStringLiteral("_lansentinel"); }
};
SORVANE_SENTINEL_KIND(13, _lansentinel, 7);

class _rassentinel : public _lansentinel {
public:
    static constexpr const char* KindName = "RAS Sentinel";
    explicit _rassentinel(QWidget* owner) : _lansentinel(owner)
    {
        // The network sentinel's constructor ran first: only name, caption,
        // icon and the hidden bit differ.
        Name = QString::fromLatin1(KindName);
        CaptionText = kTextDialUpCaption;
        IconIndex = 23;
        Options.Add(SENTINEL_HIDDEN);
    }
    QString HelpAnchor() const override { return QStringLiteral("_rassentinel"); }
};
SORVANE_SENTINEL_KIND(16, _rassentinel, 7);

} // namespace sorvane
