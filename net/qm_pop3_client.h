// The POP3 dialogue of the mail checker, as a synchronous client for one
// worker thread: greeting, USER, PASS, STAT, QUIT over a TcpLine.
//
// Each step waits at most Timeout for its answer and ends at once on Abort
// (from any thread). A step succeeds on "+OK"; "-ERR" is a refusal, and
// anything else, a lost connection or a timeout a failure of the step.
// Arguments holding CR, LF or NUL are refused before anything is sent, so
// no setting can add a command. Every line sent and received goes to
// OnDisplay, the argument of PASS masked; the password itself never leaves
// the client.
#pragma once

#include "tcp_line.h"

#include <QString>

#include <functional>
#include <optional>

namespace sorvane {

enum class Pop3Status {
    Ok,
    Refused,     // the server answered "-ERR"
    Malformed,   // an answer that is neither "+OK" nor "-ERR", or a bad STAT
    TimedOut,
    Aborted,
    Unresolved,  // the host name has no address
    Failed,      // the connection failed or was lost
};

class Pop3Client {
public:
    int Timeout = 30000;  // ms, for each answer
    // A line of the dialogue: ">" before what was sent, "<" before what came.
    std::function<void(const QString&)> OnDisplay;

    void Abort() { line_.Abort(); }
    void Rearm() { line_.Rearm(); }

    // Connects and reads the greeting.
    Pop3Status Connect(const QString& host, uint16_t port);
    Pop3Status User(const QString& name);
    Pop3Status Pass(const QString& password);
    // The number of messages in the mailbox.
    Pop3Status Stat(unsigned& messages);
    Pop3Status Quit();
    void Close() { line_.Close(); }
    // Whether the connection can still carry a command: the last answer
    // came (even a refusal).
    bool Usable() const { return usable_; }

    // Code of the last request: 0, the errno of a failed connection or wait
    // (ETIMEDOUT, ECANCELED, ECONNREFUSED...), or EPROTO for a refused or
    // malformed answer.
    int EngineError() const { return engineError_; }
    // Text of the last failure: the server's answer or the connection's error.
    QString ErrorMessage() const { return errorMessage_; }

private:
    // The verb alone, or with its argument.
    Pop3Status Command(const QString& verb, const std::optional<QString>& argument, bool secret, QByteArray* answer = nullptr);
    Pop3Status Answer(QByteArray* answer);
    Pop3Status FromLine(LineStatus status);

    TcpLine line_;
    bool usable_ = false;
    int engineError_ = 0;
    QString errorMessage_;
};

} // namespace sorvane
