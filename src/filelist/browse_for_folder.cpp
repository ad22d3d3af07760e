#include "filelist/browse_for_folder.h"

#include <exception>

namespace orvellis {

namespace {

QString BeforeFirstNul(const QString& text) {
    const qsizetype nul = text.indexOf(QChar(u'\0'));
    return nul < 0 ? text : text.left(nul);
}

}  // namespace

QString BrowseForFolder(Dialogs& dialogs, QWidget* owner, const QString& prompt, const QString& startFolder) {
    const QString start = startFolder + QChar(u'\0');
    const QString picked =
        dialogs.PickFolder(owner, prompt, [start](FolderPicker& picker, int message, const QString& highlighted) {
            return BrowseCallback(picker, message, highlighted, start);
        });
    if (picked.isEmpty()) return {};
    return BeforeFirstNul(picked);
}

int BrowseCallback(FolderPicker& picker, int message, const QString& highlighted, const QString& startFolder) {
    try {
        if (message == kPickerInitialised) {
            // An empty start folder, or one that is no folder, leaves the
            // picker on its own first choice.
            picker.SelectFolder(BeforeFirstNul(startFolder));
        } else if (message == kPickerSelectionChanged) {
            // The picker has no status line, so this shows nothing; it keeps
            // the highlighted path at hand for pickers that have one.
            if (!highlighted.isEmpty()) picker.SetStatusText(highlighted);
        }
    } catch (const std::exception&) {
        // Whatever goes wrong here must not take the picker down.
    }
    return 0;
}

}  // namespace orvellis
