// The file-system gauges: one file ("file"), a folder tree ("dir", summed by
// a background walk), the trash cans ("trash", emptied automatically at the
// limit when asked to) and the clipboard ("clip"). They share `_sfs`: it
// checks that the object exists, takes its size as Free, compares it with
// the limit in Total and shows a state text when the object is missing or
// over its limit.
//
// `_survey` runs the folder walk (folder_walk.h) on a worker thread. The
// window thread is never blocked by it: the worker hands over its running
// sum at most every 100 ms and its result at the end through the event
// loop; stopping cancels the walk and waits only for the entry in hand.
#pragma once

#include "clipboard_size.h"
#include "folder_walk.h"
#include "sorv_speeders.h"
#include "trash.h"

#include <QByteArray>
#include <QPointer>

#include <atomic>
#include <functional>
#include <optional>
#include <thread>

namespace sorvane {

enum _surveystate : int { SURVEY_IDLE = 1, SURVEY_RUNNING = 2, SURVEY_CANCELLED = 3, SURVEY_FINISHED = 4 };

class _survey : public QObject {
    Q_OBJECT
public:
    explicit _survey(QObject* parent = nullptr);
    ~_survey() override;

    QString FileWildcards = QStringLiteral("*.*");
    int MaxDepth = 0;
    // The worker's priority (the speeders' scale: 0 idle … 6 time critical).
    void SetPriority(int priority);
    int Priority() const { return priority_; }

    int State() const { return state_; }
    int Result() const { return result_; }
    // The sums so far (running) and of the whole walk (after completion).
    const WalkSums& Running() const { return running_; }
    const WalkSums& Total() const { return total_; }

    // 2 while a walk runs, otherwise 0 (the walk started).
    int Go(const QString& path);
    void Cancel();

    std::function<void(_survey&)> OnProgress, OnComplete, OnCancel;

private:
    void Join();
    void SYNCHRO_Progress(uint64_t generation, WalkSums sums);
    void SYNCHRO_Finished(uint64_t generation, int result, WalkSums sums);

    std::thread worker_;
    std::atomic<bool> stop_{false};
    std::atomic<int> workerTid_{0};
    uint64_t generation_ = 0;
    int state_ = SURVEY_IDLE;
    int result_ = 0;
    int priority_ = 1;
    WalkSums running_, total_;
};

class _sfs : public _gspeeder {
    Q_OBJECT
public:
    explicit _sfs(_sentinel* owner);

    QString Path;
    bool Valid() const { return valid_; }
    bool Missing() const { return missing_; }
    int StateShown() const { return state_; }

    virtual bool KERNEL_ObjectExists() { return false; }
    virtual double KERNEL_ObjectFree() { return 0; }

    void SaveOwnOptions(const QString& key, _lair& settings) override;
    void LoadOwnOptions(const QString& key, _lair& settings) override;
    void ShowTotal() override;
    void ShowFree() override;
    void Start() override;
    void OnLanguageChanged() override;
    void RefreshPulse(uint32_t elapsed) override;
    bool OnCreateDesigner(QWidget* page) override;
    void ShowState();
    _result CheckLimit();

protected:
    bool valid_ = false;
    bool missing_ = false;
    int overState_ = 2;
    int state_ = 0;
};

class _sfile : public _sfs {
    Q_OBJECT
public:
    explicit _sfile(_sentinel* owner);
    void SetDefaults() override;
    bool KERNEL_ObjectExists() override;
    double KERNEL_ObjectFree() override;
    QString HelpAnchor() const override { return QStringLiteral("_sfile"); }

private:
    // Path in the file system's encoding, encoded again only when it changed.
    const char* NativePath();
    QString nativeFor_;
    QByteArray native_;
};

class _sdir : public _sfs {
    Q_OBJECT
public:
    explicit _sdir(_sentinel* owner);
    _survey& Survey() { return *survey_; }
    void SetDefaults() override;
    void ApplyPriority(int priority) override;
    void Stop() override;
    bool KERNEL_ObjectExists() override;
    double KERNEL_ObjectFree() override;
    QString HelpAnchor() const override { return QStringLiteral("_sdir"); }

private:
    void ShowWalk(bool complete);
    _survey* survey_;
};

// Gauges of things that always exist and count items.
class _sitemed : public _sfs {
    Q_OBJECT
public:
    explicit _sitemed(_sentinel* owner);
    int ItemCount = 0;
    void SetDefaults() override;
    void ShowTotal() override;
    void ShowFree() override;
    bool KERNEL_ObjectExists() override { return true; }
};

// The trash cans are summed (and emptied) on a worker, as large cans take
// long to walk. A refresh starts a count; the count's arrival, through the
// event loop, runs the refresh with what it found (limit, alert and log,
// display), so each count is checked and logged once. Until the first count
// the icon is the state stored at the last save (full or empty).
class _strash : public _sitemed {
    Q_OBJECT
public:
    // cans: null for the session's (home trash and mount points).
    explicit _strash(_sentinel* owner, const TrashCans* cans = nullptr);
    ~_strash() override;
    bool Auto = false;

    void SetDefaults() override;
    void SaveOwnOptions(const QString& key, _lair& settings) override;
    void LoadOwnOptions(const QString& key, _lair& settings) override;
    bool OnCreateDesigner(QWidget* page) override;
    void OnCreatePopupMenu(QMenu* menu) override;
    void Stop() override;
    void RefreshPulse(uint32_t elapsed) override;
    double KERNEL_ObjectFree() override;
    // Empties the cans on the worker; asked: the user confirms first (the
    // menu's command). _OK: the emptying has started.
    _result KERNEL_OnEmpty(bool ask);
    bool Counting() const { return busy_; }
    QString HelpAnchor() const override { return QStringLiteral("_strash"); }

private:
    struct Outcome {
        TrashTotals Totals;
        bool Emptied = false;
        bool EmptyFailed = false;
    };
    enum class Emptying { None, OverLimit, First };
    void StartWorker(Emptying empty, double limit);
    // Ends the worker and drops what it has handed back but not yet shown.
    void StopWorker();
    void SYNCHRO_Outcome(uint64_t generation, Outcome outcome);
    void ShowTotals(const TrashTotals& totals);

    TrashCans cans_;
    bool ownCans_;
    std::thread worker_;
    std::atomic<bool> stop_{false};
    uint64_t generation_ = 0;
    bool busy_ = false;
    bool emptyWanted_ = false;
    bool redraw_ = true;  // show the totals even when the icon stays (nothing shown yet)
    std::optional<TrashTotals> arrived_;
};

// The clipboard's formats and their total size, recomputed when the
// clipboard changes; under X11 the owner is asked on a worker, so a slow
// owner never blocks the window thread (the last sizes stay on show).
class _sclip : public _sitemed {
    Q_OBJECT
public:
    explicit _sclip(_sentinel* owner);
    ~_sclip() override;
    void SetDefaults() override;
    void Ignite() override;
    double KERNEL_ObjectFree() override;
    void KERNEL_Recompute();
    bool Recomputing() const { return worker_.joinable() && busy_; }
    QString HelpAnchor() const override { return QStringLiteral("_sclip"); }

private:
    void SYNCHRO_Sizes(ClipboardSizes sizes);

    std::thread worker_;
    std::atomic<bool> stop_{false};
    bool busy_ = false;
    bool again_ = false;
    ClipboardSizes sizes_;
};

} // namespace sorvane
