// The Mail sentinel: see sorv_mail_kind.h.
#include "sorv_mail_kind.h"

#include "qm_smail.h"
#include "qm_texts.h"
#include "qm_trace.h"
#include "sorv_registry.h"

namespace sorvane {

SORVANE_SENTINEL_KIND(11, _mailsentinel, 0);
SORVANE_SPEEDER_CLASS(_mailsentinel, 2, _spop3);

namespace {
// A new mailbox is checked every ten minutes.
constexpr int kNewMailboxInterval = 600000;
// The plugged local mailbox is stored with this class, but never spawned.
constexpr int32_t kLocalMailboxClass = 1;
} // namespace

_mailsentinel::_mailsentinel(QWidget* owner) : _sentinel(owner) { Describe(KindName, kTextMailCaption, 13, {SENTINEL_DYNAMIC}); }

// A class that yields no speeder gives null together with _OK, so a caller has to test the pointer
// and not just the result. The local mailbox class does so silently, an unknown class with a
// trace.
_speeder* _mailsentinel::SpawnSpeeder(int32_t classId, _result& result)
{
    result = _OK;
    if (classId == kLocalMailboxClass)
        return nullptr;
    _speeder* speeder = SpawnRegisteredSpeeder(this, classId, result);
    if (!speeder) {
        TraceAssert(false, u"_mailsentinel.SpawnSpeede: ClassID=%d: UNSUPPORTED", classId);
        result = _OK;
    }
    return speeder;
}

void _mailsentinel::PlugSpeeders()
{
    _result r;  // an unlinked speeder is left out
    CreateSpeeder<_smapi>(QStringLiteral("mapi"), r);
}

void _mailsentinel::OnShutdown()
{
    Discard(KillAccounts(), "releasing accounts cannot fail");
    _sentinel::OnShutdown();
}

_result _mailsentinel::KillAccounts()
{
    Trace(10, u"_mailsentinel.KillAccounts: <-");
    for (_speeder* s : Speeders())
        if (auto* mail = qobject_cast<_smail*>(s))
            mail->KillAccount();
    Trace(10, u"_mailsentinel.KillAccounts: -> %d", int(_OK));
    return _OK;
}

// The new mailbox belongs to this method until AddSpeeder accepts it, so both earlier exits delete
// it. The out parameter is cleared first and set only after that success, so a failure leaves the
// caller with null.
_result _mailsentinel::OnDesignerAddSpeeder(_speeder*& speeder)
{
    speeder = nullptr;
    if (!user_ || !pass_)
        return _ERROR;
    auto* mailbox = new _spop3(this);
    mailbox->Name = GenerateSpeederName(mailbox, user_->text(), false);
    if (mailbox->Name.isEmpty()) {
        delete mailbox;
        return _ERROR;
    }
    mailbox->User = user_->text();
    mailbox->SetPassword(pass_->text());
    Discard(mailbox->SetFrequency(kNewMailboxInterval), "ten minutes is a valid interval");
    if (AddSpeeder(mailbox) != _OK) {
        delete mailbox;
        return _ERROR;
    }
    speeder = mailbox;
    return _sentinel::OnDesignerAddSpeeder(speeder);
}

void _mailsentinel::OnDesignerUpdateSpeeder(_speeder* speeder)
{
    auto* mail = qobject_cast<_smail*>(speeder);
    if (TraceAssert(mail != nullptr, u"_mailsentinel.OnDesignerUpdateSpeeder: Sp is not _smail") != DEBUG_OK || !user_ || !pass_)
        return;
    mail->User = user_->text();
    // Equal texts mean the user did not touch the password, and the edit still holds the stored
    // form.
    if (pass_->text() != shownPassword_) {
        mail->SetPassword(pass_->text());
        // Edit and shownPassword_ now both hold the stored form, so a second update without typing
        // finds them equal and skips the password. The text is read back from the edit, so that
        // the comparison uses exactly what the widget holds.
        pass_->setText(mail->StoredPassword());
        shownPassword_ = pass_->text();
    }
}

} // namespace sorvane
