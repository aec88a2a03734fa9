// The alert editor: the frame the designer puts on an alert speeder's page,
// one tab per action in the alert's action order. Every edit reaches its
// action at once; while the frame fills its controls (KERNEL_Load) a
// loading mark mutes the handlers, so opening the editor changes nothing.
// A tab whose action is blocked is disabled with all its controls; the log
// tab needs the Log sentinel's list of logs and is disabled without it.
//
// Built and tested as a standalone widget; the designer hosts it.
#pragma once

#include "qm_core.h"
#include "qm_widgets.h"

#include <QFrame>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;
class QTabWidget;

namespace sorvane {

class _alert;
class _dirs;
class _logmux;

class T_alertedit : public QFrame {
    Q_OBJECT
public:
    explicit T_alertedit(QWidget* parent = nullptr);

    QLabel* NameLABEL() const { return nameLabel_; }
    _alert* Alert() const { return alert_; }
    void SetAlert(_alert* alert);
    _logmux* LogMux() const { return mux_; }
    void SetLogMux(_logmux* mux);

    _result KERNEL_Load();
    _result KERNEL_Save();
    _result KERNEL_UpdateLog(bool reload);

private:
    _result EnableTabs(bool reload);
    // The action for a handler; null (with an error line) when the frame has
    // no alert.
    template <class Action>
    Action* Target(const char16_t* handler, int index);
    void TransportChanged();

    QLabel* nameLabel_;
    QTabWidget* pages_;
    QCheckBox* active_[6];
    QComboBox* transport_;
    QLabel* serverLabel_;
    QLineEdit* server_;
    QLabel* portLabel_;
    QSpinBox* port_;
    QComboBox* to_;
    QComboBox* from_;
    QButtonGroup* level_;
    QComboBox* log_;
    QComboBox* netName_;
    _dirs* exe_;
    QButtonGroup* winLevel_;
    _alert* alert_ = nullptr;
    _logmux* mux_ = nullptr;
    UpdatingGuard loading_;
};

} // namespace sorvane
