// Alerts: a bundle of six actions that run together each time a speeder's
// condition holds (every refresh while it holds: no edge detection).
//
// The actions are made with the alert, in a fixed order that the editor
// and the stored settings address them by: mail, event log, log line,
// network message, program, message window. Each keeps its values below
// its own subkey of the alert's key; the run and window actions keep theirs
// under each other's names ("AlertWin" holds the program, "AlertRun" the
// window), as stored settings have always had them.
//
// On Linux: mail goes through the SMTP sender or the local sendmail
// interface; event-log entries go to syslog; network messages and programs
// are argument vectors split from a command line, never run by a shell;
// message windows are non-modal and show their texts as plain text. An
// action that fails says so in an error trace line and answers _ERROR; the
// alert runs the others and counts the execution all the same.
#pragma once

#include "qm_lair.h"
#include "qm_notify.h"
#include "qm_ntlog.h"
#include "sorv_engine.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace sorvane {

class _alert;
class _log;
class _mapisend;
class _smtp;

class _alertexec {
public:
    explicit _alertexec(_alert* owner) : owner_(owner) {}
    virtual ~_alertexec() = default;
    _alertexec(const _alertexec&) = delete;
    _alertexec& operator=(const _alertexec&) = delete;

    bool Active() const { return active_; }
    // A blocked action stays off; otherwise SetEngine prepares or releases
    // what the action needs, then the action is on or off.
    void SetActive(bool on);
    bool Blocked() const { return blocked_; }
    // Runs the action when it is active and not blocked; _ERROR otherwise.
    [[nodiscard]] _result Perform(const QString& subject, const QString& message);

    virtual _result SetEngine(bool) { return _OK; }
    virtual _result Execute(const QString& subject, const QString& message) = 0;
    virtual void SaveOptions(_lair&) const {}
    virtual void LoadOptions(_lair&) {}

protected:
    _alert* Owner() const { return owner_; }
    bool blocked_ = false;

private:
    _alert* owner_;
    bool active_ = false;
};

class _alertmail : public _alertexec {
public:
    explicit _alertmail(_alert* owner);
    ~_alertmail() override;
    enum : int { MODE_SMTP = 0, MODE_MAPI = 1 };
    int Mode = MODE_MAPI;
    QString Server = QStringLiteral("localhost");
    int Port = 25;
    QString To = QStringLiteral("root@localhost");
    QString From = QStringLiteral("Sorvane");

    _result Execute(const QString& subject, const QString& message) override;
    void SaveOptions(_lair& s) const override;
    void LoadOptions(_lair& s) override;

private:
    // Lets the sender go once it has reported its end.
    void Finished();

    std::unique_ptr<_smtp> smtp_;
    std::unique_ptr<_mapisend> mapi_;
};

class _alertnt : public _alertexec {
public:
    // The source name of the alert's entries.
    static constexpr char kSource[] = "sorvane";
    explicit _alertnt(_alert* owner) : _alertexec(owner) {}
    int Level = 2;  // 1 error, 2 warning, 3 info, 4 audit
    _ntlog& Writer() { return writer_; }

    _result SetEngine(bool active) override;
    _result Execute(const QString& subject, const QString& message) override;
    void SaveOptions(_lair& s) const override;
    void LoadOptions(_lair& s) override;

private:
    _ntlog writer_;
};

class _alertlog : public _alertexec {
public:
    explicit _alertlog(_alert* owner) : _alertexec(owner) {}
    ~_alertlog() override;
    uint32_t LogId = 0;
    _log* LinkedLog() const { return log_; }
    // Links the action to a log (none: unlinks); the action switches itself
    // off when the log goes.
    void SetLogEngine(_log* log);

    _result Execute(const QString& subject, const QString& message) override;
    void SaveOptions(_lair& s) const override;
    void LoadOptions(_lair& s) override;

private:
    _log* log_ = nullptr;
};

class _alertnetsend : public _alertexec {
public:
    // The command that delivers a network message: split like a command
    // line, "<to>" in an argument stands for the recipient, the message
    // comes on standard input.
    static constexpr char kDefaultCommand[] = "smbclient -M <to> -N";
    explicit _alertnetsend(_alert* owner) : _alertexec(owner) {}
    QString To;
    QString Command = QString::fromLatin1(kDefaultCommand);

    _result Execute(const QString& subject, const QString& message) override;
    void SaveOptions(_lair& s) const override;
    void LoadOptions(_lair& s) override;
};

class _alertrun : public _alertexec {
public:
    explicit _alertrun(_alert* owner) : _alertexec(owner) {}
    QString Exe;

    _result Execute(const QString& subject, const QString& message) override;
    void SaveOptions(_lair& s) const override;
    void LoadOptions(_lair& s) override;
};

class _alertwin : public _alertexec {
public:
    explicit _alertwin(_alert* owner) : _alertexec(owner) {}
    int Level = 1;  // 0 error, 1 warning, 2 info, other: no icon

    _result Execute(const QString& subject, const QString& message) override;
    void SaveOptions(_lair& s) const override;
    void LoadOptions(_lair& s) override;
};

// The actions' positions.
enum _alertaction : int { ALERT_MAIL = 0, ALERT_NT = 1, ALERT_LOG = 2, ALERT_NETSEND = 3, ALERT_RUN = 4, ALERT_WIN = 5 };

class _alert : public AlertSink {
    Q_OBJECT
public:
    explicit _alert(QObject* owner = nullptr);
    ~_alert() override;

    uint32_t Id;
    int Count = 0;
    std::function<void(_alert*)> OnExecuted;

    int ActionCount() const { return int(actions_.size()); }
    _alertexec* KERNEL_GetExec(int index) const;
    template <class Action>
    Action* Exec(_alertaction index) const { return static_cast<Action*>(KERNEL_GetExec(index)); }

    // Runs every active action, counts the execution, calls OnExecuted.
    _result Execute(const QString& subject, const QString& message);
    _notify& Notifications() { return *notify_; }

    void SaveOptions(_lair& settings) const;
    void LoadOptions(_lair& settings);

    // AlertSink
    uint32_t AlertID() const override { return Id; }
    void Fire(const QString& subject, const QString& message) override;

private:
    std::unique_ptr<_notify> notify_ = std::make_unique<_notify>();
    std::vector<std::unique_ptr<_alertexec>> actions_;
};

} // namespace sorvane
