/*
 * Reads sensor values, names and an information text out of shared memory in either of two
 * layouts. Probe tells which layout is present, and the caller passes that answer to the Read
 * methods, each of which maps the share anew and unmaps it on return, so no mapping or descriptor
 * outlives a call. The older layout has fixed offsets and needs one size check. The newer one is
 * walked through its index, with a check for each slot, and the results are gathered in a copy
 * that replaces the caller's records only after a complete walk.
 */
#include "sensor_shm.h"

#include "qm_error.h"
#include "qm_trace.h"

#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sorvane {

namespace {

// One share, mapped read-only for the length of a read.
class MappedShare {
public:
    // Never throws for a missing or empty share: it leaves data_ null, so callers must ask Valid
    // before anything else. The routine name only serves the trace lines.
    MappedShare(const std::string& name, const char16_t* routine) : name_(name)
    {
        const int fd = shm_open(name.c_str(), O_RDONLY, 0);
        if (fd < 0) {
            TraceAssert(false, u"MBM_Win32.%s: could not open map to \"%s\": %s", QString::fromUtf16(routine),
                        QString::fromStdString(name), LastErrorText());
            return;
        }
        struct stat st {};
        // An empty share is left out because mmap rejects a length of zero.
        if (fstat(fd, &st) == 0 && st.st_size > 0) {
            void* p = mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_SHARED, fd, 0);
            if (p != MAP_FAILED) {
                data_ = static_cast<const uint8_t*>(p);
                size_ = size_t(st.st_size);
            }
        }
        if (!data_)
            TraceAssert(false, u"MBM_Win32.%s: could not read share from map: %s", QString::fromUtf16(routine), LastErrorText());
        // The mapping stays valid after its descriptor is closed, so only the address and size
        // need keeping.
        close(fd);
    }
    ~MappedShare()
    {
        if (data_)
            munmap(const_cast<uint8_t*>(data_), size_);
    }
    // A copy would unmap the same range twice.
    MappedShare(const MappedShare&) = delete;
    MappedShare& operator=(const MappedShare&) = delete;

    bool Valid() const { return data_ != nullptr; }
    size_t Size() const { return size_; }
    // Whether [offset, offset + length) lies inside the share.
    bool Holds(size_t offset, size_t length) const { return data_ && offset <= size_ && length <= size_ - offset; }
    template <class T>
    T At(size_t offset) const
    {
        T value;
        std::memcpy(&value, data_ + offset, sizeof value);
        return value;
    }
    // Stops at the first zero or after field bytes, so text that fills its field needs no
    // terminator. The whole field must lie inside the share.
    QString Text(size_t offset, size_t field) const
    {
        const char* start = reinterpret_cast<const char*>(data_ + offset);
        return QString::fromLatin1(start, qsizetype(strnlen(start, field)));
    }

private:
    std::string name_;
    const uint8_t* data_ = nullptr;
    size_t size_ = 0;
};

bool Exists(const std::string& name)
{
    const int fd = shm_open(name.c_str(), O_RDONLY, 0);
    if (fd < 0)
        return false;
    close(fd);
    return true;
}

// A reading as a whole number, toward zero; what no int32 holds reads 0.
int32_t Whole(double v)
{
    // The range is checked before the cast, since converting a double that int32 cannot hold is
    // undefined. The lower bound is one below the minimum because truncation comes after:
    // -2147483648.5 still gives -2147483648.
    if (!std::isfinite(v) || v <= -2147483649.0 || v >= 2147483648.0)
        return 0;
    return int32_t(std::trunc(v));
}

// Returns false in every case, so a caller can trace and leave in one statement.
bool Refuse(const char16_t* routine, const std::string& name, size_t size, size_t needed)
{
    TraceAssert(false, u"MBM_Win32.%s: share \"%s\" holds %d bytes, %d needed", QString::fromUtf16(routine),
                QString::fromStdString(name), int(size), int(needed));
    return false;
}

// Ten index records of 8 bytes follow the 8-byte header, which puts the first slot at 8 + 80 = 88.
constexpr size_t kIndexStart = 8;
constexpr size_t kSlotStart = 88;
constexpr size_t kSlotSize = 80;
const char* const kDeviceWords[] = {"Temperatures", "Voltages", "Fans"};

// Walks the newer layout's index records: visit(device, i, slot offset) for
// every sensor of a known type; false when a slot lies beyond the share.
template <class Visit>
bool WalkIndex(const MappedShare& share, const char16_t* routine, bool stopAtEmpty, Visit visit)
{
    // One check covers the header and all ten records, so the reads of type and count below need
    // none.
    if (!share.Holds(0, kSlotStart))
        return Refuse(routine, "index", share.Size(), kSlotStart);
    // Number of slots taken by the earlier records. With 3 sensors in the first record and 2 in
    // the second, the second record's slots are 3 and 4, at bytes 328 and 408.
    int64_t start = 0;
    for (int k = 0; k < 10; ++k) {
        const size_t record = kIndexStart + 8 * size_t(k);
        const uint8_t type = share.At<uint8_t>(record);
        if (type == 0) {
            // An empty record either ends the walk or is passed over, as the caller chooses.
            if (stopAtEmpty)
                break;
            continue;
        }
        if (type > 3) {
            TraceAssert(false, u"MBM_Win32.%s: Sensor type: %d: IGNORED", QString::fromUtf16(routine), int(type));
            continue;
        }
        // A negative count is taken as 0, so start can never move backwards.
        const int32_t count = std::max(0, share.At<int32_t>(record + 4));
        for (int32_t i = 0; i < count; ++i) {
            // Keeps i within the record arrays. Sensors past the tenth are dropped, but start
            // still grows by the full count below, so the next record finds its own slots.
            if (i == SENSORS_PER_DEVICE) {
                TraceAssert(false, u"MBM_Win32.%s: only 10 %s supported", QString::fromUtf16(routine),
                            QString::fromLatin1(kDeviceWords[type - 1]));
                break;
            }
            const size_t slot = kSlotStart + kSlotSize * size_t(start + i);
            // The visitors read inside these 24 bytes: the name from byte 1 and the value from
            // bytes 16 to 23. A failure here can follow earlier visits, so a visitor must not
            // write straight into the caller's records.
            if (!share.Holds(slot, 24))
                return Refuse(routine, "slot", share.Size(), slot + 24);
            visit(type - 1, i, slot);
        }
        start += count;
    }
    return true;
}

} // namespace

