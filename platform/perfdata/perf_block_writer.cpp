/*
 * Builds a performance-data block front to back in the caller's vector. The calls go in order:
 * BeginBlock, then per object BeginObject, AddInstance where it has instances, Put or PutBytes for
 * the current counter block, and EndObject, with EndBlock last. Reserve hands out the space for
 * each record, while the End calls go back and fill in lengths and counts known only then. An
 * overflow sticks until the next BeginBlock and turns the calls in between into no-ops, so callers
 * need to test only EndBlock.
 */
#include "perf_block_writer.h"

#include <cstring>

namespace sorvane {

namespace {

// Rounds up to a multiple of 8: 13 gives 16, and 16 stays 16.
constexpr std::size_t Align8(std::size_t n) { return (n + 7) & ~std::size_t(7); }

} // namespace

PerfBlockWriter::PerfBlockWriter(std::vector<uint8_t>& out, uint32_t sizeCap) : out_(out), cap_(sizeCap) {}

// Both ends are rounded, so size_ stays a multiple of 8: from 24, a record of 10 bytes lies at 24
// and moves size_ to 40. Growing the vector may move its storage, so pointers from At do not
// survive a call; offsets are kept instead. The 0 answered on overflow is also the header's
// offset, so callers test overflow_ before they write.
std::size_t PerfBlockWriter::Reserve(std::size_t size)
{
    const std::size_t at = Align8(size_);
    const std::size_t end = Align8(at + size);
    if (overflow_ || end > cap_) {
        overflow_ = true;
        return 0;
    }
    if (out_.size() < end)
        out_.resize(end);
    // The vector still holds the bytes of an earlier block. Clearing them gives zero padding,
    // terminated names and zero for values never put.
    std::memset(out_.data() + size_, 0, end - size_);
    size_ = end;
    return at;
}

void PerfBlockWriter::BeginBlock(const PerfTimes& times, std::u16string_view systemName)
{
    size_ = 0;
    overflow_ = false;
    objects_ = 0;
    // Counts the terminating zero, which is not copied but comes from the cleared space.
    const std::size_t nameBytes = (systemName.size() + 1) * sizeof(char16_t);
    Reserve(sizeof(PerfDataBlock) + nameBytes);
    if (overflow_)
        return;
    auto* block = At<PerfDataBlock>(0);
    std::memcpy(block->Signature, u"PERF", sizeof block->Signature);
    block->LittleEndian = 1;
    block->Version = 1;
    block->Revision = 1;
    block->HeaderLength = uint32_t(size_);
    block->DefaultObject = -1;
    block->SystemTime = times.SystemTime;
    block->PerfTime = times.PerfTime;
    block->PerfFreq = times.PerfFreq;
    block->PerfTime100nSec = times.PerfTime100nSec;
    block->SystemNameLength = uint32_t(nameBytes);
    block->SystemNameOffset = sizeof(PerfDataBlock);
    std::memcpy(out_.data() + sizeof(PerfDataBlock), systemName.data(), systemName.size() * sizeof(char16_t));
}

void PerfBlockWriter::BeginObject(uint32_t titleIndex, std::span<const PerfCounterInfo> counters, bool withInstances,
                                  int64_t perfTime, int64_t perfFreq)
{
    // Only the span is kept, so the caller's counter array has to stay alive until the object's
    // last Put or PutBytes.
    counters_ = counters;
    withInstances_ = withInstances;
    instances_ = 0;
    object_ = Reserve(sizeof(PerfObjectType) + counters.size() * sizeof(PerfCounterDefinition));
    if (overflow_)
        return;

    // Value offsets inside each counter block: after its length field, LARGE
    // values on multiples of 8.
    offsets_.resize(counters.size());
    // Starting at 8, a DWORD, a LARGE and a DWORD land at 8, 16 and 24; the end, 28, is rounded to
    // a block length of 32.
    std::size_t offset = 8;
    for (std::size_t i = 0; i < counters.size(); ++i) {
        const uint32_t size = PerfValueSize(counters[i].Type, counters[i].VariableSize);
        if (size == 8)
            offset = Align8(offset);
        offsets_[i] = uint32_t(offset);
        offset += size;
    }
    counterBlockLength_ = uint32_t(Align8(offset));

    auto* object = At<PerfObjectType>(object_);
    object->DefinitionLength = uint32_t(sizeof(PerfObjectType) + counters.size() * sizeof(PerfCounterDefinition));
    object->HeaderLength = sizeof(PerfObjectType);
    object->ObjectNameTitleIndex = titleIndex;
    object->ObjectHelpTitleIndex = titleIndex + 1;
    object->DetailLevel = PERF_DETAIL_NOVICE;
    object->NumCounters = uint32_t(counters.size());
    object->DefaultCounter = 0;
    // An object with instances starts at 0 here and gets its real count in EndObject.
    object->NumInstances = withInstances ? 0 : PERF_NO_INSTANCES;
    object->PerfTime = perfTime;
    object->PerfFreq = perfFreq;
    for (std::size_t i = 0; i < counters.size(); ++i) {
        auto* def = At<PerfCounterDefinition>(object_ + sizeof(PerfObjectType) + i * sizeof(PerfCounterDefinition));
        def->ByteLength = sizeof(PerfCounterDefinition);
        def->CounterNameTitleIndex = counters[i].TitleIndex;
        def->CounterHelpTitleIndex = counters[i].TitleIndex + 1;
        def->DefaultScale = counters[i].DefaultScale;
        def->DetailLevel = PERF_DETAIL_NOVICE;
        def->CounterType = counters[i].Type;
        def->CounterSize = PerfValueSize(counters[i].Type, counters[i].VariableSize);
        def->CounterOffset = offsets_[i];
    }
    if (!withInstances)
        StartCounterBlock();
}

void PerfBlockWriter::StartCounterBlock()
{
    counterBlock_ = Reserve(counterBlockLength_);
    if (!overflow_)
        At<PerfCounterBlock>(counterBlock_)->ByteLength = counterBlockLength_;
}

void PerfBlockWriter::AddInstance(std::u16string_view name)
{
    const std::size_t nameBytes = (name.size() + 1) * sizeof(char16_t);
    const std::size_t at = Reserve(sizeof(PerfInstanceDefinition) + nameBytes);
    if (overflow_)
        return;
    auto* instance = At<PerfInstanceDefinition>(at);
    // Taken from size_, so it includes the padding after the name and leads straight to the
    // instance's counter block.
    instance->ByteLength = uint32_t(size_ - at);
    instance->UniqueID = PERF_NO_UNIQUE_ID;
    instance->NameOffset = sizeof(PerfInstanceDefinition);
    instance->NameLength = uint32_t(nameBytes);
    std::memcpy(out_.data() + at + sizeof(PerfInstanceDefinition), name.data(), name.size() * sizeof(char16_t));
    ++instances_;
    // Has to follow the definition directly; from here on Put writes to this instance.
    StartCounterBlock();
}

void PerfBlockWriter::Put(std::size_t counter, int64_t value)
{
    // After an overflow counterBlock_ may be 0, and a write would land in the block's header.
    if (overflow_ || counter >= counters_.size())
        return;
    uint8_t* place = out_.data() + counterBlock_ + offsets_[counter];
    switch (counters_[counter].Type & PERF_SIZE_MASK) {
    case PERF_SIZE_DWORD: {
        // Keeps the low 32 bits: 0x100000005 is stored as 5.
        const uint32_t v = uint32_t(value);
        std::memcpy(place, &v, sizeof v);
        break;
    }
    case PERF_SIZE_LARGE:
        std::memcpy(place, &value, sizeof value);
        break;
    default:
        break;
    }
}

void PerfBlockWriter::PutBytes(std::size_t counter, const void* data, std::size_t size)
{
    if (overflow_ || counter >= counters_.size())
        return;
    const uint32_t room = PerfValueSize(counters_[counter].Type, counters_[counter].VariableSize);
    // Longer data is cut to the counter's declared size so it cannot run into the next value;
    // after shorter data the rest keeps its earlier bytes, zero in a fresh block.
    std::memcpy(out_.data() + counterBlock_ + offsets_[counter], data, size < room ? size : room);
}

void PerfBlockWriter::EndObject()
{
    if (overflow_)
        return;
    auto* object = At<PerfObjectType>(object_);
    // Covers the object's definitions and all counter blocks written since BeginObject, padding
    // included.
    object->TotalByteLength = uint32_t(size_ - object_);
    if (withInstances_)
        object->NumInstances = instances_;
    ++objects_;
}

bool PerfBlockWriter::EndBlock()
{
    if (overflow_)
        return false;
    // The header is looked up again by offset, since the vector may have moved since BeginBlock.
    auto* block = At<PerfDataBlock>(0);
    block->TotalByteLength = uint32_t(size_);
    block->NumObjectTypes = objects_;
    return true;
}

} // namespace sorvane
