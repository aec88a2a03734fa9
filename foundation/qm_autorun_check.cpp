// The check box of `_autorun`: kept apart so that qm_lair stays QtCore-only.
#include "qm_lair.h"

#include <QCheckBox>

namespace sorvane {

QCheckBox* _autorun::Checkbox() const { return static_cast<QCheckBox*>(checkbox_.data()); }

void _autorun::SetCheckbox(QCheckBox* box)
{
    if (checkbox_) {
        disconnect(this, nullptr, checkbox_, nullptr);
        disconnect(checkbox_, nullptr, this, nullptr);
    }
    checkbox_ = box;
    if (!box)
        return;
    mirroring_ = true;
    box->setChecked(run_);
    mirroring_ = false;
    connect(this, &_autorun::RunMirrored, box, &QCheckBox::setChecked);
    connect(box, &QCheckBox::clicked, this, &_autorun::KERNEL_OnClick);
}

} // namespace sorvane
