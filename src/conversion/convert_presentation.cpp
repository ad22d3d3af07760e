// One presentation made into a movie. Every step carries the label its
// error report shows; a step that fails is reported and the conversion goes
// on with the next one, so the scratch folder, the renderer and the images
// are always put away.

#include "conversion/convert_presentation.h"

#include "common/error_trap.h"
#include "conversion/command_line.h"
#include "conversion/movie_links.h"
#include "conversion/movie_page.h"
#include "conversion/movie_record.h"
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

// The bar of a front end without one: the encoder's wait is counted and
// told all the same, and nothing shows it.
class UnshownBar : public ProgressControl {
public:
    double Value() const override { return value_; }
    void SetValue(double value) override { value_ = value; }
    QString Text() const override { return text_; }
    void SetText(const QString& text) override { text_ = text; }

private:
    double value_ = 0;
    QString text_;
};

class PresentationConversion {
public:
    PresentationConversion(const PresentationJob& job, const ConversionServices& services,
                           PresentationObserver& observer)
        : job_(job),
          s_(services),
          observer_(observer),
          trap_(QString::fromLatin1(kConversionRunLocation),
                [this](const QString& description, const QString& location, int label) {
                    outcome_.errors.append(description);
                    observer_.StepFailed(description, location, label);
                }) {
        outcome_.source = job.source;
        outcome_.moviePath = job.moviePath;
    }

    EntryOutcome Run();

private:
    // Labels 130-134: open the presentation and save its slides as images.
    // True when every step went well.
    bool Export(std::optional<ScratchFolder>& scratch, std::unique_ptr<PresentationApplication>& application,
                std::shared_ptr<Presentation>& presentation);
    // Tells the renderer which presentations come: with `thisOne`, this one
    // (before it is opened), then the next ones, so the renderer may start
    // on them while this one's slides are drawn and its movie is made.
    void ExpectComing(bool thisOne);
    // Label 150: how the movie's slides are timed and come on; says once
    // when the presentation's own times cannot be used.
    SlideTiming TimingOf(qsizetype slideCount);
    // The encoder's entry of each slide's transition, when they play and
    // any is more than a cut; none otherwise.
    QStringList TransitionsOf(qsizetype slideCount);
    // Labels 166-168: build the encoder's command and run it, for slides
    // that were saved: no image at all then means a presentation with
    // nothing to show, not a failure to look into. `drawn`: the
    // presentation's bytes as the renderer read them, which the movie's
    // record names.
    void Encode(const SlideTiming& timing, const QStringList& images, const std::optional<FileFingerprint>& drawn,
                const QString& linksFile);
    // The links the movie follows, written for the encoder (empty: none);
    // says once those it does not follow.
    QString LinksOf(const QString& imageFolder, qsizetype slideCount);
    // The presentation's own slide list and times, read from the file once.
    const SlideTimesReading& OwnSlideList() {
        if (!ownSlideList_) ownSlideList_ = ReadSlideTimes(job_.source);
        return *ownSlideList_;
    }
    // How far the drawing is, told on with the number of slides the file
    // shows, when it can be read and is not below what was drawn.
    void TellDrawing(int drawn) {
        const auto& listed = OwnSlideList().shown;
        const int total = listed ? static_cast<int>(listed->size()) : 0;
        observer_.Drawing(drawn, drawn <= total ? total : 0);
    }
    // Label 169: the page beside the movie, when asked for.
    void WritePage();
    // Labels 170-188: close the presentation and delete the images.
    void CleanUp(const QString& imageFolder, std::unique_ptr<PresentationApplication>& application,
                 std::shared_ptr<Presentation>& presentation);

    const PresentationJob& job_;
    const ConversionServices& s_;
    PresentationObserver& observer_;
    EntryOutcome outcome_;
    ErrorTrap trap_;
    std::optional<SlideTimesReading> ownSlideList_;
};

