// The Mail sentinel's readouts.
//
// `_smail` is the base of the mailbox speeders: a text line with the number
// of messages (bold when there are any) or, after a failed check, the error;
// the icon shows whether mail waits; a click on it checks again. It keeps the
// account's user name and its password in the stored, enciphered form only
// (`_password`); the clear text is made just while a check is prepared.
// `_spop3` checks a POP3 mailbox on its own timer through a `_pop3`
// component (the network dialogue runs on a worker; the window thread never
// waits for the server).
//
// `_smapi` ("mapi") is no account: it shows the unread messages of the
// user's local mailbox (Maildir or mbox), counted again whenever the file
// system reports a change of it.
//
// The bold marking of a count or an error is a state: it is shown, never
// stored as the label's font.
#pragma once

#include "local_mailbox.h"
#include "qm_lair_table.h"
#include "qm_pop3.h"
#include "sorv_speeders.h"

#include <QLineEdit>
#include <QPointer>
#include <QSpinBox>

#include <functional>
#include <memory>

namespace sorvane {

class _mapi;

class _smail : public _tspeeder {
    Q_OBJECT
public:
    explicit _smail(_sentinel* owner);
    ~_smail() override;

    int Count = 0;
    bool Failed = false;
    QString ErrorText = QStringLiteral("off");
    QString User;

    // The password as stored ("Pass"), and the operation that stores a new
    // clear text in that form.
    QString StoredPassword() const;
    void SetPassword(const QString& clear);

    void SetCount(int count);

    void SetDefaults() override;
    void OnLanguageChanged() override;
    void RefreshIcon() override;
    void RefreshLabels() override;
    void RefreshPulse(uint32_t elapsed) override;
    void SaveOwnOptions(const QString& key, _lair& settings) override;
    void LoadOwnOptions(const QString& key, _lair& settings) override;
    // Starts a check; the base shows that one runs.
    virtual void CheckMail();
    // Releases the account's connection.
    virtual void KillAccount();

protected:
    // The clear text of the stored password.
    QString ClearPassword();

private:
    static const LairTable<_smail>& StoredKeys();

    QString stored_;  // "Pass": the enciphered form
};

class _spop3 : public _smail {
    Q_OBJECT
public:
    explicit _spop3(_sentinel* owner);
    ~_spop3() override;

    _pop3& Pop3() { return *pop3_; }
    QTimer* CheckTimer() const { return timer_; }

    void CheckMail() override;
    void KillAccount() override;
    void Ignite() override;
    void Start() override;
    void Stop() override;
    int GetFrequency() override;
    _result SetFrequency(int ms) override;
    void SaveOwnOptions(const QString& key, _lair& settings) override;
    void LoadOwnOptions(const QString& key, _lair& settings) override;
    bool OnCreateDesigner(QWidget* page) override;
    void OnDesignerUpdate() override;
    void OnCreatePopupMenu(QMenu* menu) override;
    QString HelpAnchor() const override { return QStringLiteral("_spop3"); }

    // The page's server edit and port box while the page exists.
    QLineEdit* ServerEDIT() const { return server_; }
    QSpinBox* PortSPIN() const { return port_; }

private:
    static const LairTable<_spop3>& StoredKeys();
    void TakeResult();

    _pop3* pop3_;
    QTimer* timer_;
    QPointer<QLineEdit> server_;
    QPointer<QSpinBox> port_;
};

class _smapi : public _tspeeder {
    Q_OBJECT
public:
    explicit _smapi(_sentinel* owner);
    ~_smapi() override;

    // Where the mailbox is (the user's own unless a test says otherwise).
    std::function<MailboxPlace()> Locate = [] { return LocateMailbox(MailboxEnv::FromProcess()); };
    _mapi* Mapi() const { return mapi_.get(); }

    void SetDefaults() override;
    void Ignite() override;
    void RefreshIcon() override;
    void RefreshLabels() override;
    void RefreshPulse(uint32_t elapsed) override;
    QString HelpAnchor() const override { return QStringLiteral("_smapi"); }

private:
    std::unique_ptr<_mapi> mapi_;
};

} // namespace sorvane
