#pragma once

#include <QString>

namespace orvellis {

class Dialogs;

// Small procedures that connect the program with its surroundings. The ones
// that need widgets (skin, home page, pointer pictures) are the window's.

// The message shown when the presentation application is missing.
inline constexpr const char* kPresentationMissingMessage =
    "PowerPoint is not installed on this computer. You need to have it installed to use this "
    "software without error.";

// True when the presentation application was found (`programPath`, from
// FindSofficeProgram, is not empty). When it was not, the user is told so
// under the application title and the answer is false: the caller ends the
// program before the window is ever shown.
bool EnsurePowerPointInstalled(Dialogs& dialogs, const QString& programPath);

// Special folder numbers the program asks for.
inline constexpr int kSpecialFolderDesktop = 0;

// The path of a special folder without a trailing "/", or "" when the
// system names none.
QString GetSpecialFolderPath(int folder);

// The desktop folder followed by "/". Throws PlatformError 5 (invalid
// argument) when there is no desktop folder.
QString GetDesktopFolder();
// The same rule for a given desktop path ("" when the system names none).
QString DesktopFolderFrom(const QString& desktopPath);

// True when the modification time of the path can be read.
bool FileExists(const QString& path);

// The application title made from a product name: the name without its
// last word, and without further words from the end while it is longer
// than 40 characters. A name without a space is its own title, and a name
// whose first word alone is longer than 40 characters keeps that word.
QString ApplicationTitleFor(const QString& productName);

// Gives the application the title made from the product name.
void SetApplicationTitle();

// The home page is opened on one start in a hundred. The draw, seeded from
// the seconds since midnight, gives 1 to 100; the page is due on a 7.
int DrawHomePageNumber(int secondsSinceMidnight);
bool HomePageDue(int secondsSinceMidnight);

// The maker's home page. None is configured, so nothing is ever opened;
// fill it in to have one start in a hundred open it.
inline constexpr const char* kHomePageAddress = "";

}  // namespace orvellis
