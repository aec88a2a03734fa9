// The designer page of the RAM readout: how much a freeing run takes — as
// a share of the RAM or as a size, the two kept in step — and whether it
// frees by itself above a threshold of used memory. Every edit goes into
// the readout at once.
#pragma once

#include <QPointer>
#include <QWidget>

class QCheckBox;
class QGroupBox;
class QSpinBox;

namespace sorvane {

class _sizeedit;
class _sram;

class RamPage : public QWidget {
    Q_OBJECT
public:
    RamPage(QWidget* page, _sram* ram);
    QSpinBox* PercentSpin() const { return percent_; }
    _sizeedit* SizeEdit() const { return size_; }
    QSpinBox* ThresholdSpin() const { return threshold_; }
    QCheckBox* AutoCheck() const { return auto_; }
    QGroupBox* ThresholdGroup() const { return group_; }

private:
    void PercentChanged(int percent);
    void SizeChanged();
    void EnableGroup();

    QPointer<_sram> ram_;
    QSpinBox* percent_;
    _sizeedit* size_;
    QGroupBox* group_;
    QSpinBox* threshold_;
    QCheckBox* auto_;
    bool feeding_ = false;  // one edit is setting the other
};

} // namespace sorvane
