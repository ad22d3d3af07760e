// The conversion run. Every step carries the label its error report
// shows; a step that fails is reported and the run goes on with the next
// one, so one broken presentation never stops the rest of the list.

#include "conversion/conversion_run.h"

#include "app/error_trap.h"
#include "conversion/command_line.h"
#include "conversion/paths.h"
#include "conversion/run_and_wait.h"
#include "filelist/probes.h"
#include "platform/controls.h"
#include "platform/error.h"
#include "platform/filesystem.h"
#include "platform/presentation.h"

#include <QFileInfo>
#include <cmath>
#include <memory>

namespace orvellis {
namespace {



// The images of one entry, without those whose names begin with "~".
QStringList ImagePaths(const NameArray& names, const QString& folder) {
    QStringList paths;
    for (int k = 1; k <= names.UpperBound(); ++k) {
        if (!names[k].startsWith(u'~')) paths << folder + '/' + names[k];
    }
    return paths;
}

// The slide images folder may not exist when the export failed; that is
// an entry without images, not a failure of its own.
NameArray ListImages(const QString& folder) {
    if (folder.isEmpty() || !FolderExists(folder)) return NameArray();
    return ListFilesInFolder(folder, QStringLiteral("*.jpg"));
}

// The scratch folder of the entry being converted, for AbandonConversion.
QString& ActiveScratch() {
    static QString folder;
    return folder;
}

}  // namespace

void AbandonConversion() {
    if (!ActiveScratch().isEmpty()) RemoveScratchFolder(ActiveScratch());
    ActiveScratch().clear();
}

void RunConversion(ConversionHost& host) {
    ListControl& list = host.Entries();
    ProgressControl& bar = host.Progress();
    bool& running = host.RunningFlag();

    // The host decides how a failed step is reported (a window shows the
    // report; a terminal prints it), so the trap hands reports to it.
    QStringList* entryErrors = nullptr;
    ErrorTrap trap(kConversionRunLocation, [&](const QString& description, int label) {
        if (entryErrors != nullptr) entryErrors->append(description);
        host.ReportError(description, QString::fromLatin1(kConversionRunLocation), label);
    });

    if (trap.Test(100, [&] { return running; })) return;
    trap.Do(102, [&] { running = true; });

    bool noFiles = false;
    bool noFolder = false;
    if (trap.Test(104, [&] { return list.Count() == 0; })) {
        noFiles = true;
    } else if (trap.Test(106, [&] { return !FolderExists(host.OutputFolderText()) && !host.SaveBesideSource(); })) {
        noFolder = true;
    } else {
        trap.Do(108, [&] { host.SetPointer(kPointerHourglass); });
        int count = 0;
        trap.Do(110, [&] { count = list.Count(); });
        for (int i = 1; i <= count; ++i) {
            EntryOutcome outcome;
            outcome.index = i;
            entryErrors = &outcome.errors;

            QString source;
            trap.Do(112, [&] {
                if (i > list.Count()) throw PlatformError(35600, QStringLiteral("Index out of bounds"));
                source = list.Text(i);
            });
            outcome.source = source;
            trap.Do(114, [&] { bar.SetValue(static_cast<double>(i) / list.Count() * 100.0); });
            trap.Do(116, [&] { bar.SetText("Processing: " + FileNameOfPath(source)); });
            trap.Do(118, [&] { DoEvents(); });
            QString stem;
            trap.Do(120, [&] { stem = OutputStem(source); });

            // Each entry works in a private folder of its own, so images of
            // one entry can never end up in another's movie and nobody
            // else's files under TEMP are ever touched.
            QString scratch;
            std::unique_ptr<PresentationApplication> application;
            std::shared_ptr<Presentation> presentation;
            trap.Do(130, [&] {
                scratch = MakeScratchFolder();
                ActiveScratch() = scratch;
                application = OpenPresentation(source, scratch);
            });
            trap.Do(132, [&] {
                if (!application) throw PlatformError(91, QStringLiteral("Object variable or With block variable not set"));
                presentation = application->ActivePresentation();
            });
            const QString exportTarget = scratch + QStringLiteral("/temp.jpg");
            // No scratch folder, no images: never look anywhere else for them.
            const QString imageFolder = scratch.isEmpty() ? QString() : scratch + QStringLiteral("/temp");
            trap.Do(134, [&] {
                if (!presentation) throw PlatformError(91, QStringLiteral("Object variable or With block variable not set"));
                presentation->SaveAs(exportTarget, kSaveAsJpegImages, 0);
            });

            NameArray names;
            trap.Do(136, [&] { names = ListImages(imageFolder); });
            QStringList images;
            trap.Do(148, [&] { images = ImagePaths(names, imageFolder); });
            outcome.slideCount = static_cast<int>(images.size());

            QString moviePath = stem;
            trap.Do(158, [&] {
                moviePath = MoviePath(source, host.SaveToFolder(), host.SaveBesideSource(), host.OutputFolderText());
            });
            outcome.moviePath = moviePath;

            // Without a command line for this entry the encoder is not run:
            // running the last entry's command again would overwrite its movie.
            std::optional<EncoderCommand> command;
            trap.Do(166, [&] {
                command = BuildEncoderCommand(host.ProgramFolder(), RateText(host.DelayText()), images, moviePath);
            });
            if (command) {
                const bool encoded = trap.Do(168, [&] {
                    RunOutput output;
                    const int result = RunAndWait(command->program, command->arguments, 0, &bar, bar.Text(),
                                                  static_cast<int>(std::lround(bar.Value())), list.Count(), &output);
                    if (result != 0) {
                        QString message = output.text.trimmed();
                        if (message.isEmpty())
                            message = QStringLiteral("The encoder %1 failed (exit code %2).").arg(command->program).arg(result);
                        throw PlatformError(kErrInvalidArgument, message);
                    }
                    if (!QFileInfo(moviePath).isFile())
                        throw PlatformError(kErrFileNotFound,
                                            QStringLiteral("The encoder wrote no movie at %1").arg(moviePath));
                });
                outcome.movieWritten = encoded && QFileInfo(moviePath).isFile();
            }

            trap.Do(170, [&] {
                if (!presentation) throw PlatformError(91, QStringLiteral("Object variable or With block variable not set"));
                presentation->Close();
            });
            trap.Do(172, [&] {
                if (!application) throw PlatformError(91, QStringLiteral("Object variable or With block variable not set"));
                application->Quit();
            });
            trap.Do(174, [&] { presentation.reset(); });
            trap.Do(176, [&] { application.reset(); });

            NameArray leftovers;
            trap.Do(178, [&] { leftovers = ListImages(imageFolder); });
            for (int k = 1; k <= leftovers.UpperBound(); ++k) {
                trap.Do(182, [&] {
                    if (!leftovers[k].startsWith(u'~')) DeleteFileQuietly(imageFolder + '/' + leftovers[k]);
                });
            }
            if (!scratch.isEmpty()) RemoveScratchFolder(scratch);
            ActiveScratch().clear();

            entryErrors = nullptr;
            host.EntryFinished(outcome);
        }
        trap.Do(192, [&] { host.SetPointer(kPointerDefault); });
        trap.Do(194, [&] { bar.SetValue(0); });
        trap.Do(196, [&] { bar.SetText(QStringLiteral("Progress Bar")); });
        trap.Do(202, [&] { host.ShowMessage(QStringLiteral("Done.")); });
    }
    if (noFolder) trap.Do(204, [&] { host.ShowMessage(QStringLiteral("Folder does not exist. Please select another folder.")); });
    if (noFiles) trap.Do(206, [&] { host.ShowMessage(QStringLiteral("No files added.")); });
    trap.Do(208, [&] { running = false; });
}

}  // namespace orvellis
