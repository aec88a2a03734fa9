// The designer pages of the NT sentinel. The sentinel's page is the tree of
// every counter to choose from, with the chosen node's help text on the
// speeder page; a counter readout's page sets the meter's scale, precision,
// suffix, number style and the gauge's limit. Edits act at once; text that
// is not a number is traced and leaves the old value.
#pragma once

#include <QPlainTextEdit>
#include <QPointer>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;

namespace sorvane {

class _monitorview;
class _snt;
class PerfDataSource;

class CounterTreePage : public QWidget {
    Q_OBJECT
public:
    // helpPage: where the help text of the chosen node goes (may be null).
    CounterTreePage(QWidget* page, QWidget* helpPage, PerfDataSource* source);
    _monitorview* Tree() const { return tree_; }
    QPlainTextEdit* HelpMemo() const { return help_; }

private:
    QLabel* caption_;
    _monitorview* tree_;
    QPointer<QPlainTextEdit> help_;
};

class CounterPage : public QWidget {
    Q_OBJECT
public:
    CounterPage(QWidget* page, _snt* speeder);
    QComboBox* ScaleCombo() const { return scale_; }
    QSpinBox* PrecisionSpin() const { return precision_; }
    QLineEdit* SuffixEdit() const { return suffix_; }
    QLineEdit* LimitEdit() const { return limit_; }
    QCheckBox* HexCheck() const { return hex_; }

private:
    void Changed();

    QPointer<_snt> speeder_;
    QComboBox* scale_;
    QSpinBox* precision_;
    QLineEdit* suffix_;
    QLineEdit* limit_;
    QCheckBox* hex_;
};

} // namespace sorvane
