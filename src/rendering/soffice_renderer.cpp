#include "rendering/soffice_renderer.h"

#include "platform/error.h"
#include "platform/event_pump.h"
#include "platform/filesystem.h"
#include "platform/process.h"
#include "rendering/libreoffice_profile.h"
#include "rendering/libreoffice_settings.h"
#include "rendering/presentation.h"
#include "rendering/slide_images.h"

#include <QDir>
#include <QUrl>

namespace orvellis {
namespace {

// LibreOffice's PDF export is told outright to leave hidden slides out, so
// a changed default can never put them into a movie; photos go in at JPEG
// quality 100, as the resident renderer puts them, so both draw a photo
// alike.
const QString kConvertTo =
    QStringLiteral(R"(pdf:impress_pdf_Export:{"ExportHiddenSlides":{"type":"boolean","value":"false"},)"
                   R"("Quality":{"type":"long","value":"100"}})");

// What LibreOffice said, less its chatter about Java.
QString LibreOfficeMessage(const QString& output) {
    QStringList lines;
    for (const QString& line : output.split(u'\n', Qt::SkipEmptyParts)) {
        if (line.contains(QStringLiteral("javaldx"))) continue;
        if (line.startsWith(QStringLiteral("convert "))) continue;
        lines.append(line.trimmed());
    }
    return lines.join(u' ');
}

class LibreOfficePresentation : public Presentation {
public:
    LibreOfficePresentation(QString sourcePath, QString pdfFolder, QString pdfPath, int slideWidth, EventPump& pump,
                            FileFingerprint drawnSource)
        : sourcePath_(std::move(sourcePath)),
          pdfFolder_(std::move(pdfFolder)),
          pdfPath_(std::move(pdfPath)),
          slideWidth_(slideWidth),
          pump_(pump),
          drawnSource_(std::move(drawnSource)) {}
    ~LibreOfficePresentation() override { Close(); }

    void SaveAs(const QString& fileName, int fileFormat, int /*embedTrueTypeFonts*/) override {
        if (closed_)
            throw PlatformError(kErrPresentationFailed, QStringLiteral("\"%1\" is no longer open.").arg(sourcePath_));
        if (fileFormat != kSaveAsJpegImages) {
            throw PlatformError(kErrInvalidArgument,
                                QStringLiteral("Saving in file format %1 is not supported.").arg(fileFormat));
        }
        // The images go into the folder named like the target without its
        // extension: "<folder>/temp.jpg" gives "<folder>/temp/".
        const QString folder = ImageFolderOfTarget(fileName);
        if (!MakePrivateFolder(folder)) {
            throw PlatformError(
                kErrPresentationFailed,
                QStringLiteral("The slides of \"%1\" could not be saved: the folder \"%2\" could not be made.")
                    .arg(sourcePath_, folder));
        }
        try {
            WriteSlideImages(pdfPath_, folder, slideWidth_, pump_);
        } catch (const PlatformError& error) {
            throw PlatformError(kErrPresentationFailed,
                                QStringLiteral("The slides of \"%1\" could not be saved as images. %2")
                                    .arg(sourcePath_, error.description()));
        }
    }

    void Close() override {
        if (closed_) return;
        closed_ = true;
        RemoveScratchFolder(pdfFolder_);
    }

    std::optional<FileFingerprint> DrawnSource() const override { return drawnSource_; }

    bool closed() const { return closed_; }

private:
    QString sourcePath_;
    QString pdfFolder_;
    QString pdfPath_;
    int slideWidth_;
    EventPump& pump_;
    FileFingerprint drawnSource_;  // LibreOffice's copy
    bool closed_ = false;
};

class LibreOfficeApplication : public PresentationApplication {
public:
    LibreOfficeApplication(std::unique_ptr<LibreOfficeProfile> profile, std::shared_ptr<LibreOfficePresentation> active)
        : profile_(std::move(profile)), active_(std::move(active)) {}
    ~LibreOfficeApplication() override { Quit(); }

    std::shared_ptr<Presentation> ActivePresentation() override {
        if (!active_ || active_->closed()) {
            throw PlatformError(kErrPresentationFailed, QStringLiteral("No presentation is open."));
        }
        return active_;
    }

