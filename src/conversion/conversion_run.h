#pragma once

#include "common/settings_catalogue.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace orvellis {

class EventPump;
class ListControl;
class ProgressControl;
class SlideRenderer;

// What the user chose for the movies, read anew for every entry so that a
// change made during a run applies from the next entry on.
struct ConversionOptions {
    QString delayText;  // seconds per slide, as typed
    SaveMode saveMode = SaveMode::ToFolder;
    QString outputFolder;
    int slideWidth = 0;  // pixels; 0 draws slides at 96 dots per inch of the page
    // The movie's path when the front end has chosen it (the command line
    // names every movie of a batch before its lanes start); else the run
    // names it from the options above.
    QString moviePath;
    // How the movie plays and whether a page is written beside it.
    MovieChoices movie;
};

// What one entry of a run came to.
struct EntryOutcome {
    int index = 0;            // 1-based position in the list
    QString source;           // the presentation
    QString moviePath;        // where the movie was to go
    int slideCount = 0;       // images handed to the encoder
    QStringList errors;       // descriptions of the steps that failed
    QStringList notices;      // what the user should know of a movie that was made all the same
    bool movieWritten = false;  // the encoder succeeded and the movie is there
};

// Who watches a run: the window shows the bar, the hourglass and its
// message boxes; a command line prints a line per file.
class ConversionObserver {
public:
    virtual ~ConversionObserver() = default;

    // The bar: its value and the text shown in it.
    virtual ProgressControl& Progress() = 0;
    // The busy sign, on from the first entry until the last has ended.
    virtual void SetBusy(bool busy) = 0;
    // A plain notice ("Done.", "No files added.", ...).
    virtual void ShowMessage(const QString& text) = 0;
    // A failed step: the "Application Error" report.
    virtual void ReportError(const QString& description, const QString& location, int label) = 0;
    // The encoder has been waited for a while; `counter` grows by one per
    // 100 ms poll (the number the bar shows).
    virtual void Waiting(int counter) { (void)counter; }
    // Something the user should know about this entry's movie, which is
    // made all the same (its slide times could not be read, say).
    virtual void Notice(const QString& text) { (void)text; }
    // Called after each entry.
    virtual void EntryFinished(const EntryOutcome& outcome) { (void)outcome; }
};

// Everything a run needs, built and owned by its front end.
struct ConversionServices {
    ListControl& entries;
    std::function<ConversionOptions()> options;
    ConversionObserver& observer;
    SlideRenderer& renderer;
    EventPump& pump;
    QString programFolder;  // where jpeg2swf lives
};

// The notice of a run whose output folder does not exist.
inline constexpr const char* kFolderMissingMessage = "Folder does not exist. Please select another folder.";

// The location text of the run's error reports.
inline constexpr const char* kConversionRunLocation = "in Quarnet2021/08/31.Form1.PushButton2_Click ";

// Converts every entry of the list, top to bottom: export the slides,
// encode the movie, clean up. `running` refuses a second run meanwhile.
// A stop of the program (StopRequested from the pump) passes through,
// after the entry's children are stopped and its scratch folder removed.
void RunConversion(const ConversionServices& services, bool& running);

}  // namespace orvellis
