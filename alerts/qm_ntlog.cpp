/*
 * Sends entries to the system log through a socket that is connected on enabling and again, when
 * missing, at the next entry. Log drops the socket after a failed send, which is what makes the
 * following call run Open.
 */
#include "qm_ntlog.h"

#include "qm_error.h"
#include "qm_trace.h"

#include <QCoreApplication>
#include <QDateTime>

namespace sorvane {

namespace {
// Information entries and unknown types both end as SYSLOG_INFO.
int Severity(int type)
{
    switch (type) {
    case EVENTLOG_ERROR_TYPE: return SYSLOG_ERR;
    case EVENTLOG_WARNING_TYPE: return SYSLOG_WARNING;
    case EVENTLOG_AUDIT_SUCCESS: return SYSLOG_NOTICE;
    default: return SYSLOG_INFO;
    }
}
} // namespace

void _ntlog::SetEnabled(bool on)
{
    if (on == enabled_)
        return;
    enabled_ = on;
    if (on)
        Discard(Open(), "the next entry connects again");
    else
        Discard(Close(), "closing a writer without socket changes nothing");
}

_result _ntlog::Open()
{
    TraceScope trace(10, u"_ntlog.Open:");
    // The old socket goes first, so a failed connection leaves none and Log will try again.
    socket_.reset();
    int error = 0;
    socket_ = SyslogSocket::Connect(SocketPath, error);
    if (!socket_) {
        TraceError(u"_ntlog.Open: could not open \"%s\":\"%s\": %s", SocketPath, App, LastErrorText(error));
        return trace.Result(_ERROR);
    }
    // The count starts over with each connection, not with each writer.
    written_ = 0;
    return trace.Result(_OK);
}

_result _ntlog::Close()
{
    TraceScope trace(10, u"_ntlog.Close:");
    if (!socket_)
        return _ERROR;
    socket_.reset();
    return _OK;
}

_result _ntlog::Log(int type, const QString& text)
{
    if (!enabled_)
        return _ERROR;
    if (!socket_ && Open() != _OK)
        return _ERROR;
    const QByteArray line = SyslogLine(Severity(type), QDateTime::currentDateTime(), App, QCoreApplication::applicationPid(), text);
    int error = 0;
    // The entry that fails is not sent again; only later ones use the new connection.
    if (!socket_->Send(line, error)) {
        TraceError(u"_ntlog.Log: could not log: %s", LastErrorText(error));
        socket_.reset();  // connect anew at the next entry
        return _ERROR;
    }
    ++written_;
    Trace(40, u"_ntlog.Log: %d: \"%s\"", written_, text);
    return _OK;
}

} // namespace sorvane
