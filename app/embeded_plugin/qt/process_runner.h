#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "embedder/task.h"

namespace cutloom {

// How an external program ended.
struct ProcessOutcome {
    enum class End {
        FailedToStart,  // never ran (missing, not executable): error says why
        Crashed,        // ended by a signal: exitCode means nothing
        Exited,         // ended by itself with exitCode
    };
    End end = End::FailedToStart;
    int exitCode = -1;
    QByteArray standardOutput;  // at most kMaxOutput bytes, the first ones
    QByteArray errorTail;       // the last kMaxErrorTail bytes of its standard error, for messages
    QString error;

    bool succeeded() const { return end == End::Exited && exitCode == 0; }
};

// Runs a program with an argument list and waits for its end without blocking the calling thread. The
// program is started directly (no shell: nothing in an argument is ever parsed as a command); its standard
// input is the null device. Calling thread: one that runs both a Qt event loop and an embedder loop (the
// GUI thread); the outcome arrives there. A program still running when the application object goes is
// killed with it.
class ProcessRunner {
  public:
    static constexpr qsizetype kMaxOutput = qsizetype{1} << 20;
    static constexpr qsizetype kMaxErrorTail = 4096;

    static embedder::Task<ProcessOutcome> run(QString program, QStringList arguments);
};

}  // namespace cutloom
