#include "rendering/slide_images.h"

#include "rendering/slide_links.h"

#include <QFile>

#include "platform/error.h"
#include "platform/event_pump.h"
#include "platform/filesystem.h"

#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-image.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>
#include <turbojpeg.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace orvellis {
namespace {

constexpr double kDotsPerInch = 96.0;
constexpr int kJpegQuality = 90;
constexpr int kMaxWorkers = 4;

void QuietPoppler(const std::string&, void*) {}

struct TurboHandle {
    TurboHandle() : handle(tjInitCompress()) {}
    ~TurboHandle() {
        if (handle != nullptr) tjDestroy(handle);
    }
    TurboHandle(const TurboHandle&) = delete;
    TurboHandle& operator=(const TurboHandle&) = delete;
    tjhandle handle;
};

void WriteWholeFile(const QString& path, const unsigned char* data, unsigned long size) {
    const QByteArray native = NativeFromPath(path);
    // Never write through a link someone placed where an image goes.
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) throw PlatformError::FromErrno(errno, path);
    unsigned long done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const int err = n < 0 ? errno : EIO;
            ::close(fd);
            throw PlatformError::FromErrno(err, path);
        }
        done += static_cast<unsigned long>(n);
    }
    if (::close(fd) != 0) throw PlatformError::FromErrno(errno, path);
}

// One slide image: baseline JPEG, full-resolution colour (small coloured
// text stays sharp), accurate DCT.
void CompressAndWrite(TurboHandle& compressor, const QString& path, const unsigned char* pixels, int width, int height,
                      int bytesPerRow, int pixelFormat) {
    unsigned char* jpeg = nullptr;
    unsigned long jpegSize = 0;
    const int result = tjCompress2(compressor.handle, pixels, width, bytesPerRow, height, pixelFormat, &jpeg, &jpegSize,
                                   TJSAMP_444, kJpegQuality, TJFLAG_ACCURATEDCT);
    if (result != 0) {
        const QString reason = QString::fromUtf8(tjGetErrorStr2(compressor.handle));
        tjFree(jpeg);
        throw PlatformError(kErrInvalidArgument,
                            QStringLiteral("%1 could not be written as JPEG: %2").arg(path, reason));
    }
    try {
        WriteWholeFile(path, jpeg, jpegSize);
    } catch (...) {
        tjFree(jpeg);
        throw;
    }
    tjFree(jpeg);
}

// Renders the pages given to one worker; each worker has its own document
// and compressor, so nothing is shared between threads but the counters.
class PageWorker {
public:
    PageWorker(const QString& pdfPath, const QString& folder, int slideWidth, std::atomic<int>& nextPage, int pageCount)
        : pdfPath_(pdfPath), folder_(folder), slideWidth_(slideWidth), nextPage_(nextPage), pageCount_(pageCount) {}

    // Returns an error text, empty when every page went well.
    QString Run() {
        try {
            const QByteArray native = NativeFromPath(pdfPath_);
            std::unique_ptr<poppler::document> document(poppler::document::load_from_file(native.toStdString()));
            if (!document) return QStringLiteral("The slides of \"%1\" could not be read.").arg(pdfPath_);
            TurboHandle compressor;
            if (compressor.handle == nullptr) return QStringLiteral("The JPEG writer could not be started.");
            poppler::page_renderer renderer;
            renderer.set_render_hint(poppler::page_renderer::antialiasing, true);
            renderer.set_render_hint(poppler::page_renderer::text_antialiasing, true);
            // No hinting: glyph shapes as designed, the way PDF viewers draw them.
            renderer.set_render_hint(poppler::page_renderer::text_hinting, false);
            renderer.set_image_format(poppler::image::format_bgr24);
            renderer.set_paper_color(0xffffffff);
            for (int index = nextPage_++; index < pageCount_; index = nextPage_++) {
                std::unique_ptr<poppler::page> page(document->create_page(index));
                if (!page) return QStringLiteral("Slide %1 of \"%2\" could not be read.").arg(index + 1).arg(pdfPath_);
                const poppler::rectf box = page->page_rect(poppler::crop_box);
                const bool turned =
                    page->orientation() == poppler::page::landscape || page->orientation() == poppler::page::seascape;
                const double widthPoints = turned ? box.height() : box.width();
                const QSize size = SlidePixelSize(widthPoints, turned ? box.width() : box.height(), slideWidth_);
                // At the page's own size, exactly 96 dots per inch: the image
                // is a fraction of a pixel larger than the page, not the page
                // stretched to whole pixels.
                const double dotsPerInch = slideWidth_ > 0 ? slideWidth_ * 72.0 / widthPoints : kDotsPerInch;
                poppler::image image =
                    renderer.render_page(page.get(), dotsPerInch, dotsPerInch, 0, 0, size.width(), size.height());
                if (!image.is_valid() || image.width() < 1 || image.height() < 1) {
                    return QStringLiteral("Slide %1 of \"%2\" could not be drawn.").arg(index + 1).arg(pdfPath_);
                }
                FillPastThePage(reinterpret_cast<unsigned char*>(image.data()), image.width(), image.height(),
                                image.bytes_per_row(), 3, widthPoints * dotsPerInch / 72.0,
                                (turned ? box.width() : box.height()) * dotsPerInch / 72.0);
                CompressAndWrite(compressor, QStringLiteral("%1/Slide%2.jpg").arg(folder_).arg(index + 1),
                                 reinterpret_cast<const unsigned char*>(image.const_data()), image.width(),
                                 image.height(), image.bytes_per_row(), TJPF_BGR);
            }
        } catch (const PlatformError& error) {
            return error.description();
        } catch (const std::exception& error) {
            return QString::fromUtf8(error.what());
        }
        return {};
    }

private:
    QString pdfPath_;
    QString folder_;
    int slideWidth_;
    std::atomic<int>& nextPage_;
    int pageCount_;
};

}  // namespace

