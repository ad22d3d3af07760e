// The conversion run. Every step carries the label its error report
// shows; a step that fails is reported and the run goes on with the next
// one, so one broken presentation never stops the rest of the list.

#include "conversion/conversion_run.h"

#include "common/error_trap.h"
#include "conversion/command_line.h"
#include "conversion/movie_page.h"
#include "conversion/paths.h"
#include "conversion/run_and_wait.h"
#include "conversion/slide_seconds.h"
#include "conversion/slide_times.h"
#include "filelist/probes.h"
#include "platform/controls.h"
#include "platform/error.h"
#include "platform/event_pump.h"
#include "platform/filesystem.h"
#include "rendering/presentation.h"

#include <QFileInfo>
#include <cmath>
#include <memory>
#include <optional>

namespace orvellis {
namespace {

PlatformError ObjectNotSet() {
    return PlatformError(91, QStringLiteral("Object variable or With block variable not set"));
}

// The images of one entry, without those whose names begin with "~".
QStringList ImagePaths(const NameArray& names, const QString& folder) {
    QStringList paths;
    for (int k = 1; k <= names.UpperBound(); ++k) {
        if (!names[k].startsWith(u'~')) paths << folder + '/' + names[k];
    }
    return paths;
}

// The slide images folder may not exist when the export failed; that is
// an entry without images, not a failure of its own.
NameArray ListImages(const QString& folder) {
    if (folder.isEmpty() || !FolderExists(folder)) return NameArray();
    return ListFilesInFolder(folder, QStringLiteral("*.jpg"));
}

// One run over the list.
class ConversionRun {
public:
    explicit ConversionRun(const ConversionServices& services)
        : s_(services),
          bar_(services.observer.Progress()),
          trap_(QString::fromLatin1(kConversionRunLocation),
                [this](const QString& description, const QString& location, int label) {
                    // The observer decides how a failed step is shown (a
                    // window shows the report; a terminal prints it).
                    if (entryErrors_ != nullptr) entryErrors_->append(description);
                    s_.observer.ReportError(description, location, label);
                }) {}

    void Run(bool& running);

private:
    void ConvertAll();
    void ConvertEntry(int i);
    // Labels 130-188 for an entry whose delay is usable: export, encode,
    // clean up.
    void MakeMovie(const QString& source, const QString& stem, const QString& rate, EntryOutcome& outcome);
    // Tells the renderer which entry comes after entry `i`.
    void ExpectNext(int i);
    // Labels 130-134: open the presentation and save its slides as images.
    // True when every step went well.
    bool Export(const QString& source, std::optional<ScratchFolder>& scratch,
                std::unique_ptr<PresentationApplication>& application, std::shared_ptr<Presentation>& presentation);
    // Labels 166-168: build the encoder's command and run it.
    // `exported`: the slides were saved; then no image at all means a
    // presentation with nothing to show, not a failure to look into.
    void Encode(const SlideTiming& timing, bool exported, const QStringList& images, const QString& moviePath,
                EntryOutcome& outcome);
    // Label 150: how the movie's slides are timed; says once when the
    // presentation's own times cannot be used.
    SlideTiming TimingOf(const QString& source, const QString& rate, bool exported, qsizetype slideCount,
                         EntryOutcome& outcome);
    // Label 169: the page beside the movie, when asked for.
    void WritePage(const QString& source, const QString& moviePath);
    // Labels 170-188: close the presentation and delete the images.
    void CleanUp(const QString& imageFolder, std::unique_ptr<PresentationApplication>& application,
                 std::shared_ptr<Presentation>& presentation);

