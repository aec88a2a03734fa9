/*
 * Watches the size of a file, a folder, the trash and the clipboard against a limit and shows each
 * in a gauge. The shared RefreshPulse asks whether the object exists, takes its size into Free and
 * compares that with Total, the limit. A file is measured on the spot, while folder, trash and,
 * under X11, clipboard are measured on threads that post their results back to the window thread,
 * which then updates the gauge. Walks and trash counts carry a generation number, so a result that
 * outlived a stop is dropped. A thread is joined before its object goes or a new one takes its
 * place.
 */
#include "qm_fsinfo.h"

#include "qm_error.h"
#include "qm_lair_table.h"
#include "qm_texts.h"
#include "qm_trace.h"
#include "x11_display.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>

#include <chrono>
#include <utility>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace sorvane {

namespace {

QString Text(int number)
{
    EngineTexts* texts = Engine<EngineTexts>();
    return texts ? texts->LanguageText(number) : QString();
}

// The speeders' priority scale (0 idle … 6 time critical) as a nice value.
int NiceOf(int priority)
{
    // Values outside the scale are clamped, so 9 gives -15 like 6.
    static const int nice[] = {19, 15, 10, 0, -5, -10, -15};
    return nice[std::clamp(priority, 0, 6)];
}

constexpr auto kProgressInterval = std::chrono::milliseconds(100);

} // namespace

// --- folder walk --------------------------------------------------------------------------

_survey::_survey(QObject* parent) : QObject(parent) {}

_survey::~_survey()
{
    // Set before the join, which would otherwise last until the whole tree is walked.
    stop_ = true;
    Join();
}

void _survey::Join()
{
    if (worker_.joinable())
        worker_.join();
}

void _survey::SetPriority(int priority)
{
    priority_ = priority;
    // The id is 0 before the worker has stored it and after its walk; priority_ then waits for the
    // next Go.
    if (const int tid = workerTid_.load())
        setpriority(PRIO_PROCESS, id_t(tid), NiceOf(priority));  // a refusal keeps the old one
}

int _survey::Go(const QString& path)
{
    // Answers 2 for a walk in progress and 0 for one that was started.
    if (state_ == SURVEY_RUNNING)
        return 2;
    // Assigning to a std::thread that is still joinable would end the program.
    Join();
    result_ = 0;
    running_ = total_ = {};
    state_ = SURVEY_RUNNING;
    stop_ = false;
    // Results carry this number, so those an earlier walk left in the event queue are recognised
    // and dropped.
    const uint64_t generation = ++generation_;
    WalkOptions options;
    options.Patterns = SplitWildcards(FileWildcards.toStdString());
    options.MaxDepth = MaxDepth;
    Trace(40, u"_survey.Go(\"%s\"): launching thread", path);
    // Path, options and nice value are copied, so the window thread may change the members while
    // the worker walks. The stop flag stays shared, as Cancel has to reach a running walk.
    worker_ = std::thread([this, generation, options, start = path.toStdString(), nice = NiceOf(priority_)] {
        // Linux keeps a nice value per thread, so SetPriority needs this id to reach the worker
        // without slowing the window thread.
        workerTid_ = int(gettid());
        setpriority(PRIO_PROCESS, 0, nice);  // a refusal keeps the normal priority
        auto last = std::chrono::steady_clock::now();
        WalkSums sums;
        const WalkResult result = WalkFolder(start, options, stop_, sums, [&](const WalkSums& now) {
            const auto t = std::chrono::steady_clock::now();
            // Limits progress to about ten calls a second, however many entries the walk passes.
            if (t - last < kProgressInterval)
                return;
            last = t;
            QMetaObject::invokeMethod(this, [this, generation, now] { SYNCHRO_Progress(generation, now); }, Qt::QueuedConnection);
        });
        // Cleared before the end is posted, so that SetPriority does not address an id the system
        // may have given to another thread.
        workerTid_ = 0;
        // Posted without waiting: Cancel joins this worker on the window thread, and a call that
        // waited for that thread would block both.
        QMetaObject::invokeMethod(this, [this, generation, result, sums] { SYNCHRO_Finished(generation, int(result), sums); },
                                  Qt::QueuedConnection);
    });
    return 0;
}

