// Writes a performance-data block record by record into a byte vector whose
// capacity is reused from block to block (as are the writer's own tables
// when the writer is kept). The provider builds its blocks with
// it; tests build blocks of any counter type with it.
//
// Layout: header, system name; per object the object type, its counter
// definitions, then either one counter block or, per instance, the instance
// definition with its name and the instance's counter block. Every record
// starts at a multiple of 8; in a counter block a DWORD value takes 4 bytes,
// a LARGE value 8 bytes at a multiple of 8, a variable-length value its
// declared size.
#pragma once

#include "perf_layout.h"

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace sorvane {

struct PerfCounterInfo {
    uint32_t TitleIndex = 0;
    uint32_t Type = 0;
    int32_t DefaultScale = 0;
    uint32_t VariableSize = 0;  // bytes of a variable-length counter
};

struct PerfTimes {
    int64_t PerfTime = 0;
    int64_t PerfFreq = 1;
    int64_t PerfTime100nSec = 0;
    PerfSystemTime SystemTime{};
};

class PerfBlockWriter {
public:
    // A block that would grow beyond sizeCap bytes is not written: the writer
    // stops growing the vector and EndBlock answers false.
    explicit PerfBlockWriter(std::vector<uint8_t>& out, uint32_t sizeCap = UINT32_MAX);
    void SetSizeCap(uint32_t sizeCap) { cap_ = sizeCap; }

    void BeginBlock(const PerfTimes& times, std::u16string_view systemName);
    // An object with instances lists them with AddInstance; one without them
    // gets its single counter block at once.
    void BeginObject(uint32_t titleIndex, std::span<const PerfCounterInfo> counters, bool withInstances, int64_t perfTime = 0,
                     int64_t perfFreq = 0);
    void AddInstance(std::u16string_view name);
    // Values of the current counter block, by counter position.
    void Put(std::size_t counter, int64_t value);
    void PutBytes(std::size_t counter, const void* data, std::size_t size);
    void EndObject();
    // Finishes the block; false when it overflowed the cap (the vector then
    // holds no usable block).
    bool EndBlock();

    bool Overflow() const { return overflow_; }
    uint32_t Size() const { return uint32_t(size_); }

private:
    // Appends size zero bytes at a multiple of 8 and answers their offset.
    std::size_t Reserve(std::size_t size);
    template <class T>
    T* At(std::size_t offset) { return reinterpret_cast<T*>(out_.data() + offset); }
    void StartCounterBlock();

    std::vector<uint8_t>& out_;
    uint32_t cap_;
    std::size_t size_ = 0;
    bool overflow_ = false;
    uint32_t objects_ = 0;

    std::span<const PerfCounterInfo> counters_;
    std::vector<uint32_t> offsets_;  // of the current object's values
    uint32_t counterBlockLength_ = 0;
    std::size_t object_ = 0;
    std::size_t counterBlock_ = 0;
    int32_t instances_ = 0;
    bool withInstances_ = false;
};

} // namespace sorvane
