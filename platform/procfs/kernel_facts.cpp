/*
 * Pulls facts out of proc text with the line and field readers of procfs and returns them as plain
 * values. ReadMeminfo reads the file afresh while MeminfoFile::Read uses the file it keeps, and
 * both hand the text to ParseMeminfo, which tries MeminfoValue with one key after another on every
 * line. The other functions stand alone and give an empty result when nothing can be read.
 */
#include "kernel_facts.h"

#include "procfs.h"

#include <unistd.h>

namespace sorvane {

namespace {

// "Key:   123 kB" → 123 × 1024.
bool MeminfoValue(std::string_view line, std::string_view key, int64_t& bytes)
{
    // The colon right after the key refuses longer names that begin with it, and comparing from
    // the line's start keeps "SwapCached:" from matching "Cached".
    if (line.substr(0, key.size()) != key || line.size() <= key.size() || line[key.size()] != ':')
        return false;
    FieldReader fields(line.substr(key.size() + 1));
    uint64_t kb = 0;
    if (!fields.NextU64(kb))
        return false;
    bytes = int64_t(kb) * 1024;
    return true;
}

} // namespace

void ParseMeminfo(std::string_view text, MeminfoFields& f)
{
    LineReader lines(text);
    std::string_view line;
    while (lines.Next(line)) {
        // The chain stops at the first key that matches, so a line fills at most one field.
        MeminfoValue(line, "MemTotal", f.Total) || MeminfoValue(line, "MemFree", f.Free) ||
            MeminfoValue(line, "MemAvailable", f.Available) || MeminfoValue(line, "Buffers", f.Buffers) ||
            MeminfoValue(line, "Cached", f.Cached) || MeminfoValue(line, "CommitLimit", f.CommitLimit) ||
            MeminfoValue(line, "Committed_AS", f.Committed) || MeminfoValue(line, "SwapTotal", f.SwapTotal) ||
            MeminfoValue(line, "SwapFree", f.SwapFree);
    }
}

bool ReadMeminfo(const std::string& procRoot, MeminfoFields& fields)
{
    std::string text;
    if (!ReadWholeFile(procRoot + "/meminfo", text))
        return false;
    ParseMeminfo(text, fields);
    return true;
}

bool MeminfoFile::Read(MeminfoFields& fields)
{
    if (!file_.Read())
        return false;
    ParseMeminfo(file_.Text(), fields);
    return true;
}

std::string CpuModelName(const std::string& procRoot)
{
    std::string text;
    if (!ReadWholeFile(procRoot + "/cpuinfo", text))
        return {};
    LineReader lines(text);
    std::string_view line;
    while (lines.Next(line)) {
        if (line.substr(0, 10) != "model name")
            continue;
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos || colon == 0)
            continue;
        std::string_view value = line.substr(colon + 1);
        const std::size_t first = value.find_first_not_of(" \t");
        const std::size_t last = value.find_last_not_of(" \t\r");
        return first == std::string_view::npos ? std::string() : std::string(value.substr(first, last - first + 1));
    }
    return {};
}

std::vector<int> TasksOf(const std::string& procRoot, int pid)
{
    std::vector<int> tids;
    ProcDir tasks(procRoot + "/" + std::to_string(pid) + "/task");
    tasks.Scan([&](std::string_view name) {
        int64_t tid = 0;
        // The number test drops the directory's "." and ".." entries.
        if (ParseI64(name, tid) && tid > 0)
            tids.push_back(int(tid));
    });
    return tids;
}

std::string ExecutablePath(const std::string& procRoot)
{
    char path[4096];
    // readlink writes no terminating zero, so the string is built from the returned length.
    const ssize_t n = readlink((procRoot + "/self/exe").c_str(), path, sizeof path - 1);
    return n > 0 ? std::string(path, std::size_t(n)) : std::string();
}

} // namespace sorvane
