#pragma once

#include "cli/batch_options.h"
#include "filelist/memory_list.h"
#include "conversion/conversion_run.h"

#include "platform/controls.h"

#include <functional>

namespace orvellis {

class EventPump;
class SlideRenderer;

// The progress bar of a run without a window: it only remembers value
// and text (the terminal shows the waiting counter beside its own bar).
class TextProgress : public ProgressControl {
public:
    double Value() const override { return value_; }
    void SetValue(double value) override { value_ = value; }
    QString Text() const override { return text_; }
    void SetText(const QString& text) override { text_ = text; }

private:
    double value_ = 0;
    QString text_ = QStringLiteral("Progress Bar");
};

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

// Runs the window's conversion on a single presentation with the batch's
// options, through the same run the window uses. `onWaiting` hears the
// encoder wait's counter.
FileResult ConvertOneFile(const BatchOptions& options, const QString& source, const QString& moviePath,
                          const BatchServices& services, const std::function<void(int counter)>& onWaiting = {});

// The movie of every file of a batch, in order: no two the same (see
// MovieNames).
QStringList BatchMoviePaths(const BatchOptions& options, const QStringList& files);

}  // namespace orvellis
