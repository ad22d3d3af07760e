// The breadth-first folder scan on real trees.

#include "addfiles_support.h"

#include "common/error_trap.h"
#include "filelist/add_files.h"
#include "filelist/folder_scan.h"
#include "platform/error.h"
#include "platform/filesystem.h"
#include "support/scripted_dialogs.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace orvellis {
namespace {

using testing::MemoryList;
using testing::RunUnprivileged;
using testing::ScanServices;
using testing::Tree;

QStringList Scan(const QString& folder, ScanServices* scan = nullptr) {
    ScanServices own;
    ScanServices& s = scan != nullptr ? *scan : own;
    QStringList folders{folder + u'/'};
    GetSubDirectories2016(folders, true, s.pump, s.report);
    return folders;
}

// The scan's result with the tree's root replaced by "P".
QStringList ScanRelative(const Tree& tree, ScanServices* scan = nullptr) {
    QStringList out;
    for (const QString& f : Scan(tree.root(), scan)) out << "P" + f.mid(tree.root().size());
    return out;
}

TEST(FolderScan, LevelByLevelInListingOrder) {
    Tree tree;
    for (const char* f : {"B", "A", "A/A1", "B/B1", "A/A1/deep", "A/A2", "B/B10", "B/B2"}) tree.Folder(f);
    tree.File("A/file.txt");
    EXPECT_EQ(ScanRelative(tree), QStringList({"P/", "P/A/", "P/B/", "P/A/A1/", "P/A/A2/", "P/B/B1/", "P/B/B2/",
                                               "P/B/B10/", "P/A/A1/deep/"}));
}

TEST(FolderScan, FolderWithoutSubfoldersGivesItselfOnly) {
    Tree tree;
    tree.File("only.txt");
    EXPECT_EQ(ScanRelative(tree), QStringList({"P/"}));
}

TEST(FolderScan, HiddenFolderIsKeptAndDescended) {
    Tree tree;
    tree.Folder(".hidden");
    tree.Folder(".hidden/inner");
    EXPECT_EQ(ScanRelative(tree), QStringList({"P/", "P/.hidden/", "P/.hidden/inner/"}));
}

TEST(FolderScan, UnsafeNamesAreLeftOutWithEverythingBelow) {
    Tree tree;
    // "half\xe2\x82" is not UTF-8; read as Latin-1 its last byte is a C1 control.
    const QByteArray unsafe[] = {"ctl\x01",       "tab\there", "del\x7f",      "c1\xc2\x85",
                                 "c1end\xc2\x9f", "what?",     "half\xe2\x82", "new\nline"};
    for (const QByteArray& name : unsafe) {
        tree.Folder(name);
        tree.Folder(name + "/below");
        tree.File(name + "/below/talk.ppt");
    }
    // Characters from 160 up are fine, also far beyond the 16-bit range, and
    // so is a name that is not UTF-8 whose bytes are such characters in
    // Latin-1 (0xFF is "\xc3\xbf"); that one keeps what is below it.
    for (const char* name : {"caf\xc3\xa9", "nbsp\xc2\xa0", "\xe6\x97\xa5\xe6\x9c\xac", "emoji\xf0\x9f\x99\x82",
                             "-dash", "q\"uote", "$HOME", "`id`"}) {
        tree.Folder(name);
    }
    tree.Folder("bad\xff");
    tree.Folder("bad\xff/below");
    tree.File("bad\xff/below/talk.ppt");
    const QStringList result = ScanRelative(tree);
    EXPECT_EQ(result.size(), 11) << result.join(" | ").toStdString();
    for (const QString& f : result)
        EXPECT_FALSE(f.contains("below") && !f.startsWith(PathFromNative("P/bad\xff/"))) << f.toStdString();
    EXPECT_TRUE(result.contains(PathFromNative("P/bad\xff/below/")));
    EXPECT_TRUE(result.contains(QString::fromUtf8("P/caf\xc3\xa9/")));
    EXPECT_TRUE(result.contains(QString::fromUtf8("P/emoji\xf0\x9f\x99\x82/")));
    EXPECT_TRUE(result.contains("P/`id`/"));

    MemoryList list;
    ScanServices scan;
    AddFolderTree(list, tree.root(), "*.*", scan.pump, scan.report);
    EXPECT_EQ(list.entries(), QStringList{PathFromNative(tree.Native("bad\xff/below/talk.ppt"))});
}

TEST(FolderScan, UnsafeCharacterTable) {
    const struct {
        QString name;
        bool unsafe;
    } cases[] = {
        {"", false},
        {"plain", false},
        {"sp ace", false},
        {"~tilde", false},
        {QString(QChar(31)), true},
        {QString(QChar(32)), false},
        {"a?b", true},
        {QString(QChar(126)), false},
        {QString(QChar(127)), true},
        {QString(QChar(159)), true},
        {QString(QChar(160)), false},
        {QString(QChar(0x7fff)), false},
        {QString(QChar(0x8000)), false},
        {QString(QChar(QChar::ReplacementCharacter)), true},
        {QString(QChar(0xD800)), true},                  // a broken surrogate is no character
        {QString::fromUtf8("\xf0\x9f\x9a\x80"), false},  // a pair is one character
        // Bytes of a name that is not UTF-8, judged as Latin-1.
        {PathFromNative("\xe9t\xe9"), false},
        {PathFromNative("a\x85"), true},
        {PathFromNative("\x9f"), true},
    };
    for (const auto& c : cases) EXPECT_EQ(HasUnsafeNameChar(c.name), c.unsafe) << c.name.toStdString();
}

TEST(FolderScan, PathsFrom260CharactersOnAreKeptButNotDescended) {
    Tree tree;
    const QString at259 = testing::MakeFolderOfLength(tree, 259, 'a');
    const QString at260 = testing::MakeFolderOfLength(tree, 260, 'b');
    ASSERT_EQ(CharacterCount(at259), 259);
    ASSERT_EQ(CharacterCount(at260), 260);
    for (const QString& f : {at259, at260}) {
        tree.Folder((f.mid(tree.root().size() + 1) + "child").toUtf8());
        tree.Folder((f.mid(tree.root().size() + 1) + "child/grand").toUtf8());
    }
    const QStringList result = Scan(tree.root());
    EXPECT_TRUE(result.contains(at259));
    EXPECT_TRUE(result.contains(at259 + "child/"));         // found from a 259-character folder,
    EXPECT_FALSE(result.contains(at259 + "child/grand/"));  // but itself too long to look into
    EXPECT_TRUE(result.contains(at260));
    EXPECT_FALSE(result.contains(at260 + "child/"));
}

TEST(FolderScan, LinksNeverLeadTheScanInCircles) {
    Tree tree;
    tree.Folder("A");
    tree.Folder("B");
    tree.Folder("B/B1");
    tree.Link("..", "A/up");         // back to the chosen folder
    tree.Link("../..", "B/B1/top");  // two levels up
    tree.Link(".", "B/self");
    tree.Link("y", "x");  // two links pointing at each other
    tree.Link("x", "y");
    tree.Link("B", "toB");  // a second way into B
    const QStringList result = ScanRelative(tree);
    EXPECT_EQ(result, QStringList({"P/", "P/A/", "P/B/", "P/B/B1/"})) << result.join(" | ").toStdString();
}

TEST(FolderScan, LinkedFolderElsewhereIsScannedOnce) {
    Tree tree;
    Tree other;
    other.Folder("O1");
    other.Link(tree.root().toUtf8(), "O1/back");  // leads back into the chosen tree
    tree.Folder("A");
    tree.Link(other.root().toUtf8(), "out");
    tree.Link(other.root().toUtf8(), "A/out2");
    tree.Link("../out", "A/out3");
    const QStringList result = ScanRelative(tree);
    EXPECT_EQ(result, QStringList({"P/", "P/A/", "P/out/", "P/out/O1/"})) << result.join(" | ").toStdString();
}

TEST(FolderScan, FolderThatVanishesWhileScannedIsRemovedAndSiblingsStay) {
    Tree tree;
    for (const char* f : {"A", "B", "C", "A/A1", "B/B1", "C/C1"}) tree.Folder(f);
    tree.File("B/B1/lost.ppt");
    // Event points, in order: after obtaining P; before A, B, C; after
    // obtaining A; before A1; after obtaining B. B goes away right there,
    // after it was examined and before its subfolders are listed.
    int calls = 0;
    ScanServices scan;
    scan.pump.hook = ([&] {
        if (++calls == 7) {
            ASSERT_EQ(std::rename(tree.Path("B").toUtf8(), tree.Path("gone").toUtf8()), 0);
        }
    });
    testing::ScriptedDialogs& dialogs = scan.dialogs;
    EXPECT_EQ(ScanRelative(tree, &scan), QStringList({"P/", "P/A/", "P/C/", "P/A/A1/", "P/C/C1/"}))
        << "calls " << calls;
    EXPECT_TRUE(dialogs.shown.empty()) << "a folder out of reach is no error to report";
}

TEST(FolderScan, EventsRunAfterEachFolderBeforeEachSubfolderAndBeforeEachAppend) {
    Tree tree;
    for (const char* f : {"A", "B", "A/A1"}) tree.Folder(f);
    int calls = 0;
    ScanServices scan;
    scan.pump.hook = ([&] { ++calls; });
    Scan(tree.root(), &scan);
    // Examined P, A, B, A1 (4); subfolders looked at A, B, A1 (3);
    // appended A1 at its own level, then A, B and A1 again a level up (4).
    EXPECT_EQ(calls, 11);
}

TEST(FolderScan, UnreadableSubfolderIsRemovedWhileParentAndSiblingsStay) {
    Tree tree;
    tree.OpenToEveryone();
    for (const char* f : {"A", "B", "C", "B/B1", "C/C1"}) tree.Folder(f);
    tree.File("A/a.ppt");
    tree.File("B/b.ppt");
    tree.File("C/c.ppt");
    ASSERT_EQ(::chmod(tree.Path("B").toUtf8().constData(), 0), 0);
    const QStringList result = RunUnprivileged([&] { return ScanRelative(tree); });
    EXPECT_EQ(result, QStringList({"P/", "P/A/", "P/C/", "P/C/C1/"}));
    const QStringList added = RunUnprivileged([&] {
        MemoryList list;
        ScanServices scan;
        AddFolderTree(list, tree.root(), "*.*", scan.pump, scan.report);
        return list.entries();
    });
    EXPECT_EQ(added, QStringList({tree.Path("A/a.ppt"), tree.Path("C/c.ppt")}));
    ::chmod(tree.Path("B").toUtf8().constData(), 0755);
}

TEST(FolderScan, UnreadableChosenFolderAddsNothing) {
    Tree tree;
    tree.OpenToEveryone();
    tree.Folder("chosen");
    tree.Folder("chosen/sub");
    tree.File("chosen/talk.ppt");
    tree.File("chosen/sub/talk.ppt");
    ASSERT_EQ(::chmod(tree.Path("chosen").toUtf8().constData(), 0311), 0);  // can pass, cannot list
    const QStringList scanned = RunUnprivileged([&] { return Scan(tree.Path("chosen")); });
    EXPECT_EQ(scanned, QStringList());
    const QStringList added = RunUnprivileged([&] {
        MemoryList list;
        ScanServices scan;
        AddFolderTree(list, tree.Path("chosen"), "*.*", scan.pump, scan.report);
        return list.entries();
    });
    EXPECT_EQ(added, QStringList());
    ::chmod(tree.Path("chosen").toUtf8().constData(), 0755);
}

TEST(FolderScan, LinkChainTooDeepToFollowIsLeftOutQuietly) {
    Tree tree;
    tree.Folder("A");
    QByteArray previous = "A";
    for (int i = 0; i < 45; ++i) {
        const QByteArray name = "l" + QByteArray::number(i);
        tree.Link(previous, name);
        previous = name;
    }
    ScanServices scan;
    testing::ScriptedDialogs& dialogs = scan.dialogs;
    EXPECT_EQ(ScanRelative(tree, &scan), QStringList({"P/", "P/A/"}));
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST(FolderScan, OtherFailuresAreReportedWithTheScansLocationAndTheScanGoesOn) {
    Tree tree;
    for (const char* f : {"A", "B", "A/A1", "B/B1"}) tree.Folder(f);
    // The event pump fails once, right after A was obtained.
    int calls = 0;
    ScanServices scan;
    scan.pump.hook = ([&] {
        if (++calls == 4) throw PlatformError(kErrInvalidArgument, "Invalid procedure call or argument");
    });
    testing::ScriptedDialogs& dialogs = scan.dialogs;
    EXPECT_EQ(ScanRelative(tree, &scan), QStringList({"P/", "P/A/", "P/B/", "P/B/B1/"}));
    ASSERT_EQ(dialogs.MessageTexts().size(), 1);
    EXPECT_EQ(dialogs.MessageTexts().first(),
              ErrorReportText("Invalid procedure call or argument",
                              "in TalveskTitle2021/08/31.AddFolder.GetSubDirectories2016 ", 106));
    EXPECT_EQ(dialogs.shown.front().title, "Application Error");
    EXPECT_EQ(dialogs.shown.front().icon, MessageIcon::Exclamation);
}

}  // namespace
}  // namespace orvellis