EntryOutcome PresentationConversion::Run() {
    // Each presentation works in a private folder of its own, so images of
    // one can never end up in another's movie and nobody else's files under
    // TEMP are ever touched. It goes when the conversion ends, however it
    // ends. Declared before the presentation, so LibreOffice is done with
    // the folder before it is removed.
    std::optional<ScratchFolder> scratch;
    std::unique_ptr<PresentationApplication> application;
    std::shared_ptr<Presentation> presentation;
    ExpectComing(true);
    const bool exported = Export(scratch, application, presentation);
    // What the slides were drawn from, not the file as it is by the time
    // the movie is made: it may have been saved again meanwhile.
    const std::optional<FileFingerprint> drawn = presentation ? presentation->DrawnSource() : std::nullopt;
    // Again once it is drawn: a renderer replaced meanwhile has not heard.
    ExpectComing(false);
    const QString scratchPath = scratch ? scratch->path() : QString();
    // No scratch folder, no images: never look anywhere else for them.
    const QString imageFolder = scratchPath.isEmpty() ? QString() : scratchPath + QStringLiteral("/temp");

    // A presentation that could not be drawn has said why; every step
    // after it would only fail for the same cause, so none of them runs.
    if (exported) {
        NameArray names;
        trap_.Do(136, [&] { names = ListImages(imageFolder); });
        QStringList images;
        trap_.Do(148, [&] { images = ImagePaths(names, imageFolder); });
        outcome_.slideCount = static_cast<int>(images.size());

        const SlideTiming timing = TimingOf(images.size());
        Encode(timing, images, drawn, LinksOf(imageFolder, images.size()));
        if (outcome_.movieWritten) WritePage();
    }
    CleanUp(imageFolder, application, presentation);
    return outcome_;
}

bool PresentationConversion::Export(std::optional<ScratchFolder>& scratch,
                                    std::unique_ptr<PresentationApplication>& application,
                                    std::shared_ptr<Presentation>& presentation) {
    // Each step needs the one before: the first that fails is the one
    // report of the presentation.
    return trap_.Do(130, [&] {
        scratch.emplace();
        s_.renderer.WatchDrawing([this](int drawn) { TellDrawing(drawn); });
        struct Unwatch {
            SlideRenderer& renderer;
            ~Unwatch() { renderer.WatchDrawing({}); }
        } unwatch{s_.renderer};
        application = s_.renderer.Open(job_.source, scratch->path(), job_.slideWidth, s_.pump);
    }) && trap_.Do(132, [&] {
        if (!application) throw ObjectNotSet();
        presentation = application->ActivePresentation();
    }) && trap_.Do(134, [&] {
        if (!presentation) throw ObjectNotSet();
        presentation->SaveAs(scratch->path() + QStringLiteral("/temp.jpg"), kSaveAsJpegImages, 0);
    });
}

void PresentationConversion::ExpectComing(bool thisOne) {
    // Only hints: whatever goes wrong here is each presentation's to find
    // and report in its own turn.
    try {
        if (thisOne) (void)s_.renderer.Expect(job_.source, job_.slideWidth);
        for (const QString& next : job_.next) (void)s_.renderer.Expect(next, job_.slideWidth);
    } catch (const PlatformError&) {
    }
}

QStringList PresentationConversion::TransitionsOf(qsizetype slideCount) {
    if (!job_.movie.playTransitions) return {};
    const auto& transitions = OwnSlideList().transitions;
    // Slides the file's list does not match one for one (LibreOffice drew
    // others) come on at once: a transition must not land on another slide.
    if (!transitions || static_cast<qsizetype>(transitions->size()) != slideCount) return {};
    QStringList entries;
    for (const SlideTransition& transition : *transitions) entries << EncoderTransition(transition);
    // Only cuts: the movie as it always was.
    if (entries.count(QStringLiteral("cut")) == entries.size()) return {};
    return entries;
}

SlideTiming PresentationConversion::TimingOf(qsizetype slideCount) {
    SlideTiming timing{job_.delay.RateText(), {}, false};
    trap_.Do(150, [&] {
        timing.transitions = TransitionsOf(slideCount);
        if (job_.movie.manualAdvance) {
            timing.manual = true;
            return;
        }
        if (!job_.movie.useSlideTimings || slideCount == 0) return;
        const SlideTimesReading& reading = OwnSlideList();
        const SlideSecondsPlan plan = PlanSlideSeconds(job_.source, reading.shown, reading.problem,
                                                       job_.delay.seconds(), static_cast<int>(slideCount));
        timing.slideSeconds = plan.seconds;
        // The show keeps a slide at least as long as its transition takes,
        // whatever time it gives the slide (the first comes in as the
        // movie starts).
        for (qsizetype i = 1; i < timing.transitions.size() && i < timing.slideSeconds.size(); ++i) {
            const double transition = timing.transitions[i].section(u'/', 1, 1).toDouble();
            if (timing.slideSeconds[i].toDouble() < transition)
                timing.slideSeconds[i] = timing.transitions[i].section(u'/', 1, 1);
        }
        if (!plan.notice.isEmpty()) {
            outcome_.notices << plan.notice;
            observer_.Notice(plan.notice);
        }
    });
    return timing;
}

QString PresentationConversion::LinksOf(const QString& imageFolder, qsizetype slideCount) {
    const MovieLinks links = PrepareMovieLinks(imageFolder, static_cast<int>(slideCount));
    if (const QString notice = RefusedLinksNotice(job_.source, links.refused); !notice.isEmpty()) {
        outcome_.notices << notice;
        observer_.Notice(notice);
    }
    return links.encoderFile;
}

