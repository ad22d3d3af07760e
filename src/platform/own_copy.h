#pragma once

#include <QString>

namespace orvellis {

// A copy of one of the program's own folders (the web player) kept where
// other people may write too: beside published movies. It is looked at and
// written through open folders, never following a link at its name or in
// it, so nothing planted there can pass for the copy or redirect a write.

// What stands at a copy's name, compared with the program's folder.
struct CopyState {
    enum Kind {
        kMissing,     // nothing of that name
        kSame,        // the program's files, and only they, each of the same bytes
        kIncomplete,  // ours and unchanged so far, but files are still to come
        kForeign,     // anything else: neither used nor written into
    };
    Kind kind = kMissing;
    QString cause;  // kForeign: why, in words ("it is a link")
};

// How `parent`/`name` compares with `original`, a folder of files. A copy
// is the same when it is a folder (not a link) of the user running the
// program that nobody else may write in, holding exactly the names
// `original` holds, each a regular file of that user's that nobody else may
// write, of the same bytes. It is incomplete when all that holds but files
// are missing, or a write of this program that was stopped left its
// unfinished file in it (see PublishFile). Throws PlatformError when
// `original` or `parent` cannot be read.
CopyState CheckCopy(const QString& original, const QString& parent, const QString& name);

// Makes `parent`/`name` a copy of `original` where nothing stands there or
// the copy is incomplete, and answers what stands there afterwards (as
// CheckCopy). A new copy is made whole in a private folder in `parent` and
// then renamed into place; the files an incomplete one lacks are each moved
// in complete, and unfinished files removed. Anything else is left as it
// is. Files and folders get the usual permissions without write permission
// for anyone else (0644 and 0755 under the usual umask): web servers
// running as other users read them. Throws PlatformError with the cause
// when the copy cannot be written.
CopyState MakeCopy(const QString& original, const QString& parent, const QString& name);

// Twelve hexadecimal digits from `original`'s names and bytes and the user
// running the program: a name for a copy of one's own where the usual one
// is not the program's. Throws PlatformError when `original` cannot be
// read.
QString CopyTag(const QString& original);

}  // namespace orvellis
