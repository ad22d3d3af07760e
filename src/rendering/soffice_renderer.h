#pragma once

#include "rendering/presentation.h"

#include <QString>

#include <chrono>
#include <memory>
#include <utility>

namespace orvellis {

// The first renderer: one headless `soffice --convert-to pdf` per
// presentation, under a kept profile, and poppler drawing the PDF's pages.
// LibreOffice's own temporary files go into the presentation's scratch
// folder, so they leave with it.
class SofficeRenderer : public SlideRenderer {
public:
    struct Settings {
        // How long LibreOffice may take to open one presentation before it
        // is stopped.
        std::chrono::milliseconds timeLimit = std::chrono::minutes(10);
        // The program that starts LibreOffice shut in (orvellis-renderer
        // --confined): no network, none of the user's files but the copy of
        // the presentation. Empty, or not there: LibreOffice is started as
        // it is, held only by its settings.
        QString confiner;
        // The memory LibreOffice may use for one presentation; 0: no bound.
        qint64 memoryLimitKiB = 0;
    };

    explicit SofficeRenderer(std::chrono::milliseconds timeLimit = std::chrono::minutes(10))
        : settings_{timeLimit, {}, 0} {}
    explicit SofficeRenderer(Settings settings) : settings_(std::move(settings)) {}

    std::unique_ptr<PresentationApplication> Open(const QString& path, const QString& scratchFolder, int slideWidth,
                                                  EventPump& pump) override;

private:
    Settings settings_;
};

}  // namespace orvellis
