// The Motherboard sentinel: see sorv_mbm_kind.h. The share prefix is the
// sentinel's setting "SharePrefix" (empty by default).
#include "sorv_mbm_kind.h"

#include "qm_texts.h"
#include "sorv_registry.h"

namespace sorvane {

// The reader is made with the sentinel, so it is there before the first speeder is added, the
// settings are loaded or a page is opened.
_mbmsentinel::_mbmsentinel(QWidget* owner, std::string sharePrefix, std::string sysRoot)
    : _sentinel(owner), reader_(new _mbm(this, std::move(sharePrefix), std::move(sysRoot)))
{
    Describe(KindName, kTextMotherboardCaption, 37, {SENTINEL_SPEEDER_ENGINE, SENTINEL_DYNAMIC});
}

_result _mbmsentinel::KERNEL_RefreshEngine(_speeder* speeder, uint32_t elapsed)
{
    // A failed reading does not end the refresh: the base step still runs.
    Discard(reader_->Refresh(), "the speeders show the reader's state themselves");
    return _sentinel::KERNEL_RefreshEngine(speeder, elapsed);
}

// The class id is not looked at, since each speeder here is an _smbm. It gets the reader in
// OnAddSpeeder, once the base has accepted it.
_speeder* _mbmsentinel::SpawnSpeeder(int32_t, _result& result)
{
    result = _OK;
    return new _smbm(this);
}

bool _mbmsentinel::OnAddSpeeder(_speeder* speeder)
{
    if (!_sentinel::OnAddSpeeder(speeder))
        return false;
    if (auto* mbm = qobject_cast<_smbm*>(speeder))
        mbm->SetEngine(reader_);
    return true;
}

_result _mbmsentinel::LoadOptions(const QString& key, _lair& settings)
{
    {
        // The inner block closes the key scope before the base loads its own options from the same
        // key.
        LairKeyScope scope(settings);
        settings.SetKey(key);
        const QString prefix = settings.ReadString(QStringLiteral("SharePrefix"), QString());
        // A missing or empty setting leaves the prefix given to the constructor in place.
        if (!prefix.isEmpty())
            reader_->SetSharePrefix(prefix.toStdString());
    }
    return _sentinel::LoadOptions(key, settings);
}

SORVANE_SENTINEL_KIND(18, _mbmsentinel, 0);

} // namespace sorvane
