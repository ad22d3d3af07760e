#include "cli/parallel_batch.h"

#include "platform/filesystem.h"

#include "platform/stop_signals.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QSocketNotifier>
#include <memory>
#include <vector>

#include <unistd.h>

namespace orvellis {
namespace {

struct Worker {
    std::unique_ptr<QProcess> process;
    QByteArray pending;  // output not yet a whole line
    QString current;     // the file it is working on, "" when idle
    QString movie;       // that file's movie
};

// A worker that has been told to stop gets this long to stop its own
// LibreOffice and remove its scratch folder.
constexpr int kWorkerStopMs = 3000;

void StopWorkers(std::vector<Worker>& workers) {
    for (Worker& w : workers)
        if (w.process->state() != QProcess::NotRunning) w.process->terminate();
    for (Worker& w : workers) {
        if (w.process->state() == QProcess::NotRunning) continue;
        if (!w.process->waitForFinished(kWorkerStopMs)) {
            w.process->kill();
            w.process->waitForFinished(kWorkerStopMs);
        }
    }
}

}  // namespace

void RunParallelBatch(const BatchOptions& options, const QStringList& files, const QStringList& movies,
                      BatchReport& report,
                      StopSignals& stopSignals, StopRequest& stop) {
    const int count = std::min<int>(options.jobs, static_cast<int>(files.size()));
    std::vector<Worker> workers(static_cast<std::size_t>(count));
    qsizetype next = 0;
    int busy = 0;
    bool stopping = false;
    QEventLoop loop;
    QSocketNotifier signalNotifier(stopSignals.ReadFd(), QSocketNotifier::Read);
    QObject::connect(&signalNotifier, &QSocketNotifier::activated, &loop, [&] {
        if (!stopSignals.Collect(stop)) return;
        stopping = true;
        loop.quit();
    });
    const pid_t parent = ::getpid();

    auto dispatch = [&](Worker& w) {
        if (stopping || next >= files.size()) {
            w.current.clear();
            w.process->closeWriteChannel();  // no more work: let it end
            return;
        }
        w.current = files[next];
        w.movie = movies[next++];
        ++busy;
        w.process->write(NativeFromPath(w.current) + '\0' + NativeFromPath(w.movie) + '\0');
        report.Working(QFileInfo(w.current).fileName(), QStringLiteral("(%1 at work)").arg(busy));
    };

    for (Worker& w : workers) {
        w.process = std::make_unique<QProcess>();
        w.process->setProgram(QCoreApplication::applicationFilePath());
        w.process->setArguments(WorkerArguments(options));
        w.process->setProcessChannelMode(QProcess::SeparateChannels);
        w.process->setReadChannel(QProcess::StandardOutput);
        // A worker dies with us, also when we are killed outright; one
        // whose parent is already gone stops before it starts.
        w.process->setChildProcessModifier([parent] {
            if (!DieWithParent(parent)) ::_exit(128 + 15);
        });
        QProcess* p = w.process.get();
        Worker* self = &w;
        QObject::connect(p, &QProcess::readyReadStandardOutput, &loop, [&, p, self] {
            self->pending += p->readAllStandardOutput();
            qsizetype end;
            while ((end = self->pending.indexOf('\n')) >= 0) {
                const QByteArray line = self->pending.left(end);
                self->pending.remove(0, end + 1);
                FileResult r = FileResult::FromJsonLine(line);
                // The names as we handed them out: the JSON line carries
                // text, which cannot hold every byte of a file's name.
                r.source = self->current;
                if (!r.moviePath.isEmpty()) r.moviePath = self->movie;
                --busy;
                report.Finished(r);
                if (!r.ok && options.failFast) stopping = true;
                dispatch(*self);
            }
        });
        QObject::connect(p, &QProcess::readyReadStandardError, &loop, [p] {
            const QByteArray text = p->readAllStandardError();
            std::fwrite(text.constData(), 1, static_cast<std::size_t>(text.size()), stderr);
        });
        QObject::connect(p, &QProcess::finished, &loop, [&, self] {
            if (!self->current.isEmpty()) {
                // The worker died in the middle of a file.
                --busy;
                FileResult r;
                r.source = self->current;
                r.errors << QStringLiteral("the conversion process ended unexpectedly");
                report.Finished(r);
                self->current.clear();
                if (options.failFast) stopping = true;
            }
            bool allDone = true;
            for (const Worker& other : workers)
                if (other.process->state() != QProcess::NotRunning) allDone = false;
            if (allDone) loop.quit();
        });
        p->start();
    }
    for (Worker& w : workers) {
        if (!w.process->waitForStarted(10000)) {
            FileResult r;
            r.source = QStringLiteral("(worker)");
            r.errors << QStringLiteral("could not start a conversion process: ") + w.process->errorString();
            report.Finished(r);
            continue;
        }
        dispatch(w);
    }
    bool anyRunning = false;
    for (const Worker& w : workers)
        if (w.process->state() != QProcess::NotRunning) anyRunning = true;
    if (anyRunning && !stopSignals.Collect(stop)) loop.exec();
    // Stopped at a failure, the files never handed out were skipped.
    if (!stop.Requested() && next < files.size()) report.Skipped(files.mid(next));
    if (stop.Requested()) {
        // Nothing more of what they say is wanted: the batch is over.
        for (Worker& w : workers) w.process->disconnect();
        StopWorkers(workers);
    }
}

}  // namespace orvellis
