// The three ways of filling the list from the window: the file dialog,
// a whole folder tree, and files or folders dropped on the list.

#include "window/form1.h"

#include "platform/filesystem.h"

#include "common/application_title.h"
#include "common/error_trap.h"
#include "common/settings_catalogue.h"
#include "common/settings_store.h"
#include "filelist/add_files.h"
#include "filelist/browse_for_folder.h"
#include "filelist/common_dialog.h"
#include "filelist/file_list.h"
#include "platform/dialogs.h"
#include "platform/error.h"

#include <QMimeData>
#include <QUrl>

namespace orvellis {
namespace {

// The window's file-open dialog, with its design-time result capacity.
CommonDialog CommonDialog1;

constexpr int kAddFilesFlags = kCdlReadOnly | kCdlAllowMultiselect | kCdlExplorer | kCdlLongNames;

// The local files a drag carries, in the order the source gave them.
QStringList LocalFilesOf(const QMimeData* data) {
    QStringList paths;
    if (data == nullptr || !data->hasUrls()) return paths;
    // The path's bytes from its percent-encoded form: a name that is not
    // UTF-8 arrives as %E9 and the like, which decoding to text would lose.
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile())
            paths.append(PathFromNative(QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1())));
    }
    return paths;
}

}  // namespace

void Form1::PushButton1_Click() {
    ErrorTrap trap = Trap("in Quarnet2021/08/31.Form1.PushButton1_Click ");
    trap.Do(100, [&] { CommonDialog1.FileName = QString(); });
    trap.Do(102, [&] { CommonDialog1.Flags = kAddFilesFlags; });
    trap.Do(104,
            [&] { CommonDialog1.DialogTitle = QStringLiteral("Add File(s) - Hold Ctrl to select multiple files"); });
    trap.Do(106, [&] { CommonDialog1.Filter = QStringLiteral("PowerPoint Files (*.p*)|*.p*|All Files (*.*)|*.*|"); });

    try {
        CommonDialog1.ShowOpen(s_.dialogs, this);
    } catch (const PlatformError& e) {
        if (e.number() == kErrSelectionTooLarge) {
            ShowNotice(s_.dialogs,
                       QStringLiteral("You've selected too many files to add.") + "\r\r" +
                           QStringLiteral("Please try adding via the \"Add All\" button."),
                       this);
            return;
        }
        trap.Report(e.description(), 108);
    } catch (const std::exception& e) {
        trap.Report(QString::fromLocal8Bit(e.what()), 108);
    }

    QString fileName;
    trap.Do(110, [&] { fileName = CommonDialog1.FileName; });
    if (fileName.isEmpty()) return;
    for (const QString& path : PathsFromDialogResult(fileName)) {
        trap.Do(112, [&] { AppendEntry(*ListView1, path); });
    }
}

void Form1::PushButton3_Click() {
    ErrorTrap trap = Trap("in Quarnet2021/08/31.Form1.PushButton3_Click ");

    QString extension;
    trap.Do(100, [&] {
        extension = s_.dialogs.Input(
            this,
            QStringLiteral("Enter file extension to load:") + "\r\r" +
                QStringLiteral("(* for all files, txt for all txt files, doc for all doc files, etc.)"),
            ApplicationTitle(), s_.settings.Get(setting::kExtension, setting::kDefaultExtension));
    });
    if (!extension.isEmpty()) trap.Do(102, [&] { s_.settings.Save(setting::kExtension, extension); });
    if (extension.isEmpty()) return;

    QString lastFolder;
    trap.Do(104, [&] { lastFolder = s_.settings.Get(setting::kLastFolder, QString()); });
    QString folder;
    trap.Do(106,
            [&] { folder = BrowseForFolder(s_.dialogs, this, QStringLiteral("Please select folder:"), lastFolder); });
    if (folder.isEmpty()) return;
    trap.Do(108, [&] { s_.settings.Save(setting::kLastFolder, folder); });

    trap.Do(110, [&] { SetMousePointer(kPointerHourglass); });
    AddFolderTree(*ListView1, folder, QStringLiteral("*.") + extension, s_.pump, ReportInBox(s_.dialogs), &trap);
    trap.Do(130, [&] { SetMousePointer(kPointerDefault); });
}

bool Form1::ListView1_OLEDragOver(const QMimeData* data) { return !LocalFilesOf(data).isEmpty(); }

void Form1::ListView1_OLEDragDrop(const QMimeData* data) {
    AddDroppedPaths(*ListView1, LocalFilesOf(data), s_.pump, ReportInBox(s_.dialogs));
}

}  // namespace orvellis
