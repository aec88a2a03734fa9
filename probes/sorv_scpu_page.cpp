// The processor speeder's designer page: the processor's identification in
// seven rows of caption and value, and its clock, measured when the page
// opens and again at a double click on the clock.
#include "qm_cpu.h"
#include "qm_format.h"
#include "qm_scpu.h"
#include "qm_texts.h"
#include "qm_trace.h"

#include <QLabel>
#include <QMouseEvent>

namespace sorvane {

namespace {

// The clock value: a double click measures again.
class ClockLabel : public QLabel {
public:
    // The label knows nothing of the processor: it only calls the function it was given, which
    // must be callable, since an empty std::function throws when called.
    ClockLabel(QWidget* parent, std::function<void()> remeasure) : QLabel(parent), remeasure_(std::move(remeasure))
    {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseDoubleClickEvent(QMouseEvent*) override { remeasure_(); }

private:
    std::function<void()> remeasure_;
};

// Covers the captions, which are consecutive texts from kTextFirstCpuCaption, and the array of
// values; a new row needs an entry in both.
constexpr int kRows = 7;

} // namespace

// The _cpu object belongs to the speeder and lives from here until OnDestroyDesigner, as the
// measurement reports back after this method may have returned.
bool _scpu::OnCreateDesigner(QWidget* page)
{
    _gspeeder::OnCreateDesigner(page);
    pageCpu_ = std::make_unique<_cpu>();
    _cpu* cpu = pageCpu_.get();
    auto* clock = new ClockLabel(page, [this] {
        if (!clockLabel_ || !pageCpu_)
            return;
        clockLabel_->setText(QStringLiteral("..."));
        // repaint() draws at once instead of waiting for the event loop, so the dots are visible
        // before the new measurement starts.
        clockLabel_->repaint();
        Discard(pageCpu_->Launch(), "a clock that cannot be measured keeps showing \"...\"");
    });
    clock->setText(QStringLiteral("..."));
    clockLabel_ = clock;
    // Set before the first Launch below, so that no result can arrive without a receiver.
    cpu->OnSpeedCalculated = [this](_cpu*, double, const QString& speedForDisplay) {
        if (clockLabel_)
            clockLabel_->setText(speedForDisplay);
    };
    // The second value stays empty because row 1 uses the clock label instead of a plain one.
    const QString values[kRows] = {cpu->Chip(),
                                   QString(),
                                   Format(u"%d", int(cpu->Family())),
                                   Format(u"%d", int(cpu->Model())),
                                   Format(u"%d", int(cpu->Stepping())),
                                   Format(u"%d", int(cpu->CpuType())),
                                   cpu->Vendor()};
    int top = 10;
    for (int row = 0; row < kRows; ++row) {
        auto* caption = new QLabel(Engine<EngineTexts>() ? Engine<EngineTexts>()->LanguageText(kTextFirstCpuCaption + row) : QString(), page);
        caption->adjustSize();
        caption->move(10, top);
        QLabel* value = row == 1 ? clock : new QLabel(values[row], page);
        value->setGeometry(80, top, std::max(0, page->width() - 90), caption->height());
        // bottom() is the last row inside, so + 1 is the first free one and 2 more make the gap: a
        // row at 10 with height 16 is followed by one at 28.
        top = value->geometry().bottom() + 1 + 2;
    }
    Discard(cpu->Launch(), "a clock that cannot be measured keeps showing \"...\"");
    return true;
}

void _scpu::OnDestroyDesigner(QWidget* page)
{
    _gspeeder::OnDestroyDesigner(page);
    // The callback captures the speeder, so a running measurement is stopped before its object is
    // freed.
    if (pageCpu_)
        Discard(pageCpu_->Stop(), "stopping waits for the measurement");
    pageCpu_.reset();
}

} // namespace sorvane
