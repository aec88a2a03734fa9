// _cpu: chip names, identification on this machine, the clock measurement.
#include "qm_cpu.h"
#include "qm_format.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <thread>
#include <unistd.h>

namespace sorvane {
namespace {

// Checks the processor probe in two ways: the chip name decoder with fixed numbers, which gives
// the same result on any machine, and a live _cpu object, built only for x86. The live tests
// compare the decoded fields with the raw identification words, then run the clock measurement,
// whose result arrives through a callback while WaitFor keeps the Qt event loop turning.
TEST(Cpu, ChipNamesDecodedFromTheIdentification)
{
    const struct {
        const char* vendor;
        uint32_t family, model, type;
        const char* chip;
    } cases[] = {
        {"GenuineIntel", 4, 0, 0, "Intel 486 DX"},
        {"GenuineIntel", 4, 1, 0, "Intel 486 DX"},
        {"GenuineIntel", 4, 2, 0, "Intel 486 SX"},
        {"GenuineIntel", 4, 7, 0, "Intel 486 DX2 Writeback"},
        {"GenuineIntel", 4, 8, 0, "Intel 486 DX4"},
        {"GenuineIntel", 4, 6, 0, "Intel 486 "},
        {"GenuineIntel", 5, 4, 1, "Intel Pentium MMX Overdrive"},
        {"GenuineIntel", 5, 2, 0, "Intel Pentium "},
        {"GenuineIntel", 6, 1, 0, "Intel Pentium Pro"},
        {"GenuineIntel", 6, 5, 0, "Intel Pentium II"},
        {"GenuineIntel", 6, 6, 0, "Intel Celeron "},
        {"GenuineIntel", 6, 8, 0, "Intel Pentium III"},
        {"GenuineIntel", 6, 15, 0, "Intel Pentium 4"},
        {"GenuineIntel", 15, 2, 1, "Intel  "},
        {"AuthenticAMD", 5, 4, 1, "  "},
        {"unknown", 0, 0, 0, "  "},
    };
    // Spaces count in this comparison. An unknown part is left empty but its separator stays, so
    // an unlisted 486 model gives "Intel 486 " and an unknown vendor two spaces.
    for (const auto& c : cases)
        EXPECT_EQ(_cpu::DecodeChip(QString::fromLatin1(c.vendor), c.family, c.model, c.type), c.chip)
            << c.vendor << " " << c.family << "/" << c.model;
}

#if defined(__x86_64__) || defined(__i386__)
TEST(CpuOnThisMachine, IdentificationAndChipName)
{
    _cpu cpu;
    EXPECT_EQ(cpu.Vendor().size(), 12);
    EXPECT_NE(cpu.Vendor(), "unknown");
    // Only the 4-bit base fields are used: 0x306A9 gives family 6, model 10 and stepping 9.
    EXPECT_EQ(cpu.Family(), (cpu.CPUID1() >> 8) & 0xF);
    EXPECT_EQ(cpu.Model(), (cpu.CPUID1() >> 4) & 0xF);
    EXPECT_EQ(cpu.Stepping(), cpu.CPUID1() & 0xF);
    EXPECT_EQ(cpu.Measurable(), bool(cpu.CPUID4() & (1u << 4)));
    EXPECT_EQ(cpu.Count(), sysconf(_SC_NPROCESSORS_ONLN));
    EXPECT_FALSE(cpu.Chip().trimmed().isEmpty());
    EXPECT_EQ(cpu.Clock(), 0.0);
}

// Processes events between checks, so work queued for this thread can run. The condition is tested
// once more at the end, so success right at the deadline still counts.
bool WaitFor(const std::function<bool()>& done, int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
}

TEST(CpuOnThisMachine, ClockMeasuredOnAWorker)
{
    _cpu cpu;
    if (!cpu.Measurable())
        GTEST_SKIP() << "no time-stamp counter";
    int calls = 0;
    QString shown;
    cpu.OnSpeedCalculated = [&](_cpu* sender, double speed, const QString& text) {
        EXPECT_EQ(sender, &cpu);
        EXPECT_EQ(speed, cpu.Clock());
        shown = text;
        ++calls;
    };
    ASSERT_EQ(cpu.Launch(), _OK);
    EXPECT_EQ(cpu.Launch(), _ERROR);  // one measurement at a time
    ASSERT_TRUE(WaitFor([&] { return calls == 1; }, 15000));
    EXPECT_FALSE(cpu.Measuring());
    EXPECT_GT(cpu.Clock(), 100.0);
    EXPECT_LT(cpu.Clock(), 20000.0);
    EXPECT_EQ(cpu.RawClock(), 0.0);
    EXPECT_EQ(shown, Format(u"%.1f Mhz", cpu.Clock()));
    EXPECT_EQ(cpu.Freq(), shown);

    // A measurement stopped half way reports nothing.
    ASSERT_EQ(cpu.Launch(), _OK);
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(cpu.Stop(), _OK);
    // Stop must cut the measurement short, not wait for it to finish.
    EXPECT_LT(timer.elapsed(), 500);
    // Here the timeout is the wanted result: 300 ms are allowed for a late report to show up.
    EXPECT_FALSE(WaitFor([&] { return calls == 2; }, 300));
    EXPECT_FALSE(cpu.Measuring());
}
#endif

} // namespace
} // namespace sorvane
