#pragma once

#include <QByteArray>
#include <QString>

class QWidget;

namespace orvellis {

class Dialogs;
class EventPump;
class ListControl;
class SettingsStore;

// What the samples are recorded and loaded with.
struct SampleServices {
    SettingsStore& settings;
    Dialogs& dialogs;
    EventPump& pump;
    QString programFolder;  // Samples/ is beside the program
};

// The sample presentations shipped in Samples/ beside the program. Their
// paths are recorded, scrambled, in the setting "Snapshot"; the "Load
// Sample/Example Files" button adds the recorded files that still exist and
// are not listed yet. Every copy of the program (a build folder, an
// installation) shares the one settings file, so the record is taken again
// whenever it is not of the samples beside the program that runs.

// The fixed key of the scrambled record.
inline constexpr const char* kSnapshotKey = "quillbax";

// The question asked after loading the samples.
inline constexpr const char* kOpenSampleFolderQuestion =
    "Would you like this software to open the folder where these sample files are stored (so "
    "that you can view them before working with them)?";

// Longest text the scrambling handles, in bytes.
inline constexpr qsizetype kMaxScrambledLength = 32767;

// Adds each byte of the key in turn to the bytes of the text, wrapping
// past 255 back to 1; unscrambling subtracts. Texts whose bytes are 1 to
// 255 come back unchanged, the result is as long as the text, and it
// never holds a zero byte. Lets window events run once per byte. Throws
// PlatformError (overflow) for a text longer than kMaxScrambledLength.
QByteArray ScrambleText(const QByteArray& text, const QByteArray& key, EventPump& pump);
QByteArray UnscrambleText(const QByteArray& text, const QByteArray& key, EventPump& pump);

// Records the files of Samples/ in "Snapshot". A missing folder records
// nothing; a folder that cannot be read throws.
void RecordSampleFiles(const SampleServices& services);

// Whether "Snapshot" names exactly the files of Samples/ beside this
// program: not when it is empty, was taken by another copy of the program,
// or names files since gone or misses some since added. A folder that
// cannot be listed leaves a record as it is. Throws as unscrambling does.
bool SampleRecordIsCurrent(const SampleServices& services);

// Adds the recorded samples that exist and are not listed yet (a record
// that another copy running meanwhile took is taken again first), then
// asks whether to open the sample folder and opens it on Yes. Without
// sample files beside the program it says so instead of asking.
void LoadSampleFiles(ListControl& list, const SampleServices& services, QWidget* owner = nullptr);

}  // namespace orvellis
