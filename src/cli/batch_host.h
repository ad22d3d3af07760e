#pragma once

#include "cli/batch_options.h"

#include <QStringList>

#include <functional>

namespace orvellis {

class EventPump;
class SlideRenderer;

// One file's result, as printed and as a lane passes it to its parent
// (lane_messages.h).
struct FileResult {
    QString source;
    QString moviePath;
    int slideCount = 0;
    bool ok = false;
    QStringList errors;
    QStringList notices;  // about a movie made all the same
    double seconds = 0;
    qint64 movieBytes = 0;

    bool operator==(const FileResult&) const = default;
};

// What a lane of the batch converts with: its renderer and its pump (which
// ends the conversion by StopRequested when the program is being stopped).
struct BatchServices {
    SlideRenderer& renderer;
    EventPump& pump;
    QString programFolder;
};

// Converts a single presentation into `moviePath` with the batch's options,
// through the same conversion the window uses; `next`, the presentations
// converted after it (the next one or two), are told to the renderer, which
// may start on them meanwhile. `onWaiting` hears the encoder wait's counter,
// `onDrawing` how many slides are drawn while they are (of how many, 0 when
// not known).
FileResult ConvertOneFile(const BatchOptions& options, const QString& source, const QString& moviePath,
                          const QStringList& next, const BatchServices& services,
                          const std::function<void(int counter)>& onWaiting = {},
                          const std::function<void(int drawn, int total)>& onDrawing = {});

// Whether the movie at `moviePath` is the one converting `source` with
// these options would make (see MovieRecord): then it is left alone.
bool MovieIsUpToDate(const BatchOptions& options, const QString& source, const QString& moviePath);

// The movie of every file of a batch, in order: no two the same (see
// MovieNames).
QStringList BatchMoviePaths(const BatchOptions& options, const QStringList& files);

}  // namespace orvellis
