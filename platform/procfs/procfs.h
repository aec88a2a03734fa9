// Reading the kernel's text files cheaply: a file is opened once and re-read
// with pread into a buffer that only grows, a folder is opened once and
// re-listed with getdents64. Neither allocates once its buffer has grown to
// the size of its contents, so per-tick readers stay allocation free.
//
// Also the small parsers the readers share: fields of a line, decimal
// numbers, and the octal escapes the kernel writes into paths.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sorvane {

// A file opened at its first Read and kept open. A file that cannot be opened
// is not tried again (a kernel without it will not grow it while we run).
//
// The kernel hands some files out whole (a single record: /proc/stat,
// /proc/meminfo, /proc/<pid>/stat, sysfs attributes), so one pread gives all
// of it; others a page of records per read (mountinfo, diskstats, net/dev,
// vmstat, swaps, locks), so they are read on until the end.
class ProcFile {
public:
    enum Kind { WHOLE, PAGED };

    ProcFile() = default;
    explicit ProcFile(std::string path, Kind kind = WHOLE) : path_(std::move(path)), kind_(kind) {}
    ~ProcFile();
    ProcFile(const ProcFile&) = delete;
    ProcFile& operator=(const ProcFile&) = delete;
    ProcFile(ProcFile&& other) noexcept;
    ProcFile& operator=(ProcFile&& other) noexcept;

    const std::string& Path() const { return path_; }
    // Reads the whole file from its start; false when it cannot be opened or read.
    bool Read();
    std::string_view Text() const { return {buffer_.data(), length_}; }
    bool IsOpen() const { return fd_ >= 0; }
    int Descriptor() const { return fd_; }

private:
    void Close();

    std::string path_;
    Kind kind_ = WHOLE;
    int fd_ = -1;
    bool tried_ = false;
    std::vector<char> buffer_;
    std::size_t length_ = 0;
};

// A folder opened at its first Scan and kept open.
class ProcDir {
public:
    ProcDir() = default;
    explicit ProcDir(std::string path) : path_(std::move(path)) {}
    ~ProcDir();
    ProcDir(const ProcDir&) = delete;
    ProcDir& operator=(const ProcDir&) = delete;

    // Calls visit(name) for every entry but "." and ".."; false when the
    // folder cannot be opened or read.
    template <class Visit>
    bool Scan(Visit&& visit)
    {
        if (!Rewind())
            return false;
        for (;;) {
            const long n = Next();
            if (n < 0)
                return false;
            if (n == 0)
                return true;
            for (long at = 0; at < n;) {
                std::string_view name;
                at = Entry(at, name);
                if (name != "." && name != "..")
                    visit(name);
            }
        }
    }
    int Descriptor() const { return fd_; }

private:
    bool Rewind();
    long Next();
    long Entry(long at, std::string_view& name) const;

    std::string path_;
    int fd_ = -1;
    bool tried_ = false;
    std::vector<char> buffer_;
};

// Reads a whole file at once, for one-off reads off the per-tick path.
bool ReadWholeFile(const std::string& path, std::string& text);

// --- parsing -------------------------------------------------------------------

// Splits text into lines; the last line may lack its newline.
class LineReader {
public:
    explicit LineReader(std::string_view text) : rest_(text) {}
    bool Next(std::string_view& line);

private:
    std::string_view rest_;
};

// Fields separated by blanks, tabs or line ends.
class FieldReader {
public:
    explicit FieldReader(std::string_view text) : rest_(text) {}
    bool Next(std::string_view& field);
    bool NextU64(uint64_t& value);  // false at the end or for a field that is not a number
    bool NextI64(int64_t& value);
    void Skip(int fields);
    std::string_view Rest() const { return rest_; }

private:
    std::string_view rest_;
};

bool ParseU64(std::string_view text, uint64_t& value);
bool ParseI64(std::string_view text, int64_t& value);
// "12.34" as an integer in thousandths (12340); false for anything else.
bool ParseMilli(std::string_view text, uint64_t& value);

// The kernel writes blanks, tabs, newlines and backslashes in paths of
// mountinfo and swaps as \040, \011, \012 and \134.
std::string UnescapeOctal(std::string_view text);

// UTF-8 bytes (as the kernel hands them) as UTF-16; invalid bytes become U+FFFD.
std::u16string Utf16(std::string_view utf8);

} // namespace sorvane