void _survey::Cancel()
{
    if (state_ != SURVEY_RUNNING)
        return;
    stop_ = true;
    // Waits until the walk has seen stop_, so no worker is left when OnCancel is called.
    Join();
    ++generation_;  // what the worker posted is stale now
    result_ = WALK_TERMINATED;
    state_ = SURVEY_CANCELLED;
    if (OnCancel)
        OnCancel(*this);
}

void _survey::SYNCHRO_Progress(uint64_t generation, WalkSums sums)
{
    // A result can still sit in the queue after Cancel or a new Go; the generation tells it apart
    // from the present walk.
    if (generation != generation_ || state_ != SURVEY_RUNNING)
        return;
    running_ = sums;
    if (OnProgress)
        OnProgress(*this);
}

void _survey::SYNCHRO_Finished(uint64_t generation, int result, WalkSums sums)
{
    if (generation != generation_)
        return;
    Join();
    result_ = result;
    // total_ is set here alone, at the end of a walk; running_ gets the same sums, so a reader of
    // Running sees the final figures too.
    running_ = total_ = sums;
    state_ = SURVEY_FINISHED;
    Trace(40, u"_survey.Terminate: releasing thread");
    if (OnComplete)
        OnComplete(*this);
}

// --- the base gauge ------------------------------------------------------------------------

namespace {
const LairTable<_sfs>& FsKeys()
{
    using K = LairKeys<_sfs>;
    static const LairTable<_sfs> table = {
        K::String(u"Path", &_sfs::Path),
        K::Float(u"Limit", &_sfs::Total),
    };
    return table;
}
} // namespace

_sfs::_sfs(_sentinel* owner) : _gspeeder(owner)
{
    Name = QStringLiteral("fs");
    Options.Add(SPEEDER_OWN_PAGE);
    Options.Remove(SPEEDER_USED);
    Free = 0;
    Total = 0;
}

void _sfs::SaveOwnOptions(const QString& key, _lair& s)
{
    _gspeeder::SaveOwnOptions(key, s);
    Discard(SaveTable(s, FsKeys(), *this), kWriteTraced);
}

void _sfs::LoadOwnOptions(const QString& key, _lair& s)
{
    _gspeeder::LoadOwnOptions(key, s);
    LoadTable(s, FsKeys(), *this);
}

void _sfs::ShowTotal() { SetTotalText(Path); }

void _sfs::ShowFree()
{
    // For a missing object RefreshPulse has emptied the label, and it stays empty.
    if (valid_)
        _gspeeder::ShowFree();
}

void _sfs::Start()
{
    ShowTotal();
    // A limit of 0 stands for none set; a stored one is left alone.
    if (Total == 0) {
        // The size of the file system holding Path (as far as it exists).
        QString at = Path;
        struct statvfs fs {};
        // Drops the last component until a part of the path answers: with only "/srv" present,
        // "/srv/a/b" is tried first, then "/srv/a", then "/srv". A name without a slash becomes
        // empty at once.
        while (!at.isEmpty() && statvfs(at.toLocal8Bit().constData(), &fs) != 0)
            at = at.left(std::max<qsizetype>(0, at.lastIndexOf(u'/')));
        // An empty string means that no part answered, and the root file system is asked instead.
        if (!at.isEmpty() || statvfs("/", &fs) == 0)
            Total = double(fs.f_blocks) * double(fs.f_frsize);
    }
    RefreshPulse(0);
    _gspeeder::Start();
}

void _sfs::OnLanguageChanged()
{
    _gspeeder::OnLanguageChanged();
    ShowState();
}

