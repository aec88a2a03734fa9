// The Mail sentinel: the local mailbox ("mapi", plugged) and the POP3
// mailboxes users add on its designer page.
//
// The page asks for an account's user name and password. The password edit
// of an existing mailbox shows the stored, enciphered text; only a text the
// user changed is taken as a new password, so editing other fields never
// enciphers the stored form a second time. At the engine's end every
// mailbox's connection is released (KillAccounts).
#pragma once

#include "sorv_sentinels.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>

namespace sorvane {

class _mailsentinel : public _sentinel {
public:
    static constexpr const char* KindName = "Mail Sentinel";
    explicit _mailsentinel(QWidget* owner);
    QString HelpAnchor() const override { return QStringLiteral("_mailsentinel"); }

    _speeder* SpawnSpeeder(int32_t classId, _result& result) override;
    void PlugSpeeders() override;
    void OnShutdown() override;
    bool OnCreateDesigner(QWidget* sentinelPage, QWidget* speederPage, _speeder* speeder) override;
    _result OnDesignerAddSpeeder(_speeder*& speeder) override;
    void OnDesignerUpdateSpeeder(_speeder* speeder) override;

    // Every mailbox releases its connection.
    _result KillAccounts();

    // The page's controls while it exists.
    QLineEdit* UserEDIT() const { return user_; }
    QLineEdit* PassEDIT() const { return pass_; }
    QLabel* NoteLABEL() const { return note_; }

private:
    QPointer<QLineEdit> user_;
    QPointer<QLineEdit> pass_;
    QPointer<QLabel> note_;
    QString shownPassword_;  // the password edit's text as the page showed it
};

} // namespace sorvane
