// orvellis-convert: the window's conversion, from the command line and
// without a display. Same export, same encoder command, same naming.

#include "cli/batch_host.h"
#include "cli/batch_options.h"
#include "cli/batch_report.h"
#include "filelist/memory_list.h"
#include "cli/parallel_batch.h"
#include "conversion/command_line.h"
#include "filelist/add_files.h"
#include "platform/process.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>

using namespace orvellis;

namespace {

// A file or folder named on the command line that is no longer there.
struct Missing {
    QString path;
    QString cause;
};

// Files as given; folders expanded with the same scan and tests as the
// window's "Add All File(s) In Folder".
QStringList ExpandPaths(const BatchOptions& options, QList<Missing>* missing) {
    MemoryList list;
    for (const QString& given : options.paths) {
        const QFileInfo info(given);
        const QString absolute = QDir::cleanPath(info.absoluteFilePath());
        if (info.isDir()) {
            AddFolderTree(list, absolute, "*." + options.extension);
        } else if (info.exists()) {
            list.Add(absolute);
        } else {
            missing->append({given, QStringLiteral("no such file or folder")});
        }
    }
    return list.entries();
}

// One of the parallel workers: reads paths on stdin, answers a JSON line each.
int RunWorker(const BatchOptions& options) {
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line.empty()) continue;
        const FileResult r = ConvertOneFile(options, QString::fromStdString(line));
        const QByteArray out = r.ToJsonLine();
        std::fwrite(out.constData(), 1, static_cast<std::size_t>(out.size()), stdout);
        std::fflush(stdout);
    }
    return 0;
}

void StopChildrenAndExit(int signal) {
    // Only what is safe in a signal handler: our children die with their
    // process groups, which KillAllChildren reaches.
    KillAllChildren();
    std::_Exit(128 + signal);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("orvellis-convert"));
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();

    QString error;
    const std::optional<BatchOptions> parsed = ParseBatchArguments(arguments, &error);
    if (!parsed) {
        std::fprintf(stderr, "orvellis-convert: %s\n\n%s", qPrintable(error), qPrintable(BatchUsage()));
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
    std::signal(SIGINT, StopChildrenAndExit);
    std::signal(SIGTERM, StopChildrenAndExit);
    if (options.worker) return RunWorker(options);

    QList<Missing> missing;
    const QStringList files = ExpandPaths(options, &missing);
    if (options.listOnly) {
        for (const QString& f : files) {
            const QString movie = MoviePath(f, options.saveToFolder, !options.saveToFolder, options.outputFolder);
            std::printf("%s -> %s\n", qPrintable(f), qPrintable(movie));
        }
        for (const Missing& m : missing)
            std::fprintf(stderr, "orvellis-convert: %s: %s\n", qPrintable(m.path), qPrintable(m.cause));
        return missing.isEmpty() ? 0 : 1;
    }

    BatchReport report(static_cast<int>(files.size() + missing.size()));
    for (const Missing& m : missing) report.NotFound(m.path, m.cause);
    if (options.failFast && !missing.isEmpty()) return report.Summary();

    if (options.jobs > 1 && files.size() > 1) {
        RunParallelBatch(options, files, report);
    } else {
        for (const QString& f : files) {
            const QString name = QFileInfo(f).fileName();
            report.Working(name, QString());
            // The bar text names the file, which the line shows already;
            // only the waiting counter adds something.
            const FileResult r = ConvertOneFile(options, f, [&](const QString& text) {
                const qsizetype wait = text.indexOf(QStringLiteral("Please wait"));
                report.Working(name, wait >= 0 ? text.mid(wait) : QString());
            });
            report.Finished(r);
            if (!r.ok && options.failFast) break;
        }
    }
    return report.Summary();
}
