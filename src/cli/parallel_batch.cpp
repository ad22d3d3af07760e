#include "cli/parallel_batch.h"

#include "cli/lane_messages.h"
#include "platform/error.h"
#include "platform/process.h"
#include "platform/stop_signals.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace orvellis {
namespace {

// One lane: a copy of this program started with --worker, the two pipes to
// it (lane_messages.md), and the file it is working on.
struct Lane {
    Lane() = default;
    Lane(const Lane&) = delete;
    Lane& operator=(const Lane&) = delete;
    ~Lane() {
        notifier.reset();
        CloseRequests();
        if (answers >= 0) ::close(answers);
        // A lane still running here (the batch left by an exception) is
        // stopped by its process object.
    }

    // Tells the lane there is no more work: it ends after the file in hand.
    void CloseRequests() {
        if (requests >= 0) ::close(requests);
        requests = -1;
    }
    bool Running() const { return process && !ended; }

    std::unique_ptr<ChildProcess> process;
    int requests = -1;  // ours to write
    int answers = -1;   // ours to read; its end is the lane's
    std::unique_ptr<QSocketNotifier> notifier;
    LaneMessageReader reader;
    QString current;  // the file it is working on, "" when idle
    // The file it gets next (its index in the batch), told to it with the
    // one in hand so its LibreOffice starts on it early; -1 for none.
    qsizetype reserved = -1;
    bool ended = false;
};

// Starts a lane with `arguments`. Its standard error is ours, so what it
// says reaches the user as it comes. Throws PlatformError when it cannot.
void StartLane(Lane& lane, const QStringList& arguments) {
    int toLane[2];
    int fromLane[2];
    if (::pipe2(toLane, O_CLOEXEC) != 0) throw PlatformError::FromErrno(errno, QStringLiteral("pipe"));
    if (::pipe2(fromLane, O_CLOEXEC) != 0) {
        const int err = errno;
        ::close(toLane[0]);
        ::close(toLane[1]);
        throw PlatformError::FromErrno(err, QStringLiteral("pipe"));
    }
    lane.requests = toLane[1];
    lane.answers = fromLane[0];
    // The lane's ends are its own once it has them (or it never started).
    struct CloseTheirs {
        int request, answer;
        ~CloseTheirs() {
            ::close(request);
            ::close(answer);
        }
    } theirs{toLane[0], fromLane[1]};
    lane.process = std::make_unique<ChildProcess>(
        QCoreApplication::applicationFilePath(), arguments, QStringList{},
        std::vector<std::pair<int, int>>{
            {toLane[0], kLaneRequestFd}, {fromLane[1], kLaneAnswerFd}, {STDERR_FILENO, STDERR_FILENO}});
}

// Stops every lane still running: each is asked first, all at once, and
// gets the stop grace from then to stop its own LibreOffice and remove its
// scratch folders; what is left after it is killed.
void StopLanes(std::vector<Lane>& lanes) {
    for (Lane& lane : lanes) {
        if (!lane.Running()) continue;
        lane.CloseRequests();
        lane.process->Terminate();
    }
    for (Lane& lane : lanes)
        if (lane.Running()) lane.process->Stop();
}

}  // namespace

