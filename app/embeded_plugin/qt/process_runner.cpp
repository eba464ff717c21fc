#include "embeded_plugin/qt/process_runner.h"

#include <QCoreApplication>
#include <QProcess>

#include <functional>
#include <memory>
#include <utility>

#include "embedder/event_loop.h"

namespace cutloom {
namespace {

using Done = std::function<void(ProcessOutcome)>;

// One run: the process, what it wrote so far, and the one completion of the awaiting coroutine.
struct Run {
    QProcess* process = nullptr;
    ProcessOutcome outcome;
    Done done;

    void collect() {
        const QByteArray out = process->readAllStandardOutput();
        outcome.standardOutput.append(out.left(ProcessRunner::kMaxOutput - outcome.standardOutput.size()));
        outcome.errorTail.append(process->readAllStandardError());
        if (outcome.errorTail.size() > ProcessRunner::kMaxErrorTail)
            outcome.errorTail = outcome.errorTail.right(ProcessRunner::kMaxErrorTail);
    }

    // Once. The coroutine resumes from a task of the thread's embedder loop, never inside a QProcess
    // signal, and the process is deleted only after its signal handler has returned.
    void finish() {
        if (!done) return;
        process->disconnect();
        process->deleteLater();
        auto resume = [done = std::exchange(done, nullptr), outcome = std::move(outcome)]() mutable {
            done(std::move(outcome));
        };
        // The loop is gone only at teardown (the application object deleting the process): then nobody
        // waits any more and the coroutine is left suspended.
        if (const std::shared_ptr<embedder::EventLoop> loop = embedder::EventLoop::current())
            loop->post(std::move(resume));
    }
};

void start(const QString& program, const QStringList& arguments, Done done) {
    // The application object owns the process, so a program still running at exit is killed, not orphaned.
    auto run = std::make_shared<Run>();
    run->process = new QProcess(QCoreApplication::instance());
    run->done = std::move(done);
    QProcess* process = run->process;
    process->setProgram(program);
    process->setArguments(arguments);
    process->setStandardInputFile(QProcess::nullDevice());
    QObject::connect(process, &QProcess::readyReadStandardOutput, process, [run] { run->collect(); });
    QObject::connect(process, &QProcess::readyReadStandardError, process, [run] { run->collect(); });
    QObject::connect(process, &QProcess::errorOccurred, process, [run](QProcess::ProcessError error) {
        // A crash is reported again by finished(); only a failed start ends the run here.
        if (error != QProcess::FailedToStart) return;
        run->outcome.end = ProcessOutcome::End::FailedToStart;
        run->outcome.error = run->process->errorString();
        run->finish();
    });
    QObject::connect(process, &QProcess::finished, process, [run](int exitCode, QProcess::ExitStatus status) {
        run->collect();
        if (status == QProcess::CrashExit) {
            run->outcome.end = ProcessOutcome::End::Crashed;
            run->outcome.error = run->process->errorString();
        } else {
            run->outcome.end = ProcessOutcome::End::Exited;
            run->outcome.exitCode = exitCode;
        }
        run->finish();
    });
    process->start(QIODevice::ReadOnly);
}

}  // namespace

embedder::Task<ProcessOutcome> ProcessRunner::run(QString program, QStringList arguments) {
    co_return co_await embedder::CallbackAwaiter<ProcessOutcome>(
        [&](Done done) { start(program, arguments, std::move(done)); });
}

}  // namespace cutloom
