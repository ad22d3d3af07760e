#include "cli/batch_host.h"

#include "conversion/command_line.h"
#include "filelist/memory_list.h"
#include "platform/filesystem.h"

#include <QElapsedTimer>
#include <QFileInfo>

namespace orvellis {
namespace {

// Watches the run of one file and gathers its result.
class BatchObserver : public ConversionObserver {
public:
    BatchObserver(FileResult& result, const std::function<void(int)>& onWaiting, const QString& outputFolder)
        : result_(result), onWaiting_(onWaiting), outputFolder_(outputFolder) {}

    ProgressControl& Progress() override { return progress_; }
    void SetBusy(bool) override {}
    // The batch prints its own summary; the one notice that means this
    // file was not converted (its output folder has gone since the batch
    // began) is its cause.
    void ShowMessage(const QString& text) override {
        if (text == QLatin1String(kFolderMissingMessage))
            result_.errors << QStringLiteral("the output folder \"%1\" no longer exists").arg(outputFolder_);
    }
    void ReportError(const QString& description, const QString&, int) override {
        if (!result_.errors.contains(description)) result_.errors << description;
    }
    void Notice(const QString& text) override { result_.notices << text; }
    void Waiting(int counter) override {
        if (onWaiting_) onWaiting_(counter);
    }
    void EntryFinished(const EntryOutcome& outcome) override {
        result_.moviePath = outcome.moviePath;
        result_.slideCount = outcome.slideCount;
        result_.ok = outcome.movieWritten && outcome.errors.isEmpty();
    }

private:
    FileResult& result_;
    const std::function<void(int)>& onWaiting_;
    QString outputFolder_;
    TextProgress progress_;
};

}  // namespace

QStringList BatchMoviePaths(const BatchOptions& options, const QStringList& files) {
    MovieNames names;
    QStringList movies;
    for (const QString& file : files) movies << names.Claim(MoviePath(file, options.saveMode, options.outputFolder));
    return movies;
}

FileResult ConvertOneFile(const BatchOptions& options, const QString& source, const QString& moviePath,
                          const BatchServices& services, const std::function<void(int counter)>& onWaiting) {
    FileResult result;
    result.source = source;
    QElapsedTimer timer;
    timer.start();
    BatchObserver observer(result, onWaiting, options.outputFolder);
    MemoryList list;
    list.Add(source);
    const ConversionServices run{list,
                                 [&options, &moviePath] {
                                     return ConversionOptions{options.delay, options.saveMode, options.outputFolder,
                                                              options.slideWidth, moviePath, options.movie};
                                 },
                                 observer,
                                 services.renderer,
                                 services.pump,
                                 services.programFolder};
    bool running = false;
    RunConversion(run, running);
    result.seconds = timer.elapsed() / 1000.0;
    if (result.ok) result.movieBytes = FileSizeOf(result.moviePath);
    if (!result.ok && result.errors.isEmpty()) result.errors << QStringLiteral("no movie was written");
    return result;
}

}  // namespace orvellis
