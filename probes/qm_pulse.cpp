/*
 * Fetches a snapshot of performance data into a reused buffer and walks its records, handing
 * objects, instances and counters to handlers. Refresh runs Gather and then Distribute. Gather
 * queries the source, enlarges the buffer until the answer fits and makes a first walk that only
 * checks lengths and offsets; Distribute repeats the walk over the same bytes and calls the
 * handlers, so they see nothing of a snapshot that failed the check. Names come from title tables
 * shared by all readers, which must be loaded before a walk delivers anything.
 */
#include "qm_pulse.h"

#include "perf_titles.h"
#include "qm_trace.h"

#include <charconv>
#include <cstring>
#include <new>

namespace sorvane {

namespace {

// Null until loaded and again after being freed; GetName and GetHelp then answer an empty string.
std::unique_ptr<_scache> gNames;
std::unique_ptr<_scache> gHelps;

// Title indexes beyond this are not stored (a table that large is a broken list).
constexpr int kLargestTitleIndex = 1 << 20;

// Checks nothing itself: callers compare offset plus record size with the enclosing limit first.
// The 64-bit offsets keep sums of 32-bit lengths from wrapping.
template <class T>
const T* RecordAt(const uint8_t* base, uint64_t offset)
{
    return reinterpret_cast<const T*>(base + offset);
}

// The UTF-16 name of an instance, without its terminating null, into a
// string whose buffer is reused.
void ReadInstanceName(const PerfInstanceDefinition* instance, QString& name)
{
    // NameLength counts bytes and includes the null: 10 bytes are 5 units, so 4 characters. A
    // length of 0 or 1 gives an empty name.
    const qsizetype chars = instance->NameLength >= 2 ? qsizetype(instance->NameLength / 2) - 1 : 0;
    name.resize(chars);
    if (chars > 0)
        std::memcpy(name.data(), reinterpret_cast<const uint8_t*>(instance) + instance->NameOffset, std::size_t(chars) * 2);
}

_result LoadTable(std::unique_ptr<_scache>& table, std::string_view list, QStringView what)
{
    // Reloading empties the existing table instead of replacing it, so pointers from
    // KERNEL_NamesCache or KERNEL_HelpsCache stay valid.
    if (table)
        table->Clear();
    else
        table = std::make_unique<_scache>();
    KERNEL_LoadTitles(*table, list);
    Trace(10, u"%s: %d entries, %d bytes", what, table->Capacity(), qint64(table->Bytes()));
    return _OK;
}

} // namespace

// --- _scache --------------------------------------------------------------------

void _scache::Store(int index, const QString& text)
{
    if (index < 0)
        return;
    // Grows with room to spare: index 250 makes 350 slots, so the next 99 indexes fit without
    // another resize.
    if (index >= Capacity())
        entries_.resize(std::size_t(index) + 100);
    // Adds only the difference in length, so replacing a 4-character title by one of 6 adds 2.
    bytes_ += text.size() - entries_[std::size_t(index)].size();
    entries_[std::size_t(index)] = text;
}

QString _scache::Get(int index) const
{
    // An index out of range and a slot never filled both give an empty string.
    return index >= 0 && index < Capacity() ? entries_[std::size_t(index)] : QString();
}

void _scache::Clear()
{
    entries_.clear();
    bytes_ = 0;
}

// --- title tables -------------------------------------------------------------------

void KERNEL_LoadTitles(_scache& table, std::string_view list)
{
    // The list alternates index and title, each ended by a null, and an empty index ends it.
    // "4\0Memory\0\0" stores "Memory" at 4. The table is not cleared here, and a repeated index
    // overwrites the earlier title.
    std::size_t at = 0;
    const auto next = [&list, &at]() -> std::string_view {
        if (at >= list.size()) {
            at = list.size() + 1;
            return {};
        }
        // A last text without a null runs to the end of the list; the position then passes the end
        // and stops the loop.
        const std::size_t end = std::min(list.find('\0', at), list.size());
        const std::string_view text = list.substr(at, end - at);
        at = end + 1;
        return text;
    };
    while (at < list.size()) {
        const std::string_view indexText = next();
        if (indexText.empty())
            break;
        const std::string_view text = next();
        int index = 0;
        const auto [end, ec] = std::from_chars(indexText.data(), indexText.data() + indexText.size(), index);
        // Text that is not wholly a non-negative int, such as "12x" or "-3", counts as index 0.
        if (ec != std::errc() || end != indexText.data() + indexText.size() || index < 0)
            index = 0;
        // The title has already been read at this point, so skipping the pair keeps the following
        // ones aligned.
        if (index > kLargestTitleIndex) {
            TraceAssert(false, u"KERNEL_LoadTitles: index %d out of range", index);
            continue;
        }
        table.Store(index, QString::fromUtf8(text.data(), qsizetype(text.size())));
    }
}

_result LoadPerformanceNamesCache() { return LoadTable(gNames, PerfCounterTitles(), u"_pulse.LoadPerformanceNamesCache"); }
_result LoadPerformanceHelpsCache() { return LoadTable(gHelps, PerfHelpTitles(), u"_pulse.LoadPerformanceHelpsCache"); }
void FreePerformanceNamesCache() { gNames.reset(); }
void FreePerformanceHelpsCache() { gHelps.reset(); }
const _scache* KERNEL_NamesCache() { return gNames.get(); }
const _scache* KERNEL_HelpsCache() { return gHelps.get(); }

// --- _pulse ---------------------------------------------------------------------------

_pulse::_pulse(PerfDataSource* source, int osClass)
    : source_(source ? source : &PerfProvider::Shared()), dead_(osClass < 7)
{
}

_pulse::~_pulse()
{
    if (!dead_)
        Discard(KERNEL_KillScope(), "releasing the buffers cannot fail");
}

void _pulse::KERNEL_SetScope(const QString& value)
{
    if (scope_ != value)
        scope_ = value;
}

// Frees the buffer but keeps the scope and the size reached so far, so a later Gather starts with
// enough room for the last answer. Pointers into the snapshot, such as CurrentCounter, are invalid
// afterwards.
_result _pulse::KERNEL_KillScope()
{
    if (!dead_) {
        buffer_.reset();
        capacity_ = 0;
        snapshotSize_ = 0;
    }
    return _OK;
}

// Null without a snapshot. The pointer holds only until the next Gather or KERNEL_KillScope.
const PerfDataBlock* _pulse::DataBlock() const
{
    return snapshotSize_ ? RecordAt<PerfDataBlock>(buffer_.get(), 0) : nullptr;
}

bool _pulse::KERNEL_Reserve(uint32_t size)
{
    // The buffer never shrinks here, and growing it drops the old contents. A request for 0 bytes
    // still allocates one, so that a null buffer always means failure.
    if (size <= capacity_ && buffer_)
        return true;
    buffer_.reset(new (std::nothrow) uint8_t[size == 0 ? 1 : size]);
    capacity_ = buffer_ ? size : 0;
    return bool(buffer_);
}

_result _pulse::Gather()
{
    if (dead_ || scope_.isEmpty())
        return _ERROR;
    // Cleared first, so that every failure below leaves no snapshot and Distribute cannot deliver
    // an old one.
    snapshotSize_ = 0;
    if (!KERNEL_Reserve(dataSize_))
        return _ERROR;
    dataFaults_ = 0;
    // Goes in as the room available and comes back as the length of the answer, hence it is set
    // again before each query.
    uint32_t size = dataSize_;
    _perfanswer answer = source_->Query(scope_, buffer_.get(), size);
    while (answer == PERF_ANSWER_MORE_DATA) {
        Trace(30, u"_pulse.Gather: Not enough memory: Win32 proposed: %d bytes", size);
        // A step of 0 would repeat the same query forever, and the cap bounds the growth. With a
        // size of 100 and a step of 50, an answer of 180 bytes takes two rounds, to 150 and 200;
        // later calls start at 200.
        if (dataAdjust_ == 0 || dataSize_ > kPerfDataSizeCap - dataAdjust_) {
            TraceAssert(false, u"_pulse.Gather: \"%s\": needs more than %d bytes: giving up", scope_, kPerfDataSizeCap);
            return _ERROR;
        }
        ++dataFaults_;
        dataSize_ += dataAdjust_;
        if (!KERNEL_Reserve(dataSize_)) {
            TraceAssert(false, u"_pulse.Gather: NO MEMORY");
            return _ERROR;
        }
        size = dataSize_;
        answer = source_->Query(scope_, buffer_.get(), size);
    }
    if (answer != PERF_ANSWER_SUCCESS || size > dataSize_) {
        TraceAssert(false, u"_pulse.Gather: \"%s\": no performance data (%d)", scope_, int(answer));
        return _ERROR;
    }
    // Must be set before the walk, which takes its outer bound from it.
    snapshotSize_ = size;
    if (KERNEL_Walk(false) != _OK) {
        snapshotSize_ = 0;
        TraceAssert(false, u"_pulse.Gather: \"%s\": malformed performance data refused", scope_);
        return _ERROR;
    }
    return _OK;
}

// Can be called again on the same snapshot, for example with other filters, without a new query.
_result _pulse::Distribute()
{
    if (dead_ || !snapshotSize_)
        return _ERROR;
    return KERNEL_Walk(true);
}

_result _pulse::Refresh()
{
    Discard(Gather(), "a failed gathering leaves no snapshot, which Distribute reports");
    return Distribute();
}

// Without deliver it checks every object, whatever the filters, and touches no Current field; with
// deliver it applies the filters and calls the handlers.
_result _pulse::KERNEL_Walk(bool deliver)
{
    const uint8_t* base = buffer_.get();
    if (snapshotSize_ < sizeof(PerfDataBlock))
        return _ERROR;
    const auto* block = RecordAt<PerfDataBlock>(base, 0);
    if (block->TotalByteLength < sizeof(PerfDataBlock) || block->TotalByteLength > snapshotSize_)
        return _ERROR;
    const uint64_t limit = block->TotalByteLength;

    uint64_t at = block->HeaderLength;
    for (uint32_t o = 0; o < block->NumObjectTypes; ++o) {
        if (at + sizeof(PerfObjectType) > limit)
            return _ERROR;
        const auto* object = RecordAt<PerfObjectType>(base, at);
        const uint64_t objectEnd = at + object->TotalByteLength;
        const uint64_t definitionsEnd = at + object->DefinitionLength;
        // Requires header ≤ definitions ≤ total, all within the block. The minimum header size
        // also guarantees that each round moves forward.
        if (object->HeaderLength < sizeof(PerfObjectType) || object->DefinitionLength < object->HeaderLength ||
            object->TotalByteLength < object->DefinitionLength || objectEnd > limit || object->NumInstances < PERF_NO_INSTANCES)
            return _ERROR;

        const bool wanted = objectIDFilter_ == -1 || objectIDFilter_ == int(object->ObjectNameTitleIndex);
        if (deliver && !wanted) {
            at = objectEnd;
            continue;
        }

        // The counter definitions, each within the definition area.
        uint64_t d = at + object->HeaderLength;
        // Both lambdas below step through these definitions without checking them again, so this
        // loop has to come first.
        for (uint32_t k = 0; k < object->NumCounters; ++k) {
            if (d + sizeof(PerfCounterDefinition) > definitionsEnd)
                return _ERROR;
            const auto* counter = RecordAt<PerfCounterDefinition>(base, d);
            if (counter->ByteLength < sizeof(PerfCounterDefinition))
                return _ERROR;
            d += counter->ByteLength;
        }
        // A counter block inside the object with every value inside the block;
        // answers its length, 0 when it is malformed.
        const auto counterBlock = [&](uint64_t cb) -> uint64_t {
            if (cb + sizeof(PerfCounterBlock) > objectEnd)
                return 0;
            const uint64_t length = RecordAt<PerfCounterBlock>(base, cb)->ByteLength;
            if (length < sizeof(PerfCounterBlock) || cb + length > objectEnd)
                return 0;
            for (uint64_t c = at + object->HeaderLength, k = 0; k < object->NumCounters; ++k) {
                const auto* counter = RecordAt<PerfCounterDefinition>(base, c);
                // Widened to 64 bits before adding. An 8-byte value at offset 16 needs a block of
                // at least 24 bytes.
                if (uint64_t(counter->CounterOffset) + PerfValueSize(counter->CounterType, counter->CounterSize) > length)
                    return 0;
                c += counter->ByteLength;
            }
            return length;
        };
        // Delivers the counters of one counter block; true when a handler cancelled.
        const auto deliverCounters = [&](uint64_t cb) {
            for (uint64_t c = at + object->HeaderLength, k = 0; k < object->NumCounters; ++k) {
                const auto* counter = RecordAt<PerfCounterDefinition>(base, c);
                // Advances before the filter, since a skipped counter must still be stepped over.
                c += counter->ByteLength;
                if (counterIDFilter_ != -1 && counterIDFilter_ != int(counter->CounterNameTitleIndex))
                    continue;
                // Set before the call so that the handler can pass CurrentCounter to GetData.
                CurrentCounter = counter;
                CounterName = GetName(int(counter->CounterNameTitleIndex));
                if (OnCounter && OnCounter(int(counter->CounterNameTitleIndex), base + cb + counter->CounterOffset) == _CANCEL)
                    return true;
            }
            return false;
        };

        if (deliver) {
            CurrentObject = object;
            ObjectID = int(object->ObjectNameTitleIndex);
            ObjectName = GetName(ObjectID);
            if (OnObject)
                Discard(OnObject(ObjectID), "the walk goes on whatever an object handler answers");
        }

        if (object->NumInstances == PERF_NO_INSTANCES) {
            const uint64_t cb = definitionsEnd;
            if (!counterBlock(cb))
                return _ERROR;
            if (deliver) {
                // A null instance and an empty name tell handlers that the object has no
                // instances.
                CurrentInstance = nullptr;
                InstanceName.resize(0);
                deliverCounters(cb);
            }
        } else {
            uint64_t instanceAt = definitionsEnd;
            for (int32_t i = 0; i < object->NumInstances; ++i) {
                if (instanceAt + sizeof(PerfInstanceDefinition) > objectEnd)
                    return _ERROR;
                const auto* instance = RecordAt<PerfInstanceDefinition>(base, instanceAt);
                if (instance->ByteLength < sizeof(PerfInstanceDefinition) ||
                    uint64_t(instance->NameOffset) + instance->NameLength > instance->ByteLength)
                    return _ERROR;
                const uint64_t cb = instanceAt + instance->ByteLength;
                const uint64_t cbLength = counterBlock(cb);
                if (!cbLength)
                    return _ERROR;
                // The next definition follows this instance's counter block; stepping here covers
                // the filtered instances too.
                instanceAt = cb + cbLength;
                if (!deliver)
                    continue;

                InstanceIndex = i;
                ReadInstanceName(instance, InstanceName);
                // Either filter is enough: with id 3 and a name both set, instance 3 passes and so
                // does every instance of that name.
                const bool passes = (instanceIDFilter_ == -1 && instanceNameFilter_.isEmpty()) ||
                                    (instanceIDFilter_ != -1 && instanceIDFilter_ == i) ||
                                    (!instanceNameFilter_.isEmpty() && instanceNameFilter_ == InstanceName);
                if (!passes)
                    continue;
                CurrentInstance = instance;
                // _CANCEL here ends the instances of this object, while from OnCounter it ends
                // only the counters of the current instance. The walk goes on with the next object
                // in both cases.
                if (OnInstance && OnInstance(i) == _CANCEL)
                    break;
                deliverCounters(cb);
            }
        }
        // Uses the object's stated length, so instances left out by a cancel are passed over.
        at = objectEnd;
    }
    return _OK;
}

_result _pulse::GetData(const PerfCounterDefinition* counter, const uint8_t* data, int64_t& value) const
{
    if (dead_ || !counter || !data)
        return _ERROR;
    switch (counter->CounterType & PERF_SIZE_MASK) {
    case PERF_SIZE_DWORD: {
        // Read as unsigned, so 0xFFFFFFFF becomes 4294967295 and not −1. The copy avoids relying
        // on the alignment of the data.
        uint32_t v;
        std::memcpy(&v, data, sizeof v);
        value = int64_t(v);
        return _OK;
    }
    case PERF_SIZE_LARGE:
        std::memcpy(&value, data, sizeof value);
        return _OK;
    case PERF_SIZE_ZERO:
        value = 0;
        return _OK;
    default:
        // An unsupported size sets the value to 0 as well as failing, whereas the null checks
        // above leave it untouched.
        value = 0;
        return _ERROR;
    }
}

QString _pulse::GetName(int index)
{
    if (TraceAssert(gNames != nullptr, u"_pulse.GetName: KERNEL_NamesCache==NULL") != DEBUG_OK)
        return {};
    return gNames->Get(index);
}

QString _pulse::GetHelp(int index)
{
    if (TraceAssert(gHelps != nullptr, u"_pulse.GetHelp: KERNEL_HelpsCache==NULL") != DEBUG_OK)
        return {};
    return gHelps->Get(index);
}

QString _pulse::GetInstanceName(const PerfInstanceDefinition* instance)
{
    QString name;
    if (instance)
        ReadInstanceName(instance, name);
    return name;
}

} // namespace sorvane
