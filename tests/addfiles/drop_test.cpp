// Files and folders dropped on the list: real drag events on the list's
// viewport.

#include "addfiles_support.h"

#include "filelist/add_files.h"
#include "platform/filesystem.h"
#include "support/scripted_dialogs.h"
#include "window/form1.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

#include <cstdio>

namespace orvellis {
namespace {

using testing::Tree;

QStringList Entries(const Form1& form) { return testing::Entries(*form.ListView1); }

// Builds a URL drag payload with one local-file URL per path, in the given order. The caller owns
// the returned object; DropPaths holds it in a unique_ptr.
QMimeData* FileDrag(const QStringList& paths) {
    auto* data = new QMimeData;
    QList<QUrl> urls;
    for (const QString& p : paths) urls << QUrl::fromLocalFile(p);
    data->setUrls(urls);
    return data;
}

// Hovers the data over the list; true when the list would take it.
bool Hover(Form1& form, const QMimeData* data) {
    QWidget* viewport = form.ListView1->viewport();
    const QPoint at = viewport->rect().center();
    // Both events offer copy and move at the viewport's centre. The expectation below makes a list
    // that accepts on enter but refuses on move, or the reverse, fail the test.
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &enter);
    QDragMoveEvent move(at, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
    EXPECT_EQ(enter.isAccepted(), move.isAccepted());
    return move.isAccepted();
}

void Drop(Form1& form, const QMimeData* data) {
    QWidget* viewport = form.ListView1->viewport();
    // Sends only the drop event. Callers hover first, except TextDragIsRefused, which drops
    // refused data to check that nothing gets added.
    QDropEvent drop(QPointF(viewport->rect().center()), Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton,
                    Qt::NoModifier);
    QApplication::sendEvent(viewport, &drop);
}

QStringList DropPaths(const QStringList& paths) {
    // Each call builds fresh services and a fresh form, so every case starts from an empty list.
    // Each call also requires the hover to be accepted.
    testing::TestServices services;
    Form1 form(services.Window());
    std::unique_ptr<QMimeData> data(FileDrag(paths));
    EXPECT_TRUE(Hover(form, data.get()));
    Drop(form, data.get());
    return Entries(form);
}

class DropOnList : public ::testing::Test {
protected:
    void SetUp() override {
        tree.Folder("F");
        tree.Folder("F/sub");
        tree.Folder("G");
        tree.Folder("empty");
        tree.File("F/one.ppt");
        tree.File("F/two.txt");
        tree.File("F/~lock.ppt");
        tree.File("F/.hidden", 0666);  // hidden and writable for everyone: 34
        tree.File("F/sub/three.odp");
        tree.File("G/four.ppt");
        tree.File("~$loose.ppt");
        tree.File(".loose");
        tree.File("loose.ppt");
    }
    QString P(const QString& relative) const { return tree.Path(relative); }
    Tree tree;
};

TEST_F(DropOnList, DroppedItemsInOrder) {
    const QStringList folderF = {P("F/one.ppt"), P("F/two.txt"), P("F/sub/three.odp")};
    const struct {
        const char* what;
        QStringList dropped;
        QStringList entries;
    } cases[] = {
        {"files as they are, tilde and hidden ones too",
         {P("loose.ppt"), P("~$loose.ppt"), P(".loose")},
         {P("loose.ppt"), P("~$loose.ppt"), P(".loose")}},
        {"a folder", {P("F")}, folderF},
        {"two folders", {P("G"), P("F")}, QStringList{P("G/four.ppt")} + folderF},
        {"folder, then file", {P("F"), P("loose.ppt")}, folderF + QStringList{P("loose.ppt")}},
        {"file, then folder", {P("loose.ppt"), P("F")}, QStringList{P("loose.ppt")} + folderF},
        {"an empty folder", {P("empty")}, {}},
        {"a folder with a final slash", {P("G") + "/"}, {P("G/four.ppt")}},
        {"a file that does not exist (any more)", {P("gone.ppt"), P("loose.ppt")}, {P("loose.ppt")}},
    };
    // A dropped folder expands in place to its files, with its subfolders' files after its own. So
    // "folder, then file" gives F/one.ppt, F/two.txt, F/sub/three.odp, then loose.ppt. Tilde and
    // dot files dropped directly are kept, while F/~lock.ppt and F/.hidden, found by the folder
    // scan, are left out.
    for (const auto& c : cases) EXPECT_EQ(DropPaths(c.dropped), c.entries) << c.what;
}

// A file manager sends a name that is not UTF-8 percent-encoded byte for
// byte; it reaches the list, and a folder's scan, unchanged.
TEST_F(DropOnList, NamesThatAreNotUtf8ArriveByteForByte) {
    // The bytes 0xE9 and 0xFF make these names invalid UTF-8.
    tree.File("caf\xe9.ppt");
    tree.Folder("\xe9t\xe9");
    tree.File("\xe9t\xe9/\xff.ppt");
    const QByteArray file = tree.Native("caf\xe9.ppt");
    const QByteArray folder = tree.Native("\xe9t\xe9");
    testing::TestServices services;
    Form1 form(services.Window());
    auto data = std::make_unique<QMimeData>();
    // The URLs are built from the native bytes, percent-encoded with '/' left as is, so the drop
    // carries the raw bytes and not a UTF-8 rendering of them.
    data->setUrls({QUrl::fromEncoded("file://" + file.toPercentEncoding("/")),
                   QUrl::fromEncoded("file://" + folder.toPercentEncoding("/"))});
    ASSERT_TRUE(Hover(form, data.get()));
    Drop(form, data.get());
    QList<QByteArray> entries;
    // Entries are turned back into native bytes, the form the names were created in, so the
    // comparison is byte for byte.
    for (const QString& entry : Entries(form)) entries << NativeFromPath(entry);
    EXPECT_EQ(entries, (QList<QByteArray>{file, folder + "/\xff.ppt"}));
}

TEST_F(DropOnList, TextDragIsRefused) {
    testing::TestServices services;
    Form1 form(services.Window());
    QMimeData text;
    // Plain text naming an existing file is no file URL. Dropping it anyway must leave the list
    // empty.
    text.setText(P("loose.ppt"));
    EXPECT_FALSE(Hover(form, &text));
    Drop(form, &text);
    EXPECT_EQ(form.ListView1->Count(), 0);

    QMimeData web;
    // A web address is a URL but not a local file, so it is refused as well.
    web.setUrls({QUrl("https://example.org/talk.ppt")});
    EXPECT_FALSE(Hover(form, &web));
}

TEST_F(DropOnList, FolderThatVanishedOrCannotBeReadAddsNothingElseGoesOn) {
    tree.OpenToEveryone();
    // With mode 0, only a privileged process can still open G.
    ASSERT_EQ(::chmod(P("G").toUtf8().constData(), 0), 0);
    // Vanished: a folder dropped after it was moved away.
    ASSERT_EQ(std::rename(P("empty").toUtf8(), P("moved").toUtf8()), 0);
    const QStringList dropped = {P("empty"), P("G"), P("loose.ppt"), P("F")};
    // Without privileges G is closed; the drop's own logic runs there, on a
    // list without a window.
    const QStringList unprivileged = testing::RunUnprivileged([&] {
        testing::MemoryList list;
        testing::ScanServices scan;
        AddDroppedPaths(list, dropped, scan.pump, scan.report);
        return scan.dialogs.shown.empty() ? list.entries() : QStringList{"a dialog was shown"};
    });
    EXPECT_EQ(unprivileged, QStringList({P("loose.ppt"), P("F/one.ppt"), P("F/two.txt"), P("F/sub/three.odp")}));
    ::chmod(P("G").toUtf8().constData(), 0755);
}

TEST_F(DropOnList, AwkwardNamesArriveUnchanged) {
    // These names start with a dash, contain a newline or shell substitution syntax, or mix quote
    // kinds. Each must reach the list exactly as created, in dropped order.
    for (const char* f : {"-n.ppt", "a\nb.ppt", "$(id).ppt", "`id`.ppt", "q\"uote's.ppt"}) tree.File(f);
    QStringList paths;
    for (const char* f : {"-n.ppt", "a\nb.ppt", "$(id).ppt", "`id`.ppt", "q\"uote's.ppt"})
        paths << P(QString::fromUtf8(f));
    EXPECT_EQ(DropPaths(paths), paths);
}

}  // namespace
}  // namespace orvellis
