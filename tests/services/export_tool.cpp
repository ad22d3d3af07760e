// Opens one presentation and saves its slides as images, the way the
// conversion run does; for benchmarks and for trying a file by hand.
//
//   presentation_export_tool [--resident] PRESENTATION [SCRATCH_FOLDER]
//
// --resident uses the renderer that keeps LibreOffice running
// (orvellis-renderer beside the program, in the build's bin/), else one
// soffice for the presentation. The images land in SCRATCH_FOLDER/temp/ (a
// new private folder under TEMP when none is given, printed on the first
// line).

#include "filelist/probes.h"
#include "platform/error.h"
#include "platform/event_pump.h"
#include "platform/filesystem.h"
#include "rendering/presentation.h"
#include "rendering/resident_renderer.h"
#include "rendering/soffice_renderer.h"

#include <QCoreApplication>

#include <cstdio>
#include <memory>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList arguments = app.arguments();
    arguments.removeFirst();
    const bool resident = !arguments.isEmpty() && arguments.first() == QStringLiteral("--resident");
    if (resident) arguments.removeFirst();
    if (arguments.isEmpty() || arguments.size() > 2) {
        std::fprintf(stderr, "usage: presentation_export_tool [--resident] PRESENTATION [SCRATCH_FOLDER]\n");
        return 2;
    }
    try {
        const QString scratch = arguments.size() == 2 ? arguments[1] : orvellis::MakeScratchFolder();
        orvellis::QtEventPump pump;
        std::unique_ptr<orvellis::SlideRenderer> renderer;
        if (resident)
            renderer = std::make_unique<orvellis::ResidentRenderer>(
                orvellis::ResidentRenderer::Settings{.rendererProgram = QStringLiteral(ORVELLIS_PROGRAM_DIR "/") +
                                                                        orvellis::ResidentRenderer::kProgramName});
        else
            renderer = std::make_unique<orvellis::SofficeRenderer>();
        auto application = renderer->Open(arguments[0], scratch, 0, pump);
        auto presentation = application->ActivePresentation();
        presentation->SaveAs(scratch + QStringLiteral("/temp.jpg"), orvellis::kSaveAsJpegImages, 0);
        presentation->Close();
        application->Quit();
        const int images =
            orvellis::ListFilesInFolder(scratch + QStringLiteral("/temp"), QStringLiteral("*.jpg")).UpperBound();
        std::printf("%s\n%d images\n", qPrintable(scratch), images);
        return 0;
    } catch (const orvellis::PlatformError& error) {
        std::fprintf(stderr, "%s\n", qPrintable(error.description()));
        return 1;
    }
}
