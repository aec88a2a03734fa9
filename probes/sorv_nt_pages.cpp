/*
 * Builds two pages that edit by direct action, with no apply step. One wraps a counter tree and
 * copies the help of the selected node into a memo on a second page. The other fills its inputs
 * from a speeder and its meter, then writes each accepted edit straight back and redraws the
 * speeder through one shared method. The inputs are filled before their signals are connected, so
 * opening the page changes nothing in the speeder.
 */
#include "sorv_nt_pages.h"

#include "qm_monitor_view.h"
#include "qm_snt.h"
#include "qm_texts.h"
#include "qm_trace.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>

namespace sorvane {

namespace {
// Gives an empty string when there is no text service, so the pages can still be built, only
// without captions.
QString Text(int n)
{
    EngineTexts* texts = Engine<EngineTexts>();
    return texts ? texts->LanguageText(n) : QString();
}
} // namespace

CounterTreePage::CounterTreePage(QWidget* page, QWidget* helpPage, PerfDataSource* source) : QWidget(page)
{
    // The size is taken from the parent once, and the child geometries below are computed from it,
    // so the parent needs its final size before this constructor runs.
    setGeometry(page->rect());
    caption_ = new QLabel(Text(kTextCounterReading), this);
    caption_->setGeometry(10, 5, width() - 20, 16);
    tree_ = new _monitorview(this, source);
    // QRect::bottom() is the last row inside the rectangle, hence the + 1. The caption covers rows
    // 5 to 20, so the tree starts at 24; its height is the page's minus 30, which leaves 6 pixels
    // free below it.
    tree_->setGeometry(10, caption_->geometry().bottom() + 1 + 3, width() - 20, height() - caption_->geometry().bottom() - 10);
    caption_->setText(Text(kTextCounterChoose));
    if (helpPage) {
        auto* label = new QLabel(Text(kTextCounterHelp), helpPage);
        label->move(10, 10);
        help_ = new QPlainTextEdit(helpPage);
        help_->setReadOnly(true);
        help_->setGeometry(10, 30, helpPage->width() - 20, helpPage->height() - 40);
        help_->show();
        label->show();
    }
    // One handler serves objects, instances and counters alike, because the tree itself knows
    // which node is selected. The memo is held by a QPointer, so it reads as null both when no
    // help page was given and after that page was destroyed.
    const auto showHelp = [this] {
        if (!help_) {
            TraceAssert(false, u"_ntsentinel.KERNEL_OnMonitorSelect: KHelpMEMO=%p, MonitorTREE=%p", static_cast<const void*>(help_.data()),
                        static_cast<const void*>(tree_));
            return;
        }
        help_->setPlainText(tree_->SelectedHelp());
    };
    tree_->OnObjectSelect = showHelp;
    tree_->OnInstanceSelect = showHelp;
    tree_->OnCounterSelect = showHelp;
    Discard(tree_->Reload(), "a tree that cannot be read stays empty");
}

CounterPage::CounterPage(QWidget* page, _snt* speeder) : QWidget(page), speeder_(speeder)
{
    setGeometry(page->rect());
    int top = 10;
    // Captures top by reference, so each call moves the next row down by 26: the labels stand at
    // 10, 36, 62 and 88, each input 3 pixels higher.
    const auto row = [&](int caption, QWidget* input) {
        auto* label = new QLabel(Text(caption), this);
        label->move(10, top);
        input->setGeometry(80, top - 3, 110, 21);
        top += 26;
    };
    scale_ = new QComboBox(this);
    scale_->setEditable(true);
    // Offers nine powers of ten, from 0.0001 to 10000. The bound is slightly above the last value
    // because repeated multiplication may leave it a little over 10000; the next step, about
    // 100000, ends the loop.
    for (double s = 0.0001; s < 10001; s *= 10)
        scale_->addItem(QString::asprintf("%g", s));
    row(kTextCounterScale, scale_);
    // The captions of this row and the next two are found by adding 1 to 3 to the scale's text
    // number, so those four texts must stay consecutive.
    precision_ = new QSpinBox(this);
    precision_->setRange(0, 10);
    row(kTextCounterScale + 1, precision_);
    suffix_ = new QLineEdit(this);
    row(kTextCounterScale + 2, suffix_);
    limit_ = new QLineEdit(this);
    row(kTextCounterScale + 3, limit_);
    hex_ = new QCheckBox(Text(kTextCounterHex), this);
    hex_->setGeometry(205, 8, 110, 21);

    // A speeder may have no meter at this moment; the fields then show the values kept in its
    // Identity.
    _meter* meter = speeder->Meter();
    scale_->setEditText(QString::number(meter ? meter->Scale : speeder->Identity.Scale, 'f', 7));
    precision_->setValue(meter ? meter->Precision : speeder->Identity.Precision);
    suffix_->setText(meter ? meter->Suffix : speeder->Identity.Suffix);
    limit_->setText(QString::number(speeder->Total));
    // A dynamic_cast of a null meter gives null too, so the box is disabled both without a meter
    // and with one that is not an _nmeter.
    auto* number = dynamic_cast<_nmeter*>(meter);
    hex_->setEnabled(number != nullptr);
    hex_->setChecked(number && number->NumberStyle == METER_NUMBER_HEX);

    // Runs for a picked entry and for each typed character. Half-typed text such as "-" does not
    // convert and returns before anything is stored or redrawn.
    connect(scale_, &QComboBox::currentTextChanged, this, [this](const QString& text) {
        bool ok = false;
        const double scale = text.toDouble(&ok);
        if (!ok) {
            TraceAssert(false, u"_snt.KERNEL_OnChangeScale: invalid Scale float: \"%s\"", text);
            return;
        }
        if (speeder_ && speeder_->Meter())
            Discard(speeder_->Meter()->KERNEL_SetScale(scale), "a scale out of range is traced inside");
        Changed();
    });
    connect(precision_, &QSpinBox::valueChanged, this, [this](int value) {
        if (speeder_ && speeder_->Meter())
            Discard(speeder_->Meter()->KERNEL_SetPrecision(value), "a precision out of range is traced inside");
        Changed();
    });
    connect(suffix_, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (speeder_ && speeder_->Meter())
            speeder_->Meter()->Suffix = text;
        Changed();
    });
    // Clearing the field also lands here: an empty text is no number, so Total keeps its last
    // valid value until a new one is typed.
    connect(limit_, &QLineEdit::textChanged, this, [this](const QString& text) {
        bool ok = false;
        const double limit = text.toDouble(&ok);
        if (!ok) {
            TraceAssert(false, u"_snt.KERNEL_OnChangeLimit: invalid Limit float: \"%s\"", text);
            return;
        }
        if (speeder_)
            speeder_->Total = limit;
        Changed();
    });
    connect(hex_, &QCheckBox::toggled, this, [this](bool on) {
        // The meter is looked up again at each toggle instead of being captured, since the one
        // seen by the constructor may have been replaced since.
        auto* n = speeder_ ? dynamic_cast<_nmeter*>(speeder_->Meter()) : nullptr;
        if (!n) {
            TraceAssert(false, u"_snt.KERNEL_OnChangeHex: KMeter must be _nmeter");
            return;
        }
        n->NumberStyle = on ? METER_NUMBER_HEX : METER_NUMBER_DECIMAL;
        Changed();
    });
}

// The new setting shows at once.
void CounterPage::Changed()
{
    // The QPointer turns null when the speeder is deleted while its page is still open; an edit
    // then has nothing to redraw.
    if (!speeder_)
        return;
    speeder_->KERNEL_OnUpdate();
    speeder_->RefreshDisplay(true);
    speeder_->ShowFree();
}

} // namespace sorvane