void _sfs::ShowState()
{
    // 1 is a missing object, 2 and 3 are limits reached, and 0 shows nothing.
    switch (state_) {
    case 1: ShowError(Text(kTextNotFound)); break;
    case 2: ShowError(Text(kTextSizeLimitReached)); break;
    case 3: ShowError(Text(kTextLimitReached)); break;
    default: break;
    }
}

_result _sfs::CheckLimit()
{
    if (missing_)
        return _ERROR;
    // Free holds the object's size here and Total the limit. Reaching the limit exactly counts as
    // too much: 1000000 of 1000000 is reported, 999999 is not.
    if (Free < Total)
        return _OK;
    state_ = overState_;
    ShowState();
    ShowFree();
    return _ERROR;
}

void _sfs::RefreshPulse(uint32_t elapsed)
{
    missing_ = !KERNEL_ObjectExists();
    if (missing_) {
        // The error is already on display, so further refreshes change nothing until the object is
        // back.
        if (Options.Has(SPEEDER_ERROR) && state_ == 1)
            return;
        state_ = 1;
        ShowState();
        SetFreeText(QString());
        valid_ = false;
        Free = 0;
        return;
    }
    valid_ = true;
    state_ = 0;
    Free = KERNEL_ObjectFree();
    // KERNEL_ObjectFree may set missing_ itself, as the trash does when it is empty. CheckLimit
    // then fails, and its notice survives because the options below are not cleared.
    if (CheckLimit() != _OK || missing_) {
        KL_RefreshPulse();
        return;
    }
    Options.Remove(_speederart{SPEEDER_ERROR, SPEEDER_NOTICE});
    _gspeeder::RefreshPulse(elapsed);
}

// --- file ----------------------------------------------------------------------------------

_sfile::_sfile(_sentinel* owner) : _sfs(owner)
{
    Name = QStringLiteral("file");
    ClassID = 1;
}

void _sfile::SetDefaults()
{
    _sfs::SetDefaults();
    IconMuseum = 29;
}

const char* _sfile::NativePath()
{
    // Converts again only when Path has changed. The pointer belongs to native_ and must not be
    // kept beyond a call that follows such a change.
    if (native_.isNull() || Path != nativeFor_) {
        native_ = Path.toLocal8Bit();
        nativeFor_ = Path;
    }
    return native_.constData();
}

bool _sfile::KERNEL_ObjectExists()
{
    struct stat st {};
    // stat follows links, so a link to a directory is refused like the directory itself.
    return stat(NativePath(), &st) == 0 && !S_ISDIR(st.st_mode);
}

double _sfile::KERNEL_ObjectFree()
{
    struct stat st {};
    // The file can disappear after KERNEL_ObjectExists has seen it; the size is then 0 until the
    // next refresh notices.
    if (stat(NativePath(), &st) != 0) {
        TraceAssert(false, u"_sfile.KERNEL_ObjectFree: FindFirstFile(%s): %s", Path, LastErrorText());
        return 0;
    }
    return double(st.st_size);
}

// --- folder --------------------------------------------------------------------------------

_sdir::_sdir(_sentinel* owner) : _sfs(owner), survey_(new _survey(this))
{
    Name = QStringLiteral("dir");
    ClassID = 2;
    Options.Add(SPEEDER_PRIORITY);
    survey_->MaxDepth = -1;
    survey_->OnProgress = [this](_survey&) { ShowWalk(false); };
    survey_->OnComplete = [this](_survey&) { ShowWalk(true); };
}

void _sdir::SetDefaults()
{
    _sfs::SetDefaults();
    Frequency = 600000;
    Priority = 1;
    IconMuseum = 30;
}

void _sdir::ApplyPriority(int priority)
{
    _sfs::ApplyPriority(priority);
    survey_->SetPriority(priority);
}

