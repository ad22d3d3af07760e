// "Add PowerPoint File(s)": the handler over scripted answers, and the real
// Qt open dialog driven as a user would.

#include "addfiles_support.h"

#include "common/application_title.h"
#include "filelist/add_files.h"
#include "filelist/common_dialog.h"
#include "platform/dialogs_qt.h"
#include "platform/error.h"
#include "support/scripted_dialogs.h"
#include "window/form1.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QThread>
#include <QTimer>

namespace orvellis {
namespace {

using testing::ScriptedDialogs;
using testing::Tree;

QStringList Entries(const Form1& form) { return testing::Entries(*form.ListView1); }

TEST(AddByDialog, AsksWithTheFourSettings) {
    testing::TestServices services;
    Form1 form(services.Window());
    ScriptedDialogs& dialogs = services.dialogs;
    dialogs.AnswerFiles({});
    form.PushButton1_Click();
    ASSERT_EQ(dialogs.shown.size(), 1u);
    const FileOpenRequest& request = dialogs.shown[0].request;
    EXPECT_EQ(request.title, "Add File(s) - Hold Ctrl to select multiple files");
    ASSERT_EQ(request.filters.size(), 2);
    EXPECT_EQ(request.filters[0], qMakePair(QString("PowerPoint Files (*.p*)"), QString("*.p*")));
    EXPECT_EQ(request.filters[1], qMakePair(QString("All Files (*.*)"), QString("*.*")));
    EXPECT_TRUE(request.multiSelect);
}

TEST(AddByDialog, ChosenFilesBecomeEntries) {
    const struct {
        const char* what;
        QStringList chosen;
        QStringList entries;
    } cases[] = {
        {"cancel", {}, {}},
        {"one file, unchanged", {"/data//talks/~$draft.ppt"}, {"/data//talks/~$draft.ppt"}},
        {"three in one folder, in order",
         {"/data/talks/c.ppt", "/data/talks/a.pptx", "/data/talks/.b.ppt"},
         {"/data/talks/c.ppt", "/data/talks/a.pptx", "/data/talks/.b.ppt"}},
        {"in the root", {"/a.ppt", "/b.ppt"}, {"/a.ppt", "/b.ppt"}},
        {"typed with paths of their own", {"/data/x/a.ppt", "/data/y/b.ppt"}, {"/data/x/a.ppt", "/data/y/b.ppt"}},
        {"awkward names",
         {"/d/-rf.ppt", "/d/new\nline.ppt", "/d/q\"'.ppt", "/d/$HOME.ppt", "/d/`id`.ppt"},
         {"/d/-rf.ppt", "/d/new\nline.ppt", "/d/q\"'.ppt", "/d/$HOME.ppt", "/d/`id`.ppt"}},
    };
    for (const auto& c : cases) {
        testing::TestServices services;
        Form1 form(services.Window());
        ScriptedDialogs& dialogs = services.dialogs;
        dialogs.AnswerFiles(c.chosen);
        form.PushButton1_Click();
        EXPECT_EQ(Entries(form), c.entries) << c.what;
        EXPECT_TRUE(dialogs.MessageTexts().isEmpty()) << c.what;
    }
}

TEST(AddByDialog, SameFileTwiceStandsTwice) {
    testing::TestServices services;
    Form1 form(services.Window());
    ScriptedDialogs& dialogs = services.dialogs;
    dialogs.AnswerFiles({"/d/talk.ppt"});
    dialogs.AnswerFiles({"/d/talk.ppt"});
    form.PushButton1_Click();
    form.PushButton1_Click();
    EXPECT_EQ(Entries(form), QStringList({"/d/talk.ppt", "/d/talk.ppt"}));
}

TEST(AddByDialog, ResultFormAndSplitting) {
    EXPECT_EQ(ComposeDialogResult({}), "");
    EXPECT_EQ(ComposeDialogResult({"/a//b.ppt"}), "/a//b.ppt");
    EXPECT_EQ(ComposeDialogResult({"/d/a", "/d/b"}), QString("/d") + QChar(0) + "a" + QChar(0) + "b");
    EXPECT_EQ(ComposeDialogResult({"/a", "/b"}), QString("/") + QChar(0) + "a" + QChar(0) + "b");
    EXPECT_EQ(PathsFromDialogResult(QString("/") + QChar(0) + "a" + QChar(0) + "b"), QStringList({"/a", "/b"}));
    EXPECT_EQ(PathsFromDialogResult("/one//file"), QStringList({"/one//file"}));
}

// A selection whose result text would be `length` characters long: the
// folder, then a NUL and a name per file.
QStringList SelectionOfLength(int length) {
    const QString folder = "/data";
    QStringList paths;
    int total = static_cast<int>(folder.size());
    while (total < length) {
        const int room = length - total - 1;
        const int nameLength = room > 300 ? 200 : room;
        paths << folder + "/" + QString::number(paths.size()).rightJustified(nameLength, u'n');
        total += 1 + nameLength;
    }
    return paths;
}

TEST(AddByDialog, SelectionBeyondCapacityAppendsNothing) {
    for (const int length : {30000, 30001, 45000}) {
        const QStringList chosen = SelectionOfLength(length);
        ASSERT_EQ(ComposeDialogResult(chosen).size(), length);
        testing::TestServices services;
        Form1 form(services.Window());
        ScriptedDialogs& dialogs = services.dialogs;
        dialogs.AnswerFiles(chosen);
        form.PushButton1_Click();
        if (length <= 30000) {
            EXPECT_EQ(form.ListView1->Count(), chosen.size()) << length;
            EXPECT_TRUE(dialogs.MessageTexts().isEmpty());
            continue;
        }
        EXPECT_EQ(form.ListView1->Count(), 0) << length;
        ASSERT_EQ(dialogs.Messages().size(), 1u);
        const auto message = dialogs.Messages()[0];
        EXPECT_EQ(message.text,
                  "You've selected too many files to add.\r\rPlease try adding via the \"Add All\" button.");
        EXPECT_EQ(message.buttons, MessageButtons::Ok);
        EXPECT_EQ(message.icon, MessageIcon::None);
        EXPECT_EQ(message.title, ApplicationTitle());
    }
}

TEST(AddByDialog, OtherDialogFailureIsReported) {
    testing::TestServices services;
    Form1 form(services.Window());
    ScriptedDialogs& dialogs = services.dialogs;
    dialogs.FailFiles(kErrInvalidArgument);
    form.PushButton1_Click();
    EXPECT_EQ(form.ListView1->Count(), 0);
    ASSERT_EQ(dialogs.MessageTexts().size(), 1);
    EXPECT_TRUE(dialogs.MessageTexts()[0].contains("in Quarnet2021/08/31.Form1.PushButton1_Click at line 108"));
}

// --- The real dialog -------------------------------------------------------

// Runs `drive` on the real open dialog once it is showing; returns what the
// dialog gave back.
QStringList WithRealDialog(const std::function<void(QFileDialog&)>& drive) {
    bool driven = false;
    QTimer::singleShot(0, [&] {
        QFileDialog* dialog = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<QFileDialog*>(w); d != nullptr && d->isVisible()) dialog = d;
        if (dialog == nullptr) {
            ADD_FAILURE() << "no open dialog";
            return;
        }
        driven = true;
        drive(*dialog);
    });
    FileOpenRequest request;
    request.title = "Add File(s) - Hold Ctrl to select multiple files";
    request.filters = ParseDialogFilter("PowerPoint Files (*.p*)|*.p*|All Files (*.*)|*.*|");
    QtDialogs dialogs;
    const QStringList result = dialogs.OpenFiles(nullptr, request);
    EXPECT_TRUE(driven);
    return result;
}

// Names the dialog's list shows once the folder has been read.
QStringList ShownNames(QFileDialog& dialog, int expected) {
    auto* view = dialog.findChild<QListView*>("listView");
    QStringList names;
    QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents();
        names.clear();
        for (int r = 0; r < view->model()->rowCount(view->rootIndex()); ++r)
            names << view->model()->index(r, 0, view->rootIndex()).data().toString();
        if (names.size() == expected) break;
        QThread::msleep(10);
    }
    names.sort();
    return names;
}

