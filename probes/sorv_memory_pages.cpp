/*
 * Shows the readout's freeing level as a percentage and as a size, and writes each edit straight
 * into the readout. An edit of one field stores the level and then sets the other field from it,
 * while feeding_ keeps that second change from being taken for a new edit. The constructor fills
 * the fields first and attaches the handlers afterwards. The page holds the readout by a QPointer,
 * so the handlers do nothing once it is gone.
 */
#include "sorv_memory_pages.h"

#include "qm_memory.h"
#include "qm_sizeedit.h"
#include "qm_texts.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QSpinBox>

#include <cmath>

namespace sorvane {

namespace {
QString Text(int n)
{
    EngineTexts* texts = Engine<EngineTexts>();
    return texts ? texts->LanguageText(n) : QString();
}
} // namespace

RamPage::RamPage(QWidget* page, _sram* ram) : QWidget(page), ram_(ram)
{
    setGeometry(page->rect());
    auto* label = new QLabel(Text(kTextFreeRamUpTo), this);
    label->move(10, 10);
    label->adjustSize();
    percent_ = new QSpinBox(this);
    percent_->setRange(0, 100);  // typed values beyond are put back to the nearest end
    percent_->setGeometry(label->geometry().right() + 1 + 4, 7, 55, 21);
    size_ = new _sizeedit(this);
    size_->setGeometry(percent_->geometry().right() + 1 + 3, 7, 120, 21);
    // The limit is the Total known when the page opens; it is not followed later.
    size_->SetMax(int64_t(ram->Total));

    group_ = new QGroupBox(this);
    group_->setGeometry(10, 35, width() - 20, 80);
    auto* thresholdLabel = new QLabel(QStringLiteral("Threshold,%:"), group_);
    thresholdLabel->move(10, 19);
    thresholdLabel->adjustSize();
    threshold_ = new QSpinBox(group_);
    threshold_->setRange(0, 100);
    threshold_->setGeometry(thresholdLabel->geometry().right() + 1 + 4, 16, 50, 21);
    // A child of the page and not of the group, though it is drawn over the group's frame:
    // EnableGroup disables whatever is inside the group, and a box in there could not be ticked
    // again. raise() keeps it above the frame.
    auto_ = new QCheckBox(QStringLiteral("Autofree"), this);
    auto_->move(group_->x() + 10, group_->y() - 3);
    auto_->adjustSize();
    auto_->raise();

    feeding_ = true;
    percent_->setValue(ram->LevelPercent());
    size_->SetValue(ram->FreeLevel);
    threshold_->setValue(ram->FreeThreshold);
    auto_->setChecked(ram->FreeAuto);
    feeding_ = false;
    EnableGroup();

    connect(percent_, &QSpinBox::valueChanged, this, &RamPage::PercentChanged);
    size_->OnChanged = [this] { SizeChanged(); };
    connect(threshold_, &QSpinBox::valueChanged, this, [this](int value) {
        if (ram_)
            ram_->FreeThreshold = value;
    });
    connect(auto_, &QCheckBox::toggled, this, [this](bool on) {
        if (ram_)
            ram_->FreeAuto = on;
        EnableGroup();
    });
}

void RamPage::PercentChanged(int percent)
{
    if (feeding_ || !ram_)
        return;
    // Setting the size may report a change of its own; the flag makes SizeChanged return at once
    // instead of storing the level again.
    feeding_ = true;
    ram_->SetLevelPercent(percent);
    size_->SetValue(ram_->FreeLevel);
    feeding_ = false;
}

void RamPage::SizeChanged()
{
    if (feeding_ || !ram_)
        return;
    feeding_ = true;
    ram_->FreeLevel = size_->Value();
    // The percentage is a whole number. Without the flag its valueChanged would call
    // SetLevelPercent and could replace the size just typed by one worked out from the rounded
    // share.
    percent_->setValue(ram_->LevelPercent());
    feeding_ = false;
}

void RamPage::EnableGroup()
{
    // The search goes through the group's descendants, so the threshold's label is greyed along
    // with its field.
    for (QWidget* w : group_->findChildren<QWidget*>())
        w->setEnabled(auto_->isChecked());
}

} // namespace sorvane
