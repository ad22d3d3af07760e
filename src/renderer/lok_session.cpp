#define LOK_USE_UNSTABLE_API
#include "renderer/lok_session.h"

#include "platform/error.h"
#include "platform/presentation.h"
#include "platform/event_pump.h"
#include "platform/filesystem.h"
#include "platform/slide_images.h"
#include "renderer/page_edges.h"
#include "renderer/shown_slides.h"

#include <LibreOfficeKit/LibreOfficeKit.hxx>
#include <LibreOfficeKit/LibreOfficeKitInit.h>

#include <QDir>
#include <QFile>
#include <QUrl>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <future>
#include <vector>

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

// Hidden slides stay out, as the audience never sees them, and each slide
// is listed by name in the outline. Photos go into
// the PDF as JPEG at quality 100 instead of the default 90: next to nothing
// is lost, and the slide images come out better than with lossless
// pictures, which poppler scales down less well than JPEG ones (measured on
// a full-slide photo at 96 dpi: 29.3 dB default, 29.8 dB quality 100,
// 29.3 dB lossless, against the photo scaled with Lanczos; bench/quality).
constexpr const char* kPdfOptions =
    R"({"ExportHiddenSlides":{"type":"boolean","value":"false"},)"
    R"("ExportBookmarks":{"type":"boolean","value":"true"},)"
    R"("Quality":{"type":"long","value":"100"}})";

// The same with hidden slides kept: only asked when the first export
// failed, to tell a presentation whose every slide is hidden (nothing to
// export) from one that cannot be exported.
constexpr const char* kPdfOptionsWithHidden =
    R"({"ExportHiddenSlides":{"type":"boolean","value":"true"},)"
    R"("Quality":{"type":"long","value":"1"}})";

// Writes a new file at `path`; false when it cannot.
bool WriteNewFile(const QByteArray& path, const QByteArray& content) {
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    const bool written = ::write(fd, content.constData(), static_cast<size_t>(content.size())) == content.size();
    return ::close(fd) == 0 && written;
}

// A file URL for any path the file system holds, byte for byte.
QByteArray FileUrl(const QByteArray& path) { return "file://" + path.toPercentEncoding("/"); }

RendererMessage Failure(const char* kind, const QString& text) { return {"fail", kind, text.toUtf8()}; }

// The slides' names, in order.
QStringList PartNames(lok::Document& document) {
    QStringList names;
    const int parts = document.getParts();
    for (int part = 0; part < parts; ++part) {
        char* name = document.getPartName(part);
        names << QString::fromUtf8(name != nullptr ? name : "");
        std::free(name);
    }
    return names;
}

// The slide images drawn from a PDF of the slide show, which is removed.
RendererMessage ImagesFromPdf(const QByteArray& pdf, const QByteArray& folder, int slideWidth, const QString& shown) {
    NoEvents noEvents;
    try {
        const int slides = WriteSlideImages(PathFromNative(pdf), PathFromNative(folder), slideWidth, noEvents);
        ::unlink(pdf.constData());
        return {"ok", QByteArray::number(slides)};
    } catch (const PlatformError& error) {
        ::unlink(pdf.constData());
        return Failure("other", QStringLiteral("The slides of \"%1\" could not be saved as images. %2")
                                    .arg(shown, error.description()));
    }
}

constexpr double kTwipsPerPoint = 20.0;
constexpr double kTwipsPerPixelAt96 = 15.0;

// How many pixels wide the slides are at 96 dots per inch of the page.
int NativeWidth(lok::Document& document) {
    long widthTwips = 0;
    long heightTwips = 0;
    document.getDocumentSize(&widthTwips, &heightTwips);
    return SlidePixelSize(widthTwips / kTwipsPerPoint, heightTwips / kTwipsPerPoint, 0).width();
}

