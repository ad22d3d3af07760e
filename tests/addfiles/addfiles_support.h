#pragma once

#include "common/error_trap.h"
#include "filelist/memory_list.h"
#include "platform/controls.h"
#include "support/scripted_dialogs.h"
#include "support/test_services.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <ostream>
#include <vector>

// Readable texts in test failure messages.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace orvellis::testing {

using orvellis::MemoryList;

// A scratch tree on disk. Paths are given relative to the root, as bytes so
// that names which are not UTF-8 can be made too.
class Tree {
public:
    Tree();
    ~Tree();
    Tree(const Tree&) = delete;
    Tree& operator=(const Tree&) = delete;
    QString root() const { return dir_.path(); }
    // root + "/" + relative, as text.
    QString Path(const QString& relative) const { return root() + u'/' + relative; }
    QByteArray Native(const QByteArray& relative) const { return root().toUtf8() + '/' + relative; }

    void Folder(const QByteArray& relative) const;
    void File(const QByteArray& relative, mode_t mode = 0644) const;
    void Link(const QByteArray& target, const QByteArray& relative) const;
    // Lets another user look into the tree (the unprivileged cases need it).
    void OpenToEveryone() const;

private:
    QTemporaryDir dir_;
};

// Runs `work` as a user without privileges, so that permission bits hold
// even when the tests run as root (a child process that gives up root and
// hands the result back). Without root it simply runs `work`.
QStringList RunUnprivileged(const std::function<QStringList()>& work);

// What a scan outside the window works with: a pump a test can hook into,
// and the report box, scripted.
struct ScanServices {
    StopRequest stop;
    TestPump pump{stop};
    ScriptedDialogs dialogs;
    ErrorReporter report = ReportInBox(dialogs);
};

// A folder path (with its final "/") exactly `length` characters long under
// the tree, made of nested folders whose names repeat `fill`.
QString MakeFolderOfLength(const Tree& tree, int length, char fill);

// The texts of the window's list, top to bottom.
QStringList Entries(const ListControl& list);

}  // namespace orvellis::testing
