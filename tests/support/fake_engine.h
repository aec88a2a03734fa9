// An engine for the sentinel and speeder tests, providing every engine
// interface: settings in a memory hive, a fixed timer interval, recorded
// ignition texts and designer events, icons of one colour per number, tray
// gauge icons a test sets.
#pragma once

#include "hive.h"
#include "qm_lair.h"
#include "sorv_engine.h"
#include "sorv_sentinels.h"

#include <QMenu>

#include <map>

namespace sorvane::test {

class FakeEngine : public EngineProvider<EngineState, EngineTiming, EngineInputs, EngineSettings, EngineTexts, EngineIcons,
                                          EngineHelp, EngineAlerts, EngineDesigner, EngineShifting, EngineTray, EngineData,
                                          EngineSaving> {
public:
    // The members are initialised before this body runs, so the memory hive is there to hand over.
    FakeEngine()
    {
        settings.SetHive(hive);
        settings.SetCompany("Sorvane");
        settings.SetApp("sorvane");
        settings.SetVer("0.0.5");
        settings.SetFirstRunId("Sentinels");
        settings.Loaded();
    }

    bool Visible() const override { return visible; }
    bool Starting() const override { return starting; }
    bool Running() const override { return running; }
    int TimerInterval() const override { return interval; }
    uint32_t TimeSinceLastTick() const override { return sinceLastTick; }
    uint32_t TickCounter() const override { return ticks; }
    _result UpdateIgnition(const QString& text) override
    {
        ignition << text;
        return _OK;
    }
    _lair& Settings() override { return settings; }
    // Comes from the field and not from settings.FirstRun(), so what the hive holds has no effect
    // on it.
    bool FirstRun() const override { return firstRun; }
    // The number is kept in the text, <12> for 12, so a test can tell which text was asked for.
    QString LanguageText(int index) const override { return QStringLiteral("<%1>").arg(index); }
    QString HelpFolder() const override { return QStringLiteral("/help/"); }
    QString DataFolder() const override { return dataFolder; }
    // Counts the request and writes nothing to settings.
    _result SaveOptions() override
    {
        ++saves;
        return _OK;
    }
    const QStringList& UnlinkedSpeeders() const override { return unlinked; }
    int ThreadedDrives() const override { return threadedDrives; }
    QPixmap MuseumIcon(int index) const override
    {
        QPixmap icon(16, 16);
        // Steps of 37 degrees set neighbours well apart: 1 gives 37, and 10 gives 370, which wraps
        // to 10. As 37 and 360 have no common divisor, a hue repeats only after 360 numbers.
        icon.fill(QColor::fromHsv((index * 37) % 360, 255, 255));
        return icon;
    }
    int MuseumCount() const override { return museumCount; }
    SpeederCalculator* Calculator() override { return calculator; }
    // Asks count first, since the index operator alone would add a null entry for an unknown
    // number and so change the map.
    AlertSink* FindAlert(uint32_t id) override { return alerts.count(id) ? alerts[id] : nullptr; }
    LogSink* FindLog(uint32_t id) override { return logs.count(id) ? logs[id] : nullptr; }
    bool HasAlertSentinel() const override { return true; }
    bool HasLogSentinel() const override { return true; }
    // The name is copied into the list at once, so the entry stays readable after the speeder is
    // gone.
    void DesignerSpeederAdded(_speeder* s) override { designer << "add " + s->Name; }
    void DesignerSpeederRemoved(_speeder* s) override { designer << "remove " + s->Name; }
    void DesignerUpdateAlerts() override { designer << "alerts"; }
    void DesignerUpdateLogs() override { designer << "logs"; }
    void CollectShiftableSentinels(_sentinel*) override { ++collects; }
    void ShiftSentinels(_sentinel*) override { ++shifts; }
    // The mark is always put in: page a.html without an anchor is kept as a.html#.
    void ShowHelp(const QString& page, const QString& anchor) override { help << page + '#' + anchor; }
    TrayGaugeLink* TrayAt(int index) override { return trays.count(index) ? trays[index] : nullptr; }
    int TrayIndexOf(const TrayGaugeLink* icon) const override
    {
        // Looks through the map from the lowest index up, so an icon set at two places answers the
        // lower one.
        for (const auto& [index, tray] : trays)
            if (tray == icon)
                return index;
        return -1;
    }

    std::shared_ptr<Hive> hive = NewMemoryHive();
    _lair settings;
    bool visible = true;
    bool starting = false;
    bool running = true;
    bool firstRun = true;
    int interval = 1000;
    int museumCount = 48;
    int threadedDrives = 2;
    uint32_t sinceLastTick = 0;
    uint32_t ticks = 0;
    QStringList ignition, designer, help, unlinked;
    SpeederCalculator* calculator = nullptr;
    // These maps point to objects of the test and never delete them; the test must keep them alive
    // while the engine is in use.
    std::map<uint32_t, AlertSink*> alerts;
    std::map<uint32_t, LogSink*> logs;
    std::map<int, TrayGaugeLink*> trays;
    int collects = 0, shifts = 0;
    QString dataFolder = QStringLiteral("/data/");
    int saves = 0;
};

// A readout for tests: counts its refreshes and reads Free/Total from fields.
template <class Base>
class ProbeSpeeder : public Base {
public:
    // The name is reached through this because Base is a template parameter, and its members are
    // not looked up otherwise.
    explicit ProbeSpeeder(_sentinel* owner, const QString& name = "probe") : Base(owner) { this->Name = name; }
    void RefreshPulse(uint32_t elapsed) override
    {
        ++refreshes;
        lastElapsed = elapsed;
        // Set before the base class runs, so its pulse already works with the numbers of this
        // refresh.
        this->Free = nextFree;
        this->Total = nextTotal;
        Base::RefreshPulse(elapsed);
    }
    int refreshes = 0;
    uint32_t lastElapsed = 0;
    double nextFree = 0, nextTotal = 0;
};

// A sentinel that counts its data-source refreshes.
class ProbeSentinel : public _sentinel {
public:
    explicit ProbeSentinel(QWidget* owner = nullptr) : _sentinel(owner) { Name = "Probe Sentinel"; }
    _result KERNEL_RefreshEngine(_speeder* speeder, uint32_t elapsed) override
    {
        ++engineRefreshes;
        engineSpeeders.push_back(speeder);
        // The base method still runs; only its answer is replaced by engineResult.
        Discard(_sentinel::KERNEL_RefreshEngine(speeder, elapsed), "the probe answers what the test set");
        return engineResult;
    }
    _speeder* SpawnSpeeder(int32_t classId, _result& result) override
    {
        result = _OK;
        // Three outcomes for the caller to tell apart: 7 makes a speeder, 8 answers _OK with null,
        // and any other number answers _ERROR with null. A null pointer alone is thus no sign of
        // failure.
        if (classId == 7)
            return new ProbeSpeeder<_tspeeder>(this, "spawned");
        if (classId == 8)
            return nullptr;  // known class, but nothing made
        result = _ERROR;
        return nullptr;
    }
    int engineRefreshes = 0;
    std::vector<_speeder*> engineSpeeders;
    _result engineResult = _OK;
};

} // namespace sorvane::test
