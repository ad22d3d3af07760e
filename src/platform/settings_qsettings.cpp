// The settings store over QSettings in INI format. One file per
// application under the XDG configuration folder. QSettings merges what
// another copy of the program wrote before it rewrites the file, and the
// file is replaced in one step, so readers never see half of it; two
// copies writing at once are kept apart by the folder lock below.

#include "platform/settings.h"

#include "platform/error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <ctime>

namespace orvellis {
namespace {

// Invalid sequences decode to U+FFFD, so they do not come back unchanged.
bool IsValidUtf8(const QByteArray& bytes) { return QString::fromUtf8(bytes).toUtf8() == bytes; }

QString KeyPath(const QString& section, const QString& key) { return section + '/' + key; }

// Writers take a kernel lock on the settings folder. QSettings' own lock
// file guesses from process ids and names whether its holder still lives,
// and we have seen two copies of the program both write at once under it
// and one key go missing; a kernel lock ends with its process, however
// that process ends, so it can be neither stale nor stolen. Without it (a
// folder we cannot open) QSettings' lock is all there is.
class FolderWriteLock {
public:
    explicit FolderWriteLock(const QString& folder)
        : fd_(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        if (fd_ >= 0)
            while (::flock(fd_, LOCK_EX) == -1 && errno == EINTR) {
            }
    }
    ~FolderWriteLock() {
        if (fd_ >= 0) ::close(fd_);
    }
    FolderWriteLock(const FolderWriteLock&) = delete;
    FolderWriteLock& operator=(const FolderWriteLock&) = delete;

private:
    int fd_;
};

qint64 Milliseconds(const timespec& t) { return qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000; }

// QSettings skips rereading the file when its size and its time to the
// millisecond match what it last saw. A value rewritten with the same
// length within one clock tick would match and be overwritten with the old
// copy, so the writer keeps the lock until the clock has moved past its
// file's time: the next write gets a different one.
void WaitPastTimestamp(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return;
    timespec tick{};
    ::clock_getres(CLOCK_REALTIME_COARSE, &tick);
    const qint64 until = Milliseconds(st.st_mtim) + Milliseconds(tick) + 2;
    for (int i = 0; i < 50; ++i) {  // a file dated in the future must not hold us up
        timespec now{};
        ::clock_gettime(CLOCK_REALTIME, &now);
        if (Milliseconds(now) > until) return;
        const timespec pause{0, 1000000};
        ::nanosleep(&pause, nullptr);
    }
}

}  // namespace

QString SettingsFilePath(const QString& application) {
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base)) base = QDir::homePath() + "/.config";
    return base + '/' + application + ".ini";
}

std::optional<QByteArray> IniSettingsFile::Read(const QString& section, const QString& key) const {
    QSettings store(path_, QSettings::IniFormat);
    store.sync();  // pick up what another copy of the program wrote meanwhile
    const QVariant value = store.value(KeyPath(section, key));
    if (!value.isValid()) return std::nullopt;
    if (value.typeId() == QMetaType::QByteArray) return QByteArray::fromPercentEncoding(value.toByteArray());
    if (value.typeId() == QMetaType::QStringList) {
        // A hand-edited value with a comma reads as a list; give it back as written.
        return value.toStringList().join(", ").toUtf8();
    }
    return value.toString().toUtf8();
}

void IniSettingsFile::Write(const QString& section, const QString& key, const QByteArray& value) {
    const QString folder = QFileInfo(path_).absolutePath();
    QDir().mkpath(folder);
    FolderWriteLock lock(folder);
    QSettings store(path_, QSettings::IniFormat);
    // Readable text stays readable in the file. Anything else (the
    // scrambled sample record) is kept as a byte array, percent-encoded
    // because the INI file is UTF-8 text and raw high bytes would not
    // survive it; only we write byte arrays, so reading knows to decode.
    if (IsValidUtf8(value))
        store.setValue(KeyPath(section, key), QString::fromUtf8(value));
    else
        store.setValue(KeyPath(section, key), value.toPercentEncoding());
    store.sync();
    if (store.status() == QSettings::AccessError)
        throw PlatformError(kErrPermissionDenied, "Cannot write the settings file " + path_);
    WaitPastTimestamp(path_);
}

QString BooleanText(bool value) { return value ? QStringLiteral("True") : QStringLiteral("False"); }

bool ToBoolean(const QString& text) {
    const QString t = text.trimmed();
    if (t.compare("True", Qt::CaseInsensitive) == 0) return true;
    if (t.compare("False", Qt::CaseInsensitive) == 0) return false;
    bool ok = false;
    const double number = t.toDouble(&ok);
    if (ok) return number != 0.0;
    throw PlatformError(kErrTypeMismatch, DescriptionOf(kErrTypeMismatch));
}

}  // namespace orvellis
