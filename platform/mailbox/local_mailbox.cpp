/*
 * Finds the mailbox and counts its messages. LocateMailbox turns the environment into a path and a
 * kind, and CountMailbox picks the counter by that kind: directory entries judged by name for a
 * Maildir, or the file's bytes fed through MboxScanner for an mbox. When stop answers true, both
 * counters leave ok false and the error empty, which tells a stopped count from a failed read.
 */
#include "local_mailbox.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <memory>

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sorvane {

namespace {

QString ErrnoText(int error)
{
    // The GNU strerror_r may return a text outside buffer, so its result is converted, not the
    // array.
    char buffer[256] = {};
    return QString::fromLocal8Bit(strerror_r(error, buffer, sizeof buffer));
}

QString ReadFailure(const QString& path, int error)
{
    return QStringLiteral("Failed to read mailbox \"%1\": %2").arg(path, ErrnoText(error));
}

// How often a count asks whether to stop: first, then every so many entries
// or chunks.
constexpr int kStopEvery = 256;

// Counts the messages of one Maildir folder; false with the error set when
// it cannot be read. A missing folder holds nothing.
bool CountFolder(const QString& folder, bool unreadUnlessSeen, MailboxCount& count, const std::function<bool()>& stop)
{
    struct CloseDir {
        void operator()(DIR* d) const { closedir(d); }
    };
    using Dir = std::unique_ptr<DIR, CloseDir>;
    Dir dir(opendir(QFile::encodeName(folder).constData()));
    if (!dir) {
        if (errno == ENOENT)
            return true;
        count.error = ReadFailure(folder, errno);
        return false;
    }
    int seen = 0;
    while (dirent* entry = readdir(dir.get())) {
        // Asked before entries 0, 256, 512 and so on; entries skipped below count towards this
        // too.
        if (stop && seen++ % kStopEvery == 0 && stop())
            return false;
        if (entry->d_name[0] == '.')
            continue;
        bool regular = entry->d_type == DT_REG;
        // Some file systems give no type with the entry, so it is looked up, without following a
        // symbolic link.
        if (entry->d_type == DT_UNKNOWN) {
            struct stat st {};
            regular = fstatat(dirfd(dir.get()), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode);
        }
        if (!regular)
            continue;
        ++count.messages;
        if (!unreadUnlessSeen) {
            ++count.unread;
            continue;
        }
        // The flags start after the three characters ":2,": "1.host:2,RS" is read, while
        // "1.host:2,R" and a name without info are unread.
        const char* info = std::strstr(entry->d_name, ":2,");
        if (!info || !std::strchr(info + 3, 'S'))
            ++count.unread;
    }
    return true;
}

MailboxCount CountMaildir(const QString& path, const std::function<bool()>& stop)
{
    MailboxCount count;
    count.ok = CountFolder(path + QStringLiteral("/new"), false, count, stop) && CountFolder(path + QStringLiteral("/cur"), true, count, stop);
    // new may have been counted before cur failed or was stopped, so partial numbers are cleared.
    if (!count.ok)
        count.messages = count.unread = 0;
    return count;
}

// The lines of an mbox, fed in pieces; keeps only the start of each line.
class MboxScanner {
public:
    // A line may span several calls, so head_ and length_ carry over. length_ counts the full line
    // while head_ stops at 80 bytes, which bounds the memory a huge line takes.
    void Feed(const char* data, size_t size)
    {
        for (size_t i = 0; i < size; ++i) {
            if (data[i] == '\n') {
                EndLine();
                continue;
            }
            if (head_.size() < kHead)
                head_.append(data[i]);
            ++length_;
        }
    }
    void Finish(MailboxCount& count)
    {
        // A last line without a newline is still pending and may be a "From " or Status line, so
        // it is ended before the message is settled.
        if (length_ > 0)
            EndLine();
        EndMessage();
        count.messages = messages_;
        count.unread = unread_;
    }

private:
    static constexpr qsizetype kHead = 80;

    void EndLine()
    {
        QByteArray line = head_;
        // The last byte of head_ is the line's end only when the whole line fitted; in a longer
        // line a carriage return there is content.
        if (length_ == line.size() && line.endsWith('\r'))
            line.chop(1);
        const bool empty = line.isEmpty() && length_ <= 1;
        if (previousEmpty_ && line.startsWith("From ")) {
            // Settles the previous message while read_ still describes it; before the first
            // message inMessage_ is false and nothing is counted.
            EndMessage();
            ++messages_;
            inMessage_ = inHeaders_ = true;
            read_ = false;
        } else if (inHeaders_) {
            // The first empty line closes the header block, so a Status line in the body has no
            // effect. Searching from index 7 skips the header's name: "Status: RO" marks the
            // message read, "Status: O" does not.
            if (empty)
                inHeaders_ = false;
            else if (line.size() >= 7 && qstrnicmp(line.constData(), "Status:", 7) == 0 && line.indexOf('R', 7) >= 0)
                read_ = true;
        }
        previousEmpty_ = empty;
        head_.clear();
        length_ = 0;
    }
    void EndMessage()
    {
        if (inMessage_ && !read_)
            ++unread_;
        inMessage_ = false;
    }

    QByteArray head_;
    qsizetype length_ = 0;
    bool previousEmpty_ = true;  // the start of the file counts as after an empty line
    bool inMessage_ = false;
    bool inHeaders_ = false;
    bool read_ = false;
    int messages_ = 0;
    int unread_ = 0;
};

MailboxCount CountMbox(const QString& path, const std::function<bool()>& stop)
{
    MailboxCount count;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        count.ok = errno == ENOENT;
        if (!count.ok)
            count.error = ReadFailure(path, errno);
        return count;
    }
    MboxScanner scanner;
    char buffer[65536];
    int chunks = 0;
    for (;;) {
        if (stop && chunks++ % kStopEvery == 0 && stop()) {
            ::close(fd);
            return count;
        }
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            scanner.Feed(buffer, size_t(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            // The error is turned into text before the close, which could change errno.
            count.error = ReadFailure(path, errno);
            ::close(fd);
            return count;
        }
        break;
    }
    ::close(fd);
    scanner.Finish(count);
    count.ok = true;
    return count;
}

} // namespace

MailboxEnv MailboxEnv::FromProcess()
{
    MailboxEnv env;
    env.mail = qEnvironmentVariable("MAIL");
    env.home = QDir::homePath();
    passwd entry{};
    passwd* found = nullptr;
    char buffer[4096];
    // The strings of found lie in buffer, so the name is converted to a QString before the
    // function returns.
    if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found)
        env.user = QString::fromLocal8Bit(found->pw_name);
    else
        env.user = qEnvironmentVariable("USER");
    return env;
}

MailboxPlace LocateMailbox(const MailboxEnv& env)
{
    // A trailing slash selects Maildir even when the folder does not exist yet.
    if (!env.mail.isEmpty())
        return {env.mail, QFileInfo(env.mail).isDir() || env.mail.endsWith(u'/') ? MailboxPlace::Maildir : MailboxPlace::Mbox};
    const QString maildir = env.home + QStringLiteral("/Maildir");
    // With an empty home the path would be "/Maildir", so that case goes on to the spool file.
    if (!env.home.isEmpty() && QFileInfo(maildir).isDir())
        return {maildir, MailboxPlace::Maildir};
    return {env.spool + u'/' + env.user, MailboxPlace::Mbox};
}

MailboxCount CountMailbox(const MailboxPlace& place, const std::function<bool()>& stop)
{
    return place.kind == MailboxPlace::Maildir ? CountMaildir(place.path, stop) : CountMbox(place.path, stop);
}

} // namespace sorvane
