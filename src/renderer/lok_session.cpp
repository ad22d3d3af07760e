#define LOK_USE_UNSTABLE_API
#include "renderer/lok_session.h"

#include "platform/error.h"
#include "platform/event_pump.h"
#include "platform/filesystem.h"
#include "rendering/presentation.h"
#include "rendering/slide_images.h"

#include <LibreOfficeKit/LibreOfficeKitInit.h>
#include <LibreOfficeKit/LibreOfficeKit.hxx>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvellis {
namespace {

// No window here: the slide drawing has nothing to keep alive meanwhile.
class NoEvents : public EventPump {
public:
    void Pump() override {}
};

// Macros never run: LibreOfficeKit runs a document's macros unless told.
// Batch mode: no dialog ever waits for an answer.
constexpr const char* kLoadOptions = "Language=en-US,Batch=true,EnableMacrosExecution=false";

// The PDF the slides are drawn from, for slides drawn at `imageDotsPerInch`
// of the page. Hidden slides stay out, as the audience never sees them.
// Pictures finer than the slides are drawn go in at that resolution,
// scaled by LibreOffice: poppler takes every n-th pixel of a picture it
// draws smaller rather than averaging them, which turns a photo's grain
// into noise, and draws one of the slide's own resolution pixel for pixel
// (a full-slide photo, 1920 px on a 1280 px slide, against the page:
// 40.9 dB as it is, 43.0 dB scaled by LibreOffice; bench/fidelity). The
// smaller pictures also make the PDF quicker to write and to draw. They go
// in as JPEG at quality 100 instead of the default 90: next to nothing is
// lost.
QByteArray PdfOptions(int imageDotsPerInch) {
    return QByteArray(R"({"ExportHiddenSlides":{"type":"boolean","value":"false"},)"
                      R"("ExportBookmarks":{"type":"boolean","value":"false"},)"
                      R"("ReduceImageResolution":{"type":"boolean","value":"true"},)"
                      R"("MaxImageResolution":{"type":"long","value":")") +
           QByteArray::number(imageDotsPerInch) + R"("},"Quality":{"type":"long","value":"100"}})";
}

// The same with hidden slides kept: only asked when the first export
// failed, to tell a presentation whose every slide is hidden (nothing to
// export) from one that cannot be exported.
constexpr const char* kPdfOptionsWithHidden = R"({"ExportHiddenSlides":{"type":"boolean","value":"true"},)"
                                              R"("Quality":{"type":"long","value":"1"}})";

// The dots per inch of the page at which the slides are drawn, rounded up
// (a picture is never put in coarser than it is drawn): 96, or what makes
// the page `slideWidth` pixels wide.
int ImageDotsPerInch(lok::Document& document, int slideWidth) {
    constexpr double kTwipsPerInch = 1440.0;
    constexpr int kPageDotsPerInch = 96;
    long widthTwips = 0;
    long heightTwips = 0;
    document.getDocumentSize(&widthTwips, &heightTwips);
    if (slideWidth <= 0 || widthTwips <= 0) return kPageDotsPerInch;
    return std::max(1, static_cast<int>(std::ceil(slideWidth * kTwipsPerInch / widthTwips)));
}

// Writes a new file at `path`; false when it cannot.
bool WriteNewFile(const QByteArray& path, const QByteArray& content) {
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    const bool written = ::write(fd, content.constData(), static_cast<size_t>(content.size())) == content.size();
    return ::close(fd) == 0 && written;
}

// A file URL for any path the file system holds, byte for byte.
QByteArray FileUrl(const QByteArray& path) { return "file://" + path.toPercentEncoding("/"); }

using Kind = RendererFailureKind;
RendererFailure Failure(Kind kind, const QString& text) { return {kind, text}; }

// The slide images drawn from a PDF of the slide show, which is removed.
RendererAnswer ImagesFromPdf(const QByteArray& pdf, const QByteArray& folder, int slideWidth, const QString& shown) {
    NoEvents noEvents;
    try {
        const int slides = WriteSlideImages(PathFromNative(pdf), PathFromNative(folder), slideWidth, noEvents);
        ::unlink(pdf.constData());
        return RendererDrawn{slides};
    } catch (const PlatformError& error) {
        ::unlink(pdf.constData());
        return Failure(
            Kind::kOther,
            QStringLiteral("The slides of \"%1\" could not be saved as images. %2").arg(shown, error.description()));
    }
}

}  // namespace

LokSession::LokSession(const QString& programFolder, const QString& profileFolder) {
    const QByteArray folder = programFolder.toUtf8();
    const QByteArray profile = FileUrl(profileFolder.toUtf8());
    office_.reset(lok::lok_cpp_init(folder.constData(), profile.constData()));
    if (!office_) {
        throw PlatformError(kErrAutomation,
                            QStringLiteral("LibreOfficeKit could not be started from %1.").arg(programFolder));
    }
    office_->setOptionalFeatures(LOK_FEATURE_DOCUMENT_PASSWORD | LOK_FEATURE_DOCUMENT_PASSWORD_TO_MODIFY);
    office_->registerCallback(&LokSession::OnOfficeCallback, this);
}

LokSession::~LokSession() = default;

