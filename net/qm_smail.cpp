/*
 * Shows the state of mailboxes as an icon and a text line. The account speeders redraw from Count,
 * Failed and ErrorText: CheckMail puts up a notice and starts a check, and the result comes back
 * through OnError or OnMail, where TakeResult has to run before SetCount, which redraws from those
 * fields. Timer, icon click, menu, language change and Ignite lead to the same virtual CheckMail.
 * The local mailbox speeder has no such fields; it asks its _mapi at each redraw and is redrawn by
 * that object's callbacks.
 */
#include "qm_smail.h"

#include "mailbox_watch.h"
#include "qm_format.h"
#include "qm_mapi.h"
#include "qm_password.h"
#include "qm_texts.h"
#include "qm_trace.h"

#include <QMenu>
#include <QTimer>

namespace sorvane {

namespace {

constexpr int kIconNoMail = 14;
constexpr int kIconMail = 17;
constexpr int kIconUnread = 13;
// The shortest interval between two checks of a server.
constexpr int kMinCheckInterval = 1000;

QString Text(int number)
{
    EngineTexts* texts = Engine<EngineTexts>();
    return texts ? texts->LanguageText(number) : QString();
}

// A count or "off" on the text label, bold or in the label's normal font.
void ShowState(_tspeeder& speeder, const QString& text, bool bold)
{
    speeder.Options.Remove(SPEEDER_ERROR);
    speeder.Options.Remove(SPEEDER_NOTICE);
    FontRec font = speeder.TextFont();
    font.SetStyle(FONT_BOLD, bold);
    speeder.SetTextFont(font);
    speeder.TextLabel()->setText(text);
    speeder.TextLabel()->update();
}

QString ErrorLine(const QString& reason) { return Text(kTextError) + Format(u": %s", reason); }

// The program's passphrase; empty without a settings store.
QByteArray Passphrase()
{
    EngineSettings* engine = Engine<EngineSettings>();
    return engine ? PasswordPassphrase(engine->Settings()) : QByteArray();
}

} // namespace

// --- the mail speeder base --------------------------------------------------------------

const LairTable<_smail>& _smail::StoredKeys()
{
    using K = LairKeys<_smail>;
    static const LairTable<_smail> table = {
        K::String(u"User", &_smail::User),
        K::String(u"Pass", &_smail::stored_),
    };
    return table;
}

_smail::_smail(_sentinel* owner) : _tspeeder(owner)
{
    Name = QStringLiteral("mail");
    IconMuseum = kIconNoMail;
    // The icon shows whether mail waits; the bold text is a state.
    Options.Remove(SPEEDER_ICON_CHOICE);
    Options.Add(SPEEDER_STATE_STYLE);
    // A click on the icon is used up here with _CANCEL; other hits go on to KERNEL_OnHit.
    // CheckMail is virtual, so on a _spop3 the click starts a POP3 check.
    OnHit = [this](QWidget* control, QPoint point, int kind) {
        if (kind == HIT_CLICK && control == IconControl()) {
            CheckMail();
            return int(_CANCEL);
        }
        return KERNEL_OnHit(control, point, kind);
    };
}

_smail::~_smail() = default;

QString _smail::StoredPassword() const { return stored_; }

void _smail::SetPassword(const QString& clear)
{
    const QByteArray passphrase = Passphrase();
    if (passphrase.isEmpty()) {
        // Without a passphrase the new password cannot be stored, and the old one is dropped as
        // well, so the account is left with none.
        TraceError(u"_smail.SetPassword: \"%s\": no passphrase to encipher with", Name);
        stored_.clear();
        return;
    }
    _password cipher(passphrase);
    cipher.KERNEL_SetPassword(clear);
    stored_ = cipher.Stored();
}

QString _smail::ClearPassword()
{
    if (stored_.isEmpty())
        return {};
    _password cipher(Passphrase());
    cipher.SetStored(stored_);
    return cipher.KERNEL_GetPassword();
}

void _smail::SetCount(int count)
{
    Count = count;
    RefreshIcon();
    RefreshLabels();
}

void _smail::SetDefaults()
{
    _tspeeder::SetDefaults();
    IconMuseum = kIconNoMail;
}

// The label may still hold text in the old language; a new check replaces it, first with the
// notice, then with the result.
void _smail::OnLanguageChanged()
{
    _tspeeder::OnLanguageChanged();
    CheckMail();
}

void _smail::RefreshIcon()
{
    // Chosen before the base refresh so that it works with the new number; a failed check gives
    // the no-mail icon whatever Count holds.
    IconMuseum = !Failed && Count > 0 ? kIconMail : kIconNoMail;
    _tspeeder::RefreshIcon();
}

void _smail::RefreshLabels()
{
    _tspeeder::RefreshLabels();
    if (Failed)
        ShowError(ErrorLine(ErrorText));
    else
        ShowState(*this, Format(u"%d", Count), Count > 0);
}

// The text follows the checks, not the pulse; alerts and logs still run.
void _smail::RefreshPulse(uint32_t) { KL_RefreshPulse(); }

void _smail::SaveOwnOptions(const QString& key, _lair& s)
{
    _tspeeder::SaveOwnOptions(key, s);
    Discard(SaveTable(s, StoredKeys(), *this), kWriteTraced);
}

void _smail::LoadOwnOptions(const QString& key, _lair& s)
{
    _tspeeder::LoadOwnOptions(key, s);
    LoadTable(s, StoredKeys(), *this);
}

void _smail::CheckMail() { ShowNotice(Text(kTextCheckingMail)); }

void _smail::KillAccount() {}

// --- POP3 mailbox ---------------------------------------------------------------------------

const LairTable<_spop3>& _spop3::StoredKeys()
{
    using K = LairKeys<_spop3>;
    // The values live in the component and the timer, so loading sets them there directly. A Freq
    // of 200 becomes 1000; a Timeout of -5 becomes 0 before the cast, which would otherwise turn
    // it into 4294967291.
    static const LairTable<_spop3> table = {
        K::String(u"Server", [](const _spop3& s) { return s.pop3_->Host; }, [](_spop3& s, const QString& host) { s.pop3_->Host = host; }),
        K::Int(u"Port", [](const _spop3& s) { return s.pop3_->Port; }, [](_spop3& s, int port) { s.pop3_->Port = port; }),
        // An interval too short to be set is read as the shortest one.
        K::Int(u"Freq", [](const _spop3& s) { return s.timer_->interval(); },
               [](_spop3& s, int ms) { s.timer_->setInterval(std::max(ms, kMinCheckInterval)); }),
        K::Int(u"Timeout", [](const _spop3& s) { return int(s.pop3_->Timeout); },
               [](_spop3& s, int ms) { s.pop3_->Timeout = unsigned(std::max(ms, 0)); }),
    };
    return table;
}

_spop3::_spop3(_sentinel* owner) : _smail(owner), pop3_(new _pop3(this)), timer_(new QTimer(this))
{
    Name = QStringLiteral("pop3");
    ClassID = 2;
    Options.Add(SPEEDER_OWN_PAGE);
    timer_->setInterval(kMinCheckInterval);
    connect(timer_, &QTimer::timeout, this, [this] { CheckMail(); });
    pop3_->OnError = [this](_pop3*) {
        TakeResult();
        SetCount(0);
    };
    // The total is unsigned and Count an int, so it is capped first: 3000000000 is shown as
    // 2147483647 and not as a negative number.
    pop3_->OnMail = [this](_pop3* p) {
        TakeResult();
        SetCount(int(std::min<unsigned>(p->TotalMails(), INT32_MAX)));
    };
}

_spop3::~_spop3()
{
    // Both callbacks capture this speeder. They are cleared before the motor is killed, so that
    // ending a check cannot call TakeResult or SetCount on an object being destroyed.
    pop3_->OnError = pop3_->OnMail = nullptr;
    pop3_->KERNEL_KillMotor();
}

void _spop3::TakeResult()
{
    Failed = pop3_->Error() != POP3_OK;
    ErrorText = pop3_->ErrorStr();
}

void _spop3::CheckMail()
{
    _smail::CheckMail();
    pop3_->User = User;
    // The clear password stands in the component only around CheckInbox: whatever reads Pass after
    // this function returns finds it empty.
    pop3_->Pass = ClearPassword();
    pop3_->CheckInbox();  // a refusal while a check runs is traced
    pop3_->Pass.clear();
}

void _spop3::KillAccount() { pop3_->Kill(); }

void _spop3::Ignite()
{
    _smail::Ignite();
    // The timer's first tick comes a whole interval after Start; this check does not wait for it.
    CheckMail();
}

void _spop3::Start()
{
    _smail::Start();
    timer_->start();
}

void _spop3::Stop()
{
    _smail::Stop();
    timer_->stop();
    pop3_->KERNEL_KillMotor();
}

int _spop3::GetFrequency() { return timer_->interval(); }

_result _spop3::SetFrequency(int ms)
{
    timer_->stop();
    if (ms < kMinCheckInterval)
        return _ERROR;
    timer_->setInterval(ms);
    timer_->start();
    return _OK;
}

void _spop3::SaveOwnOptions(const QString& key, _lair& s)
{
    _smail::SaveOwnOptions(key, s);
    Discard(SaveTable(s, StoredKeys(), *this), kWriteTraced);
}

void _spop3::LoadOwnOptions(const QString& key, _lair& s)
{
    _smail::LoadOwnOptions(key, s);
    LoadTable(s, StoredKeys(), *this);
}

void _spop3::OnCreatePopupMenu(QMenu* menu)
{
    _smail::OnCreatePopupMenu(menu);
    // The caption is looked up each time the menu is built, so it follows the current language.
    menu->addAction(Text(kTextCheckMailNow), this, [this] { CheckMail(); });
}

// --- local mailbox ----------------------------------------------------------------------------

_smapi::_smapi(_sentinel* owner) : _tspeeder(owner)
{
    Name = QStringLiteral("mapi");
    ClassID = 1;
    IconMuseum = kIconNoMail;
    Options.Remove(SPEEDER_ICON_CHOICE);
    Options.Add(SPEEDER_STATE_STYLE);
}

// Defined here, where _mapi is a complete type, because the unique_ptr needs that to delete it.
_smapi::~_smapi() = default;

void _smapi::SetDefaults()
{
    _tspeeder::SetDefaults();
    IconMuseum = kIconNoMail;
}

void _smapi::Ignite()
{
    _tspeeder::Ignite();
    // A second Ignite keeps the existing counter. Locate is called only here, so a replacement has
    // to be set before the first Ignite.
    if (mapi_)
        return;
    mapi_ = std::make_unique<_mapi>(Locate(), NewMailboxWatch());
    const auto refresh = [this](_mapi*) {
        RefreshIcon();
        RefreshLabels();
    };
    mapi_->OnChange = refresh;
    mapi_->OnNotify = refresh;
    // The callbacks report later changes; this call replaces the "off" state that held while mapi_
    // was null.
    refresh(mapi_.get());
}

void _smapi::RefreshIcon()
{
    IconMuseum = mapi_ && mapi_->Counted() && !mapi_->Failed() && mapi_->UnreadCount() != 0 ? kIconUnread : kIconNoMail;
    _tspeeder::RefreshIcon();
}

void _smapi::RefreshLabels()
{
    _tspeeder::RefreshLabels();
    // The order matters: the number is read only once the mailbox has been counted and the count
    // has not failed.
    if (!mapi_)
        ShowState(*this, QStringLiteral("off"), false);
    else if (!mapi_->Counted())
        ShowNotice(Text(kTextCheckingMail));
    else if (mapi_->Failed())
        ShowError(ErrorLine(mapi_->ErrorText()));
    else
        ShowState(*this, Format(u"%d", mapi_->UnreadCount()), mapi_->UnreadCount() != 0);
}

// The number changes through the callbacks of _mapi, not with the pulse, so the label is left
// alone here and just KL_RefreshPulse runs.
void _smapi::RefreshPulse(uint32_t) { KL_RefreshPulse(); }

} // namespace sorvane
