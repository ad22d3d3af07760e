#include "filelist/browse_for_folder.h"

#include <exception>

namespace orvellis {

QString BrowseStartFolder;

namespace {

QString BeforeFirstNul(const QString& text) {
    const qsizetype nul = text.indexOf(QChar(u'\0'));
    return nul < 0 ? text : text.left(nul);
}

}  // namespace

QString BrowseForFolder(QWidget* owner, const QString& prompt, const QString& startFolder) {
    BrowseStartFolder = startFolder + QChar(u'\0');
    const QString picked = CurrentDialogs().PickFolder(owner, prompt, BrowseCallback);
    if (picked.isEmpty()) return {};
    return BeforeFirstNul(picked);
}

int BrowseCallback(FolderPicker& picker, int message, const QString& highlighted) {
    try {
        if (message == kPickerInitialised) {
            // An empty start folder, or one that is no folder, leaves the
            // picker on its own first choice.
            picker.SelectFolder(BeforeFirstNul(BrowseStartFolder));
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
