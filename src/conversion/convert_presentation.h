#pragma once

#include "common/conversion_parameters.h"
#include "common/settings_catalogue.h"

#include <QString>
#include <QStringList>

namespace orvellis {

class EventPump;
class ProgressControl;
class SlideRenderer;

// One presentation and everything its movie is made with. The front end
// has read its parameters and named its movie (see MovieNames and
// CheckMovieTarget) before it hands the job over.
struct PresentationJob {
    QString source;
    QString moviePath;
    SlideDelay delay;
    int slideWidth = 0;  // pixels, as SlideWidth reads them; 0 for 96 dots per inch of the page
    MovieChoices movie;
    // The presentations converted after this one, in order (the next one
    // or two; none at the end): the renderer may start on them while this
    // one's slides are drawn and its movie is made.
    QStringList next;
};

// What one presentation came to.
struct EntryOutcome {
    int index = 0;              // 1-based position in the window's list (0 elsewhere)
    QString source;             // the presentation
    QString moviePath;          // where the movie was to go
    int slideCount = 0;         // images handed to the encoder
    QStringList errors;         // descriptions of the steps that failed
    QStringList notices;        // what the user should know of a movie that was made all the same
    bool movieWritten = false;  // the encoder succeeded and the movie is there
};

// Hears how one presentation goes: its failed steps, its notices and the
// wait for the encoder. Nothing else of the front end is needed.
class PresentationObserver {
public:
    virtual ~PresentationObserver() = default;
    // A failed step, with the report's location and the step's label; the
    // conversion goes on with the next step.
    virtual void StepFailed(const QString& description, const QString& location, int label) = 0;
    // Something the user should know about the movie, which is made all
    // the same (its slide times could not be read, say).
    virtual void Notice(const QString& text) { (void)text; }
    // The encoder has been waited for a while; `counter` grows by one per
    // 100 ms poll.
    virtual void Waiting(int counter) { (void)counter; }
    // While the slides are drawn, now and then: `drawn` of `total` (0 when
    // the file's own slide list cannot be read).
    virtual void Drawing(int drawn, int total) {
        (void)drawn;
        (void)total;
    }
    // The bar the wait for the encoder is shown on, and how many entries
    // its run has now; none without a window.
    struct WaitBar {
        ProgressControl* bar = nullptr;
        int entries = 1;
    };
    virtual WaitBar EncoderWaitBar() { return {}; }
};

// How far a presentation's drawing is, as a bar says it: "slide 21 of 80",
// or "slide 21" when the total is not known (0).
QString DrawingProgressText(int drawn, int total);

// What a conversion needs of its host, built and owned by the front end.
struct ConversionServices {
    SlideRenderer& renderer;
    EventPump& pump;        // events run on every wait; a stop of the program passes through it
    QString programFolder;  // where jpeg2swf lives
};

// The location text of a conversion's error reports.
inline constexpr const char* kConversionRunLocation = "in Quarnet2021/08/31.Form1.PushButton2_Click ";

// Makes the movie of one presentation: draw its slides, encode them, write
// the page beside the movie when asked, remove the images. Every step that
// fails is told to the observer and ends up in the outcome's errors; the
// scratch folder goes whatever happens. A stop of the program
// (StopRequested from the pump) passes through, after the presentation's
// children are stopped and its scratch folder removed.
EntryOutcome ConvertPresentation(const PresentationJob& job, const ConversionServices& services,
                                 PresentationObserver& observer);

// Why the movie of a job cannot go to `moviePath`, as the step that names
// it reports: it would replace a presentation of the run (`presentations`)
// or its page would, or its name is longer than its folder allows. Throws
// PlatformError then.
class RunPresentations;
void CheckMovieTarget(const QString& moviePath, bool writePage, const RunPresentations& presentations);

}  // namespace orvellis
