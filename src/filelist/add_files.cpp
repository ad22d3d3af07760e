#include "filelist/add_files.h"

#include "common/error_trap.h"
#include "filelist/file_list.h"
#include "filelist/folder_scan.h"
#include "filelist/probes.h"
#include "platform/controls.h"
#include "platform/error.h"
#include "platform/filesystem.h"

#include <exception>

namespace orvellis {
namespace {

constexpr int kLabelScan = 118;
constexpr int kLabelListFiles = 120;
constexpr int kLabelFileAttributeTest = 122;
constexpr int kLabelAppend = 124;

// A hidden file that carries nothing but the archive bit: the files that
// editors and the shell leave behind, never wanted in the list.
constexpr int kHiddenArchive = kAttrHidden | kAttrArchive;

// Runs a step under the trap, or quietly without one.
bool RunStep(ErrorTrap* trap, int label, const std::function<void()>& step) {
    if (trap != nullptr) return trap->Do(label, step);
    try {
        step();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// The attribute test. A trapped test that fails is reported and lets the
// guarded append run, as every trapped test does; without a trap a file
// that cannot be examined is left out.
bool PassesAttributeTest(ErrorTrap* trap, const QString& path) {
    const auto test = [&] { return GetFileAttributes(path) != kHiddenArchive; };
    if (trap != nullptr) return trap->Test(kLabelFileAttributeTest, test);
    try {
        return test();
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

QStringList PathsFromDialogResult(const QString& fileName) {
    if (fileName.isEmpty()) return {};
    const QStringList parts = fileName.split(QChar(u'\0'));
    if (parts.size() == 1) return parts;
    QStringList paths;
    paths.reserve(parts.size() - 1);
    for (qsizetype i = 1; i < parts.size(); ++i) paths.append(CollapsePathSlashes(parts[0] + u'/' + parts[i]));
    return paths;
}

void AddFilesFromDialogResult(ListControl& list, const QString& fileName) {
    for (const QString& path : PathsFromDialogResult(fileName)) AppendEntry(list, path);
}

void AddFilesOfFolder(ListControl& list, const QString& folder, const QString& pattern, ErrorTrap* trap) {
    // A listing that fails leaves this folder without names; it never
    // borrows the names of the folder before it.
    NameArray names;
    if (!RunStep(trap, kLabelListFiles, [&] { names = ListFilesInFolder(folder, pattern); })) return;
    for (int i = 1; i <= names.UpperBound(); ++i) {
        const QString& name = names[i];
        if (name.startsWith(u'~')) continue;
        const QString path = folder + u'/' + name;
        if (!IsExistingFile(path)) continue;
        if (!PassesAttributeTest(trap, path)) continue;
        RunStep(trap, kLabelAppend, [&] { AppendEntry(list, CollapsePathSlashes(path)); });
    }
}

void AddFolderTree(ListControl& list, const QString& folder, const QString& pattern, EventPump& pump,
                   const ErrorReporter& scanReport, ErrorTrap* trap) {
    QStringList folders{folder + u'/'};
    RunStep(trap, kLabelScan, [&] { GetSubDirectories2016(folders, true, pump, scanReport); });
    for (const QString& entry : folders) AddFilesOfFolder(list, entry.chopped(1), pattern, trap);
}

void AddDroppedPaths(ListControl& list, const QStringList& paths, EventPump& pump, const ErrorReporter& scanReport) {
    for (const QString& path : paths) {
        int attributes = 0;
        try {
            attributes = GetFileAttributes(path);
        } catch (const std::exception&) {
            // Gone between drag and drop, or out of reach: nothing to add.
            continue;
        }
        if ((attributes & kAttrDirectory) != 0) {
            AddFolderTree(list, path, QStringLiteral("*.*"), pump, scanReport);
        } else {
            AppendEntry(list, path);
        }
    }
}

}  // namespace orvellis
