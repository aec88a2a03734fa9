/*
 * Builds a tabbed editor that writes straight through to the linked alert: a change handler asks
 * Target for the action at its tab's position and stores the new value there, so no separate
 * commit is needed. While the code itself fills the controls it holds loading_, which makes the
 * handlers ignore the signals this causes. SetAlert loads an alert into the controls and SetLogMux
 * supplies the logs to choose from; both lead to KERNEL_UpdateLog, which needs the two of them to
 * fill the log list.
 */
#include "qm_alertedit.h"

#include "qm_alert.h"
#include "qm_dir.h"
#include "qm_language.h"
#include "qm_log.h"
#include "qm_trace.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

namespace sorvane {

// The variable exists for its initialiser: DeclareHostedForm runs during static initialisation,
// before any form is made.
[[maybe_unused]] static const bool kHosted = DeclareHostedForm("T_alertedit");

namespace {

// A list whose entries are data (logs, addresses typed before), not
// captions: the language file leaves them alone.
class DataCombo : public QComboBox, public Translatable {
public:
    DataCombo(const char* name, bool editable, QWidget* parent) : QComboBox(parent)
    {
        setObjectName(QLatin1String(name));
        setEditable(editable);
    }
    void Translate(const QString&) override {}
};

// Returns the widget with its own type, so that creating, naming and storing it fit in one
// expression.
template <class W>
W* Named(W* widget, const char* name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

QLabel* Label(const char* name, const QString& text, QWidget* parent) { return Named(new QLabel(text, parent), name); }

// A radio group: a titled box of radio buttons in a button group whose ids
// are the buttons' positions.
QButtonGroup* RadioGroup(const char* name, const QString& title, const QStringList& items, QWidget* page)
{
    auto* box = Named(new QGroupBox(title, page), name);
    auto* layout = new QVBoxLayout(box);
    auto* group = new QButtonGroup(box);
    for (int k = 0; k < items.size(); ++k) {
        auto* button = new QRadioButton(items[k], box);
        layout->addWidget(button);
        group->addButton(button, k);
    }
    // The page must already have its layout. The button group is a child of the box and goes with
    // it.
    page->layout()->addWidget(box);
    return group;
}

// An id without a button leaves the present choice alone. setChecked does not emit idClicked, so
// selecting from code does not run the level handlers.
void Select(QButtonGroup* group, int id)
{
    if (QAbstractButton* button = group->button(id))
        button->setChecked(true);
}

} // namespace

T_alertedit::T_alertedit(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("T_alertedit"));
    setFrameShape(QFrame::StyledPanel);
    resize(395, 199);
    auto* layout = new QVBoxLayout(this);
    nameLabel_ = Label("NameLABEL", QStringLiteral(" Alert "), this);
    layout->addWidget(nameLabel_);
    pages_ = Named(new QTabWidget(this), "ActionPAGES");
    layout->addWidget(pages_);

    // These three arrays, page and active_ share one index, the action's position in _alertaction.
    // A new or moved tab has to change in all of them together.
    static const char* const sheets[] = {"MailSHEET", "NTSHEET", "LogSHEET", "NetSHEET", "ExeSHEET", "WinSHEET"};
    static const char* const captions[] = {"email", "NT log", "SV log", "net send", "execute", "window"};
    static const char* const checks[] = {"MailActiveCHECK", "NTActiveCHECK", "LogActiveCHECK", "NetActiveCHECK", "ExeActiveCHECK", "WinActiveCHECK"};
    QWidget* page[6];
    for (int k = 0; k < 6; ++k) {
        page[k] = Named(new QFrame(pages_), sheets[k]);
        auto* pageLayout = new QVBoxLayout(page[k]);
        active_[k] = Named(new QCheckBox(QStringLiteral("active"), page[k]), checks[k]);
        pageLayout->addWidget(active_[k]);
        pages_->addTab(page[k], QString::fromLatin1(captions[k]));
        connect(active_[k], &QCheckBox::toggled, this, [this, k](bool on) {
            // The common base type is enough here, since switching on and off is the same for all
            // six actions.
            if (auto* action = Target<_alertexec>(u"T_alertedit.ActiveCHECKClick", k)) {
                action->SetActive(on);
                // A blocked action stays off.
                if (action->Active() != on) {
                    // Ticking "active" on a blocked, inactive action leaves Active() false, so the
                    // box is unticked again. The hold keeps that change from calling SetActive a
                    // second time.
                    const auto hold = loading_.Hold();
                    active_[k]->setChecked(action->Active());
                }
            }
        });
    }

