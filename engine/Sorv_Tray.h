// The engine's gauge icons: _traypulse, a status-area icon whose two bars
// are fed by two gauge speeders, and _traycontainer, the ordered list of them
// that the engine owns and stores below its options key.
//
// A gauge speeder links itself to a bar (TrayGaugeLink) and sets the bar's
// position each time it paints; the icon's hint names the linked speeders
// ("cpu/memory", "/memory" when only bar 1 is linked). All of it runs on the
// window thread.
//
// Stored form, below "<current key>\TrayContainer": "Total" and one subkey per
// icon, "1", "2" … in list order, each holding the values of
// _traypulse::StoredKeys.
// Saving deletes the whole subtree first, so icons deleted since the last
// save leave nothing behind.
#pragma once

#include "qm_core.h"
#include "qm_lair_table.h"
#include "qm_tray.h"
#include "sorv_speeders.h"

#include <QPointer>

#include <functional>
#include <memory>
#include <vector>

namespace sorvane {

class _lair;
class _speeder;

class _traypulse : public _tray, public TrayGaugeLink {
    Q_OBJECT
public:
    explicit _traypulse(QObject* parent = nullptr);
    // Unlinks both bars.
    ~_traypulse() override;

    // TrayGaugeLink: bar 0 or 1, anything else is refused.
    bool Link(_speeder* speeder, int bar, std::function<void(TrayGaugeLink*, int)> linked, std::function<void()> unlinked) override;
    bool Unlink(int bar) override;
    void SetBar(int bar, int value) override;

    _speeder* Linked(int bar) const { return bar == 0 || bar == 1 ? links_[bar].speeder.data() : nullptr; }

    // The stored values of an icon, in the order they are written and read.
    static const LairTable<_traypulse>& StoredKeys();

private:
    void RebuildHint();

    struct BarLink {
        QPointer<_speeder> speeder;
        std::function<void()> unlinked;
    };
    BarLink links_[2];
};

class _traycontainer {
public:
    _traycontainer() = default;
    ~_traycontainer();
    _traycontainer(const _traycontainer&) = delete;
    _traycontainer& operator=(const _traycontainer&) = delete;

    int Count() const { return int(icons_.size()); }
    // Null outside the list.
    _traypulse* Item(int index) const;
    // -1 when absent.
    int IndexOf(const TrayGaugeLink* icon) const;
    // A new icon at the end, then OnAdd.
    _traypulse* Add();
    _result Delete(int index);
    void UnlinkAll();

    _result Save(_lair* settings) const;
    _result Load(_lair* settings);

    std::function<void(_traypulse& icon)> OnAdd;

private:
    std::vector<std::unique_ptr<_traypulse>> icons_;
};

} // namespace sorvane