    void Quit() override {
        if (active_) active_->Close();
        active_.reset();
        profile_.reset();
    }

private:
    std::unique_ptr<LibreOfficeProfile> profile_;
    std::shared_ptr<LibreOfficePresentation> active_;
};

}  // namespace

std::unique_ptr<PresentationApplication> SofficeRenderer::Open(const QString& path, const QString& scratchFolder,
                                                               int slideWidth, EventPump& pump) {
    const QString soffice = FindSofficeProgram();
    if (soffice.isEmpty()) {
        throw PlatformError(
            kErrAutomation,
            QStringLiteral("LibreOffice Impress is needed to open \"%1\", but the program soffice was not found.")
                .arg(path));
    }
    if (const auto shortage = OpenFileShortage()) throw PlatformError(kErrAutomation, *shortage);
    if (const auto check = CheckPresentationFile(NativeFromPath(path), path))
        throw PlatformError(ErrorNumberOf(check->problem), check->text);

    const QString pdfFolder = scratchFolder + QStringLiteral("/pdf");
    if (!MakePrivateFolder(pdfFolder)) {
        throw PlatformError(kErrPresentationFailed,
                            QStringLiteral("\"%1\" could not be opened: the working folder \"%2\" could not be made.")
                                .arg(path, pdfFolder));
    }
    // LibreOffice's own temporary files (lu*.tmp) are kept inside the
    // scratch folder, so whatever it leaves when it is stopped goes with it.
    const QString tempFolder = scratchFolder + QStringLiteral("/lotemp");
    if (!MakePrivateFolder(tempFolder)) {
        RemoveScratchFolder(pdfFolder);
        throw PlatformError(kErrPresentationFailed,
                            QStringLiteral("\"%1\" could not be opened: the working folder \"%2\" could not be made.")
                                .arg(path, tempFolder));
    }
    const QStringList environment = TemporaryFolderEnvironment(tempFolder);
    // LibreOffice names its PDF, and its own files beside it, after the
    // presentation, and a long name then passes what a folder allows. It
    // gets a copy under a short name of its own instead, in the private
    // scratch folder, with the extension that helps it tell the format: it
    // reads nothing of the user's folders, so a picture linked by a
    // relative path finds nothing there. The copy's bytes are what the
    // movie shows, whatever becomes of the file meanwhile.
    const QString linkFolder = scratchFolder + QStringLiteral("/source");
    const QString shortName = linkFolder + QStringLiteral("/deck") + ShortExtension(path);
    const bool folderMade = MakePrivateFolder(linkFolder);
    if (folderMade) ::unlink(NativeFromPath(shortName).constData());  // from an earlier opening here
    const std::optional<FileFingerprint> copied =
        folderMade ? CopyRegularFileFingerprinted(QDir::cleanPath(QDir::current().absoluteFilePath(path)), shortName)
                   : std::nullopt;
    if (!copied) {
        RemoveScratchFolder(pdfFolder);
        throw PlatformError(kErrPresentationFailed,
                            QStringLiteral("\"%1\" could not be opened: the working folder \"%2\" could not be made.")
                                .arg(path, linkFolder));
    }
    auto profile = LibreOfficeProfile::Lease();
    try {
        WriteProfileSettings(profile->folder());
    } catch (const PlatformError&) {
        RemoveScratchFolder(pdfFolder);
        throw;
    }
    const QStringList arguments = {
        QStringLiteral("--headless"),
        QStringLiteral("--invisible"),
        QStringLiteral("--norestore"),
        QStringLiteral("--nolockcheck"),
        QStringLiteral("--nologo"),
        QStringLiteral("--nodefault"),
        QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(profile->folder()).toString(QUrl::FullyEncoded),
        QStringLiteral("--convert-to"),
        kConvertTo,
        QStringLiteral("--outdir"),
        pdfFolder,
        // Absolute, so that no name can pass for an option.
        shortName,
    };

    // Shut in where it can be: no network, none of the user's files.
    QString program = soffice;
    QStringList programArguments = arguments;
    if (!settings_.confiner.isEmpty() && ::access(NativeFromPath(settings_.confiner).constData(), X_OK) == 0) {
        program = settings_.confiner;
        programArguments =
            QStringList{QStringLiteral("--confined"), profile->folder(), scratchFolder, soffice} + arguments;
    }
    std::unique_ptr<ChildProcess> child;
    try {
        child = std::make_unique<ChildProcess>(program, programArguments, environment);
    } catch (const PlatformError& error) {
        throw PlatformError(
            kErrAutomation,
            QStringLiteral("LibreOffice could not be started to open \"%1\": %2").arg(path, error.description()));
    }
    const auto limit = settings_.timeLimit;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    pump.Pump();
    while (!child->WaitForEnd(50)) {
        pump.Pump();
        if (settings_.memoryLimitKiB > 0 && ProcessGroupResidentKiB(child->pid()) > settings_.memoryLimitKiB) {
            child->Kill();
            RemoveScratchFolder(pdfFolder);
            throw PlatformError(kErrPresentationFailed, QStringLiteral("%1 needs more memory than allowed (%2 MB).")
                                                            .arg(path)
                                                            .arg(settings_.memoryLimitKiB / 1024));
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            child->Kill();
            RemoveScratchFolder(pdfFolder);
            throw PlatformError(kErrPresentationFailed,
                                QStringLiteral("LibreOffice took longer than %1 to open \"%2\" and was stopped.")
                                    .arg(TimeLimitText(limit), path));
        }
    }
    pump.Pump();

    const QStringList pdfs = QDir(pdfFolder).entryList({QStringLiteral("*.pdf")}, QDir::Files);
    if (pdfs.size() != 1) {
        RemoveScratchFolder(pdfFolder);
        QString text = QStringLiteral("\"%1\" could not be opened as a presentation.").arg(path);
        const QString said = LibreOfficeMessage(child->Output());
        if (!said.isEmpty()) text += QStringLiteral(" LibreOffice: ") + said;
        throw PlatformError(kErrPresentationFailed, text);
    }
    auto presentation = std::make_shared<LibreOfficePresentation>(path, pdfFolder, pdfFolder + u'/' + pdfs.first(),
                                                                  slideWidth, pump, *copied);
    return std::make_unique<LibreOfficeApplication>(std::move(profile), std::move(presentation));
}

}  // namespace orvellis
