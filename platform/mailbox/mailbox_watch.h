// Changes of the local mailbox, reported on the thread that made the watch
// (the window thread), from the file system's notifications.
//
// A Maildir is watched in its new/ and cur/ folders (delivery, reading and
// deleting are renames and new files there); an mbox file is watched itself
// and in its folder, because delivery may create it and mail programs
// replace it by a new file. Paths that vanish or appear are watched again at
// each change.
#pragma once

#include "local_mailbox.h"

#include <functional>
#include <memory>

namespace sorvane {

class MailboxWatch {
public:
    virtual ~MailboxWatch() = default;
    // Replaces any earlier watch.
    virtual void Watch(const MailboxPlace& place, std::function<void()> changed) = 0;
};

std::unique_ptr<MailboxWatch> NewMailboxWatch();

} // namespace sorvane
