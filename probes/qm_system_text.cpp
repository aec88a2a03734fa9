/*
 * Supplies the text speeders: fixed facts about system and user, the host line, the keyboard
 * layout, a command line with history, and actions run at intervals. Facts are written in
 * RefreshLabels and the host line at each pulse. The domain and the layout arrive by callback
 * instead: the first from a worker thread whose answer is queued to the window thread, the second
 * from change reports or a timer. The interval actions share one frame in which a derived class
 * supplies Execute and the label text is restored after it.
 */
#include "qm_system_text.h"

#include "qm_error.h"
#include "qm_lair_table.h"
#include "qm_metrics.h"
#include "qm_system.h"
#include "qm_texts.h"
#include "qm_trace.h"
#include "sorv_sentinels.h"
#include "xkb_layout.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPointer>

#include <thread>
#include <utility>

namespace sorvane {

namespace {

QString Text(int number)
{
    EngineTexts* texts = Engine<EngineTexts>();
    return texts ? texts->LanguageText(number) : QString();
}

// A fact is a line of text without a number behind it, so there is nothing to alert on, log, draw
// as a gauge or meter.
const _speederart kNoValues{SPEEDER_ALERTED, SPEEDER_LOGGED, SPEEDER_GAUGE, SPEEDER_METERS};

} // namespace

// --- facts ---------------------------------------------------------------------------

_sfact::_sfact(_sentinel* owner, bool hidden) : _tspeeder(owner)
{
    Options.Add(SPEEDER_STATIC);
    if (hidden)
        Options.Add(SPEEDER_HIDDEN);
    // Both sets change together: Options holds what is switched on, Unsupported what this class
    // cannot offer.
    Options.Remove(kNoValues);
    Unsupported.Add(kNoValues);
}

_splatform::_splatform(_sentinel* owner) : _sfact(owner, true) { Name = QStringLiteral("os"); }

void _splatform::SetDefaults()
{
    _sfact::SetDefaults();
    IconMuseum = 8;
    // An offset to the default, so the base class has to set its own value first; the same holds
    // for the other SetDefaults methods that adjust VerH or NBX.
    VerH -= 3;
}

void _splatform::RefreshLabels()
{
    _sfact::RefreshLabels();
    SetLineText(TextLabel(), GetOsName());
}

_sscreen::_sscreen(_sentinel* owner) : _sfact(owner, true), metrics_(std::make_unique<_metrics>())
{
    Name = QStringLiteral("scr");
    // The handler captures this, which holds because the speeder owns metrics_ and both end
    // together.
    metrics_->OnScreenChange = [this](_metrics&) { RefreshLabels(); };
}

_sscreen::~_sscreen() = default;

void _sscreen::SetDefaults()
{
    _sfact::SetDefaults();
    IconMuseum = 11;
    VerH -= 3;
}

void _sscreen::RefreshLabels()
{
    _sfact::RefreshLabels();
    SetLineText(TextLabel(), metrics_->ResolutionStr());
}

_suser::_suser(_sentinel* owner) : _sfact(owner, false) { Name = QStringLiteral("user"); }

void _suser::SetDefaults()
{
    _sfact::SetDefaults();
    IconMuseum = 9;
    VerH -= 3;
}

void _suser::RefreshLabels()
{
    _sfact::RefreshLabels();
    SetLineText(TextLabel(), UserName());
}

_sdomain::_sdomain(_sentinel* owner) : _sfact(owner, true), Lookup(&UserDomain)
{
    Name = QStringLiteral("domain");
    NBX += 10;
}

void _sdomain::SetDefaults()
{
    _sfact::SetDefaults();
    IconMuseum = 25;
    VerH -= 3;
}

void _sdomain::Ignite()
{
    _sfact::Ignite();
    // Allows one lookup at a time. The flag is set here and cleared in SYNCHRO_Resolved, which
    // runs on the window thread, so a later ignition can ask again.
    if (resolving_)
        return;
    resolving_ = true;
    // Name resolution can take seconds: a worker asks, the window thread shows.
    std::thread([lookup = Lookup, self = QPointer<_sdomain>(this)] {
        // The lookup is a copy, so the worker reads no member of a speeder that may be deleted
        // while the call is still running.
        const auto [result, domain] = lookup();
        QMetaObject::invokeMethod(
            qApp, [self, result, domain] {
                // Tested on the window thread and not in the worker, so the speeder cannot go
                // between the test and the call.
                if (self)
                    self->SYNCHRO_Resolved(result, domain);
            },
            Qt::QueuedConnection);
    }).detach();
}

void _sdomain::SYNCHRO_Resolved(_result result, const QString& domain)
{
    resolving_ = false;
    resolved_ = true;
    result_ = result;
    domain_ = domain;
    ShowDomain();
}

// ShowDomain fetches the error text again and so shows it in the new language; before the first
// answer it does nothing.
void _sdomain::OnLanguageChanged()
{
    _sfact::OnLanguageChanged();
    ShowDomain();
}

void _sdomain::ShowDomain()
{
    if (!resolved_)
        return;
    if (result_ != _OK)
        ShowError(Text(kTextNoDomain));
    else
        SetLineText(TextLabel(), domain_);
}

// --- host ------------------------------------------------------------------------------

QString ExpandHostFormat(const QString& format, const QString& host, const QString& address)
{
    // No new step starts once the text has 99 characters, and an inserted piece is cut to end at
    // 101: with 98 characters present, a host name can still add 3.
    constexpr qsizetype kMax = 101;
    QString text;
    // With host "box" and address "addr", "%i (%d)" becomes "addr (box)". A doubled percent sign
    // gives one, an unknown code gives nothing, and a single percent sign at the end is dropped.
    for (qsizetype i = 0; i < format.size() && text.size() < 99; ++i) {
        if (format[i] != u'%') {
            text += format[i];
            continue;
        }
        if (i + 1 >= format.size())
            break;
        const QChar code = format[++i];
        const QString piece = code == u'%' ? QStringLiteral("%") : code == u'd' ? host : code == u'i' ? address : QString();
        text += piece.left(kMax - text.size());
    }
    return text;
}

namespace {
const LairTable<_shost>& HostKeys()
{
    using K = LairKeys<_shost>;
    static const LairTable<_shost> table = {K::String(u"Format", &_shost::Format)};
    return table;
}
} // namespace

_shost::_shost(_sentinel* owner) : _tspeeder(owner)
{
    Name = QStringLiteral("host");
    Options.Add(SPEEDER_OWN_PAGE);
    Options.Remove(_speederart{SPEEDER_GAUGE, SPEEDER_METERS});
    Unsupported.Add(_speederart{SPEEDER_GAUGE, SPEEDER_METERS});
}

void _shost::SetDefaults()
{
    _tspeeder::SetDefaults();
    IconMuseum = 10;
    Frequency = 30000;
    Format = QStringLiteral("%i (%d)");
    VerH -= 3;
}

void _shost::RefreshPulse(uint32_t elapsed)
{
    // Built anew at each pulse, so a changed format, host name or address shows at the next
    // refresh.
    SetLineText(TextLabel(), ExpandHostFormat(Format, HostName, Address));
    _tspeeder::RefreshPulse(elapsed);
}

void _shost::SaveOwnOptions(const QString& key, _lair& s)
{
    _tspeeder::SaveOwnOptions(key, s);
    Discard(SaveTable(s, HostKeys(), *this), kWriteTraced);
}

void _shost::LoadOwnOptions(const QString& key, _lair& s)
{
    _tspeeder::LoadOwnOptions(key, s);
    LoadTable(s, HostKeys(), *this);
}

// --- keyboard layout ---------------------------------------------------------------------

_skey::_skey(_sentinel* owner) : _tspeeder(owner), timer_(new QTimer(this))
{
    Name = QStringLiteral("key");
    Options.Add(SPEEDER_STATIC);
    Options.Remove(_speederart{SPEEDER_ICON_CHOICE, SPEEDER_METERS});
    Unsupported.Add(_speederart{SPEEDER_ICON_CHOICE, SPEEDER_METERS});
    IconMuseum = 15;
    // An id of 0 stands for a layout that could not be read; it leads to the unknown entry.
    CurrentLanguageId = [] {
        KeyboardLayout layout;
        return CurrentKeyboardLayout(layout) ? layout.LanguageId : uint16_t(0);
    };
    WatchLanguageId = [](std::function<void()> changed) -> std::function<void()> {
        const int id = WatchKeyboardLayout(std::move(changed));
        // An empty function tells Start that this source sends no change reports, so the timer has
        // to run.
        if (!id)
            return {};
        return [id] { UnwatchKeyboardLayout(id); };
    };
    timer_->setInterval(100);
    connect(timer_, &QTimer::timeout, this, &_skey::KERNEL_CheckLayout);
}

// The watch calls back into this object, so it has to end before the object does.
_skey::~_skey() { EndWatch(); }

void _skey::EndWatch()
{
    // The member is emptied before the call, so a second EndWatch finds nothing and a watch is not
    // ended twice.
    if (unwatch_)
        std::exchange(unwatch_, {})();
}

void _skey::SetDefaults()
{
    _tspeeder::SetDefaults();
    IconMuseum = 15;
    VerH -= 3;
}

_result _skey::LoadLanguages()
{
    layouts_.clear();
    // Entry 0 is stored before any return, so KERNEL_CheckLayout can show it even when the table
    // is absent or broken.
    layouts_.push_back({Text(kTextUnknownLayout), 0, {}});
    EngineData* data = Engine<EngineData>();
    const QString folder = data ? data->DataFolder() : QString();
    const QString path = TableFile.isEmpty() ? folder + QStringLiteral("keylang.ini") : TableFile;
    // A table set through TableFile takes its icons from its own folder. The data folder is joined
    // without a separator, so it has to end with one.
    const QString iconFolder = TableFile.isEmpty() ? folder : path.left(path.lastIndexOf(u'/') + 1);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        error_ = _ERROR;
        errorText_ = QStringLiteral("Could not find \"%1\" keyboard languges file in /data dir").arg(QStringLiteral("keylang.ini"));
        return error_;
    }
    bool inSection = false, sectionFound = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(u'[')) {
            // The section name has to match exactly, case included; any other section header ends
            // the reading of entries until this one comes again.
            inSection = line == QLatin1String("[Languages]");
            sectionFound |= inSection;
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        if (!inSection || line.startsWith(u';') || eq <= 0)
            continue;
        const QString value = line.mid(eq + 1);
        const qsizetype comma = value.indexOf(u',');
        bool ok = false;
        const uint id = value.left(comma).trimmed().toUInt(&ok);
        // A line "Test=1031,t.png" gives the name Test, the id 1031 and the icon t.png. Larger ids
        // than 65535 are refused because the cast to 16 bits would turn 66567 into 1031.
        if (!ok || comma < 0 || id > 0xFFFF)
            continue;
        QPixmap icon;
        // An entry whose icon cannot be loaded is left out, so its layout shows as unknown.
        if (!icon.load(iconFolder + value.mid(comma + 1).trimmed()))
            continue;
        layouts_.push_back({line.left(eq).trimmed(), uint16_t(id), icon.scaled(16, 16)});
    }
    if (!sectionFound) {
        error_ = _ERROR;
        errorText_ = QStringLiteral("Section [%1] not found in keyboard language file").arg(QStringLiteral("Languages"));
        return error_;
    }
    error_ = _OK;
    errorText_.clear();
    return _OK;
}

