// The process's trace log captured in a file for one test: tests read the
// lines a unit wrote (tokens, protocol commands, error texts).
#pragma once

#include "qm_trace.h"
#include "test_support.h"

#include <QRegularExpression>
#include <QStringList>

#include <fcntl.h>
#include <unistd.h>

namespace sorvane::test {

class CapturedTrace {
public:
    explicit CapturedTrace(int level = 20)
    {
        static int next = 0;
        path_ = ScratchDir() + QStringLiteral("/trace%1.txt").arg(next++);
        fd_ = ::open(path_.toLocal8Bit().constData(), O_RDWR | O_CREAT | O_TRUNC, 0600);
        debug_.SetDebugging(false);
        debug_.SetConsoleDescriptor(fd_);
        debug_.SetLevel(level);
        debug_.SetDebugging(true);
    }
    ~CapturedTrace()
    {
        debug_.SetDebugging(false);
        debug_.SetConsoleDescriptor(2);
        debug_.SetLevel(previousLevel_);
        ::close(fd_);
    }
    // Forgets what was written so far.
    void Clear() { mark_ = ReadFile(path_).size(); }
    // The texts of the lines of one kind ("TRACE", "ERROR") written since the
    // last Clear, without time, program and level.
    QStringList Lines(const QString& kind) const
    {
        static const QRegularExpression line(QStringLiteral(R"(^[^:]+:[^:]+:[^:]+: [^:]+: (\w+): \d+: (.*)\r$)"));
        QStringList out;
        const QString text = QString::fromUtf8(ReadFile(path_).mid(mark_));
        for (const QString& l : text.split(u'\n', Qt::SkipEmptyParts)) {
            const auto m = line.match(l);
            if (m.hasMatch() && m.captured(1) == kind)
                out << m.captured(2);
        }
        return out;
    }
    QStringList Errors() const { return Lines(QStringLiteral("ERROR")); }

private:
    _debug& debug_ = *_debug::Instance();
    int previousLevel_ = debug_.Level();
    QString path_;
    int fd_ = -1;
    qsizetype mark_ = 0;
};

} // namespace sorvane::test
