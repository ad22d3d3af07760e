#pragma once

#include <QString>

#include <optional>

namespace orvellis {

// Where the renderer service of this user listens: a socket and its lock
// file in a private folder of the user's runtime folder ($XDG_RUNTIME_DIR,
// or a private folder of the user's in the temporary folder when that is
// not set).
//
// A service serves calls of one build of the program in one environment:
// the programs' files and the variables LibreOffice, fontconfig and the
// program read (home, XDG folders, temporary folder, locale, PATH) are part
// of its name. A call of another build, or with another home, finds a
// service of its own instead of one that would draw with other fonts or
// another profile.
struct ServiceAddress {
    QString folder;
    QString socket;
    // Held (flock) by the running service for its whole life, holding its
    // process number: whoever holds it is the service at `socket`.
    QString lock;
};

// The address for a service running `serviceProgram` and its renderers
// `rendererProgram`. Nothing, with `problem` set, when the folder is not a
// private one of this user's (someone else's, a link planted in its place)
// or the socket's name would be too long.
std::optional<ServiceAddress> ServiceAddressFor(const QString& serviceProgram, const QString& rendererProgram,
                                                QString* problem);

}  // namespace orvellis
