#include "addfiles_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace orvellis::testing {

Tree::Tree() { EXPECT_TRUE(dir_.isValid()); }

// Removed by bytes: QTemporaryDir cannot remove names that are not UTF-8.
Tree::~Tree() {
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::path(root().toUtf8().toStdString()), ignored);
}

void Tree::Folder(const QByteArray& relative) const {
    EXPECT_EQ(::mkdir(Native(relative).constData(), 0755), 0) << relative.constData() << ": " << std::strerror(errno);
}

void Tree::File(const QByteArray& relative, mode_t mode) const {
    const int fd = ::open(Native(relative).constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    EXPECT_GE(fd, 0) << relative.constData() << ": " << std::strerror(errno);
    if (fd < 0) return;
    EXPECT_EQ(::write(fd, "x", 1), 1);
    ::close(fd);
    EXPECT_EQ(::chmod(Native(relative).constData(), mode), 0);
}

void Tree::Link(const QByteArray& target, const QByteArray& relative) const {
    EXPECT_EQ(::symlink(target.constData(), Native(relative).constData()), 0) << relative.constData();
}

void Tree::OpenToEveryone() const { EXPECT_EQ(::chmod(root().toUtf8().constData(), 0755), 0); }

QStringList RunUnprivileged(const std::function<QStringList()>& work) {
    if (::geteuid() != 0) return work();
    int fds[2];
    if (::pipe(fds) != 0) {
        ADD_FAILURE() << "pipe: " << std::strerror(errno);
        return {};
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        constexpr uid_t kNobody = 65534;
        if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(3);
        const QByteArray out = work().join(QChar(u'\0')).toUtf8();
        qsizetype done = 0;
        while (done < out.size()) {
            const ssize_t n = ::write(fds[1], out.constData() + done, static_cast<size_t>(out.size() - done));
            if (n <= 0) ::_exit(4);
            done += n;
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    QByteArray in;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        in.append(buffer, n);
    }
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "unprivileged child failed: " << status;
    if (in.isEmpty()) return {};
    return QString::fromUtf8(in).split(QChar(u'\0'));
}

QString MakeFolderOfLength(const Tree& tree, int length, char fill) {
    QByteArray relative;
    int current = static_cast<int>(tree.root().size()) + 1;  // root + "/"
    while (current < length) {
        // Each step adds a name and its "/": keep names within the
        // system's 255-byte limit.
        const int remaining = length - current;
        const int take = remaining <= 201 ? remaining - 1 : std::min(200, remaining - 3);
        if (take < 1) {
            ADD_FAILURE() << "cannot reach length " << length;
            break;
        }
        if (!relative.isEmpty()) relative += '/';
        relative += QByteArray(take, fill);
        tree.Folder(relative);
        current += take + 1;
    }
    return tree.Path(QString::fromUtf8(relative)) + u'/';
}

}  // namespace orvellis::testing

namespace orvellis::testing {

QStringList Entries(const ListControl& list) {
    QStringList out;
    for (int i = 1; i <= list.Count(); ++i) out << list.Text(i);
    return out;
}

}  // namespace orvellis::testing