void _sdir::Stop()
{
    _sfs::Stop();
    // Joins the walk's thread, so no progress reaches the gauge after Stop.
    survey_->Cancel();
}

bool _sdir::KERNEL_ObjectExists()
{
    struct stat st {};
    return stat(Path.toLocal8Bit().constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

double _sdir::KERNEL_ObjectFree()
{
    if (survey_->State() == SURVEY_RUNNING) {
        // A large tree can outlast a refresh (the start's first refresh comes at once): not a failure.
        Trace(10, u"KERNEL_ObjectFree: \"%s\": still processing, requested rejected", Name);
        // The sum shown so far stands until the walk reports again.
        return Free;
    }
    const int r = survey_->Go(Path);
    if (r != 0) {
        TraceAssert(false, u"KERNEL_ObjectFree: \"%s\": could not start Engine: error=%d", Name, r);
        return Free;
    }
    // The walk has only begun; ShowWalk replaces this 0 with the first sum that arrives.
    return 0;
}

void _sdir::ShowWalk(bool complete)
{
    Free = double(survey_->Running().Bytes);
    // A partial sum is enough to report the limit, so a large folder is flagged while its walk
    // still runs.
    if (CheckLimit() != _OK)
        return;
    // Partial sums stay out of KL_RefreshPulse, which gets the finished figure.
    if (complete)
        KL_RefreshPulse();
    RefreshDisplay(true);
}

// --- things with items ------------------------------------------------------------------------

_sitemed::_sitemed(_sentinel* owner) : _sfs(owner) { overState_ = 3; }

void _sitemed::SetDefaults()
{
    _sfs::SetDefaults();
    Frequency = 10000;
}

void _sitemed::ShowTotal() { SetTotalText(QStringLiteral("%1 ").arg(ItemCount) + Text(kTextItems)); }

void _sitemed::ShowFree()
{
    // The item count stands in the total's place and changes with the size, so both labels are
    // written together.
    ShowTotal();
    _sfs::ShowFree();
}

namespace {

constexpr int kIconTrashFull = 33;
constexpr int kIconTrashEmpty = 34;

const LairTable<_strash>& TrashKeys()
{
    using K = LairKeys<_strash>;
    static const LairTable<_strash> table = {
        K::Bool(u"Auto", &_strash::Auto),
        // The icon (written with the speeder's keys) is the cans' state at the
        // last save: it stands until the first count, so a save before that
        // count writes back what was stored rather than the default.
        K::Int(u"IconMuseum", [](const _strash& t) { return t.IconMuseum; },
               [](_strash& t, int icon) {
                   // Another stored number is ignored and the default icon stays.
                   if (icon == kIconTrashFull || icon == kIconTrashEmpty)
                       t.IconMuseum = icon;
               })
            .WriteWhen([](const _strash&) { return false; }),
    };
    return table;
}

} // namespace

_strash::_strash(_sentinel* owner, const TrashCans* cans) : _sitemed(owner), ownCans_(cans == nullptr)
{
    Name = QStringLiteral("trash");
    Options.Remove(SPEEDER_ICON_CHOICE);
    if (cans)
        cans_ = *cans;
}

_strash::~_strash() { StopWorker(); }

void _strash::SetDefaults()
{
    _sitemed::SetDefaults();
    IconMuseum = kIconTrashFull;
    NBX -= 10;
}

void _strash::SaveOwnOptions(const QString& key, _lair& s)
{
    _sitemed::SaveOwnOptions(key, s);
    Discard(SaveTable(s, TrashKeys(), *this), kWriteTraced);
}

void _strash::LoadOwnOptions(const QString& key, _lair& s)
{
    _sitemed::LoadOwnOptions(key, s);
    LoadTable(s, TrashKeys(), *this);
}

void _strash::StartWorker(Emptying empty, double limit)
{
    busy_ = true;
    stop_ = false;
    // Mounts come and go: the session's cans are looked up anew each time.
    worker_ = std::thread([this, empty, limit, generation = generation_, cans = cans_, own = ownCans_] {
        const TrashCans now = own ? SessionTrashCans() : cans;
        Outcome outcome;
        outcome.Totals = QueryTrash(now, stop_);
        // First empties whatever was counted. OverLimit needs more than the limit: with 1000, a
        // trash of 1000 bytes stays and one of 1001 is emptied.
        if (!stop_ && (empty == Emptying::First || (empty == Emptying::OverLimit && double(outcome.Totals.Bytes) > limit))) {
            outcome.Emptied = true;
            outcome.EmptyFailed = !EmptyTrash(now);
            // Counted again, so entries that could not be removed still show up in the totals.
            outcome.Totals = QueryTrash(now, stop_);
        }
        // Queued on the speeder itself: dropped with it when it is destroyed first.
        QMetaObject::invokeMethod(this, [this, generation, outcome] { SYNCHRO_Outcome(generation, outcome); }, Qt::QueuedConnection);
    });
}

void _strash::StopWorker()
{
    stop_ = true;
    if (worker_.joinable())
        worker_.join();
    // After the join nothing more can be posted, and an outcome still in the queue now carries an
    // old number.
    ++generation_;
    busy_ = false;
    emptyWanted_ = false;
    arrived_.reset();
}

void _strash::Stop()
{
    _sitemed::Stop();
    StopWorker();
}

void _strash::SYNCHRO_Outcome(uint64_t generation, Outcome outcome)
{
    if (generation != generation_)
        return;
    // The thread has posted its last call, so this wait is short; it must come before StartWorker
    // assigns worker_ again.
    worker_.join();
    busy_ = false;
    if (outcome.EmptyFailed)
        TraceAssert(false, u"_strash.KERNEL_OnEmpty: an entry could not be removed");
    arrived_ = outcome.Totals;
    redraw_ = redraw_ || outcome.Emptied;  // the notice of the emptying goes
    if (emptyWanted_) {
        emptyWanted_ = false;
        StartWorker(Emptying::First, 0);
    }
    // With arrived_ set this runs the base refresh, which takes the count through
    // KERNEL_ObjectFree, even if a new worker has just started.
    RefreshPulse(0);
}

void _strash::RefreshPulse(uint32_t elapsed)
{
    // A timed refresh finds no count and starts one, or does nothing while one runs. The gauge is
    // updated when SYNCHRO_Outcome calls again with arrived_ set.
    if (arrived_)
        _sitemed::RefreshPulse(elapsed);
    else if (!busy_)
        StartWorker(Auto ? Emptying::OverLimit : Emptying::None, Total);
}

double _strash::KERNEL_ObjectFree()
{
    // Reached only from a refresh run by an arrived count.
    if (arrived_) {
        ShowTotals(*arrived_);
        arrived_.reset();
    }
    return Free;
}

void _strash::ShowTotals(const TrashTotals& totals)
{
    Free = double(totals.Bytes);
    // The count is cut to the range of int, while Free takes the byte sum as a double.
    ItemCount = int(std::min<int64_t>(totals.Items, INT32_MAX));
    // Read and cleared in one step. After an emptying it forces the branch below even if the icon
    // stays the same, so that the emptying notice is replaced.
    const bool redraw = std::exchange(redraw_, false);
    if (totals.Items > 0) {
        if (IconMuseum != kIconTrashFull || redraw) {
            IconMuseum = kIconTrashFull;
            RefreshIcon();
            ShowFree();
        }
        missing_ = false;
    } else {
        if (IconMuseum != kIconTrashEmpty || redraw) {
            IconMuseum = kIconTrashEmpty;
            RefreshIcon();
            SetFreeText(QString());
            ShowTotal();
            ShowNotice(Text(kTextTrashIsEmpty));
        }
        // Here this means empty, not absent: CheckLimit fails on it and RefreshPulse leaves the
        // notice standing.
        missing_ = true;
        valid_ = false;
    }
}

_result _strash::KERNEL_OnEmpty(bool ask)
{
    if (ask && AskQuestion(Text(kTextEmptyTrashQuestion), QStringLiteral("Sorvane"), MB_YESNO) != _YES)
        return _CANCEL;
    ShowNotice(Text(kTextEmptyingTrash));
    if (busy_)
        emptyWanted_ = true;  // after the count in hand
    else
        StartWorker(Emptying::First, 0);
    return _OK;
}

void _strash::OnCreatePopupMenu(QMenu* menu)
{
    _sitemed::OnCreatePopupMenu(menu);
    auto* empty = new QAction(Text(kTextEmptyTrash), menu);
    connect(empty, &QAction::triggered, this, [this] { Discard(KERNEL_OnEmpty(true), "a refusal or failure is traced"); });
    // Placed at the top of the menu; with a null action Qt appends, which covers an empty menu.
    menu->insertAction(menu->actions().isEmpty() ? nullptr : menu->actions().first(), empty);
}

// --- clipboard -------------------------------------------------------------------------------

_sclip::_sclip(_sentinel* owner) : _sitemed(owner)
{
    Name = QStringLiteral("clip");
    Total = 1000000;
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        connect(clipboard, &QClipboard::dataChanged, this, &_sclip::KERNEL_Recompute);
}

_sclip::~_sclip()
{
    // Tells a query in progress to end before the join waits for it.
    stop_ = true;
    if (worker_.joinable())
        worker_.join();
}

void _sclip::SetDefaults()
{
    _sitemed::SetDefaults();
    Frequency = 2000;
    IconMuseum = 41;
    NBX -= 10;
}

void _sclip::Ignite()
{
    _sitemed::Ignite();
    KERNEL_Recompute();
}

double _sclip::KERNEL_ObjectFree()
{
    // Returns the last known sizes, so a timed refresh does not ask the clipboard's owner.
    ItemCount = sizes_.Formats;
    return double(sizes_.Bytes);
}

void _sclip::KERNEL_Recompute()
{
    if (!X11Available()) {
        // Without X11 the clipboard lives in this process: nothing to wait for.
        ClipboardSizes sizes{true, 0, 0};
        if (const QMimeData* data = QGuiApplication::clipboard() ? QGuiApplication::clipboard()->mimeData() : nullptr)
            for (const QString& format : data->formats()) {
                ++sizes.Formats;
                // Adds up the formats on offer, so a text of 5 bytes held in two formats of that
                // length counts as 10.
                sizes.Bytes += data->data(format).size();
            }
        SYNCHRO_Sizes(sizes);
        return;
    }
    // Changes during a query are merged: three of them lead to one more query after the present
    // one.
    if (busy_) {
        again_ = true;
        return;
    }
    // The previous thread has posted its sizes but is still joinable, and must be joined before
    // the assignment below.
    if (worker_.joinable())
        worker_.join();
    busy_ = true;
    worker_ = std::thread([this, display = qEnvironmentVariable("DISPLAY").toStdString()] {
        const ClipboardSizes sizes = QueryClipboardSizes(display, 2000, stop_);
        QMetaObject::invokeMethod(this, [this, sizes] { SYNCHRO_Sizes(sizes); }, Qt::QueuedConnection);
    });
}

void _sclip::SYNCHRO_Sizes(ClipboardSizes sizes)
{
    busy_ = false;
    // After a failed query the last good sizes stay on display.
    if (sizes.Ok)
        sizes_ = sizes;
    else
        Trace(1, u"_clipboard.KERNEL_GetSize: the clipboard's owner did not answer");
    if (Stage == SPEEDER_IGNITED)
        RefreshPulse(0);
    if (again_) {
        // Cleared before the call, so that a change during the new query can set it again.
        again_ = false;
        KERNEL_Recompute();
    }
}

} // namespace sorvane
