/*
 * Compares the machine's address list with the host speeders present, removes those whose address
 * is gone and adds one for each address left over. A change notice only sets a flag; the
 * comparison runs in the next RefreshPulse, so speeders come and go within a tick and not inside
 * the notifier's callback. Plugging runs the same comparison once for the first set. When a tick
 * changes the set, the sentinel is resized and the shiftable sentinels are moved after it.
 */
#include "sorv_ip_kind.h"

#include "qm_system.h"
#include "qm_system_text.h"
#include "qm_texts.h"
#include "sorv_registry.h"

#include <QSocketNotifier>

#include <utility>

namespace sorvane {

_ipsentinel::_ipsentinel(QWidget* owner) : _sentinel(owner)
{
    Describe(KindName, kTextIpAddressesCaption, 12);
    Addresses = [] {
        QStringList list;
        HostAddresses(&list);
        return list;
    };
    // A negative descriptor means there are no notices to wait for; RefreshPulse tests the same
    // condition and then looks on each tick.
    if (watch_.Descriptor() >= 0) {
        auto* notices = new QSocketNotifier(watch_.Descriptor(), QSocketNotifier::Read, this);
        connect(notices, &QSocketNotifier::activated, this, [this] {
            if (watch_.Drain())
                AddressesChanged();
        });
    }
}

void _ipsentinel::PlugSpeeders() { FollowAddresses(true); }

bool _ipsentinel::FollowAddresses(bool plugging)
{
    QStringList left = Addresses();
    bool changed = false;
    // Counts down because removing a speeder shifts the indexes above it. Each match takes one
    // entry out of the list: with speeders A and B and the addresses B and C, B is matched, A is
    // removed, and C is left for the loop below.
    for (int i = SpeederCount() - 1; i >= 0; --i) {
        auto* host = qobject_cast<_shost*>(KERNEL_GetSpeeder(i));
        if (host && left.removeOne(host->Address))
            continue;
        Discard(KillSpeederByIndex(i), "the index is in range");
        changed = true;
    }
    for (const QString& address : left) {
        auto* host = new _shost(this);
        if (AddSpeeder(host) != _OK) {
            delete host;
            continue;
        }
        host->Address = address;
        host->HostName = ComputerName();
        host->Name = address;
        host->SetNick(QStringLiteral("host"));
        if (!plugging)
            host->RestoreAndIgnite(Key + QStringLiteral("\\Speeders"));
        changed = true;
    }
    return changed;
}

_result _ipsentinel::RefreshPulse(uint32_t elapsed)
{
    // The exchange stands first so that it is evaluated each time: it clears the flag before the
    // addresses are read, and a notice that comes later counts for the next tick.
    const bool look = std::exchange(addressesChanged_, false) || watch_.Descriptor() < 0;
    if (look && FollowAddresses(false)) {
        EngineShifting* shifting = Engine<EngineShifting>();
        // Collected before Resize and shifted after it, as the move depends on the size changing
        // in between. RearrangeMark is set only for the resize itself.
        if (shifting)
            shifting->CollectShiftableSentinels(this);
        RearrangeMark = true;
        Resize();
        RearrangeMark = false;
        if (shifting)
            shifting->ShiftSentinels(this);
    }
    return _sentinel::RefreshPulse(elapsed);
}

SORVANE_SENTINEL_KIND(6, _ipsentinel, 0);

} // namespace sorvane
