#include "platform/filesystem.h"

#include "platform/error.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QHash>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <system_error>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvellis {

QString PathFromNative(const QByteArray& bytes) {
    // Nearly every name is UTF-8 already; a folder scan reads thousands.
    if (bytes.isValidUtf8()) return QString::fromUtf8(bytes);
    QString text;
    text.reserve(bytes.size());
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n;) {
        const unsigned char lead = p[i];
        if (lead < 0x80) {
            text.append(QChar(lead));
            ++i;
            continue;
        }
        int length = 0;
        char32_t code = 0, smallest = 0;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2, code = lead & 0x1F, smallest = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3, code = lead & 0x0F, smallest = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4, code = lead & 0x07, smallest = 0x10000;
        }
        bool valid = length > 0 && i + length <= n;
        for (int k = 1; valid && k < length; ++k) {
            valid = (p[i + k] & 0xC0) == 0x80;
            code = (code << 6) | (p[i + k] & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
        if (valid && (code < smallest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))) valid = false;
        if (!valid) {
            text.append(QChar(char16_t(0xDC00 + lead)));
            ++i;
            continue;
        }
        text.append(QString::fromUcs4(&code, 1));
        i += length;
    }
    return text;
}

QByteArray NativeFromPath(const QString& path) {
    QByteArray bytes;
    bytes.reserve(path.size());
    qsizetype run = 0;
    for (qsizetype i = 0; i < path.size(); ++i) {
        const char16_t unit = path[i].unicode();
        const bool pairedLow = i > 0 && QChar::isHighSurrogate(path[i - 1].unicode());
        if (unit >= 0xDC80 && unit <= 0xDCFF && !pairedLow) {
            bytes += path.mid(run, i - run).toUtf8();
            bytes += static_cast<char>(unit - 0xDC00);
            run = i + 1;
        }
    }
    bytes += path.mid(run).toUtf8();
    return bytes;
}

namespace {

// The bytes handed to the system for a path text, or nothing when the text
// cannot name a file: empty, or holding U+FFFD, which is what a name that
// was not valid UTF-8 becomes when it reaches us through a decoder other
// than PathFromNative (it then names nothing).
std::optional<QByteArray> NativePath(const QString& path) {
    if (path.isEmpty()) return std::nullopt;
    if (path.contains(QChar(QChar::ReplacementCharacter))) return std::nullopt;
    if (path.contains(QChar(u'\0'))) return std::nullopt;
    return NativeFromPath(path);
}

QByteArray NativeOrThrow(const QString& path) {
    const auto native = NativePath(path);
    if (!native) throw PlatformError(kErrPathNotFound, DescriptionOf(kErrPathNotFound) + ": " + path);
    return *native;
}

QString LastComponent(const QString& path) {
    QString trimmed = path;
    while (trimmed.size() > 1 && trimmed.endsWith(u'/')) trimmed.chop(1);
    const qsizetype slash = trimmed.lastIndexOf(u'/');
    return slash < 0 ? trimmed : trimmed.mid(slash + 1);
}

// Read-only as a file property: nobody has the write bit, or this user may
// not write it. The first half keeps the answer the same for root.
bool IsReadOnly(const QByteArray& native, const struct stat& info) {
    return (info.st_mode & 0222) == 0 || ::access(native.constData(), W_OK) != 0;
}

// Plain wildcard match on case-folded texts: "*" any run, "?" one character.
bool GlobMatch(const QString& pattern, const QString& name) {
    qsizetype p = 0, n = 0, starP = -1, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == u'?' || pattern[p] == name[n])) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == u'*') {
            starP = p++;
            starN = n;
        } else if (starP >= 0) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == u'*') ++p;
    return p == pattern.size();
}

bool HasWildcard(const QString& text) { return text.contains(u'*') || text.contains(u'?'); }

}  // namespace

