// The local mailbox as the "mapi" speeder shows it: its message and unread
// counts, kept up to date from the file system's change notifications.
//
// The watch runs on the window thread; each notification starts a count on
// a worker (a large mbox takes a while to read), and notifications that come
// while one runs are folded into one more count after it. Results are taken
// on the window thread only, where OnChange is called when the unread count
// or the failure changed, and OnNotify after every count that a
// notification caused. Destruction stops the worker and waits for it.
#pragma once

#include "local_mailbox.h"

#include <QObject>

#include <functional>
#include <memory>

namespace sorvane {

class MailboxWatch;
class MailboxCounter;

class _mapi : public QObject {
    Q_OBJECT
public:
    _mapi(const MailboxPlace& place, std::unique_ptr<MailboxWatch> watch, QObject* parent = nullptr);
    ~_mapi() override;

    const MailboxPlace& Place() const { return place_; }
    bool Failed() const { return failed_; }
    QString ErrorText() const { return errorText_; }
    // Whether a count has come in yet.
    bool Counted() const { return counted_; }
    int ContentCount() const { return contentCount_; }
    int UnreadCount() const { return unreadCount_; }

    std::function<void(_mapi*)> OnChange;
    std::function<void(_mapi*)> OnNotify;

    // Counts again (after the running count, when one runs).
    void Recount();
    // A count of the worker, on the window thread.
    void KERNEL_Counted(const MailboxCount& count);

private:
    void KERNEL_OnNotify();
    void CounterEnded();

    MailboxPlace place_;
    std::unique_ptr<MailboxWatch> watch_;
    std::unique_ptr<MailboxCounter> counter_;
    std::unique_ptr<MailboxCounter> retired_;
    bool again_ = false;
    bool closing_ = false;
    bool notified_ = false;
    bool counted_ = false;
    bool failed_ = false;
    QString errorText_;
    int contentCount_ = 0;
    int unreadCount_ = 0;
};

} // namespace sorvane
