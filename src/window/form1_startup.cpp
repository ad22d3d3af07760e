// Start-up and shutdown of the main window.

#include "app/application_title.h"
#include "app/environment.h"
#include "app/environment_qt.h"
#include "app/error_trap.h"
#include "platform/process.h"
#include "platform/settings.h"
#include "window/form1.h"
#include "window/samples.h"

#include <QApplication>
#include <QHeaderView>
#include <QIcon>

// The icon lives in a resource of a static library: nothing else refers to
// it, so it has to be pulled in by name.
static void InitWindowResources() { Q_INIT_RESOURCE(orvellis); }

namespace orvellis {
namespace {

const QString kFormLoadLocation = QStringLiteral("in Quarnet2021/08/31.Form1.Form_Load ");
constexpr int kFileListColumnTwips = 7000;

QIcon ProgramIcon() {
    InitWindowResources();
    QIcon icon;
    icon.addFile(QStringLiteral(":/icons/orvellis-32.png"));
    icon.addFile(QStringLiteral(":/icons/orvellis.png"));
    return icon;
}

bool SnapshotIsEmpty() { return GetAppSettingBytes(QStringLiteral("Snapshot"), QByteArray()).isEmpty(); }

}  // namespace

void Form1::Form_Load() {
    ErrorTrap trap{kFormLoadLocation};

    trap.Do(100, [&] { ApplySkin(this); });
    trap.Do(102, [&] { setWindowTitle(QString::fromLatin1(kProductName)); });
    trap.Do(102, [&] { setWindowIcon(ProgramIcon()); });
    trap.Do(102, [&] { SetApplicationTitle(); });

    // Without the hand cursor file the buttons keep the default pointer.
    const QString handCursor = orvellis::ProgramFolder() + QStringLiteral("/HAND-M.CUR");
    if (trap.Test(104, [&] { return FileExists(handCursor); }))
        trap.Do(106, [&] { SetMouseIcon(LoadPointerPicture(handCursor), true); });

    trap.Do(108, [&] { MaybeOpenHomePage(); });

    // The sample record is taken while it is empty. A second look catches
    // a first attempt that failed.
    if (trap.Test(110, [&] { return SnapshotIsEmpty(); })) trap.Do(110, [&] { RecordSampleFiles(); });
    if (trap.Test(130, [&] { return SnapshotIsEmpty(); })) trap.Do(130, [&] { RecordSampleFiles(); });

    trap.Do(132, [&] { ListView1->setHeaderLabels({QStringLiteral("MS PowerPoint File(s)")}); });
    trap.Do(134, [&] {
        ListView1->setColumnWidth(0, TwipsToPixels(kFileListColumnTwips));
    });

    // Restoring the controls raises their change handlers, which write the
    // same values back.
    trap.Do(136, [&] { Text1->setText(GetAppSetting(QStringLiteral("Delay"), QStringLiteral("5"))); });
    trap.Do(138, [&] {
        const QString desktop = GetDesktopFolder();
        Text2->setText(GetAppSetting(QStringLiteral("Text2"), desktop));
    });
    // A stored value that is no Boolean leaves the button as drawn.
    trap.Do(140, [&] { SetOptionValue(Option1, ToBoolean(GetAppSetting(QStringLiteral("Option1"), "1"))); });
    trap.Do(142, [&] { SetOptionValue(Option2, ToBoolean(GetAppSetting(QStringLiteral("Option2"), "0"))); });

    if (trap.Test(144, [&] { return Option1->isChecked(); }))
        trap.Do(146, [&] { Frame4->setEnabled(true); });
    else
        trap.Do(148, [&] { Frame4->setEnabled(false); });

    // Line 150 switched the window from twips to pixels; Qt measures in
    // pixels throughout, so there is nothing to switch.

    trap.Do(152, [&] {
        if (!EnsurePowerPointInstalled()) endRequested_ = true;
    });
}

void Form1::Form_Unload() {
    // The encoder of a run in progress must not outlive the window.
    KillAllChildren();
    AbandonConversion();
    // A run or a folder scan lets window events through from inside its own
    // loop. Returning to it would let it carry on with the window gone, so
    // the program ends here and now.
    if (ConversionRunning || MousePointer() == kPointerHourglass) EndProgramNow();
    QApplication::exit(0);
}

}  // namespace orvellis