int GetFileAttributes(const QString& path) {
    const QByteArray native = NativeOrThrow(path);
    struct stat link {};
    if (::lstat(native.constData(), &link) != 0) throw PlatformError::FromErrno(errno, path);
    int attributes = 0;
    struct stat target = link;
    if (S_ISLNK(link.st_mode)) {
        attributes |= kAttrReparsePoint;
        if (::stat(native.constData(), &target) != 0) target = link;  // dangling: no directory bit
    }
    if (S_ISDIR(target.st_mode)) attributes |= kAttrDirectory;
    if (S_ISREG(target.st_mode)) attributes |= kAttrArchive;
    if (LastComponent(path).startsWith(u'.')) attributes |= kAttrHidden;
    // Folders the user cannot write are still ordinary folders to the
    // program's logic, which compares folder attribute words for equality.
    if (!S_ISDIR(target.st_mode) && IsReadOnly(native, target)) attributes |= kAttrReadOnly;
    return attributes;
}

bool ProbeExistingFile(const QString& path) {
    const auto native = NativePath(path);
    if (!native) return false;
    // Looking the path up is all an open asking for no access would do: it
    // follows links, needs search rights on the folders, and never touches
    // the contents, so a FIFO or a device cannot block. One call instead of
    // three matters when a folder tree holds tens of thousands of files.
    struct stat info {};
    return ::stat(native->constData(), &info) == 0 && S_ISREG(info.st_mode);
}

