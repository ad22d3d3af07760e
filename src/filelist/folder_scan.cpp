#include "filelist/folder_scan.h"

#include "filelist/probes.h"
#include "platform/error.h"
#include "platform/event_pump.h"
#include "platform/filesystem.h"

#include <QSet>
#include <exception>

namespace orvellis {
namespace {

// Paths and names this long have always been out of the scan's reach.
constexpr int kPathLimit = 260;

// Folders the scan keeps out: hidden system folders and hidden system
// junctions. A root is looked into whatever its attribute word says.
constexpr int kHiddenSystemFolder = 22;
constexpr int kHiddenSystemJunction = 1046;

// Labels of the scan's steps, as its error reports name them.
enum ScanLabel : int {
    kLabelObtainFolder = 106,
    kLabelAttributeTest = 108,
    kLabelListSubFolders = 110,
    kLabelTakeSubFolder = 112,
    kLabelAppendFolder = 120,
};

bool IsScannable(const FolderInfo& folder) {
    return folder.isRoot || (folder.attributes != kHiddenSystemFolder && folder.attributes != kHiddenSystemJunction);
}

bool IsAcceptableName(const QString& name) {
    return CharacterCount(name) < kPathLimit && !HasUnsafeNameChar(name) && !name.contains(u'?') &&
           name != QLatin1String(".") && name != QLatin1String("..");
}

// Permission denied and path not found only mean the folder is out of
// reach: it leaves the list without a word to the user.
bool IsOutOfReach(const PlatformError& e) {
    return e.number() == kErrPermissionDenied || e.number() == kErrPathNotFound;
}

// What one scan works with besides the folders.
struct ScanContext {
    EventPump& pump;
    const ErrorReporter& report;
    QSet<QString> seen;

    void ReportOther(const QString& description, int label) const {
        if (report) report(description, QString::fromLatin1(kFolderScanLocation), label);
    }
};

// One level: examines `folders`, collects the level below, lets the
// deeper levels extend that, then appends the accepted ones. `seen` holds
// the identities of every real folder already taken, so links that lead
// back up (or to each other) cannot make the walk run away.
void ScanLevel(QStringList& folders, bool recurse, ScanContext& scan) {
    QSet<QString>& seen = scan.seen;
    QStringList newFolders;

    // The list only shrinks while this level is examined; walk a copy so a
    // removal does not disturb the walk.
    const QStringList given = folders;
    for (const QString& folder : given) {
        if (!FolderExists(folder)) continue;
        // Left in the list, but nothing below it is looked for.
        if (CharacterCount(folder) >= kPathLimit) continue;

        int label = kLabelObtainFolder;
        try {
            const FolderInfo info = GetFolder(folder);
            scan.pump.Pump();
            label = kLabelAttributeTest;
            if (!IsScannable(info)) continue;
            label = kLabelListSubFolders;
            const QStringList names = SubFolderNames(folder);
            label = kLabelTakeSubFolder;
            for (const QString& name : names) {
                scan.pump.Pump();
                if (!IsAcceptableName(name)) continue;
                const QString sub = folder + name + u'/';
                const QString identity = RealFolderIdentity(sub);
                if (!identity.isEmpty()) {
                    if (seen.contains(identity)) continue;
                    seen.insert(identity);
                }
                newFolders.append(sub);
            }
        } catch (const PlatformError& e) {
            if (IsOutOfReach(e)) {
                const qsizetype at = folders.indexOf(folder);
                if (at >= 0) folders.removeAt(at);
                continue;
            }
            // Without the folder's details there is nothing more to look at
            // in it; one report says so.
            scan.ReportOther(e.description(), label);
        } catch (const std::exception& e) {
            scan.ReportOther(QString::fromLocal8Bit(e.what()), label);
        }
    }

    if (recurse && !newFolders.isEmpty()) ScanLevel(newFolders, true, scan);

    for (const QString& folder : newFolders) {
        if (!FolderExists(folder)) continue;
        bool take = true;
        try {
            scan.pump.Pump();
            take = IsScannable(GetFolder(folder));
        } catch (const PlatformError& e) {
            // Gone or closed since it was found: like any other folder out of
            // reach it is simply not part of the result.
            if (IsOutOfReach(e)) continue;
            scan.ReportOther(e.description(), kLabelAppendFolder);
        } catch (const std::exception& e) {
            scan.ReportOther(QString::fromLocal8Bit(e.what()), kLabelAppendFolder);
        }
        if (take) folders.append(folder);
    }
}

}  // namespace

int CharacterCount(const QString& text) {
    int count = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) ++i;
        ++count;
    }
    return count;
}

bool HasUnsafeNameChar(const QString& name) {
    for (qsizetype i = 0; i < name.size(); ++i) {
        char32_t code = name[i].unicode();
        if (QChar::isHighSurrogate(code) && i + 1 < name.size() && QChar::isLowSurrogate(name[i + 1].unicode())) {
            code = QChar::surrogateToUcs4(name[i].unicode(), name[i + 1].unicode());
            ++i;
        } else if (code >= 0xDC80 && code <= 0xDCFF) {
            // A byte of a name that is not UTF-8 (see PathFromNative): judged
            // as the character it is in Latin-1.
            code -= 0xDC00;
        } else if (QChar::isSurrogate(code)) {
            code = 0xFFFD;
        }
        // U+FFFD is what a name decoded elsewhere than by us comes as: a
        // character the code page cannot represent, read as "?".
        if (code == 0xFFFD) return true;
        if (code < 32 || (code >= 127 && code <= 159) || code == 63) return true;
    }
    return false;
}

void GetSubDirectories2016(QStringList& folders, bool recurse, EventPump& pump, const ErrorReporter& report) {
    ScanContext scan{pump, report, {}};
    for (const QString& folder : folders) {
        const QString identity = RealFolderIdentity(folder);
        if (!identity.isEmpty()) scan.seen.insert(identity);
    }
    ScanLevel(folders, recurse, scan);
}

}  // namespace orvellis
