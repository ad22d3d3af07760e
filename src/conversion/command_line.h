#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include "common/settings_catalogue.h"
#include "platform/filesystem.h"

namespace orvellis {

// The source path without the extension of its file name, with the dot:
// "/a/talk.pptx" -> "/a/talk.". Only the file's own name counts ("/a.b/talk"
// -> "/a.b/talk."), and a name's first character does not start an
// extension (".talk" -> ".talk."): without one, the whole name is the stem.
QString OutputStem(const QString& sourcePath);

// The movie's path: into `outputFolder` when saving to one folder, beside
// the source when saving there, and the bare stem when neither is chosen.
QString MoviePath(const QString& sourcePath, SaveMode mode, const QString& outputFolder);

// The movie paths one run has written or is writing, so no entry's movie
// replaces another's: a path already taken gets " (2)", " (3)", ... before
// its extension ("talk.swf" -> "talk (2).swf"). A movie left by an earlier
// run is not taken; it is replaced, as converting again always has.
class MovieNames {
public:
    // The path this entry's movie gets, now taken.
    QString Claim(const QString& wanted);

private:
    QSet<QString> taken_;  // a batch may name thousands
};

// The presentations of one run, known by the files their paths name. A
// movie is never written in the place of one of them: the presentation
// would be lost.
class RunPresentations {
public:
    explicit RunPresentations(const QStringList& sources);
    // The presentation `moviePath` would replace, empty when none.
    QString ReplacedBy(const QString& moviePath) const;

private:
    QHash<EntryIdentity, QString> byIdentity_;
};

// Why a movie cannot be written at `moviePath`, before anything is drawn
// for it: it would replace a presentation of the run, or its name is longer
// than its folder allows. Empty when it can be.
QString MoviePathProblem(const QString& moviePath, const RunPresentations& presentations);

// The encoder started for one entry: the program and its argument vector,
// and the same command as one line of text for display and the record.
struct EncoderCommand {
    QString program;
    QStringList arguments;
    QString text;
};
// How a movie's slides are timed. The viewer can always steer the movie
// (keys and a click); every slide then either waits for the viewer
// (manual), or keeps its own time (slideSeconds, one per image), or the
// delay's rate.
struct SlideTiming {
    QString rate;
    QStringList slideSeconds;
    bool manual = false;
    // How each slide comes on, one per image as the encoder reads them
    // ("fade/0.7", "push-left/1"); empty: every slide at once.
    QStringList transitions = {};
};
// How the encoder is told a slide's transition ("cut", "push-left/0.75"):
// the longest it takes is a minute, as long as the encoder allows.
struct SlideTransition;
QString EncoderTransition(const SlideTransition& transition);

// `record`: what the movie is made from, carried inside it (see
// MovieRecord); none when empty. `linksFile`: the slides' links the movie
// follows (see PrepareMovieLinks); none when empty.
EncoderCommand BuildEncoderCommand(const QString& programFolder, const SlideTiming& timing,
                                   const QStringList& imagePaths, const QString& moviePath,
                                   const QString& record = QString(), const QString& linksFile = QString());

}  // namespace orvellis