void RunParallelBatch(const BatchOptions& options, const QStringList& files, const QStringList& movies,
                      BatchReport& report, StopSignals& stopSignals, StopRequest& stop) {
    const int count = std::min<int>(options.jobs, static_cast<int>(files.size()));
    std::vector<Lane> lanes(static_cast<std::size_t>(count));
    qsizetype next = 0;
    // Files a lane had reserved and never got, because it ended: the next
    // lane to ask takes them first.
    std::deque<qsizetype> returned;
    int busy = 0;
    bool stopping = false;
    QEventLoop loop;
    QSocketNotifier signalNotifier(stopSignals.ReadFd(), QSocketNotifier::Read);
    QObject::connect(&signalNotifier, &QSocketNotifier::activated, &loop, [&] {
        if (!stopSignals.Collect(stop)) return;
        stopping = true;
        loop.quit();
    });

    // The next file no lane has yet: one given back first, in batch order.
    auto take = [&]() -> qsizetype {
        if (!returned.empty()) {
            const qsizetype i = returned.front();
            returned.pop_front();
            return i;
        }
        return next < files.size() ? next++ : -1;
    };
    // Idle lanes end once no file can come to them any more: every one is
    // handed out and no lane holds one it may yet give back by ending.
    auto endIdleLanes = [&] {
        if (!stopping) {
            if (!returned.empty() || next < files.size()) return;
            for (const Lane& lane : lanes)
                if (lane.Running() && lane.reserved >= 0) return;
        }
        for (Lane& lane : lanes)
            if (lane.current.isEmpty()) lane.CloseRequests();  // no more work: let it end
    };
    auto dispatch = [&](Lane& lane) {
        const qsizetype i = stopping ? -1 : lane.reserved >= 0 ? std::exchange(lane.reserved, -1) : take();
        if (i < 0) {
            lane.current.clear();
            endIdleLanes();
            return;
        }
        // Its next file too, while there are more left than idle lanes to
        // take them: a file waits for this lane only when no other would
        // start on it sooner.
        qsizetype idle = 0;
        for (const Lane& other : lanes)
            if (&other != &lane && other.Running() && other.current.isEmpty() && other.requests >= 0) ++idle;
        if (static_cast<qsizetype>(returned.size()) + (files.size() - next) > idle) lane.reserved = take();
        lane.current = files[i];
        const LaneRequest request{files[i], movies[i], lane.reserved >= 0 ? files[lane.reserved] : QString()};
        ++busy;
        // A lane that has gone is found out by the end of its answers.
        WriteLaneMessage(lane.requests, EncodeLaneRequest(request));
        report.Working(QFileInfo(lane.current).fileName(), QStringLiteral("(%1 at work)").arg(busy));
        endIdleLanes();
    };

    // The lane's answers have ended, and so has the lane (or it is about
    // to: it is reaped here, and stopped should it linger).
    auto ended = [&](Lane& lane) {
        lane.notifier->setEnabled(false);
        lane.ended = true;
        lane.CloseRequests();
        if (!lane.process->WaitForEnd(ChildProcess::kStopGraceMs)) lane.process->Stop();
        if (!lane.current.isEmpty()) {
            // The lane died in the middle of a file.
            --busy;
            FileResult r;
            r.source = lane.current;
            r.errors << QStringLiteral("the conversion process ended unexpectedly");
            report.Finished(r);
            lane.current.clear();
            if (options.failFast) stopping = true;
        }
        if (lane.reserved >= 0) {
            returned.push_back(std::exchange(lane.reserved, -1));
            std::sort(returned.begin(), returned.end());
            // An idle lane takes it now; one at work, after its file.
            for (Lane& other : lanes) {
                if (other.Running() && other.current.isEmpty() && other.requests >= 0) dispatch(other);
            }
        }
        endIdleLanes();
        bool allDone = true;
        for (const Lane& other : lanes)
            if (other.Running()) allDone = false;
        if (allDone) loop.quit();
    };

    auto readAnswers = [&](Lane& lane) {
        char buffer[64 * 1024];
        const ssize_t n = ::read(lane.answers, buffer, sizeof buffer);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
        if (n <= 0) return ended(lane);
        lane.reader.Feed(buffer, n);
        bool understood = !lane.reader.Broken();
        while (const auto message = lane.reader.Take()) {
            const std::optional<FileResult> r = DecodeLaneAnswer(*message);
            // Not one of ours, or an answer to nothing asked.
            if (!r || lane.current.isEmpty()) {
                understood = false;
                break;
            }
            --busy;
            report.Finished(*r);
            if (!r->ok && options.failFast) stopping = true;
            dispatch(lane);
        }
        if (!understood || lane.reader.Broken()) {
            // A lane that says what nobody can read is not to be trusted
            // with the files still to come: the file in hand fails as if
            // it had died with it.
            lane.process->Kill();
            ended(lane);
        }
    };

    QStringList arguments = WorkerArguments(options);
    arguments << QStringLiteral("--parent") << QString::number(::getpid());
    for (Lane& lane : lanes) {
        try {
            StartLane(lane, arguments);
        } catch (const PlatformError& error) {
            lane.process.reset();
            FileResult r;
            r.source = QStringLiteral("(worker)");
            r.errors << QStringLiteral("could not start a conversion process: ") + error.description();
            report.Finished(r);
            continue;
        }
        lane.notifier = std::make_unique<QSocketNotifier>(lane.answers, QSocketNotifier::Read);
        QObject::connect(lane.notifier.get(), &QSocketNotifier::activated, &loop,
                         [&readAnswers, &lane] { readAnswers(lane); });
    }
    for (Lane& lane : lanes)
        if (lane.Running()) dispatch(lane);
    bool anyRunning = false;
    for (const Lane& lane : lanes)
        if (lane.Running()) anyRunning = true;
    if (anyRunning && !stopSignals.Collect(stop)) loop.exec();
    // Stopped at a failure, the files never handed out were skipped.
    if (!stop.Requested()) {
        std::vector<qsizetype> skipped(returned.begin(), returned.end());
        for (const Lane& lane : lanes)
            if (lane.reserved >= 0) skipped.push_back(lane.reserved);
        for (qsizetype i = next; i < files.size(); ++i) skipped.push_back(i);
        std::sort(skipped.begin(), skipped.end());
        QStringList names;
        for (const qsizetype i : skipped) names << files[i];
        if (!names.isEmpty()) report.Skipped(names);
    }
    if (stop.Requested()) {
        // Nothing more of what they say is wanted: the batch is over.
        for (Lane& lane : lanes) lane.notifier.reset();
        StopLanes(lanes);
    }
}

}  // namespace orvellis
