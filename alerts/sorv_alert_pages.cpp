// The designer pages of the alert and log speeders: the alert editor (with
// the Log sentinel's logs for its log action) and the log editor, across
// the page's width.
#include "sorv_alert_speeders.h"

#include "qm_alertedit.h"
#include "qm_logedit.h"
#include "qm_log.h"

#include <QLabel>

namespace sorvane {

bool _salert::OnCreateDesigner(QWidget* page)
{
    _tspeeder::OnCreateDesigner(page);
    editor_ = new T_alertedit(page);
    editor_->setGeometry(5, 5, page->width() - 10, editor_->height());
    editor_->NameLABEL()->setText(QStringLiteral(" notifications "));
    if (Engine<EngineAlerts>() && Engine<EngineAlerts>()->HasLogSentinel())
        editor_->SetLogMux(EngineLogMux());
    editor_->SetAlert(OwnAlert());
    editor_->show();
    return true;
}

bool _slog::OnCreateDesigner(QWidget* page)
{
    _tspeeder::OnCreateDesigner(page);
    editor_ = new T_logedit(page);
    editor_->setGeometry(5, 7, page->width() - 10, editor_->height());
    editor_->SetLog(OwnLog());
    editor_->show();
    return true;
}

} // namespace sorvane
