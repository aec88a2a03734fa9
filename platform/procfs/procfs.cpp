/*
 * Reads proc files and directories with few allocations and cuts their text into lines, fields and
 * numbers. ProcFile and ProcDir open their path on first use, then keep the descriptor and one
 * buffer, whose contents last until the next read; ReadWholeFile opens and closes its file in one
 * call. LineReader and FieldReader copy nothing: they return views into the text they were given,
 * which must outlive those views. ParseU64, ParseI64 and ParseMilli turn one such piece into a
 * number.
 */
#include "procfs.h"

#include <QString>

#include <cerrno>
#include <charconv>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace sorvane {

namespace {

constexpr std::size_t kInitialFileBuffer = 4096;
constexpr std::size_t kDirBuffer = 32768;

int OpenReadOnly(const std::string& path, int extraFlags)
{
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | extraFlags);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

} // namespace

// --- ProcFile ------------------------------------------------------------------

ProcFile::~ProcFile() { Close(); }

// A source that had been opened keeps tried_ but loses its descriptor, so a later Read on it
// returns false instead of opening the path again.
ProcFile::ProcFile(ProcFile&& other) noexcept
    : path_(std::move(other.path_)), kind_(other.kind_), fd_(other.fd_), tried_(other.tried_),
      buffer_(std::move(other.buffer_)), length_(other.length_)
{
    other.fd_ = -1;
    other.length_ = 0;
}

ProcFile& ProcFile::operator=(ProcFile&& other) noexcept
{
    if (this != &other) {
        Close();
        path_ = std::move(other.path_);
        kind_ = other.kind_;
        fd_ = other.fd_;
        tried_ = other.tried_;
        buffer_ = std::move(other.buffer_);
        length_ = other.length_;
        other.fd_ = -1;
        other.length_ = 0;
    }
    return *this;
}

void ProcFile::Close()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

bool ProcFile::Read()
{
    length_ = 0;
    // There is one attempt to open per object: a file that fails to open here, or is closed later,
    // is not tried again, and Read keeps returning false.
    if (!tried_) {
        tried_ = true;
        fd_ = OpenReadOnly(path_, 0);
        if (buffer_.empty())
            buffer_.resize(kInitialFileBuffer);
    }
    if (fd_ < 0)
        return false;
    if (kind_ == PAGED) {
        for (;;) {
            // Room must be made first: a pread of zero bytes returns 0 and would pass for the end
            // of the file.
            if (length_ == buffer_.size())
                buffer_.resize(buffer_.size() * 2);
            const ssize_t n = ::pread(fd_, buffer_.data() + length_, buffer_.size() - length_, off_t(length_));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                length_ = 0;
                return false;
            }
            if (n == 0)
                return true;
            length_ += std::size_t(n);
        }
    }
    // One pread from the start gives a consistent copy; a full buffer means
    // the file may be longer, so grow and read again from the start.
    for (;;) {
        const ssize_t n = ::pread(fd_, buffer_.data(), buffer_.size(), 0);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // A file of 5000 bytes fills the first 4096, so the buffer doubles to 8192 and the next
        // pread returns 5000.
        if (std::size_t(n) < buffer_.size()) {
            length_ = std::size_t(n);
            return true;
        }
        buffer_.resize(buffer_.size() * 2);
    }
}

// --- ProcDir -------------------------------------------------------------------

ProcDir::~ProcDir()
{
    if (fd_ >= 0)
        ::close(fd_);
}

bool ProcDir::Rewind()
{
    if (!tried_) {
        tried_ = true;
        fd_ = OpenReadOnly(path_, O_DIRECTORY);
        buffer_.resize(kDirBuffer);
    }
    return fd_ >= 0 && ::lseek(fd_, 0, SEEK_SET) == 0;
}

// Returns how many bytes of records the buffer now holds, 0 at the end of the directory and a
// negative value on error.
long ProcDir::Next()
{
    for (;;) {
        const ssize_t n = ::getdents64(fd_, buffer_.data(), buffer_.size());
        if (n < 0 && errno == EINTR)
            continue;
        return long(n);
    }
}