void PresentationConversion::Encode(const SlideTiming& timing, const QStringList& images,
                                    const std::optional<FileFingerprint>& drawn, const QString& linksFile) {
    // A presentation whose own slide list holds no slide at all opens in
    // LibreOffice with one blank slide of its own making, which no one
    // would want as a movie; its drawing of a single slide is the second
    // word, so a file we cannot read is never failed by this.
    const auto& listed = OwnSlideList().shown;
    if (images.isEmpty() || (images.size() == 1 && listed && listed->empty())) {
        // Every slide hidden, or none at all: said as such, and no movie.
        trap_.Do(168, [&] { throw PlatformError(kErrPresentationFailed, NoSlidesText(job_.source)); });
        return;
    }
    // Without a command line for this presentation the encoder is not run:
    // running an earlier command again would overwrite its movie.
    std::optional<EncoderCommand> command;
    trap_.Do(166, [&] {
        command = BuildEncoderCommand(s_.programFolder, timing, images, job_.moviePath,
                                      QString::fromUtf8(RecordXml(RecordOfDrawing(job_, drawn))), linksFile);
    });
    if (!command) return;
    const bool encoded = trap_.Do(168, [&] {
        RunOutput output;
        const WaitPacing pacing{s_.pump, {}, [this](int counter) { observer_.Waiting(counter); }};
        const PresentationObserver::WaitBar wait = observer_.EncoderWaitBar();
        UnshownBar unshown;
        ProgressControl& bar = wait.bar ? *wait.bar : unshown;
        const int result = RunAndWait(command->program, command->arguments, 0, &bar, bar.Text(),
                                      static_cast<int>(std::lround(bar.Value())), wait.entries, pacing, &output);
        if (result != 0) {
            // Its first line is the cause; a usage text may follow it.
            QString message = output.text.trimmed().section('\n', 0, 0).trimmed();
            if (message.isEmpty())
                message = QStringLiteral("The encoder %1 failed (exit code %2).").arg(command->program).arg(result);
            throw PlatformError(kErrInvalidArgument, message);
        }
        if (!IsExistingFile(job_.moviePath))
            throw PlatformError(kErrFileNotFound,
                                QStringLiteral("The encoder wrote no movie at %1").arg(job_.moviePath));
        // A movie made all the same: the encoder names, in a line of its
        // own, the slides whose times it could not keep.
        for (const QString& line : output.text.split(u'\n', Qt::SkipEmptyParts)) {
            if (!line.startsWith(QLatin1String("jpeg2swf: "))) continue;
            const QString notice = QStringLiteral("In the movie of %1, %2.").arg(job_.source, line.mid(10).trimmed());
            outcome_.notices << notice;
            observer_.Notice(notice);
        }
    });
    outcome_.movieWritten = encoded && IsExistingFile(job_.moviePath);
}

void PresentationConversion::WritePage() {
    trap_.Do(169, [&] {
        if (!job_.movie.writePage) return;
        // The presentation's name, as its file is called, without the
        // extension its format gives it (the stem's closing dot dropped).
        const QString title = FileNameOfPath(OutputStem(job_.source)).chopped(1);
        WriteMoviePage({job_.moviePath, title, job_.movie.playerUrl, s_.programFolder});
    });
}

void PresentationConversion::CleanUp(const QString& imageFolder, std::unique_ptr<PresentationApplication>& application,
                                     std::shared_ptr<Presentation>& presentation) {
    // Nothing opened, nothing to close: that failure has been told.
    if (presentation) trap_.Do(170, [&] { presentation->Close(); });
    if (application) trap_.Do(172, [&] { application->Quit(); });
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

QString DrawingProgressText(int drawn, int total) {
    return total > 0 ? QStringLiteral("slide %1 of %2").arg(drawn).arg(total) : QStringLiteral("slide %1").arg(drawn);
}

EntryOutcome ConvertPresentation(const PresentationJob& job, const ConversionServices& services,
                                 PresentationObserver& observer) {
    return PresentationConversion(job, services, observer).Run();
}

void CheckMovieTarget(const QString& moviePath, bool writePage, const RunPresentations& presentations) {
    const QString problem = MoviePathProblem(moviePath, presentations);
    if (!problem.isEmpty()) throw PlatformError(kErrPresentationFailed, problem);
    const QString pageReplaces = writePage ? presentations.ReplacedBy(PagePath(moviePath)) : QString();
    if (!pageReplaces.isEmpty())
        throw PlatformError(kErrPresentationFailed,
                            QStringLiteral("the movie's page would replace the presentation %1").arg(pageReplaces));
}

}  // namespace orvellis
