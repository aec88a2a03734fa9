/*
 * Answers queries for performance data with a block holding the objects asked for. Query turns the
 * scope into a bit mask, takes the block kept from a too small buffer or has Build make a new one,
 * and copies it out. Build takes the time, opens the block and lets the collectors write the
 * chosen objects in turn. The serial passed to them marks one round of readings: BeginTick raises
 * it for a whole tick, Build for each block outside one. PerfProvider itself only forwards to
 * Impl.
 */
#include "perf_provider.h"

#include "perf_collectors.h"

#include <QString>

#include <cstring>
#include <ctime>
#include <unistd.h>

namespace sorvane {

namespace {

constexpr int64_t kNsPerSecond = 1'000'000'000;
// A block kept for a retry serves only a retry that follows promptly.
constexpr int64_t kStashLifetimeNs = kNsPerSecond;

class SystemClock final : public PerfClock {
public:
    PerfClockReading Now() override
    {
        timespec boot{}, wall{};
        clock_gettime(CLOCK_BOOTTIME, &boot);
        clock_gettime(CLOCK_REALTIME, &wall);
        return {boot.tv_sec * kNsPerSecond + boot.tv_nsec, wall.tv_sec * kNsPerSecond + wall.tv_nsec};
    }
};

// The result is UTC, with the rest of the second cut to milliseconds: 1234567890 ns is second 1
// and 234 ms.
PerfSystemTime CalendarTime(int64_t wallNs)
{
    const time_t seconds = time_t(wallNs / kNsPerSecond);
    tm utc{};
    gmtime_r(&seconds, &utc);
    return PerfSystemTime{uint16_t(utc.tm_year + 1900), uint16_t(utc.tm_mon + 1), uint16_t(utc.tm_wday), uint16_t(utc.tm_mday),
                          uint16_t(utc.tm_hour),        uint16_t(utc.tm_min),     uint16_t(utc.tm_sec),
                          uint16_t(wallNs % kNsPerSecond / 1'000'000)};
}

std::u16string HostName()
{
    char name[256] = {};
    // The last byte is held back because a name that is cut may come without a terminating zero.
    if (gethostname(name, sizeof name - 1) != 0)
        return u"localhost";
    std::u16string text;
    for (const char* c = name; *c; ++c)
        text.push_back(char16_t(static_cast<unsigned char>(*c)));
    // Each byte became one UTF-16 unit; going through unsigned char keeps 0xE9 from turning into
    // 0xFFE9.
    return text;
}

} // namespace

PerfClock& SystemPerfClock()
{
    static SystemClock clock;
    return clock;
}

class PerfProvider::Impl {
public:
    // writer_ works on block_, so block_ must stay declared before it: members are constructed in
    // that order and destroyed in reverse.
    Impl(PerfRoots roots, PerfClock* clock)
        : clock_(clock ? *clock : SystemPerfClock()), collectors_(roots), systemName_(HostName()), writer_(block_, kPerfDataSizeCap)
    {
    }

    _perfanswer Query(QStringView scope, uint8_t* buffer, uint32_t& size);
    void BeginTick()
    {
        inTick_ = true;
        ++serial_;
        tickClockRead_ = false;
        // A block from before the tick must not answer inside it, where its readings would differ
        // from the others.
        stashed_ = false;
    }
    void EndTick()
    {
        inTick_ = false;
        stashed_ = false;
    }
    void SetSizeCap(uint32_t cap) { writer_.SetSizeCap(cap); }

private:
    // Bit n set: the object at catalogue position n is asked for.
    static uint32_t ObjectsOf(QStringView scope);
    bool Build(uint32_t objects);
    PerfClockReading Clock();

