#pragma once

#include "platform/presentation.h"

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

// The LibreOffice user profile one opening runs under. The kept profile
// lives in the user's cache folder ($XDG_CACHE_HOME, else ~/.cache) under
// orvellis/libreoffice-profile, so LibreOffice's first-start cost is paid
// once per user; a lock file next to it (held while the lease lives) sends
// a second running copy of the program to a temporary profile of its own,
// which is removed when the lease ends.
class LibreOfficeProfile {
public:
    static std::unique_ptr<LibreOfficeProfile> Lease();
    ~LibreOfficeProfile();
    LibreOfficeProfile(const LibreOfficeProfile&) = delete;
    LibreOfficeProfile& operator=(const LibreOfficeProfile&) = delete;

    const QString& folder() const { return folder_; }
    bool temporary() const { return temporary_; }

private:
    LibreOfficeProfile() = default;
    QString folder_;
    int lockFd_ = -1;
    bool temporary_ = false;
};

}  // namespace orvellis
