// "Add All File(s) In Folder" through the window, on real trees.

#include "addfiles_support.h"

#include "common/application_title.h"
#include "filelist/add_files.h"
#include "filelist/browse_for_folder.h"
#include "platform/filesystem.h"
#include "support/memory_settings.h"
#include "support/scripted_dialogs.h"
#include "window/form1.h"

#include <gtest/gtest.h>

#include <QFile>

#include <algorithm>
#include <cstring>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace orvellis {
namespace {

using testing::MemoryList;
using testing::MemorySettingsFile;
using testing::ScriptedDialogs;
using testing::Tree;

QStringList Entries(const Form1& form) { return testing::Entries(*form.ListView1); }

// Runs the click with an extension and a picked folder, in a window on the
// settings `stored`.
QStringList RunAddAll(MemorySettingsFile& stored, const QString& extension, const QString& folder,
                      ScriptedDialogs* seen = nullptr) {
    testing::TestServices services(stored);
    Form1 form(services.Window());
    ScriptedDialogs& dialogs = services.dialogs;
    dialogs.AnswerInput(extension);
    dialogs.AnswerFolder(folder);
    form.PushButton3_Click();
    EXPECT_TRUE(dialogs.MessageTexts().isEmpty()) << dialogs.MessageTexts().join("\n").toStdString();
    if (seen != nullptr) seen->shown = dialogs.shown;
    return Entries(form);
}

class AddAll : public ::testing::Test {
protected:
    void SetUp() override {
        stored.Set("Extension", "ppt");
        stored.Set("LastFolder", "");
        tree.Folder("A");
        tree.Folder("B");
        tree.Folder("A/A1");
        tree.File("talk.ppt");
        tree.File("Talk2.PPT");
        tree.File("deck.pptx");
        tree.File("notes.txt");
        tree.File("README");
        tree.File("~$talk.ppt");           // an office lock file
        tree.File(".hidden.ppt");          // hidden and writable: attribute word 34
        tree.File(".readonly.ppt", 0444);  // hidden and read-only: 35
        tree.File("A/a.ppt");
        tree.File("A/A1/deep.ppt");
        tree.File("A/A1/deep.txt");
        tree.File("B/b.txt");
        tree.File("B/~b.ppt");
    }
    Tree tree;
    // Kept from one window to the next, as the settings file keeps them.
    MemorySettingsFile stored;
};

TEST_F(AddAll, ExtensionPicksTheFilesOfTheWholeTree) {
    const struct {
        QString extension;
        QStringList files;
    } cases[] = {
        {"ppt", {".readonly.ppt", "deck.pptx", "talk.ppt", "Talk2.PPT", "A/a.ppt", "A/A1/deep.ppt"}},
        {"txt", {"notes.txt", "B/b.txt", "A/A1/deep.txt"}},
        {"*",
         {".readonly.ppt", "deck.pptx", "notes.txt", "README", "talk.ppt", "Talk2.PPT", "A/a.ppt", "B/b.txt",
          "A/A1/deep.ppt", "A/A1/deep.txt"}},
        {"pdf", {}},
    };
    for (const auto& c : cases) {
        QStringList expected;
        for (const QString& f : c.files) expected << tree.Path(f);
        EXPECT_EQ(RunAddAll(stored, c.extension, tree.root()), expected) << c.extension.toStdString();
    }
}

TEST_F(AddAll, HiddenFilePassesWhereTheUserCannotWriteIt) {
    tree.OpenToEveryone();
    ASSERT_EQ(::chmod(tree.Path(".hidden.ppt").toUtf8().constData(), 0666), 0);
    tree.File(".others.ppt", 0644);  // writable by its owner only
    const QStringList added = testing::RunUnprivileged([&] {
        MemoryList list;
        testing::ScanServices scan;
        AddFolderTree(list, tree.root(), "*.ppt", scan.pump, scan.report);
        return list.entries();
    });
    // .hidden.ppt may be written by anyone (34, left out); .others.ppt and
    // .readonly.ppt may not be written by this user (35, taken).
    EXPECT_EQ(added, QStringList({tree.Path(".others.ppt"), tree.Path(".readonly.ppt"), tree.Path("deck.pptx"),
                                  tree.Path("talk.ppt"), tree.Path("Talk2.PPT"), tree.Path("A/a.ppt"),
                                  tree.Path("A/A1/deep.ppt")}));
}

TEST_F(AddAll, PromptPickerAndStoredSettings) {
    stored.Set("Extension", "odp");
    stored.Set("LastFolder", tree.Path("A"));
    ScriptedDialogs seen;
    RunAddAll(stored, "txt", tree.root(), &seen);
    ASSERT_EQ(seen.shown.size(), 2u);
    EXPECT_EQ(seen.shown[0].kind, testing::ShownDialog::Input);
    EXPECT_EQ(seen.shown[0].text,
              "Enter file extension to load:\r\r(* for all files, txt for all txt files, doc for all doc files, etc.)");
    EXPECT_EQ(seen.shown[0].title, ApplicationTitle());
    EXPECT_EQ(seen.shown[0].preset, "odp");
    EXPECT_EQ(seen.shown[1].kind, testing::ShownDialog::PickFolder);
    EXPECT_EQ(seen.shown[1].text, "Please select folder:");
    EXPECT_EQ(seen.shown[1].pickerStart, tree.Path("A"));
    EXPECT_EQ(stored.Get("Extension"), "txt");
    EXPECT_EQ(stored.Get("LastFolder"), tree.root());
}

TEST_F(AddAll, CancelStoresNothingForTheCancelledStep) {
    stored.Set("LastFolder", "/before");
    {
        testing::TestServices services(stored);
        Form1 form(services.Window());
        ScriptedDialogs& dialogs = services.dialogs;
        dialogs.AnswerInput("");
        form.PushButton3_Click();
        EXPECT_EQ(dialogs.shown.size(), 1u) << "the picker never opens";
        EXPECT_EQ(stored.Get("Extension"), "ppt");
        EXPECT_EQ(form.MousePointer(), kPointerDefault);
    }
    {
        testing::TestServices services(stored);
        Form1 form(services.Window());
        ScriptedDialogs& dialogs = services.dialogs;
        dialogs.AnswerInput("txt");
        dialogs.AnswerFolder("");
        form.PushButton3_Click();
        EXPECT_EQ(stored.Get("Extension"), "txt");  // stored before the picker opened
        EXPECT_EQ(stored.Get("LastFolder"), "/before");
        EXPECT_EQ(form.ListView1->Count(), 0);
        EXPECT_EQ(form.MousePointer(), kPointerDefault);
    }
}

TEST_F(AddAll, PickedFolderIsStoredEvenWhenNothingMatches) {
    EXPECT_TRUE(RunAddAll(stored, "zzz", tree.Path("B")).isEmpty());
    EXPECT_EQ(stored.Get("LastFolder"), tree.Path("B"));
}

TEST_F(AddAll, SameFolderTwiceAppendsItsFilesTwice) {
    testing::TestServices services;
    Form1 form(services.Window());
    ScriptedDialogs& dialogs = services.dialogs;
    for (int i = 0; i < 2; ++i) {
        dialogs.AnswerInput("txt");
        dialogs.AnswerFolder(tree.Path("B"));
    }
    form.PushButton3_Click();
    form.PushButton3_Click();
    EXPECT_EQ(Entries(form), QStringList({tree.Path("B/b.txt"), tree.Path("B/b.txt")}));
}

TEST_F(AddAll, HourglassDuringTheScanAndDefaultAfter) {
    testing::TestServices services;
    Form1 form(services.Window());
    form.SetMousePointer(kPointerCustom);
    ScriptedDialogs& dialogs = services.dialogs;
    dialogs.AnswerInput("ppt");
    dialogs.AnswerFolder(tree.root());
    QList<int> pointers;
    services.pump.hook = [&] { pointers << form.MousePointer(); };
    form.PushButton3_Click();
    ASSERT_FALSE(pointers.isEmpty());
    EXPECT_EQ(pointers, QList<int>(pointers.size(), kPointerHourglass));
    EXPECT_EQ(form.MousePointer(), kPointerDefault);
    EXPECT_EQ(form.ListView1->Count(), 6);
}

TEST_F(AddAll, RootFolderEntriesHaveOneSeparator) {
    // The picker gives "/" for the root; joining must not double it. The
    // scan of a whole system is too much for a test, so the join is checked
    // on the entries the listing would produce.
    MemoryList list;
    AddFilesOfFolder(list, tree.root() + "/", "*.txt", nullptr);
    EXPECT_EQ(list.entries(), QStringList({tree.Path("notes.txt")}));
}

TEST_F(AddAll, OnlyRegularFilesAndAwkwardNamesStayNames) {
    Tree odd;
    odd.File("-rf.ppt");
    odd.File("new\nline.ppt");
    odd.File("q\"'.ppt");
    odd.File("$HOME.ppt");
    odd.File("`touch pwned`.ppt");
    odd.File("bad\xff.ppt");  // not UTF-8: its bytes travel unchanged
    ASSERT_EQ(::mkfifo(odd.Native("fifo.ppt").constData(), 0644), 0);
    int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray socketPath = odd.Native("sock.ppt");
    ASSERT_LT(static_cast<size_t>(socketPath.size()), sizeof address.sun_path);
    std::memcpy(address.sun_path, socketPath.constData(), static_cast<size_t>(socketPath.size()));
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    odd.Link("/dev/null", "device.ppt");
    odd.Link("-rf.ppt", "link.ppt");  // a link to a regular file is that file
    QStringList expected;
    for (const char* f : {"-rf.ppt", "$HOME.ppt", "link.ppt", "new\nline.ppt", "q\"'.ppt", "`touch pwned`.ppt"})
        expected << odd.Path(QString::fromUtf8(f));
    expected << PathFromNative(odd.Native("bad\xff.ppt"));
    QStringList added = RunAddAll(stored, "ppt", odd.root());
    ::close(sock);
    std::sort(added.begin(), added.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(added, expected);
    EXPECT_FALSE(QFile::exists(odd.Path("pwned")));
}

}  // namespace
}  // namespace orvellis
