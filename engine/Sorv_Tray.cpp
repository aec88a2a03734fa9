/*
 * Carries values from gauge speeders into the bars of status-area icons, and keeps those icons in
 * an ordered list that can be saved and loaded. Each bar has a slot holding its speeder and a
 * callback for the end of the link; relinking, unlinking and the icon's end all empty the slot the
 * same way, and the hint is rebuilt from the speeders that remain. The list owns its icons, so
 * removing one also ends its links. Saving and loading go through one shared table of values,
 * which keeps their key names in step.
 */
#include "Sorv_Tray.h"

#include "qm_lair.h"
#include "qm_trace.h"
#include "sorv_speeders.h"

#include <algorithm>

namespace sorvane {

namespace {
constexpr int kMaxIcons = 64;
} // namespace

// --- gauge icon -------------------------------------------------------------------

_traypulse::_traypulse(QObject* parent) : _tray(parent) { SetStyle(TRAY_GAUGE_BEOS); }

// Unlinking here lets the speeders' callbacks run while the icon's slots and its tray base still
// exist.
_traypulse::~_traypulse()
{
    Unlink(0);
    Unlink(1);
}

bool _traypulse::Link(_speeder* speeder, int bar, std::function<void(TrayGaugeLink*, int)> linked, std::function<void()> unlinked)
{
    if (bar < 0 || bar > 1)
        return false;
    // Runs the previous speeder's callback before its slot is overwritten.
    Unlink(bar);
    links_[bar] = {speeder, std::move(unlinked)};
    if (linked)
        linked(this, bar);
    RebuildHint();
    return true;
}

bool _traypulse::Unlink(int bar)
{
    if (bar < 0 || bar > 1)
        return false;
    // The slot is emptied before the callback runs, so a callback that unlinks the same bar again
    // finds nothing and is not called twice.
    BarLink link = std::exchange(links_[bar], {});
    // A speeder destroyed while linked has turned the pointer null, and its callback is then
    // skipped.
    if (link.speeder && link.unlinked)
        link.unlinked();
    RebuildHint();
    return true;
}

void _traypulse::SetBar(int bar, int value)
{
    // A negative value becomes 0; cast directly, -1 would turn into 4294967295.
    if (_traybar* b = KERNEL_GetBar(bar))
        b->SetPosition(uint32_t(std::max(value, 0)));
}

const LairTable<_traypulse>& _traypulse::StoredKeys()
{
    using K = LairKeys<_traypulse>;
    // A bar colour by bar and role, read through the setter so the icon is
    // drawn again.
    auto color = [](const char16_t* name, int bar, _traybarcolor role) {
        // Bar and role are captured by value because the table is static and outlives this
        // helper's call.
        return K::Int(
            name, [bar, role](const _traypulse& t) { return int(t.KERNEL_GetBar(bar)->Color(role)); },
            [bar, role](_traypulse& t, int c) { t.KERNEL_GetBar(bar)->SetColor(role, TColor(c)); });
    };
    static const LairTable<_traypulse> table = {
        color(u"Color0", 0, TRAYBAR_LOAD),      color(u"Color1", 1, TRAYBAR_LOAD),      color(u"ColorBack0", 0, TRAYBAR_FREE),
        color(u"ColorBack1", 1, TRAYBAR_FREE),  color(u"ColorStrip0", 0, TRAYBAR_STRIP), color(u"ColorStrip1", 1, TRAYBAR_STRIP),
        K::Int(u"Style", [](const _traypulse& t) { return int(t.Style()); },
               [](_traypulse& t, int style) {
                   // A stored number outside the known styles is ignored and the icon keeps the
                   // style it has.
                   if (style >= TRAY_GAUGE_ICON && style <= TRAY_GAUGE_BEOS)
                       t.SetStyle(_traystyle(style));
               }),
    };
    return table;
}

void _traypulse::RebuildHint()
{
    QString hint;
    if (links_[0].speeder)
        hint = links_[0].speeder->Name;
    if (links_[1].speeder)
        hint += u'/' + links_[1].speeder->Name;
    SetHint(hint);
}

// --- the list ----------------------------------------------------------------------

_traycontainer::~_traycontainer() = default;

_traypulse* _traycontainer::Item(int index) const
{
    return index >= 0 && index < Count() ? icons_[size_t(index)].get() : nullptr;
}

int _traycontainer::IndexOf(const TrayGaugeLink* icon) const
{
    // The list is searched by the link base, the form in which an icon is handed to its speeders.
    for (int k = 0; k < Count(); ++k)
        if (static_cast<const TrayGaugeLink*>(icons_[size_t(k)].get()) == icon)
            return k;
    return -1;
}

_traypulse* _traycontainer::Add()
{
    icons_.push_back(std::make_unique<_traypulse>());
    // The pointer stays valid while the list grows, since only the owning pointers move; it ends
    // with Delete or the list.
    _traypulse* icon = icons_.back().get();
    if (OnAdd)
        OnAdd(*icon);
    return icon;
}

_result _traycontainer::Delete(int index)
{
    if (index < 0 || index >= Count())
        return _ERROR;
    // Destroying the icon unlinks both bars. Later icons move down by one, so indexes held
    // elsewhere change.
    icons_.erase(icons_.begin() + index);
    return _OK;
}

void _traycontainer::UnlinkAll()
{
    // The icons stay in the list. The callbacks must not add or delete icons, which would upset
    // this loop.
    for (const auto& icon : icons_) {
        icon->Unlink(0);
        icon->Unlink(1);
    }
}

_result _traycontainer::Save(_lair* settings) const
{
    if (!settings) {
        TraceAssert(false, u"_traycontainer.Save(): Lair==NIL");
        return _ERROR;
    }
    _lair& s = *settings;
    LairKeyScope scope(s);
    const QString key = s.Key() + QStringLiteral("\\TrayContainer");
    Discard(s.DeleteSubtree(s.FullPath() + QStringLiteral("\\TrayContainer")), "a missing key is no error; a failed delete fails the batch around it");
    s.SetKey(key);
    Discard(s.WriteInteger(QStringLiteral("Total"), Count()), kWriteTraced);
    // Subkeys count from 1 and the list from 0: icon 0 is stored under "\1".
    for (int n = 1; n <= Count(); ++n) {
        LairKeyScope item(s);
        s.SetKey(key + Format(u"\\%d", n));
        Discard(SaveTable(s, _traypulse::StoredKeys(), *icons_[size_t(n - 1)]), kWriteTraced);
    }
    return _OK;
}

_result _traycontainer::Load(_lair* settings)
{
    if (!settings) {
        TraceAssert(false, u"_traycontainer.Load(): Lair==NIL");
        return _ERROR;
    }
    _lair& s = *settings;
    LairKeyScope scope(s);
    const QString key = s.Key() + QStringLiteral("\\TrayContainer");
    s.SetKey(key);
    // A damaged count must not flood the status area.
    const int total = std::clamp(s.ReadInteger(QStringLiteral("Total"), 0), 0, kMaxIcons);
    for (int n = 1; n <= total; ++n) {
        LairKeyScope item(s);
        s.SetKey(key + Format(u"\\%d", n));
        // Icons are appended to those already there, and OnAdd sees each one before its stored
        // values are read.
        LoadTable(s, _traypulse::StoredKeys(), *Add());
    }
    return _OK;
}

} // namespace sorvane