    // email
    auto* transportBox = new QGroupBox(page[ALERT_MAIL]);
    auto* transportForm = new QFormLayout(transportBox);
    transport_ = Named(new QComboBox(transportBox), "TransportCOMBOX");
    // The order of the entries is the stored meaning: index 0 is MODE_SMTP and index 1 is
    // MODE_MAPI, and TransportChanged writes the index into Mode.
    transport_->addItem(style()->standardIcon(QStyle::SP_DriveNetIcon), QStringLiteral("SMTP"));
    transport_->addItem(style()->standardIcon(QStyle::SP_ComputerIcon), QStringLiteral("MAPI (Exchange)"));
    transportForm->addRow(Label("TransportLABEL", QStringLiteral("transport:"), transportBox), transport_);
    page[ALERT_MAIL]->layout()->addWidget(transportBox);
    auto* mailForm = new QFormLayout();
    // The cast holds because the pages were given a QVBoxLayout above, and addLayout is not part
    // of the QLayout base class.
    static_cast<QVBoxLayout*>(page[ALERT_MAIL]->layout())->addLayout(mailForm);
    serverLabel_ = Label("ServerLABEL", QStringLiteral("server: "), page[ALERT_MAIL]);
    server_ = Named(new QLineEdit(page[ALERT_MAIL]), "ServerEDIT");
    mailForm->addRow(serverLabel_, server_);
    portLabel_ = Label("PortLABEL", QStringLiteral("port:"), page[ALERT_MAIL]);
    port_ = Named(new QSpinBox(page[ALERT_MAIL]), "PortSPIN");
    // The spin box clamps what it is given: a stored port 0 is shown as 1, but as loading is held
    // at that time, the alert keeps 0 until the user changes the port.
    port_->setRange(1, 65535);
    mailForm->addRow(portLabel_, port_);
    to_ = new DataCombo("ToCOMBO", true, page[ALERT_MAIL]);
    mailForm->addRow(Label("ToLABEL", QStringLiteral("To:"), page[ALERT_MAIL]), to_);
    from_ = new DataCombo("FromCOMBO", true, page[ALERT_MAIL]);
    mailForm->addRow(Label("FromLABEL", QStringLiteral("From:"), page[ALERT_MAIL]), from_);
    connect(transport_, &QComboBox::currentIndexChanged, this, &T_alertedit::TransportChanged);
    connect(server_, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (auto* mail = Target<_alertmail>(u"T_alertedit.ServerEDITChange", ALERT_MAIL))
            mail->Server = text;
    });
    connect(port_, &QSpinBox::valueChanged, this, [this](int port) {
        if (auto* mail = Target<_alertmail>(u"T_alertedit.PortSPINChange", ALERT_MAIL))
            mail->Port = port;
    });
    connect(to_, &QComboBox::editTextChanged, this, [this](const QString& text) {
        if (auto* mail = Target<_alertmail>(u"T_alertedit.ToCOMBOChange", ALERT_MAIL))
            mail->To = text;
    });
    connect(from_, &QComboBox::editTextChanged, this, [this](const QString& text) {
        if (auto* mail = Target<_alertmail>(u"T_alertedit.FromCOMBOChange", ALERT_MAIL))
            mail->From = text;
    });

    // NT log
    level_ = RadioGroup("LevelRADIOBOX", QStringLiteral(" level "), {"error", "warning", "info", "audit"}, page[ALERT_NT]);
    // Button ids start at 0 and the log levels at 1, so "warning" with id 1 becomes level 2.
    // KERNEL_Load takes the 1 off again.
    connect(level_, &QButtonGroup::idClicked, this, [this](int id) {
        if (auto* nt = Target<_alertnt>(u"T_alertedit.LevelRADIOBOXClick", ALERT_NT))
            nt->Level = id + 1;
    });

    // SV log
    auto* logForm = new QFormLayout();
    static_cast<QVBoxLayout*>(page[ALERT_LOG]->layout())->addLayout(logForm);
    log_ = new DataCombo("LogCOMBO", false, page[ALERT_LOG]);
    logForm->addRow(Label("LogLABEL", QStringLiteral("log:"), page[ALERT_LOG]), log_);
    connect(log_, &QComboBox::currentIndexChanged, this, [this](int index) {
        // Tested before mux_, because clearing or refilling the list also changes the index and
        // would otherwise relink the action.
        if (loading_.IsSet())
            return;
        if (!mux_) {
            TraceAssert(false, u"T_alertedit.LogCOMBOChange: LogMux==NULL");
            return;
        }
        // The row serves as the log's position in mux_, which holds because KERNEL_UpdateLog adds
        // the rows in that order. An index of -1, no selection, unlinks the action.
        if (auto* action = Target<_alertlog>(u"T_alertedit.LogCOMBOChange", ALERT_LOG))
            action->SetLogEngine(index >= 0 && index < mux_->Count() ? mux_->KERNEL_GetLog(index) : nullptr);
    });

