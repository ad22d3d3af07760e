#include "cli/parallel_batch.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <memory>
#include <vector>

namespace orvellis {
namespace {

struct Worker {
    std::unique_ptr<QProcess> process;
    QByteArray pending;  // output not yet a whole line
    QString current;     // the file it is working on, "" when idle
};

QStringList WorkerArguments(const BatchOptions& o) {
    QStringList args{QStringLiteral("--worker"), QStringLiteral("-d"), o.delay};
    if (o.saveToFolder)
        args << QStringLiteral("-o") << o.outputFolder;
    else
        args << QStringLiteral("--beside");
    return args;
}

}  // namespace

void RunParallelBatch(const BatchOptions& options, const QStringList& files, BatchReport& report) {
    const int count = std::min<int>(options.jobs, static_cast<int>(files.size()));
    std::vector<Worker> workers(static_cast<std::size_t>(count));
    qsizetype next = 0;
    int busy = 0;
    bool stopping = false;
    QEventLoop loop;

    auto dispatch = [&](Worker& w) {
        if (stopping || next >= files.size()) {
            w.current.clear();
            w.process->closeWriteChannel();  // no more work: let it end
            return;
        }
        w.current = files[next++];
        ++busy;
        w.process->write(w.current.toUtf8() + '\n');
        report.Working(QFileInfo(w.current).fileName(), QStringLiteral("(%1 at work)").arg(busy));
    };

    for (Worker& w : workers) {
        w.process = std::make_unique<QProcess>();
        w.process->setProgram(QCoreApplication::applicationFilePath());
        w.process->setArguments(WorkerArguments(options));
        w.process->setProcessChannelMode(QProcess::SeparateChannels);
        w.process->setReadChannel(QProcess::StandardOutput);
        QProcess* p = w.process.get();
        Worker* self = &w;
        QObject::connect(p, &QProcess::readyReadStandardOutput, &loop, [&, p, self] {
            self->pending += p->readAllStandardOutput();
            qsizetype end;
            while ((end = self->pending.indexOf('\n')) >= 0) {
                const QByteArray line = self->pending.left(end);
                self->pending.remove(0, end + 1);
                const FileResult r = FileResult::FromJsonLine(line);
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
    if (anyRunning) loop.exec();
}

}  // namespace orvellis
