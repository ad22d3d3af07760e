#pragma once

#include <QString>

#include <chrono>
#include <functional>
#include <memory>

namespace orvellis {

// The presentation application is LibreOffice, run headless.

// Full path of the `soffice` program: PATH first, then LibreOffice's usual
// home. Empty when there is none.
QString FindSofficeProgram();

// The file format number that SaveAs understands: one JPEG image per slide.
constexpr int kSaveAsJpegImages = 17;
// The error number of a presentation that could not be opened or saved.
constexpr int kErrPresentationFailed = -2147467259;

// One open presentation.
class Presentation {
public:
    virtual ~Presentation() = default;
    // With format 17 and a target "<folder>/temp.jpg", writes one baseline
    // JPEG per shown slide, Slide1.jpg ... SlideN.jpg, into "<folder>/temp/"
    // (made when missing). Hidden slides are left out: the images are the
    // slide show as its audience sees it. Throws PlatformError.
    virtual void SaveAs(const QString& fileName, int fileFormat, int embedTrueTypeFonts) = 0;
    // Closes the presentation; later calls on it fail.
    virtual void Close() = 0;
};

// The application that opened one presentation.
class PresentationApplication {
public:
    virtual ~PresentationApplication() = default;
    // The presentation just opened. Throws PlatformError once it is closed
    // or the application has quit.
    virtual std::shared_ptr<Presentation> ActivePresentation() = 0;
    // Ends the application; nothing it started stays running.
    virtual void Quit() = 0;
};

// Opens the presentation at `path`, using `scratchFolder` (a private folder
// of the caller's, e.g. from MakeScratchFolder) for its working files. Lets
// window events run while it works. Throws PlatformError with a description
// naming the file when it cannot be opened, and when LibreOffice is missing
// or takes longer than the time limit (it is then stopped).
std::unique_ptr<PresentationApplication> OpenPresentation(const QString& path, const QString& scratchFolder);

// Replaces what OpenPresentation does (tests use a stand-in that writes
// given images); an empty function restores LibreOffice.
using PresentationOpener =
    std::function<std::unique_ptr<PresentationApplication>(const QString& path, const QString& scratchFolder)>;
void SetPresentationOpener(PresentationOpener opener);

// How long LibreOffice may take to open one presentation before it is
// stopped; 10 minutes unless changed.
void SetPresentationTimeLimit(std::chrono::milliseconds limit);
std::chrono::milliseconds PresentationTimeLimit();

}  // namespace orvellis
