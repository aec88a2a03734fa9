// Size and rate texts: byte counts, 1024-based sizes, bit rates and clock
// frequencies as the gauges and the trace show them. The unit words are one
// process-wide set that a language file replaces, so they sit behind a lock
// here rather than in every caller.
#pragma once

#include <QString>

#include <array>

namespace sorvane {

// Unit words in this order: " bytes", "P", "T", "G", "M", "K", " bps",
// "Pbps", "Tbps", "Gbps", "Mbps", "Kbps". A language file replaces them.
using UnitWords = std::array<QString, 12>;
UnitWords DefaultUnitWords();
void SetUnitWords(const UnitWords& words);

QString FormatBytes(double n);    // 1.234.567 bytes
QString FormatSize(double n);     // 1.50 K
QString FormatBitRate(double n);  // 999 bps
QString FormatRate(double n);     // 1.50 Kbps
QString FormatMhz(double f);      // 1234.5 Mhz

} // namespace sorvane