void LokSession::WarmUp(const QString& scratchFolder) {
    const QString deck = scratchFolder + QStringLiteral("/warm-up.fodp");
    // Its folder's name is any bytes the system holds: the paths go as bytes.
    const QByteArray content = R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0" office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.presentation">
 <office:body><office:presentation><draw:page draw:name="Warm-up">
  <draw:frame svg:x="2cm" svg:y="2cm" svg:width="20cm" svg:height="4cm"><draw:text-box><text:p>Orvellis</text:p></draw:text-box></draw:frame>
 </draw:page></office:presentation></office:body>
</office:document>
)";
    if (!WriteNewFile(NativeFromPath(deck), content)) return;
    // Each file format's import filter also loads on first use, so the deck
    // goes through the PowerPoint formats once too.
    std::unique_ptr<lok::Document> document = Load(NativeFromPath(deck));
    QStringList copies;
    if (document) {
        for (const char* format : {"pptx", "ppt"}) {
            const QString copy = deck + QLatin1Char('.') + QLatin1String(format);
            if (document->saveAs(FileUrl(NativeFromPath(copy)).constData(), format, nullptr)) copies << copy;
        }
    }
    // Exporting, and drawing the pages of the export, have a first time of
    // their own too: the deck and each copy go the whole way a presentation
    // goes.
    const QByteArray drawn = NativeFromPath(scratchFolder + QStringLiteral("/warm-up"));
    const auto convert = [&](lok::Document& opened) {
        if (::mkdir(drawn.constData(), 0700) != 0) return;
        const QByteArray pdf = drawn + "/slides.pdf";
        if (!ExportPdf(opened, pdf, 0, deck)) ImagesFromPdf(pdf, drawn, 0, deck);
        RemoveScratchFolder(PathFromNative(drawn));
    };
    if (document) convert(*document);
    document.reset();
    for (const QString& copy : copies) {
        if (std::unique_ptr<lok::Document> again = Load(NativeFromPath(copy))) convert(*again);
        ::unlink(NativeFromPath(copy).constData());
    }
    ::unlink(NativeFromPath(deck).constData());
}

void LokSession::OnOfficeCallback(int type, const char* payload, void* self) {
    auto* session = static_cast<LokSession*>(self);
    if (type == LOK_CALLBACK_DOCUMENT_PASSWORD || type == LOK_CALLBACK_DOCUMENT_PASSWORD_TO_MODIFY) {
        // No password is ever given: the load is cancelled at once.
        session->passwordAsked_ = true;
        session->office_->setDocumentPassword(payload, nullptr);
    }
}

std::unique_ptr<lok::Document> LokSession::Load(const QByteArray& path) {
    std::unique_ptr<lok::Document> document(office_->documentLoad(FileUrl(path).constData(), kLoadOptions));
    // LibreOffice gives each document it opens a sidebar and, embedded like
    // this, keeps describing it to a client that is not there, pictures of
    // its panels included: up to a third of the time of a small deck, on
    // the thread that the drawing waits for. Hidden once, it stays hidden
    // in the profile; asking again costs nothing.
    if (document) document->postUnoCommand(".uno:SidebarHide", nullptr, false);
    return document;
}

std::optional<RendererFailure> LokSession::ExportPdf(lok::Document& document, const QByteArray& pdf, int slideWidth,
                                                     const QString& shown) {
    if (document.saveAs(FileUrl(pdf).constData(), "pdf",
                        PdfOptions(ImageDotsPerInch(document, slideWidth)).constData()))
        return std::nullopt;
    const QString error = QString::fromUtf8(office_->getError());
    // Nothing to export, or no export at all: a second try with the hidden
    // slides kept tells which.
    const QByteArray probe = pdf + "-hidden.pdf";
    const bool allHidden = document.saveAs(FileUrl(probe).constData(), "pdf", kPdfOptionsWithHidden);
    ::unlink(probe.constData());
    if (allHidden) return Failure(Kind::kNoSlides, NoSlidesText(shown));
    return Failure(Kind::kOther, QStringLiteral("The slides of \"%1\" could not be drawn: %2").arg(shown, error));
}

std::variant<RendererAnswer, LokSession::Exported> LokSession::Export(const RendererRequest& request) {
    const QByteArray& source = request.source;
    const QString shown = QString::fromUtf8(request.name);
    if (const auto check = CheckPresentationFile(source, shown)) {
        switch (check->problem) {
            case PresentationFileProblem::kMissing:
                return Failure(Kind::kMissing, check->text);
            case PresentationFileProblem::kUnreadable:
                return Failure(Kind::kUnreadable, check->text);
            case PresentationFileProblem::kNotAFile:
                return Failure(Kind::kNotPresentation, check->text);
            case PresentationFileProblem::kEmpty:
                return Failure(Kind::kNoSlides, check->text);
        }
    }

    passwordAsked_ = false;
    std::unique_ptr<lok::Document> document = Load(source);
    if (!document) {
        if (passwordAsked_)
            return Failure(Kind::kPassword, QStringLiteral("\"%1\" is protected by a password.").arg(shown));
        return Failure(Kind::kNotPresentation,
                       QStringLiteral("\"%1\" could not be opened as a presentation.").arg(shown));
    }

    // Every slide is drawn from a PDF of the slide show, as the audience
    // sees it: hidden slides left out by LibreOffice itself, and nothing
    // that only an editor shows (the prompt and dashed frame of an empty
    // placeholder, the frames of header and footer boxes), which its own
    // drawing of a slide for an editing view does show. Text and thin lines
    // also land where the page puts them: that drawing lays glyphs out on
    // whole pixels (up to 3/4 px off, 1-px table rules drawn as 2-px soft
    // lines; bench/fidelity).
    // The PDF goes inside the folder the renderer was given: it writes
    // nowhere else.
    const QByteArray pdf = request.folder + "/slides.pdf";
    if (auto failure = ExportPdf(*document, pdf, request.width, shown)) return RendererAnswer(*failure);
    return Exported{pdf, request.folder, request.width, shown};
}

RendererAnswer LokSession::Draw(const Exported& exported) {
    return ImagesFromPdf(exported.pdf, exported.folder, exported.width, exported.shown);
}

}  // namespace orvellis
