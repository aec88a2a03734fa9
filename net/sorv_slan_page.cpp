// The traffic readouts' designer page: the gauge's full scale (a fixed
// bandwidth, the detected one, or Autoband) and bit or byte rates.
#include "qm_sizeedit.h"
#include "qm_slan.h"
#include "qm_texts.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>

namespace sorvane {

namespace {
// Applies the full scale the page shows: Autoband starts again from the
// current rate; otherwise the fixed bandwidth or the detected one.
void ApplyScale(_slan& s)
{
    // Example: a Free of 250 makes Total 350, so the scale restarts 100 above the current rate.
    if (s.Autoband)
        s.Total = s.Free + 100;
    else
        s.SetBandwidth(s.DetectedBandwidth());
    s.RefreshDisplay(true);
}
} // namespace

bool _slan::OnCreateDesigner(QWidget* page)
{
    auto* group = new QGroupBox(page);
    group->setObjectName(QStringLiteral("BandwidthGROUP"));
    group->setGeometry(10, 20, std::max(0, page->width() - 20), 50);
    auto* label = new QLabel(QStringLiteral("Maximal:"), group);
    label->move(10, 22);
    label->adjustSize();
    auto* size = new _sizeedit(group);
    size->setObjectName(QStringLiteral("BandwidthEDIT"));
    size->SetStyle(SIZEEDIT_BIT);
    size->setGeometry(label->geometry().right() + 1 + 8, 19, 140, 21);
    // A Bandwidth of 0 means none is fixed, so the field shows the detected one instead.
    size->SetValue(Bandwidth != 0 ? Bandwidth : detected_);

    // The box is a child of the page, not of the group, because a disabled group disables its
    // children and Autoband could then not be switched off again.
    auto* autoband = new QCheckBox(QStringLiteral("autobandwith"), page);
    autoband->setObjectName(QStringLiteral("AutobandCHECK"));
    autoband->move(group->x() + 10, group->y() - 8);
    autoband->adjustSize();
    autoband->setChecked(Autoband);
    autoband->raise();
    group->setEnabled(!Autoband);

    EngineTexts* texts = Engine<EngineTexts>();
    auto* bits = new QCheckBox(texts ? texts->LanguageText(kTextShowBits) : QString(), page);
    bits->setObjectName(QStringLiteral("BitsCHECK"));
    bits->move(10, group->geometry().bottom() + 1 + 8);
    bits->adjustSize();
    bits->setChecked(Options.Has(SPEEDER_BITS));

    // The callbacks hold a guarded pointer, so one that fires after the speeder is gone does
    // nothing to it.
    const QPointer<_slan> self(this);
    size->OnChanged = [self, size] {
        if (!self)
            return;
        self->Bandwidth = size->Value();
        ApplyScale(*self);
    };
    connect(autoband, &QCheckBox::toggled, group, [self, group, size](bool on) {
        group->setEnabled(!on);
        if (!self)
            return;
        self->Autoband = on;
        // Switching Autoband off fixes the bandwidth at what the field shows, even when that was
        // only the detected value.
        if (!on)
            self->Bandwidth = size->Value();
        ApplyScale(*self);
    });
    connect(bits, &QCheckBox::toggled, bits, [self](bool on) {
        if (!self)
            return;
        self->SetOption({SPEEDER_BITS}, on);
        self->ShowTotal();
        self->ShowFree();
    });
    // Widgets added to a page that is already visible stay hidden until shown; the size field and
    // its label come along with their group.
    for (QWidget* w : {static_cast<QWidget*>(group), static_cast<QWidget*>(autoband), static_cast<QWidget*>(bits)})
        w->show();
    return true;
}

} // namespace sorvane
