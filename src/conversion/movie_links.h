#pragma once

#include <QString>
#include <QStringList>

namespace orvellis {

// The links of a presentation's slides as its movie keeps them.
struct MovieLinks {
    // The links the movie follows, written for the encoder (its --links);
    // empty when there are none.
    QString encoderFile;
    // The addresses it does not follow (a file, a script, a relative path:
    // nothing a viewer's browser should be sent to), as the file gives them.
    QStringList refused;
};

// Reads the links the drawing kept beside the slides in `imageFolder`,
// keeps those a movie of `slideCount` slides can follow (web and mail
// addresses, jumps to one of its slides, next, previous, first and last)
// and writes them into `imageFolder` for the encoder. A drawing without
// links, or whose list cannot be read, has none.
MovieLinks PrepareMovieLinks(const QString& imageFolder, int slideCount);

// What is said, once per presentation, of the links it does not follow.
QString RefusedLinksNotice(const QString& source, const QStringList& refused);

}  // namespace orvellis
