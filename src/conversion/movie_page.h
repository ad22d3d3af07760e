#pragma once

#include "common/settings_catalogue.h"

#include <QByteArray>
#include <QSize>
#include <QString>

#include <optional>

namespace orvellis {

// The web page that plays a movie in a browser: NAME.html beside NAME.swf,
// with the web build of the Ruffle player. The player's files are either
// copied once into a folder "ruffle" beside the movies, so the folder works
// as it is on any static web server and offline, or loaded from an address
// the user gives.

// The folder the player's files are kept in, beside the program and beside
// published movies.
inline constexpr const char* kPlayerFolderName = "ruffle";

// The player's folder beside movies whose "ruffle" folder is not the
// program's own copy: "ruffle-" and a tag of the player's bytes and of the
// user (see CopyTag), so that each user, and each version of the player,
// has one of their own. `playerFolder` is the program's copy. Throws
// PlatformError when it cannot be read.
QString OwnPlayerFolderName(const QString& playerFolder);

// What a page is written from.
struct PageRequest {
    QString moviePath;      // the movie, already written
    QString title;          // the presentation's name, shown as the page's title
    QString playerUrl;      // where the page loads the player from; empty: a copy beside the movie
    QString programFolder;  // holds the player's own copy in kPlayerFolderName
};

// The page's path for a movie: its name with ".html" for its extension.
QString PagePath(const QString& moviePath);

// Whether the file at `path` is a page this program wrote.
bool IsPageOfOurs(const QString& path);

// The stage of a movie from the start of its file (the header of an
// uncompressed SWF); nothing when the bytes are not one.
std::optional<QSize> MovieStageSize(const QByteArray& movieStart);

// A file name as a relative address: every byte outside the unreserved
// characters percent-encoded, the name's bytes kept as they are ("a b.swf"
// -> "a%20b.swf", a byte 0xE9 that is not UTF-8 -> "%E9").
QByteArray AddressOfName(const QString& fileName);

// The page's text: the movie (a relative address) in a player sized to its
// stage, scaled to fit the window without distortion and centred, playing at
// once, the keys going to it from the start, a plain link to the movie for
// browsers without JavaScript. `playerScript` is the address of the player's
// script.
QByteArray MoviePageText(const QString& title, const QString& movieFileName, QSize stage, const QString& playerScript);

// Writes the page beside the movie and, where the page uses the copied
// player, makes sure the folder beside it holds the program's own copy: a
// page loads only a folder of the user's own, not a link, that nobody else
// may write in, holding the program's player files and nothing else, byte
// for byte. A missing folder is made, one left incomplete by a stopped run
// completed; anything else in the place of "ruffle" is left as it is and
// the page uses OwnPlayerFolderName instead. An earlier page of ours is
// replaced; any other file of the page's name is left alone and the page
// refused. Throws PlatformError with the cause when the page cannot be
// written.
void WriteMoviePage(const PageRequest& request);

// What a run that writes pages says once about the stored player address
// it does not use (the PlayerUrl setting, when pages could not load the
// player from it): the address, why, and that the pages use the copy
// beside the movies. Empty when there is nothing to say.
QString RefusedPlayerUrlNotice(const MovieChoices& choices);

}  // namespace orvellis