void Press(QFileDialog& dialog, QDialogButtonBox::StandardButton which) {
    auto* box = dialog.findChild<QDialogButtonBox*>("buttonBox");
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(box->button(which)->isEnabled());
    box->button(which)->click();
}

class RealDialog : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* f : {"a.ppt", "b.PDF", "c.pptx", "notes.txt", "noext"}) tree.File(f);
        tree.Folder("sub");
    }
    Tree tree;
};

TEST_F(RealDialog, FiltersShowPowerPointNamesFirstThenEveryName) {
    QStringList first, all, captions;
    WithRealDialog([&](QFileDialog& d) {
        d.setDirectory(tree.root());
        auto* combo = d.findChild<QComboBox*>("fileTypeCombo");
        for (int i = 0; i < combo->count(); ++i) captions << combo->itemText(i);
        first = ShownNames(d, 4);
        d.selectNameFilter(d.nameFilters().at(1));
        all = ShownNames(d, 6);
        d.reject();
    });
    EXPECT_EQ(captions, QStringList({"PowerPoint Files (*.p*)", "All Files (*.*)"}));
    EXPECT_EQ(first, QStringList({"a.ppt", "b.PDF", "c.pptx", "sub"}));
    EXPECT_EQ(all, QStringList({"a.ppt", "b.PDF", "c.pptx", "noext", "notes.txt", "sub"}));
}