// Looks for the names share alone to recognise the older layout, so a later ReadValues can still
// fail if the data share is absent. On false, layout is left as it was.
bool SensorShares::Probe(SensorLayout& layout) const
{
    if (Exists(ShareName(kShareNames))) {
        Trace(10, u"MBM_Win32.MBMIsAvailable: <OLD> MBM5 5.0.* detected: \"%s\"", QString::fromStdString(ShareName(kShareNames)));
        layout = SENSOR_LAYOUT_OLD;
        return true;
    }
    if (Exists(ShareName(kShareNew))) {
        Trace(10, u"MBM_Win32.MBMIsAvailable: <NEW> MBM5 5.1.9 detected: \"%s\"", QString::fromStdString(ShareName(kShareNew)));
        layout = SENSOR_LAYOUT_NEW;
        return true;
    }
    Trace(40, u"MBM_Win32.MBMIsAvailable: could not find any MBM5: \"%s\"", LastErrorText());
    return false;
}

bool SensorShares::ReadValues(SensorLayout layout, SensorRecords& r) const
{
    if (layout == SENSOR_LAYOUT_OLD) {
        const char16_t* routine = u"MBMReadSharedData";
        MappedShare share(ShareName(kShareData), routine);
        if (!share.Valid())
            return false;
        if (!share.Holds(0, kOldDataSize))
            return Refuse(routine, ShareName(kShareData), share.Size(), kOldDataSize);
        // Temperatures take bytes 0 to 39, voltages 40 to 119 and fans 120 to 159, all inside the
        // size checked above.
        for (int i = 0; i < SENSORS_PER_DEVICE; ++i) {
            r.Temperatures[size_t(i)] = share.At<int32_t>(4 * size_t(i));
            r.Voltages[size_t(i)] = share.At<double>(40 + 8 * size_t(i));
            r.Fans[size_t(i)] = share.At<int32_t>(120 + 4 * size_t(i));
        }
        return true;
    }
    const char16_t* routine = u"MBMReadSharedData9";
    MappedShare share(ShareName(kShareNew), routine);
    if (!share.Valid())
        return false;
    SensorRecords next = r;  // a share cut short changes nothing
    // Stops at the first empty index record, while ReadNames passes over empty ones.
    const bool ok = WalkIndex(share, routine, true, [&](int device, int i, size_t slot) {
        const double v = share.At<double>(slot + 16);
        if (device == 0)
            next.Temperatures[size_t(i)] = Whole(v);
        else if (device == 1)
            next.Voltages[size_t(i)] = v;
        else
            next.Fans[size_t(i)] = Whole(v);
    });
    if (ok)
        r = next;
    return ok;
}

bool SensorShares::ReadNames(SensorLayout layout, SensorRecords& r) const
{
    if (layout == SENSOR_LAYOUT_OLD) {
        const char16_t* routine = u"MBMReadSharedName";
        MappedShare share(ShareName(kShareNames), routine);
        if (!share.Valid())
            return false;
        if (!share.Holds(0, kOldNamesSize))
            return Refuse(routine, ShareName(kShareNames), share.Size(), kOldNamesSize);
        // Thirty fields of 11 bytes, ten for each kind: fan 3 has d = 2 and i = 3 and starts at 11
        // * 23 = 253. The last field ends at 330, within the checked size.
        for (int d = 0; d < SENSOR_DEVICES; ++d)
            for (int i = 0; i < SENSORS_PER_DEVICE; ++i)
                r.Names[size_t(d)][size_t(i)] = share.Text(11 * size_t(d * 10 + i), 11);
        return true;
    }
    const char16_t* routine = u"MBMReadSharedName9";
    MappedShare share(ShareName(kShareNew), routine);
    if (!share.Valid())
        return false;
    SensorRecords next = r;
    const bool ok = WalkIndex(share, routine, false, [&](int device, int i, size_t slot) {
        // Reads up to 12 bytes after the slot's first byte and keeps at most 9 characters.
        next.Names[size_t(device)][size_t(i)] = share.Text(slot + 1, 12).left(9);
    });
    if (ok)
        r = next;
    return ok;
}

bool SensorShares::ReadInfo(SensorLayout layout, QString& info) const
{
    if (layout == SENSOR_LAYOUT_OLD) {
        MappedShare share(ShareName(kShareInfo), u"MBMReadSharedInfo");
        if (!share.Valid() || !share.Holds(0, kOldInfoSize))
            return false;
        info = share.Text(0, kOldInfoSize);
        return true;
    }
    MappedShare share(ShareName(kShareNew), u"MBMReadSharedInfo9");
    if (!share.Valid() || !share.Holds(0, 8))
        return false;
    // Rounds the header's double to a whole number, so 5.19 would read "5".
    info = QString::asprintf("%.0f", share.At<double>(0)).left(10);
    return true;
}

} // namespace sorvane
