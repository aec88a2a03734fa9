/*
 * Shows one value of a process that its sentinel looks up: a tick ends either in StoreData with an
 * entry or in NotFound. Both set waiting_, which decides whether RefreshPulse reaches the gauge
 * and whether ShowFree prints a number. StoreData also keeps the pid and start time, by which the
 * terminate entry of the popup menu finds its process again, and NotFound clears them. In top mode
 * the name follows the entry; otherwise it stays as configured.
 */
#include "qm_sprocess.h"

#include "qm_format.h"
#include "qm_texts.h"
#include "qm_trace.h"
#include "sorv_engine.h"

#include <QAction>
#include <QMenu>

#include <algorithm>

namespace sorvane {

bool ProcessResourceValue(const _process& entry, int resource, double& value)
{
    // An idle entry at 93 gives 7 for resource 1, and one above 100 gives 0. An unknown resource
    // leaves value untouched, so the caller has to preset it.
    switch (resource) {
    case 1:
        // The idle process counts the other way: what the others use.
        value = entry.IsPseudo() && entry.Name == u"Idle" ? std::max(0.0, 100.0 - entry.Cpu) : entry.Cpu;
        return true;
    case 2: value = entry.PriorityClass; return true;
    case 3: value = double(entry.WorkingSet); return true;
    case 4: value = double(entry.PeakWorkingSet); return true;
    case 5: value = entry.Threads; return true;
    case 6: value = entry.Handles; return true;
    case 7: value = entry.Gdi; return true;
    case 8: value = entry.User; return true;
    default: return false;
    }
}

_sprocess::_sprocess(_sentinel* owner) : _gspeeder(owner)
{
    Total = 100;
    Options.Add(SPEEDER_NO_ADD).Add(SPEEDER_OWN_PAGE).Remove(SPEEDER_USED);
}

const LairTable<_sprocess>& _sprocess::StoredKeys()
{
    using K = LairKeys<_sprocess>;
    // The user's limit is the gauge's Total, so the Limit key is bound straight to it.
    static const LairTable<_sprocess> table = {
        K::String(u"ProcessName", &_sprocess::ProcessName),
        K::Int(u"Survey", &_sprocess::Survey),
        K::Int(u"Resource", &_sprocess::Resource),
        K::Float(u"Limit", &_sprocess::Total),
        K::Bool(u"ExcludeSorvane", &_sprocess::ExcludeSorvane),
    };
    return table;
}

void _sprocess::SaveOwnOptions(const QString&, _lair& settings) { Discard(SaveTable(settings, StoredKeys(), *this), kWriteTraced); }

void _sprocess::LoadOwnOptions(const QString&, _lair& settings) { LoadTable(settings, StoredKeys(), *this); }

void _sprocess::SetDefaults()
{
    _gspeeder::SetDefaults();
    IconMuseum = 42;
    NBX += 30;
}

void _sprocess::StoreData(const _process& entry)
{
    // This 0 is what the gauge gets when the resource is unknown.
    double value = 0;
    if (!ProcessResourceValue(entry, Resource, value))
        Trace(11, u"_sprocess.StoreData: unknwown resource: %d", Resource);
    Free = value;
    shownPid_ = entry.Pid;
    shownStart_ = entry.StartTime;
    Options.Remove(SPEEDER_NOTICE);
    // When another process takes this rank, its name becomes the nick and the caption; the
    // comparison avoids relabelling on a tick without a change.
    if (Survey == PROCESS_SURVEY_TOP && ProcessName != entry.Name) {
        ProcessName = entry.Name;
        SetNick(ProcessName);
        ShowTotal();
    }
    // A process that (re)appears shows 0 first: its first value covers no
    // full interval of its own.
    if (waiting_) {
        Free = 0;
        waiting_ = false;
        ShowTotal();
    }
}

void _sprocess::NotFound()
{
    // Set before ShowFree, which prints nothing while waiting instead of 0.00.
    waiting_ = true;
    // A pid of 0 greys out the terminate entry the next time the menu is made.
    shownPid_ = shownStart_ = 0;
    EngineTexts* texts = Engine<EngineTexts>();
    ShowNotice(texts ? texts->LanguageText(kTextNotRunning) : QString());
    Free = 0;
    ShowTotal();
    ShowFree();
}

void _sprocess::ShowTotal()
{
    // Resource 1 takes its caption from column 2. An index outside the table gives an empty
    // caption, so only "-name" is shown.
    const int column = Resource + 1;
    const QString caption = column >= 0 && column < int(PROCESS_COLUMNS.size()) ? QString::fromLatin1(PROCESS_COLUMNS[std::size_t(column)].Caption)
                                                                                 : QString();
    SetTotalText(Format(u"%s-%s", caption, ProcessName));
}

void _sprocess::ShowFree() { SetFreeText(waiting_ ? QString() : Format(u"%.2f", Free)); }

void _sprocess::RefreshPulse(uint32_t elapsed)
{
    // While waiting the base refresh is skipped, so the notice is not replaced by a value.
    if (!waiting_)
        _gspeeder::RefreshPulse(elapsed);
}

_result _sprocess::GetVariable(const QString& name, SpeederValue& value)
{
    if (name != u"v")
        return _ERROR;
    value.kind = SpeederValue::String;
    value.text = ProcessName;
    return _OK;
}

void _sprocess::OnCreatePopupMenu(QMenu* menu)
{
    EngineTexts* texts = Engine<EngineTexts>();
    auto* item = new QAction(texts ? texts->LanguageText(kTextTerminateProcess) : QStringLiteral("&terminate process"), menu);
    item->setEnabled(shownPid_ != 0);
    connect(item, &QAction::triggered, this, [this] { Discard(KERNEL_OnTerminate(), "a refusal is traced"); });
    // In an empty menu value(0) is null and insertAction appends; otherwise the entry comes first.
    // The menu is the action's parent and deletes it.
    menu->insertAction(menu->actions().value(0), item);
}

_result _sprocess::KERNEL_OnTerminate()
{
    if (!monitor_) {
        TraceAssert(false, u"_sprocess.KERNEL_OnTerminate: KEngine==NULL");
        return _ERROR;
    }
    // Exactly the process shown: not the first of its name, and not a
    // later process that took its pid.
    _process* entry = monitor_->FindProcess(shownPid_, shownStart_);
    // The process can end between the last tick and the click.
    if (!entry) {
        TraceAssert(false, u"_sprocess.KERNEL_OnTerminate: %s (%d): no longer running", ProcessName, shownPid_);
        return _ERROR;
    }
    return entry->Terminate();
}

} // namespace sorvane
