// The window program: builds the services the window works with and owns
// them for the life of the program.

#include "common/application_title.h"
#include "common/settings_catalogue.h"
#include "common/settings_store.h"
#include "platform/dialogs_qt.h"
#include "platform/event_pump.h"
#include "platform/filesystem.h"
#include "platform/process.h"
#include "platform/settings.h"
#include "platform/stop_signals.h"
#include "rendering/resident_renderer.h"
#include "window/form1.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QTimer>

using namespace orvellis;

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    // LibreOffice, started from here, inherits how many files it may open:
    // a low soft limit set elsewhere need not stop it.
    RaiseOpenFileLimit();
    // Scratch folders of calls that were killed outright hold copies of
    // presentations: they go now.
    RemoveAbandonedScratchFolders();

    // SIGINT, SIGTERM and SIGHUP end the program through its normal path:
    // long work in progress unwinds at its next pump (its children stopped,
    // its scratch folder removed), then the event loop ends.
    StopSignals stopSignals;
    StopRequest stop;
    QSocketNotifier signalNotifier(stopSignals.ReadFd(), QSocketNotifier::Read);
    QObject::connect(&signalNotifier, &QSocketNotifier::activated, &app, [&] {
        if (stopSignals.Collect(stop)) QCoreApplication::exit(stop.ExitStatus());
    });

    QtEventPump pump(&stop, &stopSignals);
    QtDialogs dialogs;
    IniSettingsFile settingsFile(SettingsFilePath(kSettingsApplication));
    SettingsStore settings(settingsFile, [&dialogs](const QString& text) { ShowNotice(dialogs, text); });
    const OutsideContent outside = StoredOutsideContent(settings);
    ResidentRenderer renderer({.rendererProgram = ProgramFolder() + '/' + ResidentRenderer::kProgramName,
                               .deckMemoryLimitKiB = qint64{StoredMemoryLimit(settings)} * 1024,
                               .followLocalLinks = outside.links,
                               .useNetwork = outside.network,
                               .notice = [&dialogs](const QString& text) { ShowNotice(dialogs, text); }});
    const WindowServices services =
        WithSystemLookups({dialogs, settings, pump, renderer, stop, ProgramFolder(), {}, {}, {}});

    Form1 form(services);
    try {
        form.Form_Load();
    } catch (const StopRequested& stopped) {
        return stopped.ExitStatus();
    }
    if (form.EndRequested()) return 0;
    if (stopSignals.Collect(stop)) return stop.ExitStatus();
    form.show();
    // LibreOffice starts in the background as soon as the window is up, so
    // the first "Start Converting" finds it ready.
    QTimer::singleShot(0, &app, [&renderer] { renderer.Start(); });
    const int status = QApplication::exec();
    return stop.Requested() ? stop.ExitStatus() : status;
}