void _skey::LoadOwnOptions(const QString& key, _lair& s)
{
    _tspeeder::LoadOwnOptions(key, s);
    Discard(LoadLanguages(), "a broken table leaves the unknown entry; ErrorText says why");
}

// The layout is followed through the source's change reports where it has
// them; only a source without them is asked on the timer.
void _skey::Start()
{
    _tspeeder::Start();
    // Ends the watch of an earlier start, so that a repeated Start does not leave two.
    EndWatch();
    if (WatchLanguageId)
        unwatch_ = WatchLanguageId([this] { KERNEL_CheckLayout(); });
    if (!unwatch_)
        timer_->start();
    // Reports tell only of changes, so the layout already in force has to be asked for once.
    KERNEL_CheckLayout();
}

void _skey::Stop()
{
    timer_->stop();
    EndWatch();
    _tspeeder::Stop();
}

void _skey::RefreshIcon()
{
    if (shown_ > 0 && shown_ < int(layouts_.size()))
        ShowIconPicture(layouts_[size_t(shown_)].Icon);
    else
        _tspeeder::RefreshIcon();
}

void _skey::KERNEL_CheckLayout()
{
    if (layouts_.empty())
        Discard(LoadLanguages(), "a broken table leaves the unknown entry; ErrorText says why");
    const uint16_t id = CurrentLanguageId ? CurrentLanguageId() : 0;
    // The timer asks ten times a second; an unchanged id stops here, without drawing anything
    // again.
    if (id == lastLayout_)
        return;
    lastLayout_ = id;
    // The search begins at 1 and falls back to the unknown entry 0. If an id is listed twice, the
    // first entry wins.
    int entry = 0;
    for (int i = 1; i < int(layouts_.size()); ++i)
        if (layouts_[size_t(i)].LanguageId == id) {
            entry = i;
            break;
        }
    // Set before RefreshIcon, which picks the picture by this index.
    shown_ = entry;
    RefreshIcon();
    SetLineText(TextLabel(), layouts_[size_t(entry)].Name);
    KL_RefreshPulse();
}

