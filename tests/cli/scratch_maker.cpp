// A maker of a scratch folder, for the tests of what a later call does with
// the folders of calls that were killed: makes one the program's way
// (MakeScratchFolder, in TEMP, with the prefix given or "orvellis-"), puts
// a copy of a presentation in it as a conversion does, says the folder's
// path on a line of its own, and waits until it is killed.
//
//   scratch-maker [PREFIX]

#include "platform/error.h"
#include "platform/filesystem.h"

#include <QDir>
#include <QFile>

#include <cstdio>

#include <unistd.h>

int main(int argc, char** argv) {
    using namespace orvellis;
    const QString prefix = argc > 1 ? QString::fromUtf8(argv[1]) : QStringLiteral("orvellis-");
    QString folder;
    try {
        folder = MakeScratchFolder(prefix);
    } catch (const PlatformError& error) {
        std::fprintf(stderr, "scratch-maker: %s\n", qPrintable(error.description()));
        return 1;
    }
    QDir(folder).mkdir(QStringLiteral("source"));
    QFile deck(folder + QStringLiteral("/source/deck.pptx"));
    if (!deck.open(QIODevice::WriteOnly) || deck.write("pages 2\n") != 8) return 1;
    deck.close();
    std::printf("%s\n", folder.toUtf8().constData());
    std::fflush(stdout);
    for (;;) ::pause();
}
