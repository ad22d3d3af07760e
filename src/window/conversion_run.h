#pragma once

#include "common/settings_catalogue.h"
#include "conversion/convert_presentation.h"
#include "platform/dialogs.h"

#include <QString>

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
    // How the movie plays and whether a page is written beside it.
    MovieChoices movie;
};

// Who watches a run: the window's bar, hourglass and message boxes.
class ConversionObserver {
public:
    virtual ~ConversionObserver() = default;

    // The bar: its value and the text shown in it.
    virtual ProgressControl& Progress() = 0;
    // The busy sign, on from the first entry until the last has ended.
    virtual void SetBusy(bool busy) = 0;
    // A plain notice ("No files added.", ...).
    virtual void ShowMessage(const QString& text) = 0;
    // The end of a run that converted: "Done." when every movie was made,
    // what failed and why otherwise.
    virtual void ShowSummary(const RunSummary& summary) = 0;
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

// Everything a run needs, built and owned by the window.
struct ConversionRunServices {
    ListControl& entries;
    std::function<ConversionOptions()> options;
    ConversionObserver& observer;
    SlideRenderer& renderer;
    EventPump& pump;
    QString programFolder;  // where jpeg2swf lives
    // Whether the user has asked to stop the run ("Stop", Escape): asked at
    // every point where events run, and the run ends there, its entry in
    // hand cleaned up as for a stop of the program.
    std::function<bool()> stopAsked;
};

// The notice of a run whose output folder does not exist.
inline constexpr const char* kFolderMissingMessage = "Folder does not exist. Please select another folder.";

// Converts every entry of the list, top to bottom, each through
// ConvertPresentation. `running` refuses a second run meanwhile. A stop of
// the program (StopRequested from the pump) passes through, after the
// entry's children are stopped and its scratch folder removed; a stop of the
// run (`stopAsked`) ends it the same way, then shows its summary.
//
// The run is not re-entrant but the window stays live: events run at label
// 118 of every entry, on every poll while the encoder runs and before each
// image is deleted, so other handlers (adding entries, the options) run in
// the middle of it and are read anew for the next entry.
void RunConversion(const ConversionRunServices& services, bool& running);

}  // namespace orvellis