// --- command line --------------------------------------------------------------------------

_sexe::_sexe(_sentinel* owner) : _speeder(owner), combo_(Adopt(new QComboBox(Panel())))
{
    Name = QStringLiteral("exe");
    const _speederart off{SPEEDER_ALERTED, SPEEDER_LOGGED, SPEEDER_GAUGE};
    Options.Add(SPEEDER_STATIC);
    Options.Remove(off);
    Unsupported.Add(off);
    // Unnamed on purpose: the language loader fills a named combo box with
    // its caption (the history would go) and knows no form of the panels.
    combo_->setEditable(true);
    combo_->setInsertPolicy(QComboBox::NoInsert);
    connect(combo_->lineEdit(), &QLineEdit::returnPressed, this, &_sexe::ExeCOMBOKeyPress);
    TotalLabel()->hide();
}

void _sexe::ShowHistory()
{
    // Clearing an editable box also empties its edit field, so the text being typed is put aside
    // and restored.
    const QString edited = combo_->currentText();
    combo_->clear();
    combo_->addItems(history_);
    combo_->setEditText(edited);
}


void _sexe::SetDefaults()
{
    _speeder::SetDefaults();
    FontRec free = FreeFont();
    free.Color = clBlack;
    free.SetStyle(FONT_BOLD, true);
    SetFreeFont(free);
    ApplyFont(combo_, MakeFont(QStringLiteral("Small Fonts"), 11, clBlack));
    IconMuseum = 16;
    NBX -= 10;
}

