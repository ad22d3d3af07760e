#include "cli/batch_host.h"

#include "conversion/command_line.h"
#include "conversion/convert_presentation.h"
#include "conversion/movie_record.h"
#include "filelist/probes.h"
#include "platform/error.h"
#include "platform/filesystem.h"

#include <QElapsedTimer>
#include <QFileInfo>

namespace orvellis {
namespace {

// Gathers what one file's conversion says.
class FileObserver : public PresentationObserver {
public:
    FileObserver(FileResult& result, const std::function<void(int)>& onWaiting,
                 const std::function<void(int, int)>& onDrawing)
        : result_(result), onWaiting_(onWaiting), onDrawing_(onDrawing) {}

    void StepFailed(const QString& description, const QString&, int) override {
        if (!result_.errors.contains(description)) result_.errors << description;
    }
    void Notice(const QString& text) override { result_.notices << text; }
    void Waiting(int counter) override {
        if (onWaiting_) onWaiting_(counter);
    }
    void Drawing(int drawn, int total) override {
        if (onDrawing_) onDrawing_(drawn, total);
    }

private:
    FileResult& result_;
    const std::function<void(int)>& onWaiting_;
    const std::function<void(int, int)>& onDrawing_;
};

// The movie of one file, before anything is drawn: its folder must still
// be there, and it may not take the place of the presentation or be named
// longer than a folder allows. Empty when the file can be converted.
QString MovieTargetProblem(const BatchOptions& options, const QString& source, const QString& moviePath) {
    if (options.saveMode != SaveMode::BesideSource && !FolderExists(options.outputFolder))
        return QStringLiteral("the output folder \"%1\" no longer exists").arg(options.outputFolder);
    try {
        CheckMovieTarget(moviePath, options.movie.writePage, RunPresentations({source}));
    } catch (const PlatformError& error) {
        return error.description();
    }
    return {};
}

}  // namespace

bool MovieIsUpToDate(const BatchOptions& options, const QString& source, const QString& moviePath) {
    if (!options.delay) return false;
    const std::optional<MovieRecord> made = ReadMovieRecord(moviePath);
    if (!made) return false;
    const PresentationJob job{source, moviePath, *options.delay, options.slideWidth, options.movie, {}};
    const std::optional<MovieRecord> wanted = RecordFor(job);
    return wanted && made->Matches(*wanted);
}

QStringList BatchMoviePaths(const BatchOptions& options, const QStringList& files) {
    MovieNames names;
    QStringList movies;
    for (const QString& file : files) movies << names.Claim(MoviePath(file, options.saveMode, options.outputFolder));
    return movies;
}

FileResult ConvertOneFile(const BatchOptions& options, const QString& source, const QString& moviePath,
                          const QStringList& next, const BatchServices& services,
                          const std::function<void(int counter)>& onWaiting,
                          const std::function<void(int drawn, int total)>& onDrawing) {
    FileResult result;
    result.source = source;
    result.moviePath = moviePath;
    QElapsedTimer timer;
    timer.start();
    if (const QString problem = MovieTargetProblem(options, source, moviePath); !problem.isEmpty()) {
        result.errors << problem;
    } else if (!options.delay) {
        result.errors << QStringLiteral("no delay was given");
    } else {
        FileObserver observer(result, onWaiting, onDrawing);
        const PresentationJob job{source, moviePath, *options.delay, options.slideWidth, options.movie, next};
        const EntryOutcome outcome =
            ConvertPresentation(job, {services.renderer, services.pump, services.programFolder}, observer);
        result.slideCount = outcome.slideCount;
        result.ok = outcome.movieWritten && outcome.errors.isEmpty();
    }
    result.seconds = timer.elapsed() / 1000.0;
    if (result.ok) result.movieBytes = FileSizeOf(result.moviePath);
    if (!result.ok && result.errors.isEmpty()) result.errors << QStringLiteral("no movie was written");
    return result;
}

}  // namespace orvellis
