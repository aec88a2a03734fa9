// The engine's tray icons: the main icon, the gauge icons of KTrayContainer
// and the first run's default gauge icon.
#include "sorv_main.h"

#include "qm_trace.h"
#include "sorv_registry.h"
#include "sorv_speeders.h"

#include <QSystemTrayIcon>

namespace sorvane {

void TPULSE::CreateMainTray()
{
    // Shown at launch, once the stored TrayIcon option is known.
    mainTray_ = std::make_unique<_tray>();
    mainTray_->SetVisible(false);
    mainTray_->SetIcon(MuseumIcon(0));
    mainTray_->SetHint(QStringLiteral("Sorvane"));
    mainTray_->SetPopupMenu(pop_);
    // Every gauge icon opens the menu and runs the hot key's action.
    KTrayContainer.OnAdd = [this](_traypulse& icon) {
        icon.SetPopupMenu(pop_);
        icon.OnDblClick = [this](_tray&) { KERNEL_OnHotKey(); };
    };
}

void TPULSE::SetMainTrayVisible(bool visible)
{
    Options.TrayIcon = visible;
    mainTray_->SetVisible(visible);
}

_traypulse* TPULSE::AddTray()
{
    _traypulse* icon = KTrayContainer.Add();
    if (!icon)
        Trace(1, u"TPULSE.AddTray: could not add _traypulse to KTrayContainer");
    return icon;
}

_result TPULSE::DelTray(_traypulse* icon)
{
    if (KTrayContainer.Delete(KTrayContainer.IndexOf(icon)) != _OK) {
        Trace(1, u"TPULSE.DelTray: could not delete _traypulse from KTrayContainer");
        return _ERROR;
    }
    // The designer's tray list follows.
    if (designer_)
        designer_->UpdateSelectedLook();
    return _OK;
}

_result TPULSE::UpdateTrayColor(_traypulse* icon, int bar, TColor free, TColor load)
{
    if (KTrayContainer.IndexOf(icon) < 0 || bar < 0 || bar > 1) {
        TraceAssert(false, u"TPULSE.UpdateTrayColor(%p,%d,%d,%d): invalid input", static_cast<const void*>(icon), bar, int(free), int(load));
        return _ERROR;
    }
    _traybar* b = icon->KERNEL_GetBar(bar);
    b->SetColor(TRAYBAR_LOAD, load);
    b->SetColor(TRAYBAR_FREE, free);
    return _OK;
}

// The first run's gauge icon: the processor load on bar 0 and the memory on
// bar 1, each the first speeder of its kind's sentinel when that is a gauge.
void TPULSE::AddDefaultTray()
{
    _traypulse* icon = AddTray();
    if (!icon) {
        TraceAssert(false, u"TPULSE.Launch: could not add default Tray to TrayContainer");
        return;
    }
    const auto& kinds = InternalSentinelTable();
    const char* feeds[2] = {kinds[1].name, kinds[2].name};
    for (int bar = 0; bar < 2; ++bar) {
        for (_sentinel* s : KSentinels) {
            if (s->Name != QLatin1String(feeds[bar]) || s->Speeders().empty())
                continue;
            if (auto* gauge = qobject_cast<_gspeeder*>(s->Speeders().front()))
                Discard(gauge->AttachTray(icon, bar), "a failed link is asserted inside");
        }
    }
}

} // namespace sorvane