void _sexe::SetDisplayBounds(int left, int top, int width, int height)
{
    _speeder::SetDisplayBounds(left, top, width, height);
    combo_->setGeometry(left, top, width, height);
    const QRect free = FreeLabel()->geometry();
    FreeLabel()->setGeometry(free.left(), free.top(), width, free.height());
}

void _sexe::RefreshVisibility()
{
    _speeder::RefreshVisibility();
    combo_->setVisible(!Options.Has(SPEEDER_HIDDEN));
    // Hidden again here, whatever the base class has just done with the label.
    TotalLabel()->hide();
}

void _sexe::ExeCOMBOKeyPress()
{
    const QString command = combo_->currentText().trimmed();
    if (command.isEmpty())
        return;
    const auto [result, pid] = RunProgram(command);
    // After a failure the command stays in the field for correction and does not enter the
    // history.
    if (result != _OK) {
        const QString reason = LastErrorText();
        TraceAssert(false, u"_sexe.ExeCOMBOKeyPress: _sexe.ExeCOMBOKeyPress: %s", reason);
        SetFreeText(Text(kTextError) + QStringLiteral(": %1").arg(reason));
        return;
    }
    // A repeated command moves to the front instead of appearing twice. Case is ignored, so TOP
    // run after top leaves only TOP.
    history_.removeIf([&](const QString& item) { return item.compare(command, Qt::CaseInsensitive) == 0; });
    history_.prepend(command);
    // Emptied before ShowHistory, which would otherwise carry the finished command over into the
    // field.
    combo_->setEditText(QString());
    ShowHistory();
    SetFreeText(QString());
}