void FillPastThePage(unsigned char* pixels, int width, int height, int bytesPerRow, int bytesPerPixel, double pageWidth,
                     double pageHeight) {
    if (width < 2 || height < 2) return;
    if (pageWidth < width - 0.5) {
        for (int y = 0; y < height; ++y) {
            unsigned char* row = pixels + static_cast<long>(y) * bytesPerRow;
            std::copy_n(row + (width - 2) * bytesPerPixel, bytesPerPixel, row + (width - 1) * bytesPerPixel);
        }
    }
    if (pageHeight < height - 0.5) {
        std::copy_n(pixels + static_cast<long>(height - 2) * bytesPerRow, static_cast<long>(width) * bytesPerPixel,
                    pixels + static_cast<long>(height - 1) * bytesPerRow);
    }
}

QSize SlidePixelSize(double widthPoints, double heightPoints, int slideWidth) {
    // A tenth of a pixel past a whole one is noise from the page size's own
    // rounding (a 16:9 page of 793.757 x 446.513 points drawn 1920 wide is
    // 1080.05 high), not a row of the page.
    const auto pixels = [](double exact) { return std::max(1, static_cast<int>(std::ceil(exact - 0.1))); };
    if (slideWidth <= 0 || widthPoints <= 0)
        return {pixels(widthPoints * kDotsPerInch / 72.0), pixels(heightPoints * kDotsPerInch / 72.0)};
    return {slideWidth, pixels(heightPoints * slideWidth / widthPoints)};
}

int WriteSlideImages(const QString& pdfPath, const QString& folder, int slideWidth, EventPump& pump) {
    // poppler's message handler is poppler's own process-wide setting, not
    // ours to keep per caller: set once, safely from any thread.
    static std::once_flag quiet;
    std::call_once(quiet, [] { poppler::set_debug_error_function(QuietPoppler, nullptr); });

    int pageCount = 0;
    {
        std::unique_ptr<poppler::document> document(
            poppler::document::load_from_file(NativeFromPath(pdfPath).toStdString()));
        if (!document || document->is_locked()) {
            throw PlatformError(kErrInvalidArgument,
                                QStringLiteral("The slides of \"%1\" could not be read.").arg(pdfPath));
        }
        pageCount = document->pages();
    }
    if (pageCount == 0) return 0;

    const int hardware = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    const int workers = std::min({kMaxWorkers, hardware, pageCount});
    std::atomic<int> nextPage{0};
    std::vector<std::future<QString>> results;
    for (int i = 0; i < workers; ++i) {
        results.push_back(std::async(
            std::launch::async, [&] { return PageWorker(pdfPath, folder, slideWidth, nextPage, pageCount).Run(); }));
    }
    // The window stays alive while the pages are drawn.
    QString failure;
    for (auto& result : results) {
        while (result.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready) {
            try {
                pump.Pump();
            } catch (...) {
                // Stopped: the workers take no further page, and the
                // futures wait only for the pages in hand.
                nextPage = pageCount;
                throw;
            }
        }
        const QString error = result.get();
        if (failure.isEmpty()) failure = error;
    }
    if (!failure.isEmpty()) throw PlatformError(kErrInvalidArgument, failure);
    const std::vector<SlideLink> links = ReadSlideLinks(pdfPath);
    QFile linksFile(folder + QLatin1Char('/') + QLatin1String(kSlideLinksFile));
    const QByteArray linksText = SlideLinksText(links);
    if (!links.empty() && (!linksFile.open(QIODevice::WriteOnly | QIODevice::NewOnly) ||
                           linksFile.write(linksText) != linksText.size() || !linksFile.flush()))
        throw PlatformError(kErrInvalidArgument,
                            QStringLiteral("The links of \"%1\" could not be written beside its slides.").arg(pdfPath));
    return pageCount;
}

}  // namespace orvellis
