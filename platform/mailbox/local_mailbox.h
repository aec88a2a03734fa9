// The user's local mailbox, where the mail delivered to this machine waits:
// which one it is, and how many messages it holds and how many of them are
// unread.
//
// The place is $MAIL when set, else ~/Maildir when that folder exists, else
// the spool file <spool>/<user> (/var/mail). A folder is a Maildir, anything
// else an mbox file. The environment is a parameter, so tests point it at
// fixtures.
//
// Counting reads only: a Maildir's messages are the files of new/ and cur/
// (names starting with "." are not messages); those of new/ are unread, and
// those of cur/ whose info (after ":2,") lacks the S flag. An mbox's messages
// begin with a "From " line at the start of the file or after an empty line;
// a message is read when a Status header of its header block holds R. A
// mailbox that does not exist is empty: delivery creates it with the first
// message. The count can take a while on a large mbox, so it belongs on a
// worker; it stops early when asked to.
#pragma once

#include <QString>

#include <functional>

namespace sorvane {

struct MailboxEnv {
    QString mail;  // $MAIL
    QString home;
    QString user;
    QString spool = QStringLiteral("/var/mail");
    static MailboxEnv FromProcess();
};

struct MailboxPlace {
    enum Kind { Maildir, Mbox };
    QString path;
    Kind kind = Mbox;
};

MailboxPlace LocateMailbox(const MailboxEnv& env);

struct MailboxCount {
    bool ok = false;
    int messages = 0;
    int unread = 0;
    QString error;  // why the mailbox could not be read
};

// stop: asked now and then; true ends the count early (not ok, no error).
MailboxCount CountMailbox(const MailboxPlace& place, const std::function<bool()>& stop = {});

} // namespace sorvane
