// The window's conversion run: the list, top to bottom, each entry made
// into its movie by ConvertPresentation. Every step carries the label its
// error report shows; a step that fails is reported and the run goes on
// with the next one, so one broken presentation never stops the rest of
// the list.

#include "window/conversion_run.h"

#include "common/error_trap.h"
#include "conversion/command_line.h"
#include "conversion/movie_page.h"
#include "conversion/paths.h"
#include "platform/controls.h"
#include "platform/error.h"
#include "platform/event_pump.h"
#include "platform/filesystem.h"
#include "platform/stop_signals.h"
#include "window/run_summary.h"

#include <algorithm>
#include <optional>

namespace orvellis {
namespace {

// Entries told to the renderer after the one converted.
constexpr int kEntriesAhead = 2;

// Hands what one presentation's conversion says on to the window.
class EntryObserver : public PresentationObserver {
public:
    EntryObserver(ConversionObserver& observer, ListControl& entries) : observer_(observer), entries_(entries) {}

    void StepFailed(const QString& description, const QString& location, int label) override {
        observer_.ReportError(description, location, label);
    }
    void Notice(const QString& text) override { observer_.Notice(text); }
    void Waiting(int counter) override { observer_.Waiting(counter); }
    // A large deck takes a while to draw: the bar says how far it is.
    void Drawing(int drawn, int total) override {
        ProgressControl& bar = observer_.Progress();
        if (shownBefore_.isNull()) shownBefore_ = bar.Text();
        bar.SetText(QStringLiteral("%1 (%2)").arg(shownBefore_, DrawingProgressText(drawn, total)));
    }
    // The wait shows on the window's bar, within this entry's share of
    // the list as it is now (entries may have been added meanwhile).
    WaitBar EncoderWaitBar() override { return {&observer_.Progress(), entries_.Count()}; }

private:
    ConversionObserver& observer_;
    ListControl& entries_;
    QString shownBefore_;  // the bar's text when the drawing began
};

// The window's pump, which also ends the run once the user asked to stop it.
class RunPump : public EventPump {
public:
    RunPump(EventPump& window, std::function<bool()> stopAsked) : window_(window), stopAsked_(std::move(stopAsked)) {}
    void Pump() override {
        window_.Pump();
        if (stopAsked_ && stopAsked_()) throw StopRequested{0, true};
    }

private:
    EventPump& window_;
    std::function<bool()> stopAsked_;
};

class ConversionRun {
public:
    explicit ConversionRun(const ConversionRunServices& services)
        : s_(services),
          pump_(services.pump, services.stopAsked),
          bar_(services.observer.Progress()),
          trap_(QString::fromLatin1(kConversionRunLocation),
                [this](const QString& description, const QString& location, int label) {
                    if (entryErrors_ != nullptr) entryErrors_->append(description);
                    s_.observer.ReportError(description, location, label);
                }) {}

    void Run(bool& running);

private:
    void ConvertAll();
    void ConvertEntry(int i);
    // Label 158: the movie's path, checked before anything is drawn.
    // Empty when the entry cannot be converted.
    std::optional<QString> NameMovie(const QString& source, const ConversionOptions& options, EntryOutcome& outcome);