    PerfClock& clock_;
    perf::Collectors collectors_;
    std::u16string systemName_;
    std::vector<uint8_t> block_;
    PerfBlockWriter writer_;
    uint32_t blockSize_ = 0;
    uint64_t serial_ = 0;
    bool inTick_ = false;
    bool tickClockRead_ = false;
    PerfClockReading tickClock_;
    bool stashed_ = false;
    uint32_t stashObjects_ = 0;
    int64_t stashTime_ = 0;
};

// Order and repeats do not matter: "238 2" and "2 238 2" give the same mask, which lets Query
// compare masks. Unknown words and numbers are ignored, so an empty scope gives 0 and a block
// without objects.
uint32_t PerfProvider::Impl::ObjectsOf(QStringView scope)
{
    uint32_t objects = 0;
    qsizetype at = 0;
    while (at < scope.size()) {
        while (at < scope.size() && scope[at].isSpace())
            ++at;
        qsizetype end = at;
        while (end < scope.size() && !scope[end].isSpace())
            ++end;
        const QStringView word = scope.mid(at, end - at);
        at = end;
        if (word.isEmpty())
            continue;
        if (word.compare(u"Global", Qt::CaseInsensitive) == 0) {
            objects = (1u << perf::Collectors::kObjects) - 1;
            continue;
        }
        bool ok = false;
        const uint32_t index = word.toUInt(&ok);
        for (std::size_t n = 0; ok && n < perf::Collectors::kObjects; ++n)
            if (perf::Collectors::ObjectIndex(n) == index)
                objects |= 1u << n;
    }
    return objects;
}

PerfClockReading PerfProvider::Impl::Clock()
{
    if (!inTick_)
        return clock_.Now();
    if (!tickClockRead_) {
        tickClock_ = clock_.Now();
        tickClockRead_ = true;
    }
    return tickClock_;
}

bool PerfProvider::Impl::Build(uint32_t objects)
{
    // Outside a tick each block needs a new serial, or the sources would answer with their earlier
    // readings.
    if (!inTick_)
        ++serial_;
    const PerfClockReading now = Clock();
    PerfTimes times;
    times.PerfTime = now.BootTimeNs;
    times.PerfFreq = kNsPerSecond;
    times.PerfTime100nSec = now.BootTimeNs / 100;
    times.SystemTime = CalendarTime(now.WallTimeNs);

    writer_.BeginBlock(times, systemName_);
    const perf::BlockContext context{serial_, times.PerfTime100nSec};
    for (std::size_t n = 0; n < perf::Collectors::kObjects && !writer_.Overflow(); ++n)
        if (objects & (1u << n))
            collectors_.Write(n, writer_, context);
    blockSize_ = writer_.Size();
    stashTime_ = now.BootTimeNs;
    return writer_.EndBlock();
}

_perfanswer PerfProvider::Impl::Query(QStringView scope, uint8_t* buffer, uint32_t& size)
{
    const uint32_t objects = ObjectsOf(scope);
    // Inside a tick the age does not matter. Outside, a block built at 5.0 s serves a retry at 5.9
    // s but not one at 6.0 s.
    const bool fromStash = stashed_ && stashObjects_ == objects &&
                           (inTick_ || clock_.Now().BootTimeNs - stashTime_ < kStashLifetimeNs);
    // A kept block serves one successful copy. If the buffer is again too small it is kept once
    // more, but stashTime_ still dates from the build, so its life is not extended.
    stashed_ = false;
    if (!fromStash && !Build(objects)) {
        size = 0;
        return PERF_ANSWER_FAILURE;
    }
    // A null buffer asks for the size alone. If 9000 bytes are needed, 4096 gets MORE_DATA with
    // size 9000, and a retry with exactly 9000 succeeds.
    if (!buffer || blockSize_ > size) {
        stashed_ = true;
        stashObjects_ = objects;
        size = blockSize_;
        return PERF_ANSWER_MORE_DATA;
    }
    std::memcpy(buffer, block_.data(), blockSize_);
    size = blockSize_;
    return PERF_ANSWER_SUCCESS;
}

PerfProvider::PerfProvider(PerfRoots roots, PerfClock* clock) : impl_(std::make_unique<Impl>(std::move(roots), clock)) {}

// Defined here because unique_ptr can destroy Impl only where the type is complete.
PerfProvider::~PerfProvider() = default;

_perfanswer PerfProvider::Query(QStringView scope, uint8_t* buffer, uint32_t& size) { return impl_->Query(scope, buffer, size); }

void PerfProvider::BeginTick() { impl_->BeginTick(); }

void PerfProvider::EndTick() { impl_->EndTick(); }

void PerfProvider::SetSizeCap(uint32_t cap) { impl_->SetSizeCap(cap); }

PerfProvider& PerfProvider::Shared()
{
    static PerfProvider provider;
    return provider;
}

} // namespace sorvane