// Records vary in length, so each one gives the offset of the next. name points into buffer_ and
// goes stale with the next call of Next.
long ProcDir::Entry(long at, std::string_view& name) const
{
    const auto* entry = reinterpret_cast<const dirent64*>(buffer_.data() + at);
    name = entry->d_name;
    return at + entry->d_reclen;
}

bool ReadWholeFile(const std::string& path, std::string& text)
{
    text.clear();
    const int fd = OpenReadOnly(path, 0);
    if (fd < 0)
        return false;
    char chunk[4096];
    bool ok = true;
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        // Text read before the error stays in place, so the return value must be checked.
        if (n < 0)
            ok = false;
        if (n <= 0)
            break;
        text.append(chunk, std::size_t(n));
    }
    ::close(fd);
    return ok;
}

// --- parsing -------------------------------------------------------------------

bool LineReader::Next(std::string_view& line)
{
    if (rest_.empty())
        return false;
    const std::size_t end = rest_.find('\n');
    // The last line needs no newline, and a final newline adds no empty line: "a\n\nb\n" gives
    // "a", "" and "b".
    if (end == std::string_view::npos) {
        line = rest_;
        rest_ = {};
    } else {
        line = rest_.substr(0, end);
        rest_.remove_prefix(end + 1);
    }
    return true;
}

namespace {

bool Blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

} // namespace

bool FieldReader::Next(std::string_view& field)
{
    std::size_t start = 0;
    while (start < rest_.size() && Blank(rest_[start]))
        ++start;
    if (start == rest_.size()) {
        rest_ = {};
        return false;
    }
    std::size_t end = start;
    while (end < rest_.size() && !Blank(rest_[end]))
        ++end;
    field = rest_.substr(start, end - start);
    rest_.remove_prefix(end);
    return true;
}

bool FieldReader::NextU64(uint64_t& value)
{
    std::string_view field;
    return Next(field) && ParseU64(field, value);
}

bool FieldReader::NextI64(int64_t& value)
{
    std::string_view field;
    return Next(field) && ParseI64(field, value);
}

void FieldReader::Skip(int fields)
{
    std::string_view ignored;
    for (int i = 0; i < fields && Next(ignored); ++i) {
    }
}

// The whole text must be digits: blanks, a sign or an overflow give false. With "12a", value has
// already become 12 when false is returned.
bool ParseU64(std::string_view text, uint64_t& value)
{
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size() && !text.empty();
}

bool ParseI64(std::string_view text, int64_t& value)
{
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size() && !text.empty();
}

bool ParseMilli(std::string_view text, uint64_t& value)
{
    const std::size_t dot = text.find('.');
    uint64_t whole = 0;
    if (!ParseU64(text.substr(0, dot), whole))
        return false;
    uint64_t fraction = 0;
    if (dot != std::string_view::npos) {
        // At most three digits are used, cut and not rounded, then padded with zeros: "1.5" gives
        // 1000 + 500 = 1500, and "0.0456" gives 45.
        std::string_view digits = text.substr(dot + 1, 3);
        if (!digits.empty() && !ParseU64(digits, fraction))
            return false;
        for (std::size_t n = digits.size(); n < 3; ++n)
            fraction *= 10;
    }
    value = whole * 1000 + fraction;
    return true;
}

std::string UnescapeOctal(std::string_view text)
{
    const auto isOctal = [](char c) { return c >= '0' && c <= '7'; };
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 3 < text.size() && isOctal(text[i + 1]) && isOctal(text[i + 2]) &&
            isOctal(text[i + 3])) {
            // Three octal digits give one byte: \040 is 4 << 3 = 32, a blank. A backslash without
            // three such digits after it is copied as it stands.
            out.push_back(char(((text[i + 1] - '0') << 6) | ((text[i + 2] - '0') << 3) | (text[i + 3] - '0')));
            i += 3;
            continue;
        }
        out.push_back(text[i]);
    }
    return out;
}

// Invalid UTF-8 becomes the replacement character and is not reported as an error.
std::u16string Utf16(std::string_view utf8)
{
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size())).toStdU16String();
}

} // namespace sorvane
