#pragma once

#include <QByteArrayView>
#include <QHashFunctions>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace orvellis {

// The file system as the program's logic sees it. Paths are texts with "/"
// separators, handed to the system as UTF-8. A text that holds a character
// the system's code page cannot represent (a name that was not valid UTF-8
// shows up as U+FFFD) names no file.

// Attribute word of a path, built from these bits.
enum FileAttribute : int {
    kAttrReadOnly = 1,  // the user may not write it
    kAttrHidden = 2,    // its name begins with "."
    kAttrSystem = 4,    // never set here
    kAttrDirectory = 16,
    kAttrArchive = 32,         // every regular file
    kAttrReparsePoint = 1024,  // a symbolic link
};

// File names are bytes; the program holds them as text. Bytes that are not
// UTF-8 travel as the code points U+DC80..U+DCFF, one per byte, which no
// UTF-8 text decodes to, so every name the file system holds comes back to
// it unchanged ("caf\xe9.pptx" stays those bytes, from the folder scan to
// LibreOffice and into the movie's name).
QString PathFromNative(const QByteArray& bytes);
QByteArray NativeFromPath(const QString& path);

// Where the extension of the path's file name starts (the index of its
// last dot), or -1 when the name has none: a dot in a folder's name never
// counts, nor a name's first character (".talk" has no extension).
qsizetype ExtensionDot(const QString& path);

// The size of a file in bytes; -1 when there is none.
qint64 FileSizeOf(const QString& path);

// The attribute word of a path (links are reported as links, with the
// directory bit of what they point to). Throws PlatformError 76 when the
// path does not exist, 70 when it cannot be examined.
int GetFileAttributes(const QString& path);

// Opens the path as an existing regular file, asking for no access, and
// closes it again. Folders, FIFOs, sockets and devices are refused without
// ever being opened for reading, so nothing can block.
bool ProbeExistingFile(const QString& path);

// Directory search: names in `folder` that match the wildcard `pattern`,
// in natural order (case-insensitive, digit runs compared as numbers).
// Regular files and other non-folders; folders too when `includeFolders`.
// Throws PlatformError (70/76) when the folder cannot be read.
QStringList SearchDirectory(const QString& folder, const QString& pattern, bool includeFolders);

// Case-insensitive wildcard match: "*" any run, "?" one character, "*.*"
// every name (with or without a dot), and "*.abc" with a three-character
// extension also matches longer extensions that begin with it ("*.ppt"
// finds ".pptx").
bool WildcardMatches(const QString& pattern, const QString& name);

// Natural order of names: "Slide2" before "Slide10".
bool NaturalLess(const QString& a, const QString& b);

// A folder as the folder walk sees it.
struct FolderInfo {
    int attributes = 0;
    bool isRoot = false;
};
// Throws PlatformError 70/76 when the folder cannot be examined.
FolderInfo GetFolder(const QString& path);
// Names of the immediate subfolders (links to folders included), natural
// order. Throws PlatformError 70/76 when the folder cannot be listed.
QStringList SubFolderNames(const QString& path);
// Identity of the real folder behind a path (device and inode), so a walk
// can tell when links lead it back to a folder it has seen. Empty when the
// path cannot be examined.
QString RealFolderIdentity(const QString& path);

// An ordinary delete that refuses read-only files; throws PlatformError.
void DeleteFileOrdinary(const QString& path);
// A delete that also removes read-only files; throws PlatformError.
void DeleteFileForce(const QString& path);

// True when the modification time of the path can be read.
bool CanReadModificationTime(const QString& path);

// The directory entry a path names (a link itself, not what it points
// to): two paths with one identity are one name of one file, and writing a
// new file in the place of either replaces it.
struct EntryIdentity {
    quint64 device = 0;
    quint64 inode = 0;
    bool operator==(const EntryIdentity&) const = default;
};
inline size_t qHash(const EntryIdentity& identity, size_t seed = 0) {
    return qHashMulti(seed, identity.device, identity.inode);
}
std::optional<EntryIdentity> IdentityOf(const QString& path);

// Moves the folder `from` to `to` (which must not exist), also onto
// another file system, where its files are copied (the folder holds files
// only). False when it could not; what was copied is then removed again.
bool MoveFileFolder(const QString& from, const QString& to);

// Copies the regular file `from` to the new file `to` (mode 0600, never
// replacing anything). False when `from` is no regular file or cannot be
// read, or `to` cannot be written; nothing is left at `to` then.
bool CopyRegularFile(const QString& from, const QString& to);

