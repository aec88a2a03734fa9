/*
 * Shows the round-trip time to a host in a gauge and starts failed runs again. Restart hands the
 * host to the ping engine, whose results come back through OnReply; that paints either the time
 * or, through ShowStatus, the reason of the failure. RefreshPulse counts down to the next attempt
 * while the engine's status is not PING_OK. The three kinds differ in the engine they pass to the
 * base class, in their default interval and in the extra settings they store.
 */
#include "qm_sping.h"

#include "qm_impulse.h"
#include "qm_lair.h"
#include "qm_lair_table.h"
#include "qm_password.h"
#include "qm_texts.h"
#include "qm_trace.h"
#include "sorv_engine.h"

#include <QAction>
#include <QMenu>

#include <algorithm>

namespace sorvane {

namespace {

// Gives an empty string when no text engine is registered, so callers need no check of their own.
QString Text(int number)
{
    EngineTexts* texts = Engine<EngineTexts>();
    return texts ? texts->LanguageText(number) : QString();
}

constexpr int kClassIcmp = 1;
constexpr int kClassSocket = 2;
constexpr int kClassHttp = 3;
constexpr int kIcon = 12;
// Milliseconds: a socket ping every 5 seconds and an HTTP ping every 5 minutes.
constexpr int kSocketFrequency = 5000;
constexpr int kHttpFrequency = 300000;

} // namespace

// --- _sping --------------------------------------------------------------------------------

const LairTable<_sping>& _sping::StoredKeys()
{
    using K = LairKeys<_sping>;
    // Built once and shared by all instances, so the rows reach their values through the object
    // passed in. Sleep has no field of its own: it is read from and written to the engine.
    static const LairTable<_sping> table = {
        K::String(u"Host", &_sping::Host),
        K::Int(u"Sleep", [](const _sping& s) { return s.engine_->Interval(); },
               [](_sping& s, int ms) { s.engine_->SetInterval(ms); }),
        K::Int(u"Lag", &_sping::Lag),
        K::Bool(u"ip", &_sping::ShowAddress),
        K::Int(u"repeat", &_sping::Repeat),
    };
    return table;
}

// Takes ownership of the engine, which must not be null since its callbacks are set here.
_sping::_sping(_sentinel* owner, std::unique_ptr<_ping> engine) : _gspeeder(owner), engine_(std::move(engine))
{
    Name = QStringLiteral("ping");
    GaugeText = 0;
    // Refreshed by the main timer whatever the ping interval: the retry
    // countdown counts refreshes. The interval is the engine's, no timer.
    Options.Add(SPEEDER_MAIN_PULSE).Add(SPEEDER_SELF_TIMED);
    engine_->OnReply = [this](_ping*) { OnReply(); };
    engine_->OnResolved = [this](_ping*) { RefreshLabels(); };
    // A click on the icon pings again and ends with _CANCEL; all other hits go on to the usual
    // handler.
    OnHit = [this](QWidget* control, QPoint point, int kind) {
        if (control == IconControl() && kind == HIT_CLICK) {
            Restart();
            return int(_CANCEL);
        }
        return KERNEL_OnHit(control, point, kind);
    };
}

// The engine's callbacks point at this object, so it is stopped while the members they use still
// exist.
_sping::~_sping() { engine_->Stop(); }

// The engine gets its values before the base class is plugged in, so code run from there already
// finds them. The stored Sleep value or a later SetFrequency replaces the interval.
void _sping::Plug()
{
    engine_->Count = -1;
    engine_->Timeout = 1000;
    engine_->SetInterval(1000);
    _gspeeder::Plug();
}

void _sping::SetDefaults()
{
    _gspeeder::SetDefaults();
    IconMuseum = kIcon;
}

void _sping::Start()
{
    _gspeeder::Start();
    RefreshLabels();
    Gauge()->SetMax(uint32_t(std::max(0, Lag)));
    Total = Lag;
    Restart();
}

// Begins a new run and refills the countdown. When the speeder should not run it returns before
// that, so a countdown that has reached zero stays there and the next refresh tries again.
void _sping::Restart()
{
    Trace(10, u"_sping.Restart: %s:", Name);
    if (!ShouldRun())
        return;
    ShowNotice(Text(kTextPinging));
    countdown_ = Repeat;
    // Copied on each run, so a changed Host takes effect with the next Restart and not in the
    // middle of a run.
    engine_->Host = Host;
    engine_->Start();  // results arrive through OnReply
    // A start may fail at once; the reason then replaces the notice without waiting for OnReply.
    if (engine_->Status != PING_OK)
        ShowStatus();
}

void _sping::Stop()
{
    _gspeeder::Stop();
    Trace(10, u"_sping.Stop: %s:", Name);
    engine_->Stop();
}

void _sping::Shutdown()
{
    _gspeeder::Shutdown();
    // The engine stopped the speeder before; only the worker is left.
    engine_->Stop();
}

void _sping::OnLanguageChanged()
{
    _gspeeder::OnLanguageChanged();
    // The notice and the gauge text were made from texts of the old language; a new run writes
    // them again.
    Restart();
}

int _sping::GetFrequency() { return engine_->Interval(); }

_result _sping::SetFrequency(int ms)
{
    TraceScope scope(10, u"_sping.SetFrequency(%d)", ms);
    // Zero stands for the main timer's interval, or 1000 ms when there is no timing engine.
    if (ms == 0)
        ms = Engine<EngineTiming>() ? Engine<EngineTiming>()->TimerInterval() : 1000;
    engine_->SetInterval(ms);
    // Frequency mirrors the engine's interval; both are set together here, and LoadOwnOptions
    // copies it again after loading.
    Frequency = ms;
    return _OK;
}

// Does nothing while the last status is PING_OK, so the countdown is still full when a run that
// went well begins to fail. With Repeat at 2, two refreshes take it from 2 to 0 and the third
// restarts.
void _sping::RefreshPulse(uint32_t)
{
    if (engine_->Status == PING_OK)
        return;
    if (countdown_ <= 0)
        Restart();
    else
        --countdown_;
}

// Paints nothing: the gauge is drawn from OnReply and ShowStatus.
int _sping::RefreshDisplay(bool) { return 0; }

void _sping::RefreshLabels()
{
    // Both values are put in by one arg call, so a "%2" inside Host is not replaced. The address
    // is known after resolving, which is why OnResolved calls this again.
    SetTotalText(ShowAddress ? QStringLiteral("%1 (%2)").arg(Host, engine_->Address) : Host);
    SetFreeText(QString());
    FreeLabel()->hide();
}

void _sping::OnReply()
{
    if (engine_->Status == PING_OK) {
        const int time = engine_->ReplyTime;
        // Keeps the division valid when Lag is zero or negative.
        const int lag = std::max(1, Lag);
        // The bar is the time as a percentage of Lag, capped at 100: with Lag 120, 30 ms gives 25,
        // while 200 ms gives 166 and is shown as 100. The product is taken in 64 bits because a
        // long time multiplied by 100 could overflow an int.
        PaintValue(int(std::min<int64_t>(100, int64_t(std::max(0, time)) * 100 / lag)));
        Gauge()->SetText(QStringLiteral("%1 %2").arg(time).arg(Text(kTextMilliseconds)));
        Gauge()->Update();
        Free = time;
    } else {
        ShowStatus();
    }
    KL_RefreshPulse();
}

void _sping::ShowStatus()
{
    static const std::pair<int, int> kTexts[] = {
        {PING_TIMEOUT, kTextPingTimeout},       {PING_NO_SOCKETS, kTextPingNoNetwork},
        {PING_NO_ICMP_LIBRARY, kTextPingNoIcmp}, {PING_NO_ICMP_HANDLE, kTextPingIcmpFailed},
        {PING_UNRESOLVED, kTextPingUnknownHost}, {PING_GENERAL_ERROR, kTextPingGeneralError},
    };
    // The engine's own text is the fallback for a status that the table does not list.
    QString text = engine_->GetStatusText();
    for (const auto& [status, number] : kTexts)
        if (status == engine_->Status)
            text = Text(number);
    ShowError(text);  // a full bar in the error colour
    // Takes the place of the time that OnReply stores after a good reply.
    Free = -1;
}

void _sping::SaveOwnOptions(const QString& key, _lair& s)
{
    _gspeeder::SaveOwnOptions(key, s);
    Discard(SaveTable(s, StoredKeys(), *this), kWriteTraced);
}

void _sping::LoadOwnOptions(const QString& key, _lair& s)
{
    _gspeeder::LoadOwnOptions(key, s);
    LoadTable(s, StoredKeys(), *this);
    // Loading set the interval in the engine directly, past SetFrequency, so the mirror is brought
    // up to date here.
    Frequency = engine_->Interval();
}

void _sping::OnCreatePopupMenu(QMenu* menu)
{
    _gspeeder::OnCreatePopupMenu(menu);
    auto* again = new QAction(Text(kTextPingAgain), menu);
    connect(again, &QAction::triggered, this, [this] { Restart(); });
    // In an empty menu value(0) is null, and insertAction then appends. The menu is the action's
    // parent and deletes it.
    menu->insertAction(menu->actions().value(0), again);
}

_result _sping::GetVariable(const QString& name, SpeederValue& value)
{
    // The variable "v", in either case, gives the address held by the engine; other names go to
    // the base class.
    if (name.compare(u"v", Qt::CaseInsensitive) == 0) {
        value = {SpeederValue::String, 0, engine_->Address};
        return _OK;
    }
    return _gspeeder::GetVariable(name, value);
}

// --- the three kinds -----------------------------------------------------------------------

_spingicmp::_spingicmp(_sentinel* owner) : _sping(owner, std::make_unique<_pingicmp>()) { ClassID = kClassIcmp; }

_spingsock::_spingsock(_sentinel* owner) : _sping(owner, std::make_unique<_pingsocket>()) { ClassID = kClassSocket; }

// The cast holds because the constructor hands the base class a _pingsocket and the engine is not
// exchanged later.
_pingsocket* _spingsock::SocketEngine() const { return static_cast<_pingsocket*>(PingEngine()); }

void _spingsock::SetDefaults()
{
    _sping::SetDefaults();
    // Comes after the base defaults so that the interval of this kind is the one that stays.
    Discard(SetFrequency(kSocketFrequency), "always _OK");
}

const LairTable<_spingsock>& _spingsock::StoredKeys()
{
    using K = LairKeys<_spingsock>;
    static const LairTable<_spingsock> table = {
        K::Int(u"Port", [](const _spingsock& s) { return s.SocketEngine()->Port(); },
               [](_spingsock& s, int port) { s.SocketEngine()->SetPort(port); }),
    };
    return table;
}

void _spingsock::SaveOwnOptions(const QString& key, _lair& s)
{
    _sping::SaveOwnOptions(key, s);
    Discard(SaveTable(s, StoredKeys(), *this), kWriteTraced);
}

void _spingsock::LoadOwnOptions(const QString& key, _lair& s)
{
    _sping::LoadOwnOptions(key, s);
    LoadTable(s, StoredKeys(), *this);
}

_spinghttp::_spinghttp(_sentinel* owner) : _sping(owner, std::make_unique<_pinghttp>()) { ClassID = kClassHttp; }

_pinghttp* _spinghttp::HttpEngine() const { return static_cast<_pinghttp*>(PingEngine()); }

void _spinghttp::SetDefaults()
{
    _sping::SetDefaults();
    Discard(SetFrequency(kHttpFrequency), "always _OK");
}

// The rows work on a Stored value and not on the speeder, because the reply and the proxy are read
// from and set in the engine as a whole. The plain password has no row; Pass holds the enciphered
// form.
const LairTable<_spinghttp::Stored>& _spinghttp::StoredKeys()
{
    using K = LairKeys<Stored>;
    const QStringView proxy = u"ProxySettings";
    static const LairTable<Stored> table = {
        K::String(u"Reply", &Stored::reply),
        K::String(u"Proxy", [](const Stored& s) { return s.proxy.host; }, [](Stored& s, QString v) { s.proxy.host = v; }).Under(proxy),
        K::Int(u"Port", [](const Stored& s) { return s.proxy.port; }, [](Stored& s, int v) { s.proxy.port = v; }).Under(proxy),
        K::String(u"User", [](const Stored& s) { return s.proxy.user; }, [](Stored& s, QString v) { s.proxy.user = v; }).Under(proxy),
        K::String(u"Pass", &Stored::pass).Under(proxy),
        K::Bool(u"Use", [](const Stored& s) { return s.proxy.use; }, [](Stored& s, bool v) { s.proxy.use = v; }).Under(proxy),
    };
    return table;
}

void _spinghttp::SaveOwnOptions(const QString& key, _lair& s)
{
    _sping::SaveOwnOptions(key, s);
    // The third member, pass, starts empty and stays so when there is no password to encipher.
    Stored stored{HttpEngine()->Reply(), HttpEngine()->Proxy(), {}};
    if (!stored.proxy.password.isEmpty()) {
        _password password(PasswordPassphrase(s));
        password.KERNEL_SetPassword(stored.proxy.password);
        stored.pass = password.Stored();
    }
    // The plain copy is dropped once it has been enciphered; the table does not need it.
    stored.proxy.password.clear();
    Discard(SaveTable(s, StoredKeys(), stored), kWriteTraced);
}

void _spinghttp::LoadOwnOptions(const QString& key, _lair& s)
{
    _sping::LoadOwnOptions(key, s);
    // Starts from the engine's present values, which the table then overwrites.
    Stored stored{HttpEngine()->Reply(), HttpEngine()->Proxy(), {}};
    LoadTable(s, StoredKeys(), stored);
    // The password is taken from the stored form alone: with none stored, the engine ends up
    // without one.
    stored.proxy.password.clear();
    if (!stored.pass.isEmpty()) {
        _password password(PasswordPassphrase(s));
        password.SetStored(stored.pass);
        stored.proxy.password = password.KERNEL_GetPassword();
    }
    // The engine is changed at the end, when the password has been deciphered, so it gets the
    // finished settings in one go.
    HttpEngine()->SetReply(stored.reply);
    HttpEngine()->SetProxy(stored.proxy);
}

} // namespace sorvane
