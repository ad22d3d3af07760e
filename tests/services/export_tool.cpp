// Opens one presentation and saves its slides as images, the way the
// conversion run does; for benchmarks and for trying a file by hand.
//
//   presentation_export_tool PRESENTATION [SCRATCH_FOLDER]
//
// The images land in SCRATCH_FOLDER/temp/ (a new private folder under TEMP
// when none is given, printed on the first line).

#include "filelist/probes.h"
#include "platform/error.h"
#include "platform/filesystem.h"
#include "platform/event_pump.h"
#include "platform/presentation.h"
#include "platform/presentation_libreoffice.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() < 2 || arguments.size() > 3) {
        std::fprintf(stderr, "usage: presentation_export_tool PRESENTATION [SCRATCH_FOLDER]\n");
        return 2;
    }
    try {
        const QString scratch = arguments.size() == 3 ? arguments[2] : orvellis::MakeScratchFolder();
        orvellis::QtEventPump pump;
        orvellis::SofficeRenderer renderer;
        auto application = renderer.Open(arguments[1], scratch, pump);
        auto presentation = application->ActivePresentation();
        presentation->SaveAs(scratch + QStringLiteral("/temp.jpg"), orvellis::kSaveAsJpegImages, 0);
        presentation->Close();
        application->Quit();
        const int images = orvellis::ListFilesInFolder(scratch + QStringLiteral("/temp"), QStringLiteral("*.jpg")).UpperBound();
        std::printf("%s\n%d images\n", qPrintable(scratch), images);
        return 0;
    } catch (const orvellis::PlatformError& error) {
        std::fprintf(stderr, "%s\n", qPrintable(error.description()));
        return 1;
    }
}
