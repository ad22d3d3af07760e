// Start-up and shutdown of the main window.

#include "common/application_title.h"
#include "common/environment.h"
#include "common/error_trap.h"
#include "common/settings_catalogue.h"
#include "common/settings_store.h"
#include "filelist/probes.h"
#include "platform/settings.h"
#include "platform/stop_signals.h"
#include "window/environment_qt.h"
#include "window/form1.h"
#include "window/samples.h"

#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QIcon>

// The icon lives in a resource of a static library: nothing else refers to
// it, so it has to be pulled in by name.
static void InitWindowResources() { Q_INIT_RESOURCE(orvellis); }

namespace orvellis {
namespace {

constexpr int kFileListColumnTwips = 7000;

QIcon ProgramIcon() {
    InitWindowResources();
    QIcon icon;
    icon.addFile(QStringLiteral(":/icons/orvellis-32.png"));
    icon.addFile(QStringLiteral(":/icons/orvellis.png"));
    return icon;
}

}  // namespace

void Form1::Form_Load() {
    ErrorTrap trap = Trap("in Quarnet2021/08/31.Form1.Form_Load ");
    SettingsStore& settings = s_.settings;
    // Taken again whenever it is not of the samples beside this program:
    // another copy of it (a build folder, an installation) shares these
    // settings.
    const auto snapshotIsStale = [&] { return !SampleRecordIsCurrent(Samples()); };

    trap.Do(100, [&] { ApplySkin(this, s_.programFolder); });
    trap.Do(102, [&] { setWindowTitle(QString::fromLatin1(kProductName)); });
    trap.Do(102, [&] { setWindowIcon(ProgramIcon()); });
    trap.Do(102, [&] { SetApplicationTitle(); });

    // Without the hand cursor file the buttons keep the default pointer.
    const QString handCursor = s_.programFolder + QStringLiteral("/HAND-M.CUR");
    if (trap.Test(104, [&] { return FileExists(handCursor); }))
        trap.Do(106, [&] { SetMouseIcon(LoadPointerPicture(handCursor), true); });

    trap.Do(108, [&] { MaybeOpenHomePage(); });

    // The sample record is taken while it is stale. A second look catches
    // a first attempt that failed.
    if (trap.Test(110, snapshotIsStale)) trap.Do(110, [&] { RecordSampleFiles(Samples()); });
    if (trap.Test(130, snapshotIsStale)) trap.Do(130, [&] { RecordSampleFiles(Samples()); });

    trap.Do(132, [&] { ListView1->setHeaderLabels({QStringLiteral("MS PowerPoint File(s)")}); });
    trap.Do(134, [&] { ListView1->setColumnWidth(0, TwipsToPixels(kFileListColumnTwips)); });

    // Restoring the controls raises their change handlers, which write the
    // same values back.
    trap.Do(136, [&] { Text1->setText(settings.Get(setting::kDelay, setting::kDefaultDelay)); });
    trap.Do(138, [&] {
        // Movies go to the desktop the user's session names until another
        // folder is chosen; where that folder does not exist (a fresh
        // account, a server), to the home folder instead: nothing is made
        // that the user did not ask for, and the box shows where they go.
        QString folder = s_.desktopFolder();
        if (!FolderExists(folder)) folder = QDir::homePath() + u'/';
        Text2->setText(settings.Get(setting::kOutputFolder, folder));
    });
    // A stored value that is no Boolean leaves the button as drawn.
    trap.Do(140, [&] {
        SetOptionValue(Option1, ToBoolean(settings.Get(setting::kSaveToFolder, setting::kDefaultSaveToFolder)));
    });
    trap.Do(142, [&] {
        SetOptionValue(Option2, ToBoolean(settings.Get(setting::kSaveBesideSource, setting::kDefaultSaveBesideSource)));
    });

    if (trap.Test(144, [&] { return Option1->isChecked(); }))
        trap.Do(146, [&] { Frame4->setEnabled(true); });
    else
        trap.Do(148, [&] { Frame4->setEnabled(false); });

    // Line 150 switched the window from twips to pixels; Qt measures in
    // pixels throughout, so there is nothing to switch.

    trap.Do(152, [&] {
        if (!EnsurePowerPointInstalled(s_.dialogs, s_.presentationProgram())) endRequested_ = true;
    });
}

void Form1::Form_Unload() {
    // A run or a folder scan lets window events through from inside its own
    // loop, so this can come in the middle of one. It is asked to stop: at
    // its next pump it unwinds, stopping its children and removing its
    // scratch folder on the way, and the program ends.
    if (ConversionRunning || MousePointer() == kPointerHourglass) s_.stop.Request(0);
    QApplication::exit(0);
}

}  // namespace orvellis
