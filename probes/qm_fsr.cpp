/*
 * Keeps the count lines current and turns each count into text. A refresh takes the number from
 * Current, copies it to Shown, updates the label and puts the value in Free before the common text
 * speeder's refresh runs. Lines fed from the process totals fetch their number first, so they need
 * SetTotals before their first refresh.
 */
#include "qm_fsr.h"

#include "perf_titles.h"
#include "qm_format.h"
#include "qm_system.h"
#include "qm_texts.h"
#include "qm_trace.h"

namespace sorvane {

_sresource::_sresource(_sentinel* owner, const char* name, int kind) : _tspeeder(owner), kind_(kind)
{
    Name = QString::fromLatin1(name);
    Options.Remove(SPEEDER_GAUGE).Remove(SPEEDER_METERS);
    Unsupported.Add(SPEEDER_GAUGE).Add(SPEEDER_METERS);
}

void _sresource::SetDefaults()
{
    _tspeeder::SetDefaults();
    IconMuseum = 4;
    NBX += 30;
    VerH -= 8;
}

void _sresource::RefreshPulse(uint32_t elapsed)
{
    Shown = Current;
    // The count is formatted again only when it changes.
    if (Shown == NoCount) {
        EngineTexts* texts = Engine<EngineTexts>();
        const QString notice = texts ? texts->LanguageText(kTextNotSupported) : QString();
        if (!Options.Has(SPEEDER_NOTICE) || TextLabel()->text() != notice)
            ShowNotice(notice);
        Free = 0;
    } else {
        // labelCount_ starts as NoCount, which never reaches this branch, so the first real count
        // is formatted even when it is 0.
        if (Shown != labelCount_) {
            labelText_ = Format(CountFormat, static_cast<long long>(Shown));
            labelCount_ = Shown;
        }
        SetLineText(TextLabel(), labelText_);
        Free = double(Shown);
    }
    _tspeeder::RefreshPulse(elapsed);
}

QString _sresource::HelpAnchor() const
{
    // "sorvane::_sthread" gives "_sthread"; a subclass without Q_OBJECT would report its base
    // class's name here.
    return QString::fromLatin1(metaObject()->className()).section(QStringLiteral("::"), -1);
}

_ssysresource::_ssysresource(_sentinel* owner, const char* name, _sysresourcekind kind, int icon)
    : _sresource(owner, name, kind), icon_(icon)
{
}

void _ssysresource::SetDefaults()
{
    _sresource::SetDefaults();
    IconMuseum = icon_;
}

void _ssysresource::GetCount()
{
    switch (Kind()) {
    case SYSRES_THREADS: Shown = totals_->Threads; break;
    case SYSRES_PROCESSES: Shown = totals_->Processes; break;
    case SYSRES_HANDLES: Shown = totals_->Handles; break;
    default: {
        // GUI object counts: the system answers whether it keeps them.
        const auto [result, count] = GetGuiObjects(0, Kind() == SYSRES_USER ? 1 : 0);
        Shown = result == _OK ? count : NoCount;
        break;
    }
    }
}

void _ssysresource::RefreshPulse(uint32_t elapsed)
{
    if (!totals_) {
        TraceAssert(false, u"_ssysresource.RefreshPulse: KEngine==NIL");
        return;
    }
    GetCount();
    // The base refresh begins by copying Current into Shown, so a count left only in Shown would
    // be overwritten.
    Current = Shown;
    _sresource::RefreshPulse(elapsed);
}

void _skernel::SetDefaults()
{
    _sresource::SetDefaults();
    // Set after the base call, which assigns icon 4 and would otherwise replace this one.
    IconMuseum = 22;
}

} // namespace sorvane
