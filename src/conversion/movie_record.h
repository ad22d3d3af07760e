#pragma once

#include "platform/filesystem.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace orvellis {

struct PresentationJob;

// What a movie was made from and how, kept inside the movie (its Metadata
// tag, as RDF/XML) so that converting again can tell whether anything that
// shapes the movie has changed. Nothing in it depends on when or where the
// movie was made: the same presentation with the same choices gives the
// same movie, byte for byte.
struct MovieRecord {
    QByteArray sourceName;  // the presentation's file name, as its bytes
    qint64 sourceSize = 0;
    qint64 sourceModifiedNs = 0;  // for the reader's information; not compared
    QByteArray sourceSha256;      // hex; empty when what the movie shows is not known
    QString rate;                 // the encoder's slide rate for the delay
    bool slideTimings = false;    // the presentation's own slide times
    bool manual = false;          // every slide waits for the viewer
    int slideWidth = 0;           // 0: 96 dots per inch of the page
    // The slides' own transitions play. Written only when they do not, so a
    // movie without transitions stays as it was before they were played.
    bool transitions = true;
    QString programVersion;

    // Whether a movie with this record is the one `wanted` would make: the
    // presentation's content and name, and every choice that changes the
    // movie, and the program's version. A presentation touched but not
    // changed stays up to date. A record without the presentation's hash
    // matches nothing.
    bool Matches(const MovieRecord& wanted) const;
};

// The record of the movie `job` would make from the presentation as it is
// now. Nothing when the presentation cannot be read.
std::optional<MovieRecord> RecordFor(const PresentationJob& job);

// The record of the movie `job` makes from `drawn`: the presentation's
// bytes as the renderer read them (Presentation::DrawnSource), which the
// file may no longer hold. Without them the record has no hash, so the
// movie is made again the next time it is asked to be up to date.
MovieRecord RecordOfDrawing(const PresentationJob& job, const std::optional<FileFingerprint>& drawn);

// The record as the movie carries it, and back. Reading gives nothing for
// text that is not a record of ours.
QByteArray RecordXml(const MovieRecord& record);
std::optional<MovieRecord> RecordFromXml(const QByteArray& xml);

// The record inside the movie at `moviePath`: nothing when there is no
// movie, it carries no record, or it was made by something else, and
// nothing when the movie is not whole as the encoder writes it (its start
// ours, as long as its start says, its tags ending with End at its end),
// whatever record it holds: one cut short or run on is made again.
std::optional<MovieRecord> ReadMovieRecord(const QString& moviePath);

}  // namespace orvellis
