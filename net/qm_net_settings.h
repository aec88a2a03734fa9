// Settings of the network units: a scoped settings key that puts the
// previous key back however the scope is left, and a class's string settings
// as one table (name, member, default) that loading and saving both walk,
// in the table's order.
#pragma once

#include "qm_lair.h"
#include "qm_trace.h"

#include <span>

namespace sorvane {

class ScopedSettingsKey {
public:
    ScopedSettingsKey(_lair& settings, const QString& key) : settings_(settings)
    {
        settings_.PushKey();
        settings_.SetKey(key);
    }
    ~ScopedSettingsKey()
    {
        if (settings_.PopKey() != _OK)
            TraceError(u"ScopedSettingsKey: the previous settings key could not be restored");
    }
    ScopedSettingsKey(const ScopedSettingsKey&) = delete;
    ScopedSettingsKey& operator=(const ScopedSettingsKey&) = delete;

private:
    _lair& settings_;
};

template <class T>
struct StringSetting {
    const char16_t* name;
    QString T::*member;
    const char16_t* fallback;
};

template <class T>
void LoadStringSettings(_lair& settings, const QString& key, std::span<const StringSetting<T>> table, T& object)
{
    ScopedSettingsKey scope(settings, key);
    for (const auto& row : table)
        object.*row.member = settings.ReadString(QString::fromUtf16(row.name), QString::fromUtf16(row.fallback));
}

// _ERROR when any value could not be written.
template <class T>
[[nodiscard]] _result SaveStringSettings(_lair& settings, const QString& key, std::span<const StringSetting<T>> table, const T& object)
{
    ScopedSettingsKey scope(settings, key);
    _result result = _OK;
    for (const auto& row : table)
        if (settings.WriteString(QString::fromUtf16(row.name), object.*row.member) != _OK)
            result = _ERROR;
    return result;
}

} // namespace sorvane