    // net send
    auto* netForm = new QFormLayout();
    static_cast<QVBoxLayout*>(page[ALERT_NETSEND]->layout())->addLayout(netForm);
    netName_ = new DataCombo("NetNameCOMBO", true, page[ALERT_NETSEND]);
    netForm->addRow(Label("NetNameLABEL", QStringLiteral("to:"), page[ALERT_NETSEND]), netName_);
    connect(netName_, &QComboBox::editTextChanged, this, [this](const QString& text) {
        if (auto* net = Target<_alertnetsend>(u"T_alertedit.NetNameCOMBOChange", ALERT_NETSEND))
            net->To = text;
    });

    // execute
    auto* exeForm = new QFormLayout();
    static_cast<QVBoxLayout*>(page[ALERT_RUN]->layout())->addLayout(exeForm);
    exe_ = Named(new _dirs(page[ALERT_RUN]), "ExeDIR");
    exe_->SetArt({DIR_FILE});
    exeForm->addRow(Label("ExeLABEL", QStringLiteral("application:"), page[ALERT_RUN]), exe_);
    connect(exe_, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (auto* run = Target<_alertrun>(u"T_alertedit.ExeDIRChange", ALERT_RUN))
            run->Exe = text;
    });

    // window
    winLevel_ = RadioGroup("WinLevelRADIOBOX", QStringLiteral(" level "), {"error", "warning", "info"}, page[ALERT_WIN]);
    // The id is stored unshifted, as the window's levels start at 0.
    connect(winLevel_, &QButtonGroup::idClicked, this, [this](int id) {
        if (auto* win = Target<_alertwin>(u"T_alertedit.WinLevelRADIOBOXClick", ALERT_WIN))
            win->Level = id;
    });
    // The stretch must come after the last control of a page, so that spare height gathers below
    // the controls.
    for (QWidget* p : page)
        static_cast<QVBoxLayout*>(p->layout())->addStretch();
    // Passing false keeps the missing alert from being traced as a failed assertion while the form
    // is being built.
    Discard(KERNEL_UpdateLog(false), "without alert the log tab only waits for one");
}

// Gives the action a handler should write to, or null when it should do nothing. The cast is
// unchecked, so Action has to be the type that sits at index.
template <class Action>
Action* T_alertedit::Target(const char16_t* handler, int index)
{
    // Silent, as this is the normal case while the controls are being filled; a missing alert is
    // traced below instead.
    if (loading_.IsSet())
        return nullptr;
    _alertexec* action = alert_ && index < alert_->ActionCount() ? alert_->KERNEL_GetExec(index) : nullptr;
    if (!action) {
        TraceError(u"%s: KAlert linkage failure", QStringView(handler));
        return nullptr;
    }
    return static_cast<Action*>(action);
}

void T_alertedit::SetLogMux(_logmux* mux)
{
    if (mux == mux_)
        return;
    // Emptied under a hold: the index change would otherwise reach the log handler and unlink the
    // alert's log.
    if (mux_) {
        const auto hold = loading_.Hold();
        log_->clear();
    }
    // A null mux_ is allowed: the list stays empty and KERNEL_UpdateLog turns the log tab off.
    mux_ = mux;
    Discard(KERNEL_UpdateLog(true), "without alert the log tab waits for one");
}

void T_alertedit::SetAlert(_alert* alert)
{
    if (alert == alert_)
        return;
    // Runs while alert_ still points to the old alert. Passing null then only unlinks: the
    // controls keep showing their last values.
    if (alert_)
        Discard(KERNEL_Save(), "every edit reached the alert already");
    alert_ = alert;
    if (alert)
        Discard(KERNEL_Load(), "checked above");
}