// Writes `data` into the file `path` through a new file beside it that takes
// its place only when complete, so nobody reading it ever sees half of it.
// The file gets the permissions new files usually get (0666 less the
// umask): published files are read by web servers running as other users.
// With `replace` false an existing entry at `path` stays as it is and the
// answer is false. False, with nothing left behind, when it cannot be
// written.
bool PublishFile(const QString& path, const QByteArray& data, bool replace);

// Up to `limit` bytes from the start of the regular file `path`; nothing
// when it is no regular file or cannot be read.
std::optional<QByteArray> ReadFileStart(const QString& path, qint64 limit);

// What a regular file holds and when it was last changed: its size, its
// modification time (nanoseconds since the epoch) and the SHA-256 of its
// bytes, read through one open file. Nothing when it cannot be read.
struct FileFingerprint {
    qint64 size = 0;
    qint64 modifiedNs = 0;
    QByteArray sha256;  // 32 bytes
};
std::optional<FileFingerprint> FingerprintOf(const QString& path);

// CopyRegularFile that also says what it copied: the size and SHA-256 of the
// bytes written to `to`, taken as they pass (the file is read once), and the
// modification time `from` had as the copy began. Whatever happens to `from`
// meanwhile, they describe the copy. Nothing when it could not copy.
std::optional<FileFingerprint> CopyRegularFileFingerprinted(const QString& from, const QString& to);

// Reads the regular file `path` from its start to its end, handing `take`
// one piece after another; `take` stops the reading by answering false.
// False when it is no regular file, cannot be read to its end, or `take`
// stopped it.
bool ReadFileInPieces(const QString& path, const std::function<bool(QByteArrayView piece)>& take);

// Creates the folder `path` (its parent must exist) with the usual
// permissions; true when it exists as a folder afterwards, whoever made it.
bool MakeFolder(const QString& path);
// Creates the folder `path` for this user alone (mode 0700); true when a
// folder of ours stands there afterwards, not a link or a file planted in
// its place, nor someone else's folder.
bool MakePrivateFolder(const QString& path);

// TEMP, else TMPDIR, else /tmp; without a trailing "/".
QString TempFolder();
// A new private folder (mode 0700, mkdtemp) under TempFolder(), for the
// scratch files of one entry. Throws PlatformError when it cannot be made.
//
// It holds copies of the user's files, so it must not outlive its maker,
// also one killed outright: the folder holds a lock file that this process
// keeps locked until RemoveScratchFolder (on a descriptor that no program
// it starts inherits), so that RemoveAbandonedScratchFolders in a later
// call can tell that its maker has ended.
QString MakeScratchFolder(const QString& prefix = QStringLiteral("orvellis-"));
// The same under `base` instead of TempFolder().
QString MakeScratchFolderIn(const QString& base, const QString& prefix);
// Removes a folder made by MakeScratchFolder with everything in it, never
// following links out of it, and lets go of its lock. Failures are ignored.
void RemoveScratchFolder(const QString& folder);
// Removes the scratch folders in `base` whose makers have ended without
// removing them (killed, or crashed). Only folders of this user, named
// "orvellis-..." (every prefix of ours), of mode 0700, not links, holding
// a lock file that nobody holds: never the folder of a call still running
// (the lock is held), another user's, or one made by a version that did not
// lock its folders. Looks at `base` itself only, not below. Returns how
// many were removed.
int RemoveAbandonedScratchFolders(const QString& base);
// The same in TempFolder(), and in /tmp when TEMP's name is not UTF-8
// (folders LibreOffice works in are made there then): what each start of
// a program does that makes scratch folders.
int RemoveAbandonedScratchFolders();

// A private scratch folder that lives as long as the object: made with
// MakeScratchFolder, removed with everything in it when the object goes,
// also when the work that needed it is abandoned by an exception.
class ScratchFolder {
public:
    // Throws PlatformError when the folder cannot be made.
    explicit ScratchFolder(const QString& prefix = QStringLiteral("orvellis-")) : path_(MakeScratchFolder(prefix)) {}
    ScratchFolder(const QString& base, const QString& prefix) : path_(MakeScratchFolderIn(base, prefix)) {}
    ~ScratchFolder() { RemoveScratchFolder(path_); }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const QString& path() const { return path_; }

private:
    QString path_;
};

}  // namespace orvellis
