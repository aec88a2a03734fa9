/*
 * Builds a small form and ties each control to the log set with SetLog. Data runs both ways:
 * KERNEL_Load copies the log's settings into the controls while loading_ is held, and the handlers
 * write edits back when a log is set and loading_ is not held. The log is kept as a plain pointer
 * and not owned, so SetLog must be given null or another log before this one is destroyed.
 */
#include "qm_logedit.h"

#include "qm_dir.h"
#include "qm_language.h"
#include "qm_log.h"
#include "qm_sizeedit.h"
#include "qm_trace.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace sorvane {

namespace {
template <class W>
W* Named(W* widget, const char* name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}
} // namespace

T_logedit::T_logedit(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("T_logedit"));
    resize(337, 117);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* group = new QGroupBox(this);
    outer->addWidget(group);
    auto* form = new QFormLayout(group);
    enabled_ = Named(new QCheckBox(QStringLiteral("active"), group), "EnabledCHECK");
    form->addRow(enabled_);
    file_ = Named(new _dirs(group), "FileDIRS");
    file_->SetArt({DIR_FILE});
    file_->setText(QStringLiteral("TEST_%H%M%S_%d%M%Y.log"));
    form->addRow(Named(new QLabel(QStringLiteral("file:"), group), "FileLABEL"), file_);
    flush_ = Named(new _iedit(group), "FlushEDIT");
    flush_->SetValue(10000);
    form->addRow(Named(new QLabel(QStringLiteral("flush:"), group), "FlushLABEL"), flush_);
    timeLimit_ = Named(new _iedit(group), "TimeLimitEDIT");
    // The same range as the log's uint32_t TimeLimit, so the cast in the handler loses nothing.
    timeLimit_->SetMax(UINT32_MAX);
    timeLimit_->SetValue(30000);
    form->addRow(Named(new QLabel(QStringLiteral("time limit: "), group), "TimeLimitLABEL"), timeLimit_);
    sizeLimit_ = Named(new _sizeedit(group), "SizeLIMIT");
    sizeLimit_->SetMax(LOG_SIZE_LIMIT_MAX);
    sizeLimit_->SetValue(102400);
    form->addRow(Named(new QLabel(QStringLiteral("size limit: "), group), "SizeLABEL"), sizeLimit_);
    flush_->SetMax(INT32_MAX);

    connect(enabled_, &QCheckBox::toggled, this, [this](bool on) {
        if (log_ && !loading_.IsSet())
            log_->SetLogging(on);
    });
    connect(file_, &QLineEdit::editingFinished, this, &T_logedit::ApplyPattern);
    // After the edit's own handler: a name the browse button put in applies at once.
    connect(file_->FileButton(), &QToolButton::clicked, this, &T_logedit::ApplyPattern);
    // Only the field changes here; a flush timer already running keeps its interval until the log
    // opens its next file.
    flush_->OnChanged = [this] {
        if (log_ && !loading_.IsSet())
            log_->Flush = int(flush_->Value());
    };
    timeLimit_->OnChanged = [this] {
        if (log_ && !loading_.IsSet())
            log_->TimeLimit = uint32_t(timeLimit_->Value());
    };
    sizeLimit_->OnChanged = [this] {
        if (log_ && !loading_.IsSet())
            log_->SetLogSizeLimit(sizeLimit_->Value());
    };
}

// SetLogFileName ignores an unchanged pattern, so leaving the edit without a change does not
// reopen the log's file.
void T_logedit::ApplyPattern()
{
    if (log_ && !loading_.IsSet())
        log_->SetLogFileName(file_->text());
}

// Setting the same log again does not refresh the controls; KERNEL_Load does that. With null the
// controls keep their last values and the handlers do nothing.
void T_logedit::SetLog(_log* log)
{
    if (log == log_)
        return;
    log_ = log;
    if (log)
        Discard(KERNEL_Load(), "checked above");
}

_result T_logedit::KERNEL_Load()
{
    if (!log_) {
        TraceAssert(false, u"T_logedit.KERNEL_Load: KLog==NULL");
        return _ERROR;
    }
    // Held until the return. Without it, setChecked would emit toggled and the handler would call
    // SetLogging in the middle of loading.
    const auto hold = loading_.Hold();
    enabled_->setChecked(log_->Logging());
    file_->setText(log_->LogFileName());
    flush_->SetValue(log_->Flush);
    timeLimit_->SetValue(log_->TimeLimit);
    sizeLimit_->SetValue(log_->LogSizeLimit());
    return _OK;
}

} // namespace sorvane
