#include "platform/own_copy.h"

#include "platform/error.h"
#include "platform/filesystem.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QList>
#include <QRandomGenerator>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <optional>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace orvellis {
namespace {

// Anyone but the owner may write.
constexpr mode_t kWritableByOthers = S_IWGRP | S_IWOTH;
// A file opened for reading without waiting: a pipe in a file's place is
// found out by its type, not by a read that never ends.
constexpr int kReadFlags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
constexpr int kFolderFlags = O_RDONLY | O_CLOEXEC | O_DIRECTORY;
// How much of two files is compared at a time.
constexpr qint64 kChunk = 1 << 20;
// How long ago a file must have last changed for its comparison to be
// remembered.
constexpr int kSettledSeconds = 2;

// An open file or folder, closed when it goes.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        if (this != &other) {
            if (fd_ >= 0) ::close(fd_);
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    // Closes it now, answering whether everything written reached the file.
    bool Close() { return ::close(std::exchange(fd_, -1)) == 0; }

private:
    int fd_;
};

QString Quoted(const QByteArray& name) { return u'"' + PathFromNative(name) + u'"'; }

QString OtherUser(const struct stat& info) {
    return QStringLiteral("belongs to another user (uid %1)").arg(static_cast<qulonglong>(info.st_uid));
}

bool Ours(const struct stat& info) { return info.st_uid == ::geteuid(); }

// The entries of an open folder, "." and ".." left out, in byte order;
// nothing when it cannot be listed.
std::optional<QList<QByteArray>> EntriesOf(int folder) {
    // A description of its own: the listing moves no offset of `folder`.
    const int listing = ::openat(folder, ".", kFolderFlags);
    if (listing < 0) return std::nullopt;
    DIR* dir = ::fdopendir(listing);
    if (dir == nullptr) {
        ::close(listing);
        return std::nullopt;
    }
    QList<QByteArray> names;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (entry == nullptr) break;
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..") names << name;
    }
    const bool complete = errno == 0;
    ::closedir(dir);
    if (!complete) return std::nullopt;
    std::sort(names.begin(), names.end());
    return names;
}

// The program's own folder: trusted, read as it is (links followed).
struct Original {
    QString path;
    Descriptor folder;
    QList<QByteArray> names;  // its regular files, in byte order
};

Original OpenOriginal(const QString& path) {
    Original original{path, Descriptor(::open(NativeFromPath(path).constData(), kFolderFlags)), {}};
    if (!original.folder) throw PlatformError::FromErrno(errno, path);
    const std::optional<QList<QByteArray>> names = EntriesOf(original.folder.get());
    if (!names) throw PlatformError::FromErrno(errno, path);
    for (const QByteArray& name : *names) {
        struct stat info {};
        if (::fstatat(original.folder.get(), name.constData(), &info, 0) == 0 && S_ISREG(info.st_mode))
            original.names << name;
    }
    return original;
}

Descriptor OpenParent(const QString& parent) {
    Descriptor folder(::open(NativeFromPath(parent).constData(), kFolderFlags));
    if (!folder) throw PlatformError::FromErrno(errno, parent);
    return folder;
}

