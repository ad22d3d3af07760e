#pragma once

#include "common/conversion_parameters.h"

#include <QString>

#include <optional>

namespace orvellis {

class SettingsStore;

// Every key the program keeps in the settings store, with the default its
// readers supply. Both front ends read them from here, so the command
// line's defaults are always the window's.
namespace setting {
inline const QString kDelay = QStringLiteral("Delay");                      // seconds per slide, as typed
inline const QString kOutputFolder = QStringLiteral("Text2");               // the output folder box, as typed
inline const QString kSaveToFolder = QStringLiteral("Option1");             // "True"/"False"
inline const QString kSaveBesideSource = QStringLiteral("Option2");         // "True"/"False"
inline const QString kExtension = QStringLiteral("Extension");              // last extension of a folder add
inline const QString kLastFolder = QStringLiteral("LastFolder");            // last folder of a folder add
inline const QString kLastOutputFolder = QStringLiteral("LastFolderDot");   // last folder browsed to for output
inline const QString kSnapshot = QStringLiteral("Snapshot");                // record of the sample files
inline const QString kSlideWidth = QStringLiteral("SlideWidth");            // pixels; set by hand, no control
inline const QString kMaxMemory = QStringLiteral("MaxMemory");              // MB per renderer; set by hand, no control
inline const QString kAllowLinks = QStringLiteral("AllowLinks");            // "True"/"False"; set by hand, no control
inline const QString kAllowNetwork = QStringLiteral("AllowNetwork");        // "True"/"False"; set by hand, no control
inline const QString kManualAdvance = QStringLiteral("ManualAdvance");      // "True"/"False"; set by hand, no control
inline const QString kUseSlideTimings = QStringLiteral("UseSlideTimings");  // "True"/"False"; set by hand, no control
inline const QString kWritePage = QStringLiteral("WritePage");              // "True"/"False"; set by hand, no control
inline const QString kPlayTransitions = QStringLiteral("PlayTransitions");  // "True"/"False"; the slides' transitions
inline const QString kPlayerUrl = QStringLiteral("PlayerUrl");              // where pages load the player; set by hand

inline const QString kDefaultDelay = QStringLiteral("5");
inline const QString kDefaultSaveToFolder = QStringLiteral("1");
inline const QString kDefaultSaveBesideSource = QStringLiteral("0");
inline const QString kDefaultExtension = QStringLiteral("ppt");
}  // namespace setting

// Where the movies go, from the two save options. With neither selected
// (only when both stored options are false) the movie path is the source's
// stem itself, as the window has always done.
enum class SaveMode { ToFolder, BesideSource, BareStem };
SaveMode SaveModeOf(bool saveToFolder, bool saveBesideSource);

// The two save options as the window starts with them: the first set
// from its key, then the second, which clears the first when it is
// selected. A stored value that is no Boolean leaves that option as the
// window is drawn (the first one selected, the second not).
struct SaveOptions {
    bool saveToFolder = true;
    bool saveBesideSource = false;
    SaveMode Mode() const { return SaveModeOf(saveToFolder, saveBesideSource); }
};
SaveOptions StoredSaveOptions(const SettingsStore& store);

// The stored slide width; 0 when none is stored or the stored text is not
// a usable width.
SlideWidth StoredSlideWidth(const SettingsStore& store);

// How much memory LibreOffice may take for one presentation, in MB. One
// renderer takes about 260 MB before it opens anything, and the largest
// decks of the benchmarks peak at a few hundred more; 2 GB leaves them
// far room and still stops a crafted file long before the machine runs
// short.
inline constexpr int kSmallestMemoryLimit = 512;
inline constexpr int kLargestMemoryLimit = 1024 * 1024;
inline constexpr int kDefaultMemoryLimit = 2048;

// The memory limit a text asks for: the number for a whole number within
// the limits above, nothing for anything else.
std::optional<int> MemoryLimitOf(const QString& text);

// The stored memory limit; the default when none is stored or the stored
// text is not a usable limit.
int StoredMemoryLimit(const SettingsStore& store);

// What linked content in presentations may be read: files in the
// presentation's own folder and below (links), and web addresses as well
// (network, which implies links). Nothing unless a setting is true, read as
// the window's other Booleans are ("True", or a number other than 0).
struct OutsideContent {
    bool links = false;
    bool network = false;
};
OutsideContent StoredOutsideContent(const SettingsStore& store);

// How the movies play and are published, beyond the delay: every slide
// waiting for the viewer (manual), each slide keeping the presentation's own
// advance time where it sets one (slide timings), a web page written beside
// each movie that plays it (page), and where such pages load the player
// from (empty: a copy of the player put beside the movies).
struct MovieChoices {
    bool manualAdvance = false;
    bool useSlideTimings = false;
    bool writePage = false;
    QString playerUrl;
    // A stored address that pages could not load the player from, as
    // stored: not used, and said by a run that writes pages.
    QString refusedPlayerUrl;
    // The slides' own transitions play in the movie (false: every slide
    // comes on at once).
    bool playTransitions = true;
};
MovieChoices StoredMovieChoices(const SettingsStore& store);

// Whether pages can load the player from `url`: an http or https address,
// or an address relative to the page (a path on the same site). Anything
// else (a file, a script, data) would not load, or not from every page.
bool IsPlayerUrl(const QString& url);
// Why pages cannot load the player from `url`, in words; empty when they
// can.
QString PlayerUrlProblem(const QString& url);

// The stored delay text, "5" when none was ever stored.
QString StoredDelay(const SettingsStore& store);

// The stored output folder, or `defaultFolder` (the desktop followed by
// "/") when none was ever stored.
QString StoredOutputFolder(const SettingsStore& store, const QString& defaultFolder);

}  // namespace orvellis
