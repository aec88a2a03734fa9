// The designer pages of the alert and log speeders: the alert editor (with
// the Log sentinel's logs for its log action) and the log editor, across
// the page's width as the page grows and shrinks.
#include "sorv_alert_speeders.h"

#include "qm_alertedit.h"
#include "qm_logedit.h"
#include "qm_log.h"

#include <QEvent>
#include <QLabel>

namespace sorvane {

namespace {

// Keeps an editor across its page with the same gap on either side; it
// goes with the editor.
class AcrossPage : public QObject {
public:
    AcrossPage(QWidget* editor, QWidget* page) : QObject(editor), editor_(editor)
    {
        page->installEventFilter(this);
        Fit(page);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Resize)
            Fit(static_cast<QWidget*>(watched));
        return false;
    }

private:
    void Fit(const QWidget* page) { editor_->resize(std::max(0, page->width() - 2 * editor_->x()), editor_->height()); }

    QWidget* editor_;
};

} // namespace

bool _salert::OnCreateDesigner(QWidget* page)
{
    _tspeeder::OnCreateDesigner(page);
    editor_ = new T_alertedit(page);
    editor_->move(5, 5);
    new AcrossPage(editor_, page);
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
    editor_->move(5, 7);
    new AcrossPage(editor_, page);
    editor_->SetLog(OwnLog());
    editor_->show();
    return true;
}

} // namespace sorvane
