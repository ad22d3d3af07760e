#pragma once

#include "platform/filesystem.h"

#include <QString>

#include <functional>

#include <QStringList>
#include <optional>

#include <chrono>
#include <memory>

namespace orvellis {

class EventPump;

// The presentation application is LibreOffice, run headless.

// Full path of the `soffice` program: PATH first, then LibreOffice's usual
// home. Empty when there is none.
QString FindSofficeProgram();

// How many files LibreOffice must be allowed to open at once: loading and
// drawing a small presentation takes about thirty; the rest is room for
// larger ones and their fonts and pictures.
constexpr int kLibreOfficeOpenFiles = 64;
// Why LibreOffice cannot be started from this process, in the user's words:
// it would inherit our limit on open files, and that is too low. Nothing
// when it is high enough.
std::optional<QString> OpenFileShortage();

// The file format number that SaveAs understands: one JPEG image per slide.
constexpr int kSaveAsJpegImages = 17;
// The error number of a presentation that could not be opened or saved.
constexpr int kErrPresentationFailed = -2147467259;

// The folder SaveAs puts the slide images in: its target without the
// extension ("<folder>/temp.jpg" gives "<folder>/temp").
QString ImageFolderOfTarget(const QString& fileName);

// A time limit as the messages say it: "10 minutes", "2 seconds", "800 ms".
QString TimeLimitText(std::chrono::milliseconds limit);

// The environment (NAME=value) that sends LibreOffice's own temporary files
// (lu*.tmp) into `folder`, so they go with it.
QStringList TemporaryFolderEnvironment(const QString& folder);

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
    // The presentation's bytes as they were drawn: the size, modification
    // time and SHA-256 of what the renderer read (its private copy), which
    // the file may no longer hold once it is saved again. Nothing when that
    // is not known, as when the renderer read the file itself and it changed
    // meanwhile.
    virtual std::optional<FileFingerprint> DrawnSource() const { return std::nullopt; }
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

// "FILE has no slides": what an empty file, or a presentation whose every
// slide is hidden, fails with.
QString NoSlidesText(const QString& sourcePath);

// Why a presentation cannot be opened at all, found before LibreOffice is
// troubled with it, by both renderers alike.
enum class PresentationFileProblem {
    kMissing,     // no such file (or a folder on the way may not be searched)
    kUnreadable,  // there, but may not be read
    kNotAFile,    // a folder, a pipe, a device
    kEmpty,       // nothing in it: LibreOffice would open it as one blank slide
};
struct PresentationFileCheck {
    PresentationFileProblem problem;
    QString text;  // the user's words for it, naming the file as `shown`
};
// Looks at the file `nativePath` (the bytes of its name) without waiting on
// it (a pipe is found out by its type) and without reading its contents;
// nothing when it can be handed to LibreOffice.
std::optional<PresentationFileCheck> CheckPresentationFile(const QByteArray& nativePath, const QString& shown);
// The error number a failed step of the run reports for such a problem.
int ErrorNumberOf(PresentationFileProblem problem);

// ".pptx" for ".../talk.pptx": the extension of the file's own name, when
// it has a short one; "" otherwise. What a copy of a presentation under a
// name of our own keeps, so LibreOffice can tell its format as before.
QString ShortExtension(const QString& path);

// What turns presentations into slide images: the seam between the
// conversion run and the program that does the drawing. The front end
// builds one and hands it to the run; a renderer serves one presentation
// at a time and may keep whatever it started between presentations.
class SlideRenderer {
public:
    virtual ~SlideRenderer() = default;

    // Opens the presentation at `path`, working inside `scratchFolder` (a
    // private folder that belongs to this one presentation; the caller
    // removes it afterwards). Its slides are drawn `slideWidth` pixels wide,
    // or at 96 dots per inch of the page when that is 0. Lets events run through `pump` while it
    // works, so a stop asked for meanwhile ends it (StopRequested passes
    // through). Throws PlatformError with a description naming the file
    // when it cannot be opened.
    virtual std::unique_ptr<PresentationApplication> Open(const QString& path, const QString& scratchFolder,
                                                          int slideWidth, EventPump& pump) = 0;

    // Says which presentation comes, and at which width: the one the next
    // Open asks for, or one after it, said in the order they come. So a
    // renderer may start on a presentation while the caller is busy with
    // the one before (its slides drawn, its movie made) or the user is still
    // choosing. Only a hint: Open decides, and what was started for another
    // presentation or width is set aside. Never fails and never lets events
    // run. False when the renderer cannot take a hint yet (it is still
    // starting): the caller may say it again a little later.
    virtual bool Expect(const QString& path, int slideWidth) {
        (void)path;
        (void)slideWidth;
        return true;
    }

    // Told, while Open waits for the slides, how many of them have been
    // drawn so far (now and then, and only when the number grew). Given
    // before Open, taken back with an empty function after it. A renderer
    // that cannot tell never calls it.
    using DrawProgress = std::function<void(int slidesDrawn)>;
    virtual void WatchDrawing(DrawProgress watcher) { (void)watcher; }
};

}  // namespace orvellis