    const ConversionRunServices& s_;
    RunPump pump_;
    ProgressControl& bar_;
    QStringList* entryErrors_ = nullptr;
    ErrorTrap trap_;
    MovieNames movieNames_;
    // The run's presentations, as they were when it started.
    std::optional<RunPresentations> presentations_;
    bool playerUrlSaid_ = false;
    RunTally tally_;
    // The entry being converted, until its outcome is in the tally.
    QString inHand_;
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
    if (noFolder) trap_.Do(204, [&] { s_.observer.ShowMessage(QString::fromLatin1(kFolderMissingMessage)); });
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
    tally_.entries = count;
    try {
        for (int i = 1; i <= count; ++i) ConvertEntry(i);
        // A stop asked for during the last entry ends the run here, before
        // it could be taken for a finished one.
        pump_.Pump();
    } catch (const StopRequested& stop) {
        if (!stop.runOnly) throw;
        tally_.stopped = true;
        if (!inHand_.isEmpty()) {
            EntryOutcome stopped;
            stopped.source = inHand_;
            stopped.errors << QStringLiteral("stopped before its movie was made");
            tally_.outcomes << stopped;
        }
    }
    trap_.Do(192, [&] { s_.observer.SetBusy(false); });
    trap_.Do(194, [&] { bar_.SetValue(0); });
    trap_.Do(196, [&] { bar_.SetText(QStringLiteral("Progress Bar")); });
    trap_.Do(202, [&] { s_.observer.ShowSummary(SummarizeRun(tally_)); });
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
    inHand_ = source;
    trap_.Do(114, [&] { bar_.SetValue(static_cast<double>(i) / list.Count() * 100.0); });
    trap_.Do(116, [&] { bar_.SetText("Processing: " + FileNameOfPath(source)); });
    // Events run here: the options read next are those of this moment.
    trap_.Do(118, [&] { pump_.Pump(); });
    trap_.Do(120, [&] { outcome.moviePath = OutputStem(source); });
    const ConversionOptions options = s_.options();
    // A delay the movie cannot keep is refused before anything is opened;
    // the entry ends there, with that one report.
    std::optional<SlideDelay> delay;
    trap_.Do(166, [&] { delay = SlideDelay::Parse(options.delayText); });
    const std::optional<QString> moviePath = delay ? NameMovie(source, options, outcome) : std::nullopt;
    entryErrors_ = nullptr;
    if (moviePath) {
        // A stored player address that pages cannot use is said once a run,
        // before the first page that goes without it.
        const QString refused = RefusedPlayerUrlNotice(options.movie);
        if (!refused.isEmpty() && !playerUrlSaid_) {
            playerUrlSaid_ = true;
            s_.observer.Notice(refused);
        }
        // The two entries after it: LibreOffice exports one while the
        // slides of the other are drawn.
        QStringList next;
        for (int k = i + 1; k <= std::min(i + kEntriesAhead, list.Count()); ++k) next << list.Text(k);
        const PresentationJob job{source, *moviePath, *delay, options.slideWidth, options.movie, next};
        EntryObserver observer(s_.observer, list);
        EntryOutcome converted = ConvertPresentation(job, {s_.renderer, pump_, s_.programFolder}, observer);
        converted.index = i;
        converted.errors = outcome.errors + converted.errors;
        outcome = converted;
    }
    tally_.outcomes << outcome;
    inHand_.clear();
    s_.observer.EntryFinished(outcome);
}

std::optional<QString> ConversionRun::NameMovie(const QString& source, const ConversionOptions& options,
                                                EntryOutcome& outcome) {
    // The movie is named before anything is drawn: one that could not be
    // written, or would take the place of a presentation, fails the entry
    // before LibreOffice is troubled.
    QString moviePath = outcome.moviePath;
    const bool named = trap_.Do(158, [&] {
        const QString wanted = MoviePath(source, options.saveMode, options.outputFolder);
        moviePath = movieNames_.Claim(wanted);
        // Two entries of one run that would make the same movie: the later
        // one's new name is shown while it is made.
        if (moviePath != wanted)
            bar_.SetText("Processing: " + FileNameOfPath(source) + " as " + FileNameOfPath(moviePath));
        std::optional<RunPresentations> alone;
        const RunPresentations& presentations = presentations_ ? *presentations_ : alone.emplace(QStringList{source});
        CheckMovieTarget(moviePath, options.movie.writePage, presentations);
    });
    outcome.moviePath = moviePath;
    if (!named) return std::nullopt;
    return moviePath;
}

}  // namespace

void RunConversion(const ConversionRunServices& services, bool& running) { ConversionRun(services).Run(running); }

}  // namespace orvellis
