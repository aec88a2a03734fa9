/*
 * Counts a mailbox on a worker thread and turns the results into callbacks. A change notification
 * or a direct call leads to Recount, which starts a MailboxCounter or, while one exists, sets
 * again_. The counter hands its result to KERNEL_Counted through Synchronize; its end runs
 * CounterEnded, which starts the postponed count.
 */
#include "qm_mapi.h"

#include "mailbox_watch.h"
#include "qm_thread.h"
#include "qm_trace.h"

namespace sorvane {

class MailboxCounter : public _thread {
public:
    MailboxCounter(_mapi* owner, MailboxPlace place) : owner_(owner), place_(std::move(place)) {}
    // The wait belongs here and not in a base class, because Execute uses place_ and owner_, which
    // are gone once this destructor has finished.
    ~MailboxCounter() override { TerminateAndWait(); }

protected:
    void Execute() override
    {
        const MailboxCount count = CountMailbox(place_, [this] { return Terminated(); });
        if (!Terminated())
            Synchronize([this, count] { owner_->KERNEL_Counted(count); });
    }

private:
    _mapi* owner_;
    MailboxPlace place_;
};

_mapi::_mapi(const MailboxPlace& place, std::unique_ptr<MailboxWatch> watch, QObject* parent)
    : QObject(parent), place_(place), watch_(std::move(watch))
{
    Trace(20, u"_mapi.Create: mailbox \"%s\" (%s)", place_.path,
          place_.kind == MailboxPlace::Maildir ? QStringLiteral("Maildir") : QStringLiteral("mbox"));
    if (watch_)
        watch_->Watch(place_, [this] { KERNEL_OnNotify(); });
    Recount();
}

_mapi::~_mapi()
{
    OnChange = OnNotify = nullptr;
    // The watch goes first so that it starts no further count; closing_ must be set before the
    // counter goes, since the counter's end calls CounterEnded.
    watch_.reset();
    closing_ = true;  // no further count from the end of this one
    counter_.reset();
    retired_.reset();
}

void _mapi::KERNEL_OnNotify()
{
    Trace(20, u"_mapi.KERNEL_OnNotify: \"%s\"", place_.path);
    notified_ = true;
    Recount();
}

void _mapi::Recount()
{
    if (counter_) {
        again_ = true;
        return;
    }
    counter_ = std::make_unique<MailboxCounter>(this, place_);
    counter_->OnTerminate = [this](_thread*) { CounterEnded(); };
    counter_->Resume();
}

void _mapi::CounterEnded()
{
    if (closing_)
        return;
    // The worker is still returning from its work: it is released later.
    retired_ = std::move(counter_);
    QMetaObject::invokeMethod(this, [this] { retired_.reset(); }, Qt::QueuedConnection);
    if (again_) {
        again_ = false;
        Recount();
    }
}

void _mapi::KERNEL_Counted(const MailboxCount& count)
{
    const bool failed = !count.ok;
    // The message total plays no part: going from 10 messages with 3 unread to 11 with 3 unread
    // updates contentCount_ without calling OnChange.
    const bool changed = !counted_ || failed != failed_ || (!failed && count.unread != unreadCount_)
        || (failed && count.error != errorText_);
    counted_ = true;
    failed_ = failed;
    errorText_ = count.error;
    if (!failed) {
        contentCount_ = count.messages;
        unreadCount_ = count.unread;
        Trace(20, u"_mapi.KERNEL_Count: %d messages, %d unread", contentCount_, unreadCount_);
    } else {
        Trace(20, u"_mapi.KERNEL_Count: %s", errorText_);
    }
    if (changed && OnChange)
        OnChange(this);
    // While another count is pending notified_ stays set, so a burst of notifications ends in one
    // OnNotify after the last count.
    if (notified_ && !again_) {
        notified_ = false;
        if (OnNotify)
            OnNotify(this);
    }
}

} // namespace sorvane
