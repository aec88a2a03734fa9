// _pulse: the performance-data reader of every probe that reads performance
// objects (processors, counters, processes, kernel objects, network traffic,
// up time), and the process-wide title tables that name objects and counters.
//
// A client sets the scope (object indexes) and filters, assigns handlers,
// and calls Refresh (or Gather once and Distribute several times with other
// filters). Distribute calls OnObject, OnInstance and OnCounter for what
// passes the filters; a counter handler reads values with GetData.
//
// Blocks are checked before they are walked: every record, name and counter
// value must lie inside the block and inside the record that holds it, and
// every record must be at least as long as its fixed part (so a walk always
// moves on). A block that fails the check is not held: Gather and Distribute
// answer _ERROR and no handler runs. Growth of the buffer after
// "more data" stops at the provider's size cap (or when DataAdjust is 0).
// The buffer is reused while it is large enough.
#pragma once

#include "perf_layout.h"
#include "perf_provider.h"
#include "qm_core.h"
#include "qm_system.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

namespace sorvane {

// A table of strings by index: unset entries read as empty; storing beyond
// the capacity grows it to index + 100.
class _scache {
public:
    int Capacity() const { return int(entries_.size()); }
    qsizetype Bytes() const { return bytes_; }
    void Store(int index, const QString& text);
    QString Get(int index) const;
    void Clear();

private:
    std::vector<QString> entries_;
    qsizetype bytes_ = 0;
};

using EVENT_OnPulseObject = std::function<_result(int ObjectID)>;
using EVENT_OnPulseInstance = std::function<_result(int InstanceID)>;
using EVENT_OnPulseCounter = std::function<_result(int CounterID, const uint8_t* PCounterData)>;

class _pulse {
public:
    // source: null for the program's shared provider. Outside the NT family
    // of OS classes (below 7) the reader is dead.
    explicit _pulse(PerfDataSource* source = nullptr, int osClass = GetOsClass());
    ~_pulse();
    _pulse(const _pulse&) = delete;
    _pulse& operator=(const _pulse&) = delete;

    bool Dead() const { return dead_; }
    const QString& Scope() const { return scope_; }
    void SetScope(const QString& value) { KERNEL_SetScope(value); }
    void KERNEL_SetScope(const QString& value);
    uint32_t DataSize() const { return dataSize_; }
    void SetDataSize(uint32_t value) { dataSize_ = value; }
    uint32_t DataAdjust() const { return dataAdjust_; }
    void SetDataAdjust(uint32_t value) { dataAdjust_ = value; }
    uint32_t DataFaults() const { return dataFaults_; }
    int ObjectIDFilter() const { return objectIDFilter_; }
    void SetObjectIDFilter(int value) { objectIDFilter_ = value; }
    int CounterIDFilter() const { return counterIDFilter_; }
    void SetCounterIDFilter(int value) { counterIDFilter_ = value; }
    const QString& InstanceNameFilter() const { return instanceNameFilter_; }
    void SetInstanceNameFilter(const QString& value) { instanceNameFilter_ = value; }
    int InstanceIDFilter() const { return instanceIDFilter_; }
    void SetInstanceIDFilter(int value) { instanceIDFilter_ = value; }

    EVENT_OnPulseObject OnObject;
    EVENT_OnPulseInstance OnInstance;
    EVENT_OnPulseCounter OnCounter;

    // State of the walk, for the handlers.
    const PerfObjectType* CurrentObject = nullptr;
    const PerfInstanceDefinition* CurrentInstance = nullptr;  // null in an object without instances
    const PerfCounterDefinition* CurrentCounter = nullptr;
    int ObjectID = 0;
    QString ObjectName;
    int InstanceIndex = 0;
    QString InstanceName;
    QString CounterName;

    // The header of the held snapshot, null without one.
    const PerfDataBlock* DataBlock() const;

    _result KERNEL_KillScope();
    _result Gather();
    _result Distribute();
    _result Refresh();

    // The counter's raw value by the size bits of its type: DWORD zero
    // extended, LARGE, ZERO as 0; a variable-length counter gives 0 and _ERROR.
    _result GetData(const PerfCounterDefinition* counter, const uint8_t* data, int64_t& value) const;

    static QString GetName(int index);
    static QString GetHelp(int index);
    static QString GetInstanceName(const PerfInstanceDefinition* instance);

private:
    // Walks the held snapshot; without delivery it only checks every record.
    _result KERNEL_Walk(bool deliver);
    bool KERNEL_Reserve(uint32_t size);

    PerfDataSource* source_;
    bool dead_;
    QString scope_;
    uint32_t dataSize_ = 5000;
    uint32_t dataAdjust_ = 1000;
    uint32_t dataFaults_ = 0;
    int objectIDFilter_ = -1;
    int counterIDFilter_ = -1;
    QString instanceNameFilter_;
    int instanceIDFilter_ = -1;

    std::unique_ptr<uint8_t[]> buffer_;
    uint32_t capacity_ = 0;
    uint32_t snapshotSize_ = 0;  // 0: no snapshot held
};

// The title tables: loaded at program start (names, then helps) from the
// provider's title lists, freed at its end.
_result LoadPerformanceNamesCache();
_result LoadPerformanceHelpsCache();
void FreePerformanceNamesCache();
void FreePerformanceHelpsCache();
const _scache* KERNEL_NamesCache();
const _scache* KERNEL_HelpsCache();
// Stores the "index\0text\0" pairs of a title list (up to its empty string)
// in the table; an index that is not a number counts as 0.
void KERNEL_LoadTitles(_scache& table, std::string_view list);

} // namespace sorvane
