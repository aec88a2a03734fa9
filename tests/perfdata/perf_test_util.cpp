/*
 * Turns a block of performance data into plain tables that tests can search, and serves hand-built
 * blocks to a reader. ReadBlock attaches callbacks to a _pulse reader; each adds to the last entry
 * of the level above, so an object must come before its instances and an instance before its
 * counters. ReadObject uses the same path for a single object and returns a copy. The Find methods
 * return pointers into the sample, which are good only while it lives and its vectors stay
 * unchanged.
 */
#include "perf_test_util.h"

#include "qm_pulse.h"

#include <cstring>

namespace sorvane::test {

// nth is lowered only when the index matches, because the right side of && is not evaluated
// otherwise. With nth 1 the first match makes it 0 and the second is returned.
int64_t InstanceSample::Get(uint32_t index, int nth) const
{
    for (const CounterValue& c : Counters)
        if (c.Index == index && nth-- == 0)
            return c.Value;
    return -1;
}

const InstanceSample* ObjectSample::Find(const QString& name) const
{
    for (const InstanceSample& i : Instances)
        if (i.Name == name)
            return &i;
    return nullptr;
}

QStringList ObjectSample::Names() const
{
    QStringList names;
    for (const InstanceSample& i : Instances)
        names << i.Name;
    return names;
}

const ObjectSample* BlockSample::Find(int index) const
{
    for (const ObjectSample& o : Objects)
        if (o.Index == index)
            return &o;
    return nullptr;
}

std::vector<int> BlockSample::Indexes() const
{
    std::vector<int> indexes;
    for (const ObjectSample& o : Objects)
        indexes.push_back(o.Index);
    return indexes;
}

BlockSample ReadBlock(PerfDataSource& source, const QString& scope)
{
    BlockSample sample;
    _pulse reader(&source);
    reader.SetScope(scope);
    reader.SetDataSize(1 << 20);  // one query per block
    reader.OnObject = [&](int id) {
        ObjectSample object;
        object.Index = id;
        // A negative count marks an object without instances. A count of zero still means an
        // object with instances, of which there are none now.
        object.HasInstances = reader.CurrentObject->NumInstances >= 0;
        object.PerfTime = reader.CurrentObject->PerfTime;
        object.PerfFreq = reader.CurrentObject->PerfFreq;
        // OnInstance adds no entry for such an object, so this unnamed one gives OnCounter a place
        // to put the values; back() on an empty vector is undefined.
        if (!object.HasInstances)
            object.Instances.emplace_back();
        sample.Objects.push_back(object);
        return _OK;
    };
    reader.OnInstance = [&](int) {
        sample.Objects.back().Instances.push_back(InstanceSample{reader.InstanceName, {}});
        return _OK;
    };
    reader.OnCounter = [&](int id, const uint8_t* data) {
        int64_t value = 0;
        Discard(reader.GetData(reader.CurrentCounter, data, value), "checked through its effect below");
        sample.Objects.back().Instances.back().Counters.push_back({uint32_t(id), reader.CurrentCounter->CounterType, value});
        return _OK;
    };
    sample.Result = reader.Refresh();
    // The header lies in the reader's memory, which ends with this function, so it is copied.
    // Without a block it stays zeroed.
    if (const PerfDataBlock* header = reader.DataBlock())
        std::memcpy(&sample.Header, header, sizeof sample.Header);
    return sample;
}

std::optional<ObjectSample> ReadObject(PerfDataSource& source, int index)
{
    const BlockSample block = ReadBlock(source, QString::number(index));
    if (const ObjectSample* object = block.Find(index))
        return *object;
    return std::nullopt;
}

// On entry size is the room in the buffer, on return the bytes needed or written. A 500 byte block
// and room for 100 give MORE_DATA with size 500 and nothing copied. Failed and repeated calls
// count in Queries too.
_perfanswer BlockSource::Query(QStringView, uint8_t* buffer, uint32_t& size)
{
    ++Queries;
    if (Fail)
        return PERF_ANSWER_FAILURE;
    if (Size > size) {
        size = Size;
        return PERF_ANSWER_MORE_DATA;
    }
    if (Size)
        std::memcpy(buffer, Block.data(), Size);
    size = Size;
    return PERF_ANSWER_SUCCESS;
}

} // namespace sorvane::test
