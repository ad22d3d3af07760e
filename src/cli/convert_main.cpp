// orvellis-convert: the window's conversion, from the command line and
// without a display. Same export, same encoder command, same naming.

#include "cli/batch_host.h"
#include "cli/batch_options.h"
#include "cli/batch_report.h"
#include "cli/lane_messages.h"
#include "cli/parallel_batch.h"
#include "cli/worker_input.h"
#include "common/application_title.h"
#include "common/settings_store.h"
#include "conversion/command_line.h"
#include "conversion/convert_presentation.h"
#include "conversion/movie_page.h"
#include "conversion/own_output.h"
#include "conversion/paths.h"
#include "filelist/add_files.h"
#include "filelist/memory_list.h"
#include "filelist/probes.h"
#include "platform/error.h"
#include "platform/event_pump.h"
#include "platform/filesystem.h"
#include "platform/process.h"
#include "platform/settings.h"
#include "platform/stop_signals.h"
#include "rendering/resident_renderer.h"
#include "service/service_renderer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <csignal>
#include <cstdio>

#include <fcntl.h>

using namespace orvellis;

namespace {

// A file or folder named on the command line that is no longer there.
struct Missing {
    QString path;
    QString cause;
};

// Whether anything is there (a file of any kind, a link).
bool PathExists(const QString& path) {
    try {
        GetFileAttributes(path);
        return true;
    } catch (const PlatformError&) {
        return false;
    }
}

// Failures of the folder scan itself (other than folders out of reach).
void PrintScanFailure(const QString& description, const QString&, int) {
    std::fprintf(stderr, "orvellis-convert: %s\n", Shown(description).constData());
}

// Files as given; folders expanded with the same scan and tests as the
// window's "Add All File(s) In Folder", but what a folder holds of an
// earlier run's (movies, pages, the player beside them) is never taken as
// input. A file named on the command line is taken as it is. The files of
// folders that the extension does not match go to `leftOut` (ours not among
// them), so the batch can say what -e missed.
QStringList ExpandPaths(const BatchOptions& options, EventPump& pump, QList<Missing>* missing, QStringList* leftOut) {
    OwnOutput ours(ProgramFolder());
    const QString pattern = "*." + options.extension;
    QStringList files;
    for (const QString& given : options.paths) {
        // Looked at through our own file-system calls, which keep every
        // byte of a name.
        const QString absolute = QDir::cleanPath(QDir::current().absoluteFilePath(given));
        if (FolderExists(absolute)) {
            // Every file the scan takes; the extension is then matched
            // against each name as the folder listing would match it.
            MemoryList found;
            AddFolderTree(found, absolute, QStringLiteral("*.*"), pump, PrintScanFailure);
            for (const QString& file : found.entries()) {
                if (ours.Contains(file)) continue;
                if (WildcardMatches(pattern, FileNameOfPath(file)))
                    files << file;
                else
                    *leftOut << file;
            }
        } else if (PathExists(absolute)) {
            files << absolute;
        } else {
            missing->append({given, QStringLiteral("no such file or folder")});
        }
    }
    // A folder given twice, or inside another given, leaves its files out
    // once.
    leftOut->removeDuplicates();
    return files;
}

// One of the parallel workers, a lane: reads requests from its parent and
// answers each with the file's result (lane_messages.h). Waiting for the
// next request, it still hears a stop.
int RunWorker(const BatchOptions& options, const BatchServices& services, StopSignals& stopSignals, StopRequest& stop) {
    WorkerInput input(kLaneRequestFd, stopSignals, stop);
    while (const auto request = input.Next()) {
        const QStringList next = request->next.isEmpty() ? QStringList() : QStringList{request->next};
        const FileResult r = ConvertOneFile(options, request->source, request->movie, next, services);
        if (!WriteLaneMessage(kLaneAnswerFd, EncodeLaneAnswer(r))) break;
    }
    return 0;
}

int ListOnly(const BatchOptions& options, const QStringList& files, const QList<Missing>& missing,
             const QStringList& leftOut) {
    const QStringList movies = BatchMoviePaths(options, files);
    for (qsizetype i = 0; i < files.size(); ++i) {
        if (!options.InShard(i)) continue;
        if (options.update && MovieIsUpToDate(options, files[i], movies[i])) continue;
        std::printf("%s -> %s\n", Shown(files[i]).constData(), Shown(movies[i]).constData());
    }
    for (const Missing& m : missing)
        std::fprintf(stderr, "orvellis-convert: %s: %s\n", Shown(m.path).constData(), Shown(m.cause).constData());
    if (const QString text = LeftOutByExtensionText(leftOut, options.extension); !text.isEmpty())
        std::fprintf(stderr, "orvellis-convert: %s\n", Shown(text).constData());
    return missing.isEmpty() ? 0 : 1;
}

int ConvertInTurn(const BatchOptions& options, const QStringList& files, const QStringList& movies,
                  const BatchServices& services, BatchReport& report) {
    for (qsizetype i = 0; i < files.size(); ++i) {
        const QString& f = files[i];
        const QString name = QFileInfo(f).fileName();
        report.Working(name, QString());
        // The line names the file already; only the waiting counter adds
        // something.
        // The two after it: LibreOffice exports one while the slides of
        // the other are drawn.
        const QStringList next = files.mid(i + 1, 2);
        const FileResult r = ConvertOneFile(
            options, f, movies[i], next, services,
            [&](int counter) { report.Working(name, QStringLiteral("Please wait.. %1").arg(counter)); },
            [&](int drawn, int total) { report.Working(name, DrawingProgressText(drawn, total)); });
        report.Finished(r);
        if (!r.ok && options.failFast) {
            report.Skipped(files.mid(i + 1));
            break;
        }
    }
    return report.Summary();
}

// ORVELLIS_NO_SERVICE set (to anything but 0): LibreOffice ends with each
// call, as with --keep-warm 0.
bool ServiceTurnedOff() {
    const QByteArray value = qgetenv("ORVELLIS_NO_SERVICE");
    return !value.isEmpty() && value != "0";
}

// The renderer of a call: in the user's renderer service where it stays
// warm for the next call, or in this process.
ServiceRenderer::Settings RendererSettings(const BatchOptions& options) {
    ServiceRenderer::Settings settings;
    settings.renderer.rendererProgram = ProgramFolder() + '/' + ResidentRenderer::kProgramName;
    settings.renderer.timeLimit = options.timeLimit;
    settings.renderer.deckMemoryLimitKiB = qint64{options.maxMemoryMiB} * 1024;
    settings.renderer.warmUp = false;
    settings.renderer.followLocalLinks = options.allowLinks;
    settings.renderer.useNetwork = options.allowNetwork;
    settings.renderer.notice = [](const QString& text) {
        std::fprintf(stderr, "orvellis-convert: %s\n", qPrintable(text));
    };
    settings.serviceProgram = ProgramFolder() + '/' + ServiceRenderer::kProgramName;
    settings.keepWarm = std::chrono::seconds(options.keepWarmSeconds);
    settings.useService = options.keepWarmSeconds > 0 && !ServiceTurnedOff();
    // Something of ours stays running after the call: the user hears of it,
    // and how to have none.
    const int keepWarm = options.keepWarmSeconds;
    settings.started = [keepWarm] {
        std::fprintf(stderr,
                     "orvellis-convert: Starting the background LibreOffice service, kept warm for %d s after the "
                     "call (--keep-warm 0 for none, --stop-service ends it).\n",
                     keepWarm);
    };
    return settings;
}

int Run(const BatchOptions& options, StopSignals& stopSignals, StopRequest& stop) {
    if (options.stopService) {
        const bool stopped = StopRendererService(ProgramFolder() + '/' + ServiceRenderer::kProgramName,
                                                 ProgramFolder() + '/' + ResidentRenderer::kProgramName);
        std::printf("%s\n", stopped ? "The renderer service has ended." : "No renderer service was running.");
        return 0;
    }
    if (options.worker) {
        // A worker dies with the batch that started it, also when that is
        // killed outright; one whose parent is already gone stops before
        // it starts anything.
        if (options.parent > 0 && !DieWithParent(options.parent)) return 128 + SIGTERM;
        // The pipes are the lane's own: nothing it starts inherits them, so
        // their ends mean the lane's end and the parent's.
        for (const int fd : {kLaneRequestFd, kLaneAnswerFd}) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    QtEventPump pump(&stop, &stopSignals);
    // Each lane keeps one LibreOffice running, in the user's renderer
    // service where it stays warm for the next call; it starts now, while
    // the folders are searched.
    ServiceRenderer renderer(RendererSettings(options));
    // With --update it waits until there is something to convert: a batch
    // that is up to date ends without starting LibreOffice at all.
    const bool lanes = options.jobs > 1 && !options.worker;
    if (!options.listOnly && !options.update && !lanes) renderer.Start(&pump);
    const BatchServices services{renderer, pump, ProgramFolder()};
    if (options.worker) return RunWorker(options, services, stopSignals, stop);

    QList<Missing> missing;
    QStringList leftOut;
    const QStringList files = ExpandPaths(options, pump, &missing, &leftOut);
    // A path given that is not there is the whole batch's failure, and
    // what the extension left out the whole batch's: the first part alone
    // reports them.
    if (options.shardIndex != 1) {
        missing.clear();
        leftOut.clear();
    }
    if (options.listOnly) return ListOnly(options, files, missing, leftOut);

    // A movie that would take the place of one of the presentations (a
    // presentation named NAME.swf, converted beside itself), or whose name
    // no folder holds, fails before anything is drawn.
    const QStringList allMovies = BatchMoviePaths(options, files);
    const RunPresentations presentations(files);
    QStringList toConvert, movies;
    QList<qsizetype> upToDate;
    for (qsizetype i = 0; i < files.size(); ++i) {
        // Names and clashes are those of the whole batch; only this part's
        // files are converted.
        if (!options.InShard(i)) continue;
        const QString problem = MoviePathProblem(allMovies[i], presentations);
        if (!problem.isEmpty()) {
            missing.append({files[i], problem});
        } else if (options.update && MovieIsUpToDate(options, files[i], allMovies[i])) {
            upToDate << i;
        } else {
            toConvert << files[i];
            movies << allMovies[i];
        }
    }
    BatchReport report(static_cast<int>(toConvert.size() + missing.size() + upToDate.size()));
    report.LeftOutByExtension(leftOut, options.extension);
    for (const qsizetype i : upToDate) report.UpToDate(files[i], allMovies[i]);
    for (const Missing& m : missing) report.NotFound(m.path, m.cause);
    if (options.failFast && !missing.isEmpty()) {
        report.Skipped(toConvert);
        return report.Summary();
    }
    // Said once, by the batch and not by each of its lanes.
    if (!toConvert.isEmpty()) report.Notice(RefusedPlayerUrlNotice(options.movie));
    if (options.jobs > 1 && toConvert.size() > 1) {
        RunParallelBatch(options, toConvert, movies, report, stopSignals, stop);
        if (stop.Requested()) return stop.ExitStatus();
        return report.Summary();
    }
    if (!toConvert.isEmpty()) renderer.Start(&pump);
    return ConvertInTurn(options, toConvert, movies, services, report);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("orvellis-convert"));
    // The arguments as bytes: a file name that is not UTF-8 must reach the
    // file system as it was typed.
    QStringList arguments;
    for (int i = 1; i < argc; ++i) arguments << PathFromNative(QByteArray(argv[i]));

    // The command line only reads the window's settings; it never writes.
    IniSettingsFile settingsFile(SettingsFilePath(kSettingsApplication));
    const SettingsStore settings(settingsFile);
    QString error;
    const std::optional<BatchOptions> parsed = ParseBatchArguments(arguments, settings, &error);
    if (!parsed) {
        std::fprintf(stderr, "orvellis-convert: %s\nTry 'orvellis-convert --help' for more information.\n",
                     qPrintable(error));
        return 2;
    }
    const BatchOptions& options = *parsed;
    if (options.help) {
        std::fputs(qPrintable(BatchUsage()), stdout);
        return 0;
    }
    if (options.version) {
        std::printf("orvellis-convert %s\n", ORVELLIS_VERSION);
        return 0;
    }

    // LibreOffice, started from here, inherits how many files it may open:
    // a low soft limit set elsewhere need not stop it.
    RaiseOpenFileLimit();
    // Scratch folders of calls that were killed outright hold copies of
    // presentations: they go now. A lane leaves that to its batch.
    if (!options.worker) RemoveAbandonedScratchFolders();

    // SIGINT, SIGTERM and SIGHUP end the run through its normal path: the
    // presentation in hand unwinds at its next pump, its LibreOffice and
    // encoder are stopped and its scratch folder removed.
    StopSignals stopSignals;
    StopRequest stop;
    try {
        const int status = Run(options, stopSignals, stop);
        return stopSignals.Collect(stop) ? stop.ExitStatus() : status;
    } catch (const StopRequested& stopped) {
        std::fflush(stdout);
        return stopped.ExitStatus();
    }
}
