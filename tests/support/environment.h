#pragma once

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QThread>

#include <fcntl.h>
#include <unistd.h>
#include <functional>

namespace orvellis::testing {

// Sets an environment variable for the life of the object and puts the
// old value (or its absence) back afterwards.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const QString& value)
        : name_(name), old_(qgetenv(name)), had_(qEnvironmentVariableIsSet(name)) {
        qputenv(name, value.toUtf8());
    }
    ~ScopedEnv() {
        if (had_)
            qputenv(name_, old_);
        else
            qunsetenv(name_);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    QByteArray old_;
    bool had_;
};

// Makes a folder that nobody may write in, root included (the tests run as
// root on some machines, where permissions alone stop nothing), for the
// life of the object.
class UnwritableFolder {
public:
    explicit UnwritableFolder(const QString& path) : path_(path) {
        QDir().mkpath(path_);
        if (::geteuid() == 0)
            QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), path_});
        else
            QFile::setPermissions(path_, QFile::ReadOwner | QFile::ExeOwner);
    }
    ~UnwritableFolder() {
        if (::geteuid() == 0) QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), path_});
        QFile::setPermissions(path_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    UnwritableFolder(const UnwritableFolder&) = delete;
    UnwritableFolder& operator=(const UnwritableFolder&) = delete;

    // False when the machine could not make it unwritable.
    bool Holds() const {
        QFile probe(path_ + QStringLiteral("/.probe"));
        if (!probe.open(QIODevice::WriteOnly)) return true;
        probe.remove();
        return false;
    }

private:
    QString path_;
};

// The live processes whose command line or environment mentions `text` (a
// folder of the test's own, which every process it starts names or has as
// its home), as "PID: command line". Zombies waiting for their parent are
// not alive.
inline QStringList ProcessesMentioning(const QString& text) {
    QStringList found;
    const QByteArray needle = text.toUtf8();
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool numeric = false;
        entry.toInt(&numeric);
        if (!numeric) continue;
        QFile cmdline(QStringLiteral("/proc/") + entry + QStringLiteral("/cmdline"));
        if (!cmdline.open(QIODevice::ReadOnly)) continue;
        QByteArray line = cmdline.readAll();
        line.replace('\0', ' ');
        QFile environ(QStringLiteral("/proc/") + entry + QStringLiteral("/environ"));
        const bool inEnvironment = environ.open(QIODevice::ReadOnly) && environ.readAll().contains(needle);
        if (!line.contains(needle) && !inEnvironment) continue;
        QFile stat(QStringLiteral("/proc/") + entry + QStringLiteral("/stat"));
        if (stat.open(QIODevice::ReadOnly) && stat.readAll().contains(") Z ")) continue;
        found.append(entry + QStringLiteral(": ") + QString::fromUtf8(line));
    }
    return found;
}

// The children of `parent`, as the system lists them: running, or (unless
// `liveOnly`) ended and not yet reaped.
inline QList<pid_t> ChildrenOf(pid_t parent, bool liveOnly = false) {
    QList<pid_t> children;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool numeric = false;
        const pid_t pid = entry.toInt(&numeric);
        if (!numeric) continue;
        QFile stat(QStringLiteral("/proc/") + entry + QStringLiteral("/stat"));
        if (!stat.open(QIODevice::ReadOnly)) continue;
        // pid (name) state ppid ...: the name may hold anything, so the
        // fields are counted from its closing parenthesis.
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 1).simplified().split(' ');
        if (fields.size() > 1 && fields[1].toLong() == parent && !(liveOnly && fields[0] == "Z")) children << pid;
    }
    return children;
}

// How many children this process has, as the system lists them: running,
// or ended and not yet reaped. Whatever a test started, through the
// program's process runner or any other way, is to be gone and reaped when
// it ends, so a count taken after it is the count taken before.
inline int ChildCount() { return static_cast<int>(ChildrenOf(::getpid()).size()); }

// Waits up to `milliseconds` for `condition`; true when it came.
inline bool WaitUntil(const std::function<bool()>& condition, int milliseconds) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > milliseconds) return false;
        QThread::msleep(20);
    }
    return true;
}

// Writes a file at a path given as bytes, so that names which are not
// UTF-8 can be made too (QFile would re-encode them). False on failure.
inline bool WriteFileBytes(const QByteArray& path, const QByteArray& content) {
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const bool written = ::write(fd, content.constData(), static_cast<size_t>(content.size())) == content.size();
    return ::close(fd) == 0 && written;
}

// How many pictures an independent decoder (ffprobe) finds in a movie.
inline int FfprobePictureCount(const QString& movie) {
    QProcess p;
    p.start(QStringLiteral("ffprobe"), {"-v", "error", "-count_packets", "-select_streams", "v:0", "-show_entries",
                                        "stream=nb_read_packets", "-of", "csv=p=0", movie});
    p.waitForFinished(60000);
    return p.readAllStandardOutput().trimmed().toInt();
}

}  // namespace orvellis::testing