TEST_F(RealDialog, SeveralSelectedFilesComeBackInOrder) {
    const QStringList result = WithRealDialog([&](QFileDialog& d) {
        d.setDirectory(tree.root());
        d.selectNameFilter(d.nameFilters().at(1));
        ShownNames(d, 6);
        auto* view = d.findChild<QListView*>("listView");
        EXPECT_EQ(view->selectionMode(), QAbstractItemView::ExtendedSelection);
        for (const char* name : {"a.ppt", "c.pptx", "noext"}) {
            d.selectFile(tree.Path(name));
        }
        auto* edit = d.findChild<QLineEdit*>("fileNameEdit");
        edit->setText("\"a.ppt\" \"c.pptx\" \"noext\"");
        Press(d, QDialogButtonBox::Open);
    });
    EXPECT_EQ(result, QStringList({tree.Path("a.ppt"), tree.Path("c.pptx"), tree.Path("noext")}));
}

TEST_F(RealDialog, SelectingInTheListFillsTheNameBoxAndOpens) {
    const QStringList result = WithRealDialog([&](QFileDialog& d) {
        d.setDirectory(tree.root());
        ShownNames(d, 4);
        auto* view = d.findChild<QListView*>("listView");
        view->setFocus();
        auto* model = view->model();
        for (int r = 0; r < model->rowCount(view->rootIndex()); ++r) {
            const QModelIndex index = model->index(r, 0, view->rootIndex());
            if (index.data().toString() == "a.ppt" || index.data().toString() == "c.pptx")
                view->selectionModel()->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
        Press(d, QDialogButtonBox::Open);
    });
    EXPECT_EQ(result, QStringList({tree.Path("a.ppt"), tree.Path("c.pptx")}));
}

TEST_F(RealDialog, TypedNameOfMissingFileIsReturned) {
    const struct {
        QString typed;
        QStringList expected;
    } cases[] = {
        {"missing.ppt", {"missing.ppt"}},
        {"\"missing.ppt\" \"a.ppt\"", {"missing.ppt", "a.ppt"}},
        {"\"a.ppt\" \"missing.ppt\"", {"a.ppt", "missing.ppt"}},
    };
    for (const auto& c : cases) {
        const QStringList result = WithRealDialog([&](QFileDialog& d) {
            d.setDirectory(tree.root());
            ShownNames(d, 4);
            d.findChild<QLineEdit*>("fileNameEdit")->setText(c.typed);
            Press(d, QDialogButtonBox::Open);
        });
        QStringList expected;
        for (const QString& name : c.expected) expected << tree.Path(name);
        EXPECT_EQ(result, expected) << c.typed.toStdString();
    }
}

TEST_F(RealDialog, TypedFolderOpensItInsteadOfReturning) {
    QString shownFolder;
    const QStringList result = WithRealDialog([&](QFileDialog& d) {
        d.setDirectory(tree.root());
        ShownNames(d, 4);
        d.findChild<QLineEdit*>("fileNameEdit")->setText("sub");
        Press(d, QDialogButtonBox::Open);
        shownFolder = d.directory().absolutePath();
        EXPECT_TRUE(d.isVisible());
        d.reject();
    });
    EXPECT_EQ(shownFolder, tree.Path("sub"));
    EXPECT_TRUE(result.isEmpty());
}

TEST_F(RealDialog, CancelGivesNothing) {
    const QStringList result = WithRealDialog([&](QFileDialog& d) {
        d.selectFile(tree.Path("a.ppt"));
        Press(d, QDialogButtonBox::Cancel);
    });
    EXPECT_TRUE(result.isEmpty());
}

}  // namespace
}  // namespace orvellis
