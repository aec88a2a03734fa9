// The engine's stored options, the order of loading and saving everything,
// screen records, the process priority.
#include "sorv_main.h"

#include "qm_error.h"
#include "qm_hotkey.h"
#include "qm_language.h"
#include "qm_metrics.h"
#include "qm_system.h"
#include "qm_trace.h"
#include "sorv_sentinels.h"

#include <QMenu>
#include <unistd.h>

namespace sorvane {

_result TPULSE::LoadOptions()
{
    const TraceScope trace(10, u"TPULSE.LoadOptions:");
    _lair& s = settings_;
    s.SetKey(QStringLiteral("Options"));
    EngineOptions& o = Options;
    o.Visible = s.ReadBool(QStringLiteral("Visible"), o.Visible);
    o.Update = s.ReadInteger(QStringLiteral("Update"), o.Update);
    if (o.Update <= 0)
        o.Update = 1000;
    o.Hotkey = uint32_t(s.ReadInteger(QStringLiteral("Hotkey"), int(o.Hotkey)));
    o.Stick = s.ReadInteger(QStringLiteral("Stick"), o.Stick);
    o.Lock = s.ReadBool(QStringLiteral("Lock"), o.Lock);
    o.CronJobInterval = s.ReadInteger(QStringLiteral("CronJobInterval"), o.CronJobInterval);
    o.Priority = s.ReadInteger(QStringLiteral("Priority"), o.Priority);
    o.TaskMenuSort = s.ReadInteger(QStringLiteral("TaskMenuSort"), o.TaskMenuSort);
    o.TrayIcon = s.ReadBool(QStringLiteral("TrayIcon"), o.TrayIcon);
    Trace(10, u"TPULSE.LoadOptions: loading KTrayContainer...");
    Discard(KTrayContainer.Load(&s), "missing icons are not loaded");

    {
        LairKeyScope scope(s);
        s.SetKey(QStringLiteral("Screen"));
        for (const QString& name : s.SubKeys()) {
            s.SetKey(QStringLiteral("Screen\\") + name);
            AddScreenPosition(s.ReadInteger(QStringLiteral("X"), 0), s.ReadInteger(QStringLiteral("Y"), 0),
                              s.ReadInteger(QStringLiteral("XRes"), 0), s.ReadInteger(QStringLiteral("YRes"), 0));
        }
    }

    {
        LairKeyScope scope(s);
        for (size_t i = 0; i < KSentinels.size(); ++i) {
            _sentinel* sentinel = KSentinels[i];
            s.SetKey(QStringLiteral("Sentinels\\") + sentinel->Name);
            sentinel->Order = s.ReadInteger(QStringLiteral("Order"), int(i));
            Discard(sentinel->LoadOptions(s.Key(), s), "missing settings keep their defaults");
        }
    }

    {
        LairKeyScope scope(s);
        s.SetKey(QStringLiteral("Options\\Designer"));
        designerBounds_ = s.ReadRect(QStringLiteral("Bounds"), designerBounds_);
        designerSpeederH_ = s.ReadInteger(QStringLiteral("SpeederH"), designerSpeederH_);
    }
    return _OK;
}

_result TPULSE::SaveOptions()
{
    TraceScope trace(10, u"TPULSE.SaveOptions:");
    _lair& s = settings_;
    // One transaction: a crash halfway keeps the previous settings whole.
    Discard(s.BeginBatch(), "EndBatch reports a batch that could not begin");
    s.SetKey(QStringLiteral("Options"));
    const EngineOptions& o = Options;
    Discard(s.WriteBool(QStringLiteral("Visible"), o.Visible), kWriteTraced);
    Discard(s.WriteInteger(QStringLiteral("Update"), o.Update), kWriteTraced);
    Discard(s.WriteInteger(QStringLiteral("Hotkey"), int(hotkey_ ? hotkey_->HotVKey() : o.Hotkey)), kWriteTraced);
    Discard(s.WriteInteger(QStringLiteral("Stick"), o.Stick), kWriteTraced);
    Discard(s.WriteBool(QStringLiteral("Lock"), o.Lock), kWriteTraced);
    Discard(s.WriteInteger(QStringLiteral("CronJobInterval"), o.CronJobInterval), kWriteTraced);
    Discard(s.WriteInteger(QStringLiteral("Priority"), o.Priority), kWriteTraced);
    Discard(s.WriteString(QStringLiteral("Language"), language_ && !language_->KERNEL_GetLangFile().isEmpty() ? language_->KERNEL_GetLangFile() : languageFile_), kWriteTraced);
    Discard(s.WriteInteger(QStringLiteral("TaskMenuSort"), o.TaskMenuSort), kWriteTraced);
    Discard(s.WriteBool(QStringLiteral("TrayIcon"), o.TrayIcon), kWriteTraced);
    Discard(KTrayContainer.Save(&s), "a failed write fails the batch");

    AddScreenPosition(launchPosition_.x(), launchPosition_.y(), metrics_->ScreenX(), metrics_->ScreenY());
    {
        LairKeyScope scope(s);
        for (const ScreenRecord& r : screens_) {
            s.SetKey(Format(u"Screen\\%dx%d", r.XRes, r.YRes));
            Discard(s.WriteInteger(QStringLiteral("X"), r.X), kWriteTraced);
            Discard(s.WriteInteger(QStringLiteral("Y"), r.Y), kWriteTraced);
            Discard(s.WriteInteger(QStringLiteral("XRes"), r.XRes), kWriteTraced);
            Discard(s.WriteInteger(QStringLiteral("YRes"), r.YRes), kWriteTraced);
        }
        for (size_t i = 0; i < KSentinels.size(); ++i) {
            _sentinel* sentinel = KSentinels[i];
            s.SetKey(QStringLiteral("Sentinels\\") + sentinel->Name);
            Discard(s.WriteInteger(QStringLiteral("Order"), int(i)), kWriteTraced);
            sentinel->SaveOptions(QStringLiteral("Sentinels"), s);
        }
        s.SetKey(QStringLiteral("Options\\Designer"));
        Discard(s.WriteRect(QStringLiteral("Bounds"), designerBounds_), kWriteTraced);
        Discard(s.WriteInteger(QStringLiteral("SpeederH"), designerSpeederH_), kWriteTraced);
    }
    const _result committed = s.EndBatch(true);
    if (committed != _OK)
        TraceAssert(false, u"TPULSE.SaveOptions: the settings could not be written");
    return trace.Result(committed);
}

void TPULSE::AddScreenPosition(int x, int y, int xres, int yres)
{
    for (size_t k = 0; k < screens_.size(); ++k)
        if (screens_[k].XRes == xres && screens_[k].YRes == yres) {
            screens_[k].X = x;
            screens_[k].Y = y;
            Trace(10, u"TPULSE.AddScreenPosition(%d,%d,%d,%d): updated index %d", x, y, xres, yres, int(k));
            return;
        }
    screens_.push_back({x, y, xres, yres});
    Trace(10, u"TPULSE.AddScreenPosition(%d,%d,%d,%d): added index %d", x, y, xres, yres, int(screens_.size() - 1));
}

_result TPULSE::UpdatePriority(int priority)
{
    Trace(10, u"TPULSE.UpdatePriority: Boosting priority to %d", priority);
    if (NiceOfPriorityClass(priority) == -1000)
        return _ERROR;
    if (SetProcessPriority(getpid(), priority) != _OK) {
        TraceAssert(false, u"TPULSE.UpdatePriority: Could not set priority: \"%s\"", LastErrorText());
        return _ERROR;
    }
    return _OK;
}

_result TPULSE::RestorePerf32()
{
    // Performance data is always there on Linux: nothing to switch back on.
    Trace(10, u"TPULSE.RestorePerf32: performance counters need no enabling");
    return _OK;
}

void TPULSE::RefreshScreenRes()
{
    if (!screenMenu_ || !platform_.Modes)
        return;
    FillScreenMenu(*screenMenu_, platform_.Modes->Modes(), [this](int n) { return LanguageText(n); },
                   [this](int number) {
                       ScreenResDialogs dialogs;
                       dialogs.Text = [this](int n) { return LanguageText(n); };
                       dialogs.ErrorBox = [](const QString& text) { ShowBox(QMessageBox::Critical, QStringLiteral("Sorvane"), text); };
                       Discard(ChangeScreenRes(*platform_.Modes, number, Options.ConfirmScreenRes, dialogs), "failures are shown in the error box");
                   });
}

} // namespace sorvane