_result T_alertedit::KERNEL_Load()
{
    if (!alert_) {
        TraceAssert(false, u"T_alertedit.KERNEL_Load: KAlert==NULL");
        return _ERROR;
    }
    if (alert_->ActionCount() == 0) {
        TraceAssert(false, u"T_alertedit.KERNEL_Load: KAlert.Count==0");
        return _ERROR;
    }
    // Held to the end of the method, so showing the values does not write them back. This also
    // covers TransportChanged, reached through EnableTabs; KERNEL_UpdateLog takes a further hold
    // inside this one.
    const auto hold = loading_.Hold();
    for (int k = 0; k < alert_->ActionCount() && k < 6; ++k)
        active_[k]->setChecked(alert_->KERNEL_GetExec(k)->Active());
    const auto* mail = alert_->Exec<_alertmail>(ALERT_MAIL);
    // Has to precede EnableTabs, whose TransportChanged call reads this index to decide whether
    // server and port can be edited.
    transport_->setCurrentIndex(mail->Mode);
    server_->setText(mail->Server);
    port_->setValue(mail->Port);
    to_->setEditText(mail->To);
    from_->setEditText(mail->From);
    Discard(EnableTabs(true), "the alert is set");
    const auto* nt = alert_->Exec<_alertnt>(ALERT_NT);
    // Levels 1 to 4 select ids 0 to 3. Any other level is shown as "error", while the alert keeps
    // its own number.
    Select(level_, nt->Level >= 1 && nt->Level <= 4 ? nt->Level - 1 : 0);
    if (mux_)
        log_->setCurrentIndex(mux_->IndexOfId(alert_->Exec<_alertlog>(ALERT_LOG)->LogId));
    netName_->setEditText(alert_->Exec<_alertnetsend>(ALERT_NETSEND)->To);
    exe_->setText(alert_->Exec<_alertrun>(ALERT_RUN)->Exe);
    Select(winLevel_, alert_->Exec<_alertwin>(ALERT_WIN)->Level);
    return _OK;
}

// Writes nothing and only checks that there is an alert with actions, because the change handlers
// have already stored each edit.
_result T_alertedit::KERNEL_Save()
{
    if (!alert_) {
        TraceAssert(false, u"T_alertedit.KERNEL_Save: KAlert==NULL");
        return _ERROR;
    }
    if (alert_->ActionCount() == 0) {
        TraceAssert(false, u"T_alertedit.KERNEL_Save: KAlert.Count==0");
        return _ERROR;
    }
    return _OK;
}

_result T_alertedit::EnableTabs(bool reload)
{
    if (!alert_)
        return _ERROR;
    // The bound of 6 is the number of tabs. A blocked action, such as a mail still being sent,
    // gets its tab turned off.
    for (int k = 0; k < alert_->ActionCount() && k < 6; ++k)
        Discard(EnableControls(pages_->widget(k), !alert_->KERNEL_GetExec(k)->Blocked()), "the tab exists");
    // Comes after the loop because the log tab depends on mux_ as well, and this call has the last
    // word on it. TransportChanged follows as it reads the mail tab's state.
    Discard(KERNEL_UpdateLog(reload), "the alert is set");
    TransportChanged();
    return _OK;
}

// With reload false it only turns the log tab on or off; with true it also rebuilds the list, and
// then a missing alert is traced. Call it with true when the logs in mux_ have changed.
_result T_alertedit::KERNEL_UpdateLog(bool reload)
{
    Discard(EnableControls(pages_->widget(ALERT_LOG), mux_ != nullptr), "the tab exists");
    if (!alert_) {
        if (reload)
            TraceAssert(false, u"T_alertedit.KERNEL_UpdateLog: KAlert==NULL");
        return _ERROR;
    }
    if (alert_->ActionCount() < 2) {
        TraceAssert(false, u"T_alertedit.KERNEL_UpdateLog: KAlert.Count<2");
        return _ERROR;
    }
    if (mux_ && reload) {
        // clear, the first addItem on an empty list and setCurrentIndex can each change the index.
        // Without the hold the action would be linked to whichever row came up; with it, showing a
        // log does not link it either.
        const auto hold = loading_.Hold();
        log_->clear();
        for (int k = 0; k < mux_->Count(); ++k)
            log_->addItem(mux_->KERNEL_GetLog(k)->LogFileName());
        log_->setCurrentIndex(mux_->IndexOfId(alert_->Exec<_alertlog>(ALERT_LOG)->LogId));
    }
    return _OK;
}

void T_alertedit::TransportChanged()
{
    // Server and port belong to SMTP alone, so MAPI greys out those four widgets.
    const bool smtp = transport_->currentIndex() == _alertmail::MODE_SMTP;
    const bool enabled = pages_->widget(ALERT_MAIL)->isEnabled();
    for (QWidget* w : {static_cast<QWidget*>(serverLabel_), static_cast<QWidget*>(server_), static_cast<QWidget*>(portLabel_),
                       static_cast<QWidget*>(port_)})
        w->setEnabled(enabled && smtp);
    // Target is skipped when the tab is off, which avoids an error trace for a change nobody made.
    // During loading it returns null, so Mode stays as the alert has it.
    if (auto* mail = enabled ? Target<_alertmail>(u"T_alertedit.TransportCOMBOXChange", ALERT_MAIL) : nullptr)
        mail->Mode = transport_->currentIndex();
}

} // namespace sorvane