void _sexe::SaveOwnOptions(const QString& key, _lair& s)
{
    _speeder::SaveOwnOptions(key, s);
    LairKeyScope scope(s);
    // Loading goes by the number of values, so old ones must go first: three commands saved over
    // five would otherwise bring back the old 3 and 4.
    Discard(s.DeleteSubtree(s.FullPath() + QStringLiteral("\\history")), "a first save has nothing to delete");
    s.SetKey(key + QStringLiteral("\\history"));
    for (int i = 0; i < history_.size(); ++i)
        Discard(s.WriteString(QString::number(i), history_[i]), kWriteTraced);
}

void _sexe::LoadOwnOptions(const QString& key, _lair& s)
{
    _speeder::LoadOwnOptions(key, s);
    LairKeyScope scope(s);
    s.SetKey(key + QStringLiteral("\\history"));
    // Saving numbers the values from 0 without gaps, so their count is also the range of names to
    // read.
    const int count = s.CountValues();
    history_.clear();
    for (int i = 0; i < count; ++i) {
        const QString item = s.ReadString(QString::number(i), QString());
        if (!item.isEmpty())
            history_ << item;
    }
    combo_->setEditText(QString());
    ShowHistory();
}

// --- actions at intervals ----------------------------------------------------------------

_scron::_scron(_sentinel* owner) : _tspeeder(owner)
{
    Name = QStringLiteral("cron");
    ClassID = 0;
    Options.Add(SPEEDER_ALWAYS_RUN);
    Options.Remove(SPEEDER_METERS);
    Unsupported.Add(SPEEDER_METERS);
}

void _scron::SetDefaults()
{
    _tspeeder::SetDefaults();
    IconMuseum = 43;
    Frequency = 1800000;
}

void _scron::Ignite()
{
    _tspeeder::Ignite();
    SetLineText(TextLabel(), Text);
}

void _scron::OnLanguageChanged()
{
    _tspeeder::OnLanguageChanged();
    SetLineText(TextLabel(), Text);
}

void _scron::RefreshPulse(uint32_t elapsed)
{
    _tspeeder::RefreshPulse(elapsed);
    Discard(Execute(), "the action traces its own failure");
    // Written again because the action may have used the label for its own progress text, as
    // _ssave does.
    SetLineText(TextLabel(), Text);
}

_ssave::_ssave(_sentinel* owner) : _scron(owner)
{
    ClassID = 2;
    // The member Text hides the function of the same name, so the function needs the namespace in
    // front.
    Text = sorvane::Text(kTextAutosave);
}

void _ssave::OnLanguageChanged()
{
    // Set before the base class call, which writes this member to the label.
    Text = sorvane::Text(kTextAutosave);
    _scron::OnLanguageChanged();
}

_result _ssave::Execute()
{
    EngineState* state = Engine<EngineState>();
    EngineSaving* engine = Engine<EngineSaving>();
    // During the start, or without an engine that saves, the turn is skipped and still counts as
    // _OK, since nothing has failed.
    if (!engine || (state && state->Starting()))
        return _OK;
    TextLabel()->setText(sorvane::Text(kTextSaving));
    // SaveOptions runs within this call, so an ordinary paint event would wait until it is over;
    // repaint shows the notice at once.
    TextLabel()->repaint();
    return engine->SaveOptions();
}

} // namespace sorvane
