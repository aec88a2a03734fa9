// The objects of a block: their counters and how each is written from the
// sources. Internal to the provider.
#pragma once

#include "drives.h"
#include "perf_block_writer.h"
#include "perf_sources.h"

#include <span>

namespace sorvane::perf {

// What the objects of one block share.
struct BlockContext {
    uint64_t Serial = 0;    // sources are read once per serial
    int64_t Time100ns = 0;  // the block's time since boot, in 100 ns
};

class Collectors {
public:
    explicit Collectors(const PerfRoots& roots);

    // The objects in block order (ascending title index).
    static constexpr std::size_t kObjects = 9;
    static uint32_t ObjectIndex(std::size_t position);
    // Writes the object at this position; an object whose source cannot be
    // read is left out.
    void Write(std::size_t position, PerfBlockWriter& writer, const BlockContext& context);

private:
    void WriteSystem(PerfBlockWriter& w, const BlockContext& c);
    void WriteMemory(PerfBlockWriter& w, const BlockContext& c);
    void WriteProcess(PerfBlockWriter& w, const BlockContext& c);
    void WritePhysicalDisk(PerfBlockWriter& w, const BlockContext& c);
    void WriteLogicalDisk(PerfBlockWriter& w, const BlockContext& c);
    void WriteProcessor(PerfBlockWriter& w, const BlockContext& c);
    void WriteObjects(PerfBlockWriter& w, const BlockContext& c);
    void WriteNetworkInterface(PerfBlockWriter& w, const BlockContext& c);
    void WritePagingFile(PerfBlockWriter& w, const BlockContext& c);
    void RefreshDrives(uint64_t serial);

    struct LocalDrive {
        std::string MountPoint;
        std::u16string Name;
        unsigned Major = 0, Minor = 0;
        bool Ok = false;
        int64_t Free = 0, Total = 0;
    };

    CpuStat cpu_;
    LoadAvg load_;
    MemInfo memory_;
    VmStat vmstat_;
    Swaps swaps_;
    IpcCounts ipc_;
    FileNr fileNr_;
    ProcessTable processes_;
    DiskStats disks_;
    NetDev network_;
    DriveWatch drives_;
    SerialGate drivesGate_;
    std::vector<LocalDrive> localDrives_;
};

} // namespace sorvane::perf