    const ConversionServices& s_;
    ProgressControl& bar_;
    QStringList* entryErrors_ = nullptr;
    ErrorTrap trap_;
    MovieNames movieNames_;
    // The run's presentations, as they were when it started.
    std::optional<RunPresentations> presentations_;
};

void ConversionRun::Run(bool& running) {
    if (trap_.Test(100, [&] { return running; })) return;
    trap_.Do(102, [&] { running = true; });
    // Stopped in the middle, the program ends; the flag still goes back.
    struct ClearOnExit {
        bool& flag;
        ~ClearOnExit() { flag = false; }
    } clearOnExit{running};

    ListControl& list = s_.entries;
    bool noFiles = false;
    bool noFolder = false;
    if (trap_.Test(104, [&] { return list.Count() == 0; })) {
        noFiles = true;
    } else if (trap_.Test(106, [&] {
                   const ConversionOptions options = s_.options();
                   return !FolderExists(options.outputFolder) && options.saveMode != SaveMode::BesideSource;
               })) {
        noFolder = true;
    } else {
        ConvertAll();
    }
    if (noFolder)
        trap_.Do(204, [&] { s_.observer.ShowMessage(QString::fromLatin1(kFolderMissingMessage)); });
    if (noFiles) trap_.Do(206, [&] { s_.observer.ShowMessage(QStringLiteral("No files added.")); });
    trap_.Do(208, [&] { running = false; });
}

void ConversionRun::ConvertAll() {
    trap_.Do(108, [&] { s_.observer.SetBusy(true); });
    int count = 0;
    trap_.Do(110, [&] {
        count = s_.entries.Count();
        QStringList sources;
        for (int i = 1; i <= count; ++i) sources << s_.entries.Text(i);
        presentations_.emplace(sources);
    });
    for (int i = 1; i <= count; ++i) ConvertEntry(i);
    trap_.Do(192, [&] { s_.observer.SetBusy(false); });
    trap_.Do(194, [&] { bar_.SetValue(0); });
    trap_.Do(196, [&] { bar_.SetText(QStringLiteral("Progress Bar")); });
    trap_.Do(202, [&] { s_.observer.ShowMessage(QStringLiteral("Done.")); });
}

void ConversionRun::ConvertEntry(int i) {
    ListControl& list = s_.entries;
    EntryOutcome outcome;
    outcome.index = i;
    entryErrors_ = &outcome.errors;

    QString source;
    trap_.Do(112, [&] {
        if (i > list.Count()) throw PlatformError(35600, QStringLiteral("Index out of bounds"));
        source = list.Text(i);
    });
    outcome.source = source;
    trap_.Do(114, [&] { bar_.SetValue(static_cast<double>(i) / list.Count() * 100.0); });
    trap_.Do(116, [&] { bar_.SetText("Processing: " + FileNameOfPath(source)); });
    trap_.Do(118, [&] { s_.pump.Pump(); });
    QString stem;
    trap_.Do(120, [&] { stem = OutputStem(source); });
    // A delay the movie cannot keep is refused before anything is opened;
    // the entry ends there, with that one report.
    std::optional<QString> rate;
    trap_.Do(166, [&] { rate = RateText(s_.options().delayText); });
    if (rate) MakeMovie(source, stem, *rate, outcome);

    entryErrors_ = nullptr;
    s_.observer.EntryFinished(outcome);
}

void ConversionRun::MakeMovie(const QString& source, const QString& stem, const QString& rate, EntryOutcome& outcome) {
    // The movie is named before anything is drawn: one that could not be
    // written, or would take the place of a presentation, fails the entry
    // before LibreOffice is troubled.
    QString moviePath = stem;
    const bool named = trap_.Do(158, [&] {
        const ConversionOptions options = s_.options();
        if (!options.moviePath.isEmpty()) {
            moviePath = options.moviePath;
        } else {
            const QString wanted = MoviePath(source, options.saveMode, options.outputFolder);
            moviePath = movieNames_.Claim(wanted);
            // Two entries of one run that would make the same movie: the
            // later one's new name is shown while it is made.
            if (moviePath != wanted)
                bar_.SetText("Processing: " + FileNameOfPath(source) + " as " + FileNameOfPath(moviePath));
        }
        std::optional<RunPresentations> alone;
        const RunPresentations& presentations = presentations_ ? *presentations_ : alone.emplace(QStringList{source});
        const QString problem = MoviePathProblem(moviePath, presentations);
        if (!problem.isEmpty()) throw PlatformError(kErrPresentationFailed, problem);
        const QString pageReplaces = options.movie.writePage ? presentations.ReplacedBy(PagePath(moviePath)) : QString();
        if (!pageReplaces.isEmpty())
            throw PlatformError(kErrPresentationFailed,
                                QStringLiteral("the movie's page would replace the presentation %1").arg(pageReplaces));
    });
    outcome.moviePath = moviePath;
    if (!named) return;

    // Each entry works in a private folder of its own, so images of one
    // entry can never end up in another's movie and nobody else's files
    // under TEMP are ever touched. It goes when the entry ends, however it
    // ends. Declared before the presentation, so LibreOffice is done with
    // the folder before it is removed.
    std::optional<ScratchFolder> scratch;
    std::unique_ptr<PresentationApplication> application;
    std::shared_ptr<Presentation> presentation;
    const bool exported = Export(source, scratch, application, presentation);
    ExpectNext(outcome.index);
    const QString scratchPath = scratch ? scratch->path() : QString();
    // No scratch folder, no images: never look anywhere else for them.
    const QString imageFolder = scratchPath.isEmpty() ? QString() : scratchPath + QStringLiteral("/temp");

    NameArray names;
    trap_.Do(136, [&] { names = ListImages(imageFolder); });
    QStringList images;
    trap_.Do(148, [&] { images = ImagePaths(names, imageFolder); });
    outcome.slideCount = static_cast<int>(images.size());

    const SlideTiming timing = TimingOf(source, rate, exported, images.size(), outcome);
    Encode(timing, exported, images, moviePath, outcome);
    if (outcome.movieWritten) WritePage(source, moviePath);
    CleanUp(imageFolder, application, presentation);
}

SlideTiming ConversionRun::TimingOf(const QString& source, const QString& rate, bool exported, qsizetype slideCount,
                                    EntryOutcome& outcome) {
    SlideTiming timing{rate, {}, false};
    trap_.Do(150, [&] {
        const ConversionOptions options = s_.options();
        if (options.movie.manualAdvance) {
            timing.manual = true;
            return;
        }
        if (!options.movie.useSlideTimings || !exported || slideCount == 0) return;
        const SlideTimesReading reading = ReadSlideTimes(source);
        const SlideSecondsPlan plan = PlanSlideSeconds(source, reading.shown, reading.problem,
                                                       DelaySeconds(options.delayText), static_cast<int>(slideCount));
        timing.slideSeconds = plan.seconds;
        if (!plan.notice.isEmpty()) {
            outcome.notices << plan.notice;
            s_.observer.Notice(plan.notice);
        }
    });
    return timing;
}

void ConversionRun::WritePage(const QString& source, const QString& moviePath) {
    trap_.Do(169, [&] {
        const ConversionOptions options = s_.options();
        if (!options.movie.writePage) return;
        // The presentation's name, as its file is called, without the
        // extension its format gives it (the stem's closing dot dropped).
        const QString title = FileNameOfPath(OutputStem(source)).chopped(1);
        WriteMoviePage({moviePath, title, options.movie.playerUrl, s_.programFolder});
    });
}

void ConversionRun::ExpectNext(int i) {
    // While this entry's movie is made, the renderer may start on the next
    // one. Only a hint: whatever goes wrong here is the next entry's to
    // find and report in its own turn.
    try {
        if (i < s_.entries.Count()) (void)s_.renderer.Expect(s_.entries.Text(i + 1), s_.options().slideWidth);
    } catch (const PlatformError&) {
    }
}

bool ConversionRun::Export(const QString& source, std::optional<ScratchFolder>& scratch,
                           std::unique_ptr<PresentationApplication>& application,
                           std::shared_ptr<Presentation>& presentation) {
    const bool opened = trap_.Do(130, [&] {
        scratch.emplace();
        application = s_.renderer.Open(source, scratch->path(), s_.options().slideWidth, s_.pump);
    });
    const bool active = trap_.Do(132, [&] {
        if (!application) throw ObjectNotSet();
        presentation = application->ActivePresentation();
    });
    const bool saved = trap_.Do(134, [&] {
        if (!presentation) throw ObjectNotSet();
        presentation->SaveAs(scratch->path() + QStringLiteral("/temp.jpg"), kSaveAsJpegImages, 0);
    });
    return opened && active && saved;
}

void ConversionRun::Encode(const SlideTiming& timing, bool exported, const QStringList& images,
                           const QString& moviePath, EntryOutcome& outcome) {
    if (exported && images.isEmpty()) {
        // Every slide hidden, or none at all: said as such, and no movie.
        trap_.Do(168, [&] { throw PlatformError(kErrPresentationFailed, NoSlidesText(outcome.source)); });
        return;
    }
    // Without a command line for this entry the encoder is not run: running
    // the last entry's command again would overwrite its movie.
    std::optional<EncoderCommand> command;
    trap_.Do(166, [&] {
        command = BuildEncoderCommand(s_.programFolder, timing, images, moviePath);
    });
    if (!command) return;
    const bool encoded = trap_.Do(168, [&] {
        RunOutput output;
        const WaitPacing pacing{s_.pump, {}, [this](int counter) { s_.observer.Waiting(counter); }};
        const int result = RunAndWait(command->program, command->arguments, 0, &bar_, bar_.Text(),
                                      static_cast<int>(std::lround(bar_.Value())), s_.entries.Count(), pacing,
                                      &output);
        if (result != 0) {
            // Its first line is the cause; a usage text may follow it.
            QString message = output.text.trimmed().section('\n', 0, 0).trimmed();
            if (message.isEmpty())
                message = QStringLiteral("The encoder %1 failed (exit code %2).").arg(command->program).arg(result);
            throw PlatformError(kErrInvalidArgument, message);
        }
        if (!IsExistingFile(moviePath))
            throw PlatformError(kErrFileNotFound, QStringLiteral("The encoder wrote no movie at %1").arg(moviePath));
    });
    outcome.movieWritten = encoded && IsExistingFile(moviePath);
}

void ConversionRun::CleanUp(const QString& imageFolder, std::unique_ptr<PresentationApplication>& application,
                            std::shared_ptr<Presentation>& presentation) {
    trap_.Do(170, [&] {
        if (!presentation) throw ObjectNotSet();
        presentation->Close();
    });
    trap_.Do(172, [&] {
        if (!application) throw ObjectNotSet();
        application->Quit();
    });
    trap_.Do(174, [&] { presentation.reset(); });
    trap_.Do(176, [&] { application.reset(); });

    NameArray leftovers;
    trap_.Do(178, [&] { leftovers = ListImages(imageFolder); });
    for (int k = 1; k <= leftovers.UpperBound(); ++k) {
        trap_.Do(182, [&] {
            if (!leftovers[k].startsWith(u'~')) DeleteFileQuietly(imageFolder + '/' + leftovers[k], s_.pump);
        });
    }
}

}  // namespace

void RunConversion(const ConversionServices& services, bool& running) { ConversionRun(services).Run(running); }

}  // namespace orvellis