// Draws the shown slides of a loaded presentation straight into images
// Slide1.jpg, Slide2.jpg, ... in `folder`, at 96 dots per inch of the page
// (the size WriteSlideImages gives it: the image may be a fraction of a
// pixel larger than the page, the page is never stretched to whole
// pixels), and returns how many. Each slide is drawn while the one before
// is written, so the JPEG work takes no time of its own on a machine with
// a second core; `drawing` and `writing` take their pixels and grow as
// needed. Throws PlatformError.
int DrawSlides(lok::Document& document, const std::vector<bool>& shown, const QString& folder,
               std::vector<unsigned char>& drawing, std::vector<unsigned char>& writing) {
    document.initializeForRendering("");
    long widthTwips = 0;
    long heightTwips = 0;
    document.getDocumentSize(&widthTwips, &heightTwips);
    if (widthTwips <= 0 || heightTwips <= 0)
        throw PlatformError(kErrInvalidArgument, QStringLiteral("The slides have no size."));
    const QSize size = SlidePixelSize(widthTwips / kTwipsPerPoint, heightTwips / kTwipsPerPoint, 0);
    const int tileWidth = static_cast<int>(std::lround(size.width() * kTwipsPerPixelAt96));
    const int tileHeight = static_cast<int>(std::lround(size.height() * kTwipsPerPixelAt96));
    const int bytesPerRow = size.width() * 4;

    drawing.resize(static_cast<size_t>(bytesPerRow) * size.height());
    writing.resize(drawing.size());
    std::future<void> written;
    int count = 0;
    for (int part = 0; part < static_cast<int>(shown.size()); ++part) {
        if (!shown[part]) continue;
        document.paintPartTile(drawing.data(), part, size.width(), size.height(), 0, 0, tileWidth, tileHeight);
        RemovePageFrame(drawing.data(), size.width(), size.height(), bytesPerRow, widthTwips / kTwipsPerPixelAt96,
                        heightTwips / kTwipsPerPixelAt96);
        if (written.valid()) written.get();
        drawing.swap(writing);
        const QString path = QStringLiteral("%1/Slide%2.jpg").arg(folder).arg(++count);
        written = std::async(std::launch::async, [&writing, path, size, bytesPerRow] {
            WriteSlideJpeg(path, writing.data(), size.width(), size.height(), bytesPerRow);
        });
    }
    if (written.valid()) written.get();
    return count;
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
    const QString pdf = deck + QStringLiteral(".pdf");
    QStringList made{deck, pdf};
    std::unique_ptr<lok::Document> document = Load(NativeFromPath(deck));
    if (!document) return;
    for (const char* format : {"pptx", "ppt"}) {
        const QString copy = deck + QLatin1Char('.') + QLatin1String(format);
        if (document->saveAs(FileUrl(NativeFromPath(copy)).constData(), format, nullptr)) made << copy;
    }
    document->saveAs(FileUrl(NativeFromPath(pdf)).constData(), "pdf", kPdfOptions);
    document.reset();
    // Drawing slides, and writing them, have a first time of their own
    // too: each copy has its slide drawn as a presentation's would be.
    const QString drawn = scratchFolder + QStringLiteral("/warm-up");
    for (const QString& copy : made.mid(2)) {
        std::unique_ptr<lok::Document> again = Load(NativeFromPath(copy));
        if (!again) continue;
        again->saveAs(FileUrl(NativeFromPath(pdf)).constData(), "pdf", kPdfOptions);
        if (::mkdir(NativeFromPath(drawn).constData(), 0700) == 0) {
            try {
                DrawSlides(*again, {true}, drawn, drawing_, writing_);
            } catch (const PlatformError&) {
            }
            RemoveScratchFolder(drawn);
        }
    }
    for (const QString& file : made) ::unlink(NativeFromPath(file).constData());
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

std::optional<RendererMessage> LokSession::ExportPdf(lok::Document& document, const QByteArray& pdf,
                                                     const QString& shown) {
    if (document.saveAs(FileUrl(pdf).constData(), "pdf", kPdfOptions)) return std::nullopt;
    const QString error = QString::fromUtf8(office_->getError());
    // Nothing to export, or no export at all: a second try with the hidden
    // slides kept tells which.
    const QByteArray probe = pdf + "-hidden.pdf";
    const bool allHidden = document.saveAs(FileUrl(probe).constData(), "pdf", kPdfOptionsWithHidden);
    ::unlink(probe.constData());
    if (allHidden) return Failure("no-slides", NoSlidesText(shown));
    return Failure("other", QStringLiteral("The slides of \"%1\" could not be drawn: %2").arg(shown, error));
}

RendererMessage LokSession::Convert(const QByteArray& source, const QByteArray& folder, int slideWidth,
                                    const QString& shown) {
    struct stat info {};
    if (::stat(source.constData(), &info) != 0) {
        if (errno == EACCES) return Failure("unreadable", QStringLiteral("\"%1\" may not be read.").arg(shown));
        return Failure("missing", QStringLiteral("The presentation \"%1\" could not be found.").arg(shown));
    }
    if (!S_ISREG(info.st_mode)) {
        return Failure("not-presentation",
                       QStringLiteral("\"%1\" could not be opened as a presentation: it is not a file.").arg(shown));
    }
    const int probe = ::open(source.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (probe < 0) return Failure("unreadable", QStringLiteral("\"%1\" may not be read.").arg(shown));
    ::close(probe);
    // LibreOffice opens an empty file as one blank slide; a movie of that
    // would show nothing of the file.
    if (info.st_size == 0) return Failure("no-slides", NoSlidesText(shown));

    passwordAsked_ = false;
    std::unique_ptr<lok::Document> document = Load(source);
    if (!document) {
        if (passwordAsked_)
            return Failure("password", QStringLiteral("\"%1\" is protected by a password.").arg(shown));
        return Failure("not-presentation", QStringLiteral("\"%1\" could not be opened as a presentation.").arg(shown));
    }

    // At 96 dots per inch of the page the slides are drawn straight from
    // LibreOffice. At any other size they are drawn from a PDF: LibreOffice
    // lays text out on its 96-dpi grid and scales that, so glyphs land
    // less exactly than a PDF drawing places them (text 1920 wide: 4 dB
    // further from the page; bench/fidelity).
    // Inside the folder it was given: the renderer writes nowhere else.
    const QByteArray pdf = folder + "/slides.pdf";
    if (slideWidth > 0 && slideWidth != NativeWidth(*document)) {
        if (auto failure = ExportPdf(*document, pdf, shown)) return *failure;
        document.reset();
        return ImagesFromPdf(pdf, folder, slideWidth, shown);
    }
    // Drawn straight, the hidden slides are left out by us. Which are
    // hidden, the file itself says where its format is one ShownSlides
    // reads; else a PDF of the slide show tells: LibreOffice leaves the
    // hidden slides out of it and lists the others by name in its outline.
    const int parts = document->getParts();
    std::vector<bool> visible;
    bool known = false;
    bool binary = false;
    if (auto fromFile = ShownSlides(source, &binary);
        fromFile && (fromFile->empty() || static_cast<int>(fromFile->size()) == parts)) {
        visible = std::move(*fromFile);
        known = true;
        // A binary PowerPoint file that does not hold together can still
        // carry slide flags LibreOffice no longer trusts; where it says a
        // slide is hidden, LibreOffice's own slide show decides, so no
        // slide it shows is ever dropped.
        if (binary && std::find(visible.cbegin(), visible.cend(), false) != visible.cend()) known = false;
    }
    if (!known) {
        if (auto failure = ExportPdf(*document, pdf, shown)) return *failure;
        if (const auto titles = PdfPageTitles(PathFromNative(pdf))) {
            if (auto byName = ShownSlidesByName(PartNames(*document), *titles)) {
                visible = std::move(*byName);
                known = true;
            }
        }
        if (!known) {
            // Names that do not tell (two slides of one name, one hidden):
            // the PDF's own pages are the slides.
            document.reset();
            return ImagesFromPdf(pdf, folder, slideWidth, shown);
        }
        ::unlink(pdf.constData());
    }
    if (std::find(visible.cbegin(), visible.cend(), true) == visible.cend())
        return Failure("no-slides", NoSlidesText(shown));
    try {
        const int drawn = DrawSlides(*document, visible, PathFromNative(folder), drawing_, writing_);
        return {"ok", QByteArray::number(drawn)};
    } catch (const PlatformError& error) {
        return Failure("other", QStringLiteral("The slides of \"%1\" could not be saved as images. %2")
                                    .arg(shown, error.description()));
    }
}

}  // namespace orvellis
