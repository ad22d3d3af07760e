#pragma once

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

// What a page is written from.
struct PageRequest {
    QString moviePath;      // the movie, already written
    QString title;          // the presentation's name, shown as the page's title
    QString playerUrl;      // where the page loads the player from; empty: a copy beside the movie
    QString programFolder;  // holds the player's own copy in kPlayerFolderName
};

// The page's path for a movie: its name with ".html" for its extension.
QString PagePath(const QString& moviePath);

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
// player, copies the player's files into the folder beside it unless they
// are there. An earlier page of ours is replaced; any other file of the
// page's name is left alone and the page refused. Throws PlatformError with
// the cause when the page cannot be written.
void WriteMoviePage(const PageRequest& request);

}  // namespace orvellis
