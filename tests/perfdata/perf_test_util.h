// Helpers for tests of performance data: a block read into plain tables, and
// a data source that serves a hand-built block.
#pragma once

#include "perf_block_writer.h"
#include "perf_provider.h"
#include "qm_core.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

namespace sorvane::test {

struct CounterValue {
    uint32_t Index = 0;
    uint32_t Type = 0;
    int64_t Value = 0;
};

struct InstanceSample {
    QString Name;  // empty for an object without instances
    std::vector<CounterValue> Counters;
    // The value of the nth counter with this title index; -1 when missing.
    int64_t Get(uint32_t index, int nth = 0) const;
};

struct ObjectSample {
    int Index = 0;
    bool HasInstances = false;
    int64_t PerfTime = 0;
    int64_t PerfFreq = 0;
    std::vector<InstanceSample> Instances;
    const InstanceSample* Find(const QString& name) const;
    QStringList Names() const;
};

struct BlockSample {
    _result Result = _ERROR;
    PerfDataBlock Header{};
    std::vector<ObjectSample> Objects;
    const ObjectSample* Find(int index) const;
    std::vector<int> Indexes() const;
};

// Gathers the scope through a reader and walks all of it.
BlockSample ReadBlock(PerfDataSource& source, const QString& scope);
// One object, read with its index as the scope.
std::optional<ObjectSample> ReadObject(PerfDataSource& source, int index);

// Serves a fixed block like the provider would: MORE_DATA with the size
// needed when the buffer is too small. Counts the queries.
class BlockSource final : public PerfDataSource {
public:
    _perfanswer Query(QStringView scope, uint8_t* buffer, uint32_t& size) override;

    std::vector<uint8_t> Block;
    uint32_t Size = 0;  // bytes of Block that form the block
    int Queries = 0;
    bool Fail = false;
    // Writes a block with the writer; afterwards Block/Size hold it.
    PerfBlockWriter Writer() { return PerfBlockWriter(Block); }
    void Take(const PerfBlockWriter& writer) { Size = writer.Size(); }
};

} // namespace sorvane::test
