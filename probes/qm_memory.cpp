/*
 * Shows physical memory and swap as gauges fed from one shared status, and can free RAM by hand or
 * at a threshold. On a refresh the base class takes the status figures through TakeFigures into
 * Free and Total, then lets the gauge draw them. During a freeing run the RAM gauge borrows Free
 * and Total for the progress, so its readings stop until Finished restores them.
 */
#include "qm_memory.h"

#include "qm_free_ram.h"
#include "qm_texts.h"
#include "qm_trace.h"
#include "sorv_memory_pages.h"

#include <algorithm>
#include <cmath>

namespace sorvane {

void MemoryStatus::Read()
{
    // Zeros replace the old figures so that stale ones are not shown; a Total of 0 is also what
    // makes the swap gauge show its notice.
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

namespace {
constexpr int kFreeGrace = 30000;  // ms before the threshold is tested
} // namespace

_sram::_sram(_sentinel* owner) : _smemory(owner)
{
    Name = QStringLiteral("ram");
    Options.Add(SPEEDER_OWN_PAGE);
}

_sram::~_sram() = default;

// Levels are 64-bit; the store's integers are 32-bit, so the level is kept
// as a floating-point value, exact for any size of memory.
const LairTable<_sram>& _sram::StoredKeys()
{
    using K = LairKeys<_sram>;
    // A negative stored level is raised to 0, which SetStatus treats as not set.
    static const LairTable<_sram> table = {
        K::Float(u"FreeRam", [](const _sram& r) { return double(r.FreeLevel); }, [](_sram& r, double v) { r.FreeLevel = int64_t(std::max(0.0, v)); }),
        K::Bool(u"FreeAuto", &_sram::FreeAuto),
        K::Int(u"FreeThreshold", &_sram::FreeThreshold),
    };
    return table;
}

void _sram::SaveOwnOptions(const QString&, _lair& s) { Discard(SaveTable(s, StoredKeys(), *this), kWriteTraced); }
void _sram::LoadOwnOptions(const QString&, _lair& s) { LoadTable(s, StoredKeys(), *this); }

// The default level is half the RAM the status first reads.
void _sram::SetStatus(MemoryStatus* status)
{
    _smemory::SetStatus(status);
    // A level already loaded from the options is kept. If the status cannot be read, the level
    // stays 0 and the next SetStatus tries again.
    if (!status || FreeLevel > 0)
        return;
    status->Read();
    FreeLevel = status->Fields().Total / 2;
}

void _sram::SetDefaults()
{
    _smemory::SetDefaults();
    IconMuseum = 1;
}

// With a level of 4 GiB and 16 GiB of RAM this gives 25. Total must hold the RAM size here, which
// is not so during a run.
int _sram::LevelPercent() const { return Total > 0 ? int(std::lround(double(FreeLevel) / Total * 100.0)) : 0; }

void _sram::SetLevelPercent(int percent)
{
    // The percentage is clamped first, so 150 sets the whole of Total and -5 sets 0.
    FreeLevel = int64_t(std::llround(double(std::clamp(percent, 0, 100)) / 100.0 * Total));
    Trace(10, u"_sram.KERNEL_SetRAMFree: RAM free level: %s bytes", QString::number(FreeLevel));
}

void _sram::RefreshPulse(uint32_t elapsed)
{
    if (freeing_)
        return;  // the gauge shows the run's progress
    _smemory::RefreshPulse(elapsed);
    if (!FreeAuto)
        return;
    // Counts down by elapsed time: with refreshes 1000 ms apart the threshold is first tested on
    // the thirtieth, then on each one until a run resets the count.
    countdown_ -= int(elapsed);
    if (countdown_ > 0)
        return;
    // The threshold is a used share, compared here as free bytes: at 95 with 16 GiB, a run starts
    // once 0.8 GiB or less is free.
    if ((100.0 - FreeThreshold) * Total / 100.0 >= Free) {
        Trace(10, u"_sram.RefreshPulse: Threshold %d hit: freeing...", FreeThreshold);
        Discard(FreeRAM(), "a run that cannot start is traced");
    }
}

_result _sram::FreeRAM()
{
    if (freeing_ || !Status())
        return _ERROR;
    Trace(10, u"_sram.FreeRAM: <-: Free RAM level=%s bytes", QString::number(FreeLevel));
    freeing_ = true;
    // Saved before the progress style goes on, for Finished to put back. The freeing_ test above
    // keeps a second call from saving the progress style as the gauge's own.
    styleBefore_ = Gauge()->Style();
    Gauge()->SetStyle(IMPULSE_PROGRESSOR);
    Options.Add(SPEEDER_STASIS);

    run_ = std::make_unique<_freeram>(Status()->Root());
    // Must be taken before Total is overwritten below, as LevelPercent divides by the RAM size.
    run_->RAMFree = LevelPercent();
    run_->OnProgress = [this](int p) {
        // Total is the level during a run, so with 4 GiB to take, a progress of 50 shows 2 GiB.
        Free = Total / 100.0 * p;
        ShowFree();
        PaintValue(p);
        return _OK;
    };
    // Finished destroys the run, which must not happen inside the run's own callback. The queued
    // call lets the callback return first and then works in the gauge's thread.
    run_->OnFinish = [this] { QMetaObject::invokeMethod(this, [this] { Finished(); }, Qt::QueuedConnection); };
    SetFreeText(QStringLiteral("0"));
    Total = double(FreeLevel);
    ShowTotal();
    Free = 0;
    // No callback is active here, so Finished can be called directly to undo the setup above.
    if (run_->KERNEL_FreeRAM() != _OK) {
        Finished();
        return _ERROR;
    }
    return _OK;
}

bool _sram::OnCreateDesigner(QWidget* page)
{
    (new RamPage(page, this))->show();
    return true;
}

// After a run: the gauge's own look and readings again, and a new grace period.
void _sram::Finished()
{
    run_.reset();
    Gauge()->SetStyle(styleBefore_);
    Options.Remove(SPEEDER_STASIS);
    freeing_ = false;
    // Calls the base version, which puts the real Free and Total back without the threshold test,
    // so the end of one run cannot start the next by itself.
    _smemory::RefreshPulse(0);
    RefreshDisplay(true);
    countdown_ = kFreeGrace;
    Trace(10, u"_sram.FreeRAM: ->");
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
    // Tested on each display, so the bar returns as soon as a refresh reads a Total above 0.
    // Without swap the call goes to _speeder, past the gauge drawing.
    if (Total > 0)
        return _smemory::RefreshDisplay(force);
    EngineTexts* texts = Engine<EngineTexts>();
    ShowNotice(texts ? texts->LanguageText(kTextNoSwap) : QString());
    return _speeder::RefreshDisplay(force);
}

} // namespace sorvane