namespace {

// Whether a directory entry is a folder (links followed). The entry's own
// type answers without a system call except for links and file systems
// that do not report types.
bool IsFolderEntry(int dirFd, const dirent& entry) {
    if (entry.d_type == DT_DIR) return true;
    if (entry.d_type != DT_LNK && entry.d_type != DT_UNKNOWN) return false;
    struct stat info {};
    return ::fstatat(dirFd, entry.d_name, &info, 0) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

QStringList SearchDirectory(const QString& folder, const QString& pattern, bool includeFolders) {
    const QByteArray native = NativeOrThrow(folder.isEmpty() ? QStringLiteral(".") : folder);
    DIR* dir = ::opendir(native.constData());
    if (dir == nullptr) throw PlatformError::FromErrno(errno, folder);
    const int dirFd = ::dirfd(dir);
    QStringList names;
    errno = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray raw(entry->d_name);
        if (raw == "." || raw == "..") continue;
        const QString name = PathFromNative(raw);
        if (!WildcardMatches(pattern, name)) continue;
        if (IsFolderEntry(dirFd, *entry) && !includeFolders) continue;
        names.append(name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end(), NaturalLess);
    return names;
}

bool WildcardMatches(const QString& pattern, const QString& name) {
    const QString p = pattern.toCaseFolded();
    const QString n = name.toCaseFolded();
    if (GlobMatch(p, n)) return true;
    // A trailing ".*" also matches names without any dot ("*.*" is every name).
    if (p.endsWith(QStringLiteral(".*")) && !n.contains(u'.') && GlobMatch(p.chopped(2), n)) return true;
    // A three-character extension also matches longer extensions that begin
    // with it, the way short-name aliases let "*.ppt" find "talk.pptx".
    const qsizetype patternDot = p.lastIndexOf(u'.');
    const qsizetype nameDot = n.lastIndexOf(u'.');
    if (patternDot >= 0 && nameDot >= 0) {
        const QString patternExt = p.mid(patternDot + 1);
        const QString nameExt = n.mid(nameDot + 1);
        if (patternExt.size() == 3 && !HasWildcard(patternExt) && nameExt.size() > 3 &&
            nameExt.startsWith(patternExt) && GlobMatch(p.left(patternDot), n.left(nameDot))) {
            return true;
        }
    }
    return false;
}

bool NaturalLess(const QString& a, const QString& b) {
    const QString x = a.toCaseFolded();
    const QString y = b.toCaseFolded();
    qsizetype i = 0, j = 0;
    while (i < x.size() && j < y.size()) {
        if (x[i].isDigit() && y[j].isDigit()) {
            qsizetype ei = i, ej = j;
            while (ei < x.size() && x[ei].isDigit()) ++ei;
            while (ej < y.size() && y[ej].isDigit()) ++ej;
            // Compare the runs as numbers of any length: skip leading zeros,
            // then the longer run is the bigger number.
            qsizetype si = i, sj = j;
            while (si < ei - 1 && x[si] == u'0') ++si;
            while (sj < ej - 1 && y[sj] == u'0') ++sj;
            if (ei - si != ej - sj) return ei - si < ej - sj;
            for (qsizetype k = 0; k < ei - si; ++k) {
                if (x[si + k] != y[sj + k]) return x[si + k] < y[sj + k];
            }
            if (ei - i != ej - j) return ei - i < ej - j;  // "1" before "01"
            i = ei;
            j = ej;
            continue;
        }
        if (x[i] != y[j]) return x[i] < y[j];
        ++i;
        ++j;
    }
    if (x.size() - i != y.size() - j) return x.size() - i < y.size() - j;
    return a < b;  // names that differ only in case keep a fixed order
}

FolderInfo GetFolder(const QString& path) {
    const QByteArray native = NativeOrThrow(path);
    struct stat info {};
    if (::stat(native.constData(), &info) != 0) throw PlatformError::FromErrno(errno, path);
    if (!S_ISDIR(info.st_mode)) throw PlatformError(kErrPathNotFound, DescriptionOf(kErrPathNotFound) + ": " + path);
    FolderInfo folder;
    folder.attributes = GetFileAttributes(path);
    QString trimmed = path;
    while (trimmed.endsWith(u'/')) trimmed.chop(1);
    folder.isRoot = trimmed.isEmpty();
    return folder;
}

QStringList SubFolderNames(const QString& path) {
    const QByteArray native = NativeOrThrow(path);
    DIR* dir = ::opendir(native.constData());
    if (dir == nullptr) throw PlatformError::FromErrno(errno, path);
    const int dirFd = ::dirfd(dir);
    QStringList names;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray raw(entry->d_name);
        if (raw == "." || raw == "..") continue;
        if (IsFolderEntry(dirFd, *entry)) names.append(PathFromNative(raw));
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end(), NaturalLess);
    return names;
}

qsizetype ExtensionDot(const QString& path) {
    const qsizetype dot = path.lastIndexOf(u'.');
    return dot > path.lastIndexOf(u'/') + 1 ? dot : -1;
}

qint64 FileSizeOf(const QString& path) {
    const auto native = NativePath(path);
    struct stat info {};
    if (!native || ::stat(native->constData(), &info) != 0) return -1;
    return static_cast<qint64>(info.st_size);
}

QString RealFolderIdentity(const QString& path) {
    const auto native = NativePath(path);
    if (!native) return {};
    struct stat info {};
    if (::stat(native->constData(), &info) != 0) return {};
    return QStringLiteral("%1:%2").arg(static_cast<qulonglong>(info.st_dev)).arg(static_cast<qulonglong>(info.st_ino));
}

void DeleteFileOrdinary(const QString& path) {
    const QByteArray native = NativeOrThrow(path);
    struct stat info {};
    if (::lstat(native.constData(), &info) != 0) throw PlatformError::FromErrno(errno, path);
    // The ordinary delete keeps its hands off files the user marked
    // read-only; only the forced delete removes those.
    if (!S_ISLNK(info.st_mode) && IsReadOnly(native, info)) throw PlatformError::FromErrno(EACCES, path);
    if (::unlink(native.constData()) != 0) throw PlatformError::FromErrno(errno, path);
}

void DeleteFileForce(const QString& path) {
    const QByteArray native = NativeOrThrow(path);
    if (::unlink(native.constData()) != 0) throw PlatformError::FromErrno(errno, path);
}

bool CanReadModificationTime(const QString& path) {
    const auto native = NativePath(path);
    if (!native) return false;
    struct stat info {};
    return ::stat(native->constData(), &info) == 0;
}

std::optional<EntryIdentity> IdentityOf(const QString& path) {
    struct stat info {};
    if (::lstat(NativeFromPath(path).constData(), &info) != 0) return std::nullopt;
    return EntryIdentity{static_cast<quint64>(info.st_dev), static_cast<quint64>(info.st_ino)};
}

bool MoveFileFolder(const QString& from, const QString& to) {
    const QByteArray source = NativeFromPath(from);
    const QByteArray target = NativeFromPath(to);
    if (::rename(source.constData(), target.constData()) == 0) return true;
    if (errno != EXDEV || ::mkdir(target.constData(), 0700) != 0) return false;
    DIR* folder = ::opendir(source.constData());
    bool moved = folder != nullptr;
    while (moved) {
        const dirent* entry = ::readdir(folder);
        if (entry == nullptr) break;
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..") continue;
        moved = CopyRegularFile(PathFromNative(source + '/' + name), PathFromNative(target + '/' + name));
    }
    if (folder != nullptr) ::closedir(folder);
    RemoveScratchFolder(moved ? from : to);
    return moved;
}

namespace {

// Copies the regular file `from` to the new file `to`; with `fingerprint`,
// through a buffer, so that every byte written is also hashed, and it gets
// what was copied.
bool CopyFileContents(const QString& from, const QString& to, FileFingerprint* fingerprint) {
    // Opened without waiting: a pipe or a device in a file's place is
    // found out by its type, not by a read that never ends.
    const int in = ::open(NativeFromPath(from).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (in < 0) return false;
    struct stat info {};
    if (::fstat(in, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(in);
        return false;
    }
    const QByteArray target = NativeFromPath(to);
    const int out = ::open(target.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (out < 0) {
        ::close(in);
        return false;
    }
    QCryptographicHash hash(QCryptographicHash::Sha256);
    qint64 size = 0;
    bool copied = true;
    // In the kernel where it can (no copy at all on file systems that
    // share blocks), else through a buffer; always through the buffer when
    // the bytes are to be hashed.
    bool throughBuffer = fingerprint != nullptr;
    for (;;) {
        ssize_t n = throughBuffer ? -1 : ::copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0);
        if (n < 0 && (throughBuffer || errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) {
            throughBuffer = true;
            char buffer[1 << 16];
            n = ::read(in, buffer, sizeof buffer);
            if (n > 0 && fingerprint != nullptr) hash.addData(QByteArrayView(buffer, n));
            for (ssize_t done = 0; n > 0 && done < n;) {
                const ssize_t w = ::write(out, buffer + done, static_cast<size_t>(n - done));
                if (w < 0 && errno == EINTR) continue;
                if (w <= 0) {
                    n = -1;
                    break;
                }
                done += w;
            }
        }
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            copied = n == 0;
            break;
        }
        size += n;
    }
    ::close(in);
    copied = ::close(out) == 0 && copied;
    if (!copied) {
        ::unlink(target.constData());
        return false;
    }
    if (fingerprint != nullptr)
        *fingerprint =
            FileFingerprint{size, qint64{info.st_mtim.tv_sec} * 1000000000 + info.st_mtim.tv_nsec, hash.result()};
    return true;
}

}  // namespace

bool CopyRegularFile(const QString& from, const QString& to) { return CopyFileContents(from, to, nullptr); }

std::optional<FileFingerprint> CopyRegularFileFingerprinted(const QString& from, const QString& to) {
    FileFingerprint fingerprint;
    if (!CopyFileContents(from, to, &fingerprint)) return std::nullopt;
    return fingerprint;
}

bool PublishFile(const QString& path, const QByteArray& data, bool replace) {
    const QByteArray target = NativeFromPath(path);
    if (!replace) {
        struct stat info {};
        if (::lstat(target.constData(), &info) == 0) return false;
    }
    // A name of its own beside the target, in the same folder so that the
    // rename cannot cross file systems; never an existing entry.
    const qsizetype slash = target.lastIndexOf('/');
    const QByteArray folder = slash < 0 ? QByteArray(".") : target.left(slash + 1);
    QByteArray temporary;
    int out = -1;
    for (int attempt = 0; attempt < 100 && out < 0; ++attempt) {
        temporary = folder + ".orvellis-" + QByteArray::number(::getpid()) + '-' +
                    QByteArray::number(static_cast<qulonglong>(std::rand() ^ (attempt << 20)), 36) + ".part";
        out = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (out < 0 && errno != EEXIST) return false;
    }
    if (out < 0) return false;
    bool written = true;
    for (qsizetype done = 0; done < data.size();) {
        const ssize_t n = ::write(out, data.constData() + done, static_cast<size_t>(data.size() - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            written = false;
            break;
        }
        done += n;
    }
    if (::close(out) != 0) written = false;
    if (written) {
        // Without replacing, the rename itself refuses a file that came
        // meanwhile (another lane publishing the same file): not an error.
        int renamed =
            replace ? ::rename(temporary.constData(), target.constData())
                    : ::renameat2(AT_FDCWD, temporary.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE);
        // File systems without that kind of rename: a second name made
        // without replacing anything does the same.
        if (renamed != 0 && !replace && (errno == EINVAL || errno == ENOSYS) &&
            ::link(temporary.constData(), target.constData()) == 0) {
            ::unlink(temporary.constData());
            return true;
        }
        if (renamed == 0) return true;
    }
    ::unlink(temporary.constData());
    return false;
}

namespace {

// Opens `path` for reading when it is a regular file (no FIFO or device to
// block on); -1 otherwise. `info` then describes the open file.
int OpenRegularFile(const QString& path, struct stat& info) {
    const int in = ::open(NativeFromPath(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (in < 0) return -1;
    if (::fstat(in, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(in);
        return -1;
    }
    return in;
}

}  // namespace

std::optional<QByteArray> ReadFileStart(const QString& path, qint64 limit) {
    struct stat info {};
    const int in = OpenRegularFile(path, info);
    if (in < 0) return std::nullopt;
    QByteArray data(static_cast<qsizetype>(std::min<qint64>(limit, info.st_size)), Qt::Uninitialized);
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t n = ::read(in, data.data() + done, static_cast<size_t>(data.size() - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += n;
    }
    ::close(in);
    data.truncate(done);
    return data;
}

std::optional<FileFingerprint> FingerprintOf(const QString& path) {
    struct stat info {};
    const int in = OpenRegularFile(path, info);
    if (in < 0) return std::nullopt;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QByteArray buffer(1 << 16, Qt::Uninitialized);
    bool ok = true;
    for (;;) {
        const ssize_t n = ::read(in, buffer.data(), static_cast<size_t>(buffer.size()));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = false;
        if (n <= 0) break;
        hash.addData(QByteArrayView(buffer.constData(), n));
    }
    ::close(in);
    if (!ok) return std::nullopt;
    return FileFingerprint{static_cast<qint64>(info.st_size),
                           qint64{info.st_mtim.tv_sec} * 1000000000 + info.st_mtim.tv_nsec, hash.result()};
}

bool ReadFileInPieces(const QString& path, const std::function<bool(QByteArrayView piece)>& take) {
    struct stat info {};
    const int in = OpenRegularFile(path, info);
    if (in < 0) return false;
    QByteArray buffer(1 << 16, Qt::Uninitialized);
    bool whole = true;
    for (;;) {
        const ssize_t n = ::read(in, buffer.data(), static_cast<size_t>(buffer.size()));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) whole = false;
        if (n <= 0) break;
        if (!take(QByteArrayView(buffer.constData(), n))) {
            whole = false;
            break;
        }
    }
    ::close(in);
    return whole;
}

bool MakeFolder(const QString& path) {
    const QByteArray native = NativeFromPath(path);
    if (::mkdir(native.constData(), 0777) != 0 && errno != EEXIST) return false;
    struct stat info {};
    return ::stat(native.constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool MakePrivateFolder(const QString& path) {
    const QByteArray native = NativeFromPath(path);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) return false;
    struct stat info {};
    return ::lstat(native.constData(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid();
}

QString TempFolder() {
    // Byte for byte: a folder whose name is not UTF-8 is still that folder.
    QString folder = PathFromNative(qgetenv("TEMP"));
    if (folder.isEmpty()) folder = PathFromNative(qgetenv("TMPDIR"));
    if (folder.isEmpty()) folder = QStringLiteral("/tmp");
    while (folder.size() > 1 && folder.endsWith(u'/')) folder.chop(1);
    return folder;
}

namespace {

// What every scratch folder's name begins with, whatever its prefix.
constexpr char kScratchFolderPrefix[] = "orvellis-";
// The lock file in each scratch folder. It is made under a name of its own
// and renamed once locked, so that no other call ever finds it unlocked
// while its maker lives.
constexpr char kScratchLock[] = ".orvellis-lock";
constexpr char kScratchLockUnlocked[] = ".orvellis-lock.new";
// Deeper than any folder of ours; a bound on the descriptors held open
// while removing one.
constexpr int kDeepestRemoved = 32;

// The locks this process holds, by the folder they are in.
struct ScratchLocks {
    std::mutex mutex;
    QHash<QByteArray, int> byFolder;
};
ScratchLocks& HeldLocks() {
    static ScratchLocks* locks = new ScratchLocks;  // used until the very end
    return *locks;
}

// Makes the lock file in the new folder `native` and locks it; its
// descriptor, or -1 (errno set) when it cannot.
int LockScratchFolder(const QByteArray& native) {
    const int folder = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0) return -1;
    int lock = ::openat(folder, kScratchLockUnlocked, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    const bool locked = lock >= 0 && ::flock(lock, LOCK_EX | LOCK_NB) == 0 &&
                        ::renameat(folder, kScratchLockUnlocked, folder, kScratchLock) == 0;
    const int error = errno;
    if (!locked && lock >= 0) {
        ::close(lock);
        lock = -1;
    }
    ::close(folder);
    errno = error;
    return lock;
}

// The names in the open folder `folder`, read before anything is removed:
// removing while reading a folder may skip or repeat names.
std::vector<QByteArray> NamesIn(int folder) {
    std::vector<QByteArray> names;
    const int listed = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listed < 0) return names;
    DIR* dir = ::fdopendir(listed);
    if (dir == nullptr) {
        ::close(listed);
        return names;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(dir);
    return names;
}

// Removes everything in the open folder `folder`, each name looked up
// relative to it and never through a link: a link is removed as a link.
void RemoveContentsAt(int folder, int depth) {
    for (const QByteArray& name : NamesIn(folder)) {
        struct stat info {};
        if (::fstatat(folder, name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (!S_ISDIR(info.st_mode)) {
            ::unlinkat(folder, name.constData(), 0);
            continue;
        }
        if (depth >= kDeepestRemoved) continue;
        const int inner = ::openat(folder, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (inner < 0) continue;
        // A folder LibreOffice left read-only is still ours to empty.
        if (info.st_uid == ::geteuid()) ::fchmod(inner, 0700);
        RemoveContentsAt(inner, depth + 1);
        ::close(inner);
        ::unlinkat(folder, name.constData(), AT_REMOVEDIR);
    }
}

// Removes the entry `name` of the open folder `base` when it is a scratch
// folder of this user whose maker has ended; true when it was removed.
bool RemoveIfAbandoned(int base, const QByteArray& name) {
    struct stat entry {};
    if (::fstatat(base, name.constData(), &entry, AT_SYMLINK_NOFOLLOW) != 0) return false;
    // What mkdtemp makes: a real folder, ours, for us alone.
    if (!S_ISDIR(entry.st_mode) || entry.st_uid != ::geteuid() || (entry.st_mode & 07777) != 0700) return false;
    const int folder = ::openat(base, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0) return false;
    struct stat opened {};
    const bool same = ::fstat(folder, &opened) == 0 && opened.st_dev == entry.st_dev && opened.st_ino == entry.st_ino;
    // No lock file: made by a version that did not lock its folders, or
    // its maker is between making it and locking it. Left alone.
    const int lock =
        same ? ::openat(folder, kScratchLock, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC) : -1;
    struct stat lockInfo {};
    // Whoever made the folder holds the lock for as long as it lives; the
    // lock is free once it has ended, however it ended.
    bool abandoned = lock >= 0 && ::fstat(lock, &lockInfo) == 0 && S_ISREG(lockInfo.st_mode) &&
                     lockInfo.st_uid == ::geteuid() && ::flock(lock, LOCK_EX | LOCK_NB) == 0;
    if (abandoned) {
        RemoveContentsAt(folder, 0);
        abandoned = ::unlinkat(base, name.constData(), AT_REMOVEDIR) == 0;
    }
    if (lock >= 0) ::close(lock);
    ::close(folder);
    return abandoned;
}

}  // namespace

QString MakeScratchFolder(const QString& prefix) { return MakeScratchFolderIn(TempFolder(), prefix); }

QString MakeScratchFolderIn(const QString& folder, const QString& prefix) {
    QString base = folder;
    if (!base.endsWith(u'/')) base += u'/';
    QByteArray pattern = NativeOrThrow(base + prefix + QStringLiteral("XXXXXX"));
    if (::mkdtemp(pattern.data()) == nullptr) throw PlatformError::FromErrno(errno, base + prefix);
    const int lock = LockScratchFolder(pattern);
    if (lock < 0) {
        const int error = errno;
        RemoveScratchFolder(PathFromNative(pattern));
        throw PlatformError::FromErrno(error, PathFromNative(pattern));
    }
    ScratchLocks& locks = HeldLocks();
    const std::lock_guard guard(locks.mutex);
    // A name of a folder removed by other means may come again.
    if (const int stale = locks.byFolder.value(pattern, -1); stale >= 0) ::close(stale);
    locks.byFolder.insert(pattern, lock);
    return PathFromNative(pattern);
}

void RemoveScratchFolder(const QString& folder) {
    const auto native = NativePath(folder);
    if (!native) return;
    // remove_all removes links themselves and never descends through them.
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::path(native->toStdString()), ignored);
    // Let go only once it is gone, so no other call removes it meanwhile.
    ScratchLocks& locks = HeldLocks();
    const std::lock_guard guard(locks.mutex);
    if (const auto held = locks.byFolder.find(*native); held != locks.byFolder.end()) {
        ::close(held.value());
        locks.byFolder.erase(held);
    }
}

int RemoveAbandonedScratchFolders(const QString& base) {
    const auto native = NativePath(base);
    if (!native) return 0;
    const int folder = ::open(native->constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return 0;
    int removed = 0;
    for (const QByteArray& name : NamesIn(folder)) {
        if (name.startsWith(kScratchFolderPrefix) && RemoveIfAbandoned(folder, name)) ++removed;
    }
    ::close(folder);
    return removed;
}

int RemoveAbandonedScratchFolders() {
    const QString temp = TempFolder();
    int removed = RemoveAbandonedScratchFolders(temp);
    if (!NativeFromPath(temp).isValidUtf8() && temp != QStringLiteral("/tmp"))
        removed += RemoveAbandonedScratchFolders(QStringLiteral("/tmp"));
    return removed;
}

}  // namespace orvellis
