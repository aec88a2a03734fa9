// The engine's stored options, the order of loading and saving everything,
// screen records, the process priority.
#include "sorv_main.h"

#include "qm_error.h"
#include "qm_hotkey.h"
#include "qm_language.h"
#include "qm_metrics.h"
#include "qm_system.h"
#include "qm_trace.h"
#include "qm_yell.h"
#include "sorv_sentinels.h"

#include <QMenu>
#include <unistd.h>

namespace sorvane {

namespace {

// A screen the engine has been shown on, under "Screen\\<XRes>x<YRes>".
const LairTable<ScreenRecord>& ScreenKeys()
{
    using K = LairKeys<ScreenRecord>;
    // Built on the first call and shared afterwards. The member pointers name fields and not a
    // record, so one table serves every ScreenRecord.
    static const LairTable<ScreenRecord> table = {
        K::Int(u"X", &ScreenRecord::X),
        K::Int(u"Y", &ScreenRecord::Y),
        K::Int(u"XRes", &ScreenRecord::XRes),
        K::Int(u"YRes", &ScreenRecord::YRes),
    };
    return table;
}

} // namespace

// One table drives both LoadOptions and SaveOptions, so a key cannot be written under one name and
// read under another. The functions in it get the engine as an argument and capture nothing,
// because the table is static. An Update value that is not positive becomes 1000 on loading: 0
// gives 1000, while 250 stays 250.
const LairTable<TPULSE>& TPULSE::OptionKeys()
{
    using K = LairKeys<TPULSE>;
    static const LairTable<TPULSE> table = {
        K::Bool(u"Visible", &TPULSE::Options, &EngineOptions::Visible),
        K::Int(u"Update", [](const TPULSE& p) { return p.Options.Update; },
               [](TPULSE& p, int v) { p.Options.Update = v > 0 ? v : 1000; }),
        // The hot key in use is stored; a missing key keeps the configured one.
        K::Int(u"Hotkey", [](const TPULSE& p) { return int(p.hotkey_ ? p.hotkey_->HotVKey() : p.Options.Hotkey); },
               [](TPULSE& p, int v) { p.Options.Hotkey = uint32_t(v); })
            .DefaultOf([](const TPULSE& p) { return int(p.Options.Hotkey); }),
        K::Int(u"Stick", &TPULSE::Options, &EngineOptions::Stick),
        K::Bool(u"Lock", &TPULSE::Options, &EngineOptions::Lock),
        K::Int(u"CronJobInterval", &TPULSE::Options, &EngineOptions::CronJobInterval),
        K::Int(u"Priority", &TPULSE::Options, &EngineOptions::Priority),
        // Read on its own at start-up, before the language is loaded.
        K::String(u"Language",
                  [](const TPULSE& p) {
                      // Prefers the file of the loaded language. With no language object, or one
                      // that has no file name, the name in languageFile_ is written, so saving
                      // does not lose the setting.
                      return p.language_ && !p.language_->KERNEL_GetLangFile().isEmpty() ? p.language_->KERNEL_GetLangFile()
                                                                                          : p.languageFile_;
                  }),
        K::Int(u"TaskMenuSort", &TPULSE::Options, &EngineOptions::TaskMenuSort),
        K::Bool(u"TrayIcon", &TPULSE::Options, &EngineOptions::TrayIcon),
        K::Bool(u"ConfirmResChange", &TPULSE::Options, &EngineOptions::ConfirmScreenRes),
    };
    return table;
}

// Kept apart from OptionKeys because these values live under their own key, Options\Designer.
// CreateDesigner needs are met from the same fields: DesignerClosed fills them and LaunchDesigner
// reads them.
const LairTable<TPULSE>& TPULSE::DesignerKeys()
{
    using K = LairKeys<TPULSE>;
    static const LairTable<TPULSE> table = {
        K::Rect(u"Bounds", &TPULSE::designerBounds_),
        K::Int(u"SpeederH", &TPULSE::designerSpeederH_),
    };
    return table;
}

// KSentinels has to be filled before this runs, since settings are read only for sentinels already
// in the list. Missing trays or settings are no error, and the result is _OK in each case.
_result TPULSE::LoadOptions()
{
    const TraceScope trace(10, u"TPULSE.LoadOptions:");
    _lair& s = settings_;
    s.SetKey(QStringLiteral("Options"));
    LoadTable(s, OptionKeys(), *this);
    Trace(10, u"TPULSE.LoadOptions: loading KTrayContainer...");
    Discard(KTrayContainer.Load(&s), "missing icons are not loaded");

    {
        LairKeyScope scope(s);
        s.SetKey(QStringLiteral("Screen"));
        // The list of names is fetched once before the loop body runs, so moving the key inside
        // the loop does not disturb it. Each SetKey gives the full path, not one relative to the
        // last key.
        for (const QString& name : s.SubKeys()) {
            s.SetKey(QStringLiteral("Screen\\") + name);
            // A fresh record for each key, so a value missing in one does not carry over from the
            // one before.
            ScreenRecord r;
            LoadTable(s, ScreenKeys(), r);
            AddScreenPosition(r.X, r.Y, r.XRes, r.YRes);
        }
    }

    {
        LairKeyScope scope(s);
        for (size_t i = 0; i < KSentinels.size(); ++i) {
            _sentinel* sentinel = KSentinels[i];
            s.SetKey(QStringLiteral("Sentinels\\") + sentinel->Name);
            // With no stored Order the sentinel's present position is used: the third in the list
            // gets 2. The list itself is not sorted here.
            sentinel->Order = s.ReadInteger(QStringLiteral("Order"), int(i));
            Discard(sentinel->LoadOptions(s.Key(), s), "missing settings keep their defaults");
        }
    }

    {
        LairKeyScope scope(s);
        s.SetKey(QStringLiteral("Options\\Designer"));
        LoadTable(s, DesignerKeys(), *this);
    }
    return _OK;
}

_result TPULSE::SaveOptions()
{
    TraceScope trace(10, u"TPULSE.SaveOptions:");
    _lair& s = settings_;
    // One transaction: a crash halfway keeps the previous settings whole.
    Discard(s.BeginBatch(), "EndBatch reports a batch that could not begin");
    // The writes from here on belong to the batch, so none may be moved above BeginBatch or below
    // EndBatch.
    s.SetKey(QStringLiteral("Options"));
    Discard(SaveTable(s, OptionKeys(), *this), kWriteTraced);
    Discard(KTrayContainer.Save(&s), "a failed write fails the batch");

    // Brings the record of the current resolution up to date before the records are written; after
    // the loop below it would miss this save.
    AddScreenPosition(launchPosition_.x(), launchPosition_.y(), metrics_->ScreenX(), metrics_->ScreenY());
    {
        LairKeyScope scope(s);
        for (const ScreenRecord& r : screens_) {
            // The resolution forms the key, so 1920 by 1080 is stored under Screen\1920x1080.
            s.SetKey(Format(u"Screen\\%dx%d", r.XRes, r.YRes));
            Discard(SaveTable(s, ScreenKeys(), r), kWriteTraced);
        }
        for (size_t i = 0; i < KSentinels.size(); ++i) {
            _sentinel* sentinel = KSentinels[i];
            s.SetKey(QStringLiteral("Sentinels\\") + sentinel->Name);
            // Writes the present position in KSentinels and not the sentinel's Order field, so the
            // list's order is what the next start reads.
            Discard(s.WriteInteger(QStringLiteral("Order"), int(i)), kWriteTraced);
            // Gets the parent key, whereas LoadOptions is given the sentinel's own full key.
            sentinel->SaveOptions(QStringLiteral("Sentinels"), s);
        }
        s.SetKey(QStringLiteral("Options\\Designer"));
        Discard(SaveTable(s, DesignerKeys(), *this), kWriteTraced);
    }
    // Single write results are discarded above, so this is where a failed save comes to light and
    // what decides the method's result.
    const _result committed = s.EndBatch(true);
    if (committed != _OK)
        TraceAssert(false, u"TPULSE.SaveOptions: the settings could not be written");
    return trace.Result(committed);
}

// Keeps at most one record for each resolution. A known resolution has its position overwritten,
// so of two calls for 1920 by 1080 the later one wins; a new one is appended. Loading goes through
// here too.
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
    // The value -1000 marks a priority class without a nice value; such a request is refused
    // before the process is touched.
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
    // Does nothing until the screen menu exists, or where the platform offers no mode list.
    // OnLanguageChanged may therefore call it at any stage.
    if (!screenMenu_ || !platform_.Modes)
        return;
    FillScreenMenu(*screenMenu_, platform_.Modes->Modes(), [this](int n) { return LanguageText(n); },
                   [this](int number) {
                       // Built when a mode is chosen, not when the menu is filled, so the texts
                       // and the ConfirmScreenRes option are those in force at the click.
                       // platform_.Modes is used again then and has to live as long as the
                       // entries.
                       ScreenResDialogs dialogs;
                       dialogs.Text = [this](int n) { return LanguageText(n); };
                       dialogs.ErrorBox = [](const QString& text) {
                           Discard(KERNEL_Yell(nullptr, QStringLiteral("Sorvane"), text, YELL_OK | YELL_ICON_ERROR), "a non-modal window answers at once");
                       };
                       Discard(ChangeScreenRes(*platform_.Modes, number, Options.ConfirmScreenRes, dialogs), "failures are shown in the error box");
                   });
}

} // namespace sorvane