bool ReadFully(int fd, char* into, qint64 count, qint64 at) {
    for (qint64 done = 0; done < count;) {
        const ssize_t n = ::pread(fd, into + done, static_cast<size_t>(count - done), at + done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += n;
    }
    return true;
}

// Whether two open files of `size` bytes hold the same bytes.
bool SameBytes(int a, int b, qint64 size) {
    QByteArray left(static_cast<qsizetype>(std::min(size, kChunk)), Qt::Uninitialized);
    QByteArray right(left.size(), Qt::Uninitialized);
    for (qint64 at = 0; at < size;) {
        const qint64 n = std::min(size - at, kChunk);
        if (!ReadFully(a, left.data(), n, at) || !ReadFully(b, right.data(), n, at)) return false;
        if (std::memcmp(left.constData(), right.constData(), static_cast<size_t>(n)) != 0) return false;
        at += n;
    }
    return true;
}

// The unfinished file a stopped PublishFile leaves beside its target.
bool IsUnfinishedName(const QByteArray& name) { return name.startsWith(".orvellis-") && name.endsWith(".part"); }

struct Examined {
    CopyState state;
    QList<QByteArray> missing;     // the program's files not there yet
    QList<QByteArray> unfinished;  // stopped writes of ours, to be removed
};

Examined Foreign(const QString& cause) { return {{CopyState::kForeign, cause}, {}, {}}; }

// A file as it is now: which file, its size, and when it and its
// attributes last changed. Any write changes the times, a file put in its
// place the inode.
QByteArray StateOf(const struct stat& info) {
    const qint64 fields[] = {static_cast<qint64>(info.st_dev),          static_cast<qint64>(info.st_ino),
                             static_cast<qint64>(info.st_size),         static_cast<qint64>(info.st_mtim.tv_sec),
                             static_cast<qint64>(info.st_mtim.tv_nsec), static_cast<qint64>(info.st_ctim.tv_sec),
                             static_cast<qint64>(info.st_ctim.tv_nsec)};
    return QByteArray(reinterpret_cast<const char*>(fields), sizeof fields);
}

// Copies and originals this process found the same byte for byte, as they
// were then: each page of a batch compares the whole player (29 MB) only
// the first time, and again once either file has changed. What is
// remembered is a file nobody else may write.
std::mutex sameMutex;
QSet<QByteArray>& FoundSameFiles() {
    static QSet<QByteArray> found;
    return found;
}
bool FoundSame(const QByteArray& state) {
    const std::lock_guard<std::mutex> lock(sameMutex);
    return FoundSameFiles().contains(state);
}
void RememberSame(const QByteArray& state) {
    const std::lock_guard<std::mutex> lock(sameMutex);
    FoundSameFiles().insert(state);
}

// How the file `name` in the open copy compares with the original's; empty
// when it is the same.
QString FileProblem(const Original& original, int copy, const QByteArray& name, const struct stat& seen) {
    Descriptor file(::openat(copy, name.constData(), kReadFlags | O_NOFOLLOW));
    struct stat info {};
    if (!file || ::fstat(file.get(), &info) != 0 || info.st_ino != seen.st_ino || info.st_dev != seen.st_dev)
        return QStringLiteral("%1 in it cannot be read").arg(Quoted(name));
    if (!Ours(info)) return QStringLiteral("%1 in it %2").arg(Quoted(name), OtherUser(info));
    if (info.st_mode & kWritableByOthers) return QStringLiteral("others may write %1 in it").arg(Quoted(name));
    Descriptor source(::openat(original.folder.get(), name.constData(), kReadFlags));
    struct stat sourceInfo {};
    if (!source || ::fstat(source.get(), &sourceInfo) != 0)
        throw PlatformError::FromErrno(errno, original.path + u'/' + PathFromNative(name));
    if (info.st_size != sourceInfo.st_size)
        return QStringLiteral("%1 in it differs from the program's copy").arg(Quoted(name));
    const QByteArray state = StateOf(info) + StateOf(sourceInfo);
    if (FoundSame(state)) return {};
    if (!SameBytes(file.get(), source.get(), info.st_size))
        return QStringLiteral("%1 in it differs from the program's copy").arg(Quoted(name));
    // A file changed within the clock's last tick may change again and
    // keep its times: only settled files are remembered.
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    if (info.st_ctim.tv_sec + kSettledSeconds < now.tv_sec && sourceInfo.st_ctim.tv_sec + kSettledSeconds < now.tv_sec)
        RememberSame(state);
    return {};
}

Examined Examine(const Original& original, int parent, const QByteArray& name) {
    struct stat info {};
    if (::fstatat(parent, name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) return {};
        return Foreign(QStringLiteral("it cannot be examined: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
    }
    if (S_ISLNK(info.st_mode)) return Foreign(QStringLiteral("it is a link"));
    if (!S_ISDIR(info.st_mode)) return Foreign(QStringLiteral("it is not a folder"));
    Descriptor copy(::openat(parent, name.constData(), kFolderFlags | O_NOFOLLOW));
    if (!copy || ::fstat(copy.get(), &info) != 0) return Foreign(QStringLiteral("it cannot be opened"));
    if (!Ours(info)) return Foreign(QStringLiteral("it ") + OtherUser(info));
    if (info.st_mode & kWritableByOthers) return Foreign(QStringLiteral("others may write in it"));
    const std::optional<QList<QByteArray>> entries = EntriesOf(copy.get());
    if (!entries) return Foreign(QStringLiteral("it cannot be read"));

    Examined examined;
    for (const QByteArray& entry : *entries) {
        struct stat file {};
        if (::fstatat(copy.get(), entry.constData(), &file, AT_SYMLINK_NOFOLLOW) != 0) {
            // Removed meanwhile: another run of ours finishing the copy.
            if (errno == ENOENT) continue;
            return Foreign(QStringLiteral("%1 in it cannot be examined").arg(Quoted(entry)));
        }
        const bool expected = original.names.contains(entry);
        if (!expected && !IsUnfinishedName(entry))
            return Foreign(QStringLiteral("it holds %1, which the program's copy has not").arg(Quoted(entry)));
        if (S_ISLNK(file.st_mode)) return Foreign(QStringLiteral("%1 in it is a link").arg(Quoted(entry)));
        if (!S_ISREG(file.st_mode)) return Foreign(QStringLiteral("%1 in it is not a plain file").arg(Quoted(entry)));
        if (!Ours(file)) return Foreign(QStringLiteral("%1 in it %2").arg(Quoted(entry), OtherUser(file)));
        if (!expected) {
            examined.unfinished << entry;
            continue;
        }
        if (const QString problem = FileProblem(original, copy.get(), entry, file); !problem.isEmpty())
            return Foreign(problem);
    }
    for (const QByteArray& wanted : original.names)
        if (!entries->contains(wanted)) examined.missing << wanted;
    const bool complete = examined.missing.isEmpty() && examined.unfinished.isEmpty();
    examined.state.kind = complete ? CopyState::kSame : CopyState::kIncomplete;
    return examined;
}

// Removes everything in an open folder, never following a link.
void RemoveContents(int folder) {
    const std::optional<QList<QByteArray>> entries = EntriesOf(folder);
    if (!entries) return;
    for (const QByteArray& entry : *entries) {
        struct stat info {};
        if (::fstatat(folder, entry.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISDIR(info.st_mode)) {
            const Descriptor inner(::openat(folder, entry.constData(), kFolderFlags | O_NOFOLLOW));
            if (inner) RemoveContents(inner.get());
            ::unlinkat(folder, entry.constData(), AT_REMOVEDIR);
        } else {
            ::unlinkat(folder, entry.constData(), 0);
        }
    }
}

// A private folder in `parent` where files are made before they take
// their place, in the same file system so that a rename moves them; it
// goes with whatever is left in it, also when the copy is abandoned.
class Workshop {
public:
    Workshop(int parent, const QString& parentPath, const QByteArray& name) : parent_(parent) {
        for (int attempt = 0; attempt < 100 && name_.isEmpty(); ++attempt) {
            const QByteArray candidate =
                '.' + name + '-' + QByteArray::number(QRandomGenerator::global()->generate64(), 36);
            if (::mkdirat(parent, candidate.constData(), 0700) == 0)
                name_ = candidate;
            else if (errno != EEXIST)
                throw PlatformError::FromErrno(errno, parentPath);
        }
        if (name_.isEmpty())
            throw PlatformError(kErrPermissionDenied, parentPath + QStringLiteral(": no folder can be made"));
        folder_ = Descriptor(::openat(parent, name_.constData(), kFolderFlags | O_NOFOLLOW));
        struct stat info {};
        // Someone who may write in `parent` could have put something of
        // theirs in its place at once.
        if (!folder_ || ::fstat(folder_.get(), &info) != 0 || !Ours(info) || (info.st_mode & 077) != 0) {
            folder_ = Descriptor();
            ::unlinkat(parent_, name_.constData(), AT_REMOVEDIR);
            throw PlatformError(kErrPermissionDenied,
                                QStringLiteral("%1: the private folder %2 was taken away while it was being made")
                                    .arg(parentPath, PathFromNative(name_)));
        }
    }
    ~Workshop() {
        // Emptied through the folder itself; its name goes only if it still
        // names an empty folder.
        RemoveContents(folder_.get());
        ::unlinkat(parent_, name_.constData(), AT_REMOVEDIR);
    }
    Workshop(const Workshop&) = delete;
    Workshop& operator=(const Workshop&) = delete;

    int folder() const { return folder_.get(); }

private:
    int parent_;
    QByteArray name_;
    Descriptor folder_;
};

// Copies the file `name` of the original into the open folder `into`,
// as a new file (never through a link, never over anything).
void CopyFileInto(const Original& original, const QByteArray& name, int into, const QString& shownTarget) {
    const QString from = original.path + u'/' + PathFromNative(name);
    Descriptor in(::openat(original.folder.get(), name.constData(), kReadFlags));
    struct stat info {};
    if (!in || ::fstat(in.get(), &info) != 0 || !S_ISREG(info.st_mode))
        throw PlatformError(kErrFileNotFound, QStringLiteral("The file %1 cannot be read").arg(from));
    Descriptor out(::openat(into, name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!out) throw PlatformError::FromErrno(errno, shownTarget);
    QByteArray buffer(static_cast<qsizetype>(kChunk), Qt::Uninitialized);
    for (;;) {
        const ssize_t n = ::read(in.get(), buffer.data(), static_cast<size_t>(buffer.size()));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw PlatformError::FromErrno(errno, from);
        if (n == 0) break;
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(out.get(), buffer.constData() + done, static_cast<size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) throw PlatformError::FromErrno(w < 0 ? errno : ENOSPC, shownTarget);
            done += w;
        }
    }
    if (!out.Close()) throw PlatformError::FromErrno(errno, shownTarget);
}

void PutNewCopy(const Original& original, int parent, const QString& parentPath, const QByteArray& name) {
    const QString target = parentPath + PathFromNative(name);
    const Workshop workshop(parent, parentPath, name);
    if (::mkdirat(workshop.folder(), name.constData(), 0755) != 0) throw PlatformError::FromErrno(errno, target);
    const Descriptor copy(::openat(workshop.folder(), name.constData(), kFolderFlags | O_NOFOLLOW));
    if (!copy) throw PlatformError::FromErrno(errno, target);
    for (const QByteArray& file : original.names) CopyFileInto(original, file, copy.get(), target);
    // Whole, it takes its name. Whatever came there meanwhile (another run's
    // copy, or anything else) stays, and is looked at as any other.
    if (::renameat(workshop.folder(), name.constData(), parent, name.constData()) != 0) {
        const int cause = errno;
        struct stat info {};
        if (::fstatat(parent, name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0)
            throw PlatformError::FromErrno(cause, target);
    }
}

void CompleteCopy(const Original& original, int parent, const QString& parentPath, const QByteArray& name,
                  const Examined& examined) {
    const QString target = parentPath + PathFromNative(name);
    const Descriptor copy(::openat(parent, name.constData(), kFolderFlags | O_NOFOLLOW));
    struct stat info {};
    // No longer the copy it was: left as it is, and looked at again.
    if (!copy || ::fstat(copy.get(), &info) != 0 || !Ours(info) || (info.st_mode & kWritableByOthers)) return;
    // Nobody else may write in it: what it holds is ours.
    for (const QByteArray& file : examined.unfinished) ::unlinkat(copy.get(), file.constData(), 0);
    if (examined.missing.isEmpty()) return;
    const Workshop workshop(parent, parentPath, name);
    for (const QByteArray& file : examined.missing) {
        CopyFileInto(original, file, workshop.folder(), target);
        // Another run of ours may have put the same file there meanwhile.
        if (::renameat(workshop.folder(), file.constData(), copy.get(), file.constData()) != 0)
            throw PlatformError::FromErrno(errno, target + u'/' + PathFromNative(file));
    }
}

}  // namespace

CopyState CheckCopy(const QString& original, const QString& parent, const QString& name) {
    const Original source = OpenOriginal(original);
    const Descriptor folder = OpenParent(parent);
    return Examine(source, folder.get(), NativeFromPath(name)).state;
}

CopyState MakeCopy(const QString& original, const QString& parent, const QString& name) {
    const Original source = OpenOriginal(original);
    const Descriptor folder = OpenParent(parent);
    const QString parentPath = parent.endsWith(u'/') ? parent : parent + u'/';
    const QByteArray native = NativeFromPath(name);
    const Examined examined = Examine(source, folder.get(), native);
    if (examined.state.kind == CopyState::kMissing)
        PutNewCopy(source, folder.get(), parentPath, native);
    else if (examined.state.kind == CopyState::kIncomplete)
        CompleteCopy(source, folder.get(), parentPath, native, examined);
    else
        return examined.state;
    return Examine(source, folder.get(), native).state;
}

QString CopyTag(const QString& original) {
    const Original source = OpenOriginal(original);
    QCryptographicHash all(QCryptographicHash::Sha256);
    all.addData(QByteArray::number(static_cast<qulonglong>(::geteuid())) + '\0');
    QByteArray buffer(static_cast<qsizetype>(kChunk), Qt::Uninitialized);
    for (const QByteArray& name : source.names) {
        const Descriptor in(::openat(source.folder.get(), name.constData(), kReadFlags));
        if (!in) throw PlatformError::FromErrno(errno, original + u'/' + PathFromNative(name));
        QCryptographicHash one(QCryptographicHash::Sha256);
        for (;;) {
            const ssize_t n = ::read(in.get(), buffer.data(), static_cast<size_t>(buffer.size()));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) throw PlatformError::FromErrno(errno, original + u'/' + PathFromNative(name));
            if (n == 0) break;
            one.addData(QByteArrayView(buffer.constData(), n));
        }
        all.addData(name + '\0' + one.result());
    }
    return QString::fromLatin1(all.result().toHex().left(12));
}

}  // namespace orvellis
