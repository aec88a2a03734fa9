/*
 * Turns file system signals into a single callback for one mailbox. Watch stores the place and the
 * callback and arms the watcher. From then on each signal goes through Changed, which first fits
 * the watched paths to what exists on disk and then calls back. The callback carries no path, so
 * its receiver has to look at the mailbox again.
 */
#include "mailbox_watch.h"

#include <QFileInfo>
#include <QFileSystemWatcher>

namespace sorvane {

namespace {

class FileSystemMailboxWatch : public MailboxWatch {
public:
    FileSystemMailboxWatch()
    {
        // The lambdas capture this without a context object; that holds because watcher_ is a
        // member and its connections end with it.
        QObject::connect(&watcher_, &QFileSystemWatcher::fileChanged, [this] { Changed(); });
        QObject::connect(&watcher_, &QFileSystemWatcher::directoryChanged, [this] { Changed(); });
    }

    void Watch(const MailboxPlace& place, std::function<void()> changed) override
    {
        place_ = place;
        changed_ = std::move(changed);
        Rearm();
    }

private:
    // The paths that exist now; a vanished one drops out of the watcher by
    // itself, a new one joins here.
    QStringList Paths() const
    {
        if (place_.kind == MailboxPlace::Maildir)
            return {place_.path, place_.path + QStringLiteral("/new"), place_.path + QStringLiteral("/cur")};
        return {QFileInfo(place_.path).absolutePath(), place_.path};
    }

    // Applies only the difference between wanted and watched paths, so a path that stays keeps its
    // watch without a gap.
    void Rearm()
    {
        QStringList wanted;
        for (const QString& path : Paths())
            if (QFileInfo::exists(path))
                wanted << path;
        const QStringList watched = watcher_.files() + watcher_.directories();
        QStringList gone;
        for (const QString& path : watched)
            if (!wanted.contains(path))
                gone << path;
        if (!gone.isEmpty())
            watcher_.removePaths(gone);
        QStringList added;
        for (const QString& path : wanted)
            if (!watched.contains(path))
                added << path;
        if (!added.isEmpty())
            watcher_.addPaths(added);
    }

    void Changed()
    {
        // Rearming comes first, so a file that replaced the old one is already watched while the
        // receiver reads it.
        Rearm();
        if (changed_)
            changed_();
    }

    QFileSystemWatcher watcher_;
    MailboxPlace place_;
    std::function<void()> changed_;
};

} // namespace

std::unique_ptr<MailboxWatch> NewMailboxWatch() { return std::make_unique<FileSystemMailboxWatch>(); }

} // namespace sorvane
