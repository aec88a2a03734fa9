// The log editor: the frame the designer puts on a log speeder's page. Each
// edit reaches the log at once, except the file pattern: it is applied when
// its editing ends (focus leaves, or the file button put a name in), so
// typing a pattern does not open a file per keystroke. While the frame
// fills its controls a loading mark mutes the handlers.
//
// Built and tested as a standalone widget; the designer hosts it.
#pragma once

#include "qm_core.h"
#include "qm_widgets.h"

#include <QFrame>

class QCheckBox;

namespace sorvane {

class _dirs;
class _iedit;
class _log;
class _sizeedit;

class T_logedit : public QFrame {
    Q_OBJECT
public:
    explicit T_logedit(QWidget* parent = nullptr);

    _log* Log() const { return log_; }
    void SetLog(_log* log);
    _result KERNEL_Load();

private:
    void ApplyPattern();

    QCheckBox* enabled_;
    _dirs* file_;
    _iedit* flush_;
    _iedit* timeLimit_;
    _sizeedit* sizeLimit_;
    _log* log_ = nullptr;
    UpdatingGuard loading_;
};

} // namespace sorvane
