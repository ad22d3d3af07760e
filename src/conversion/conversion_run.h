#pragma once

#include <QString>
#include <QStringList>

namespace orvellis {

class ListControl;
class ProgressControl;

// What one entry of a run came to, for front ends that tell the user per
// file (the window shows its reports as they come; a command-line front end
// prints a line per file).
struct EntryOutcome {
    int index = 0;            // 1-based position in the list
    QString source;           // the presentation
    QString moviePath;        // where the movie was to go
    int slideCount = 0;       // images handed to the encoder
    QStringList errors;       // descriptions of the steps that failed
    bool movieWritten = false;  // the encoder succeeded and the movie is there
};

// Everything the conversion run reads and shows, so that the same run
// serves the main window and a front end without one.
class ConversionHost {
public:
    virtual ~ConversionHost() = default;

    virtual ListControl& Entries() = 0;
    virtual ProgressControl& Progress() = 0;
    virtual QString DelayText() const = 0;      // seconds per slide, as typed
    virtual QString OutputFolderText() const = 0;
    virtual bool SaveToFolder() const = 0;      // all movies into the output folder
    virtual bool SaveBesideSource() const = 0;  // each movie beside its source
    virtual int Pointer() const = 0;
    virtual void SetPointer(int pointer) = 0;
    virtual bool& RunningFlag() = 0;            // refuses a second run meanwhile
    virtual QString ProgramFolder() const = 0;  // where jpeg2swf lives

    // A plain notice ("Done.", "No files added.", ...).
    virtual void ShowMessage(const QString& text) = 0;
    // A failed step: the "Application Error" report.
    virtual void ReportError(const QString& description, const QString& location, int label) = 0;
    // Called after each entry.
    virtual void EntryFinished(const EntryOutcome& outcome) { (void)outcome; }
};

// The location text of the run's error reports.
inline constexpr const char* kConversionRunLocation = "in Quarnet2021/08/31.Form1.PushButton2_Click ";

// Converts every entry of the host's list, top to bottom: export the
// slides, encode the movie, clean up.
void RunConversion(ConversionHost& host);

// Removes the scratch folder of a run that is being abandoned because the
// program ends in the middle of it. Its processes are stopped separately.
void AbandonConversion();

}  // namespace orvellis
