#include "qm_memory.h"

#include "qm_texts.h"
#include "qm_trace.h"

namespace sorvane {

void MemoryStatus::Read()
{
    if (!file_.Read(fields_))
        fields_ = {};
}

void _smemory::SetDefaults()
{
    _gspeeder::SetDefaults();
    NBX -= 10;
}

void _smemory::RefreshPulse(uint32_t elapsed)
{
    if (!status_) {
        Trace(40, u"_smemory.RefreshPulse: \"%s\": no memory status", Name);
        return;
    }
    // The panel's tick has read the status; a speeder on its own timer has not.
    if (Frequency != 0)
        status_->Read();
    TakeFigures(status_->Fields());
    _gspeeder::RefreshPulse(elapsed);
}

_sram::_sram(_sentinel* owner) : _smemory(owner) { Name = QStringLiteral("ram"); }

void _sram::SetDefaults()
{
    _smemory::SetDefaults();
    IconMuseum = 1;
}

void _sram::TakeFigures(const MeminfoFields& fields)
{
    Free = double(fields.Available);
    Total = double(fields.Total);
}

_sswap::_sswap(_sentinel* owner) : _smemory(owner) { Name = QStringLiteral("swp"); }

void _sswap::SetDefaults()
{
    _smemory::SetDefaults();
    IconMuseum = 2;
}

void _sswap::TakeFigures(const MeminfoFields& fields)
{
    Free = double(fields.SwapFree);
    Total = double(fields.SwapTotal);
}

int _sswap::RefreshDisplay(bool force)
{
    if (Total > 0)
        return _smemory::RefreshDisplay(force);
    EngineTexts* texts = Engine<EngineTexts>();
    ShowNotice(texts ? texts->LanguageText(kTextNoSwap) : QString());
    return _speeder::RefreshDisplay(force);
}

} // namespace sorvane
