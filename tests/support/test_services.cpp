#include "support/test_services.h"

#include "common/application_title.h"
#include "common/environment.h"
#include "platform/filesystem.h"
#include "rendering/presentation.h"
#include "support/environment.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QCursor>
#include <QDir>
#include <QImage>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace orvellis::testing {
namespace {

class ImagesDocument : public Presentation {
public:
    explicit ImagesDocument(int slides) : slides_(slides) {}
    void SaveAs(const QString& fileName, int format, int) override {
        // Asked for as the conversion run asks LibreOffice.
        EXPECT_EQ(format, kSaveAsJpegImages);
        EXPECT_TRUE(fileName.endsWith(QStringLiteral("/temp.jpg"))) << fileName.toStdString();
        // Paths as the bytes they are, as LibreOffice takes them.
        const QString folder = fileName.chopped(4);
        ::mkdir(NativeFromPath(folder).constData(), 0700);
        for (int i = 1; i <= slides_; ++i) {
            QImage image(64, 48, QImage::Format_RGB32);
            image.fill(QColor::fromHsv((i * 40) % 360, 200, 220));
            QByteArray jpeg;
            QBuffer buffer(&jpeg);
            buffer.open(QIODevice::WriteOnly);
            image.save(&buffer, "JPG", 90);
            WriteFileBytes(NativeFromPath(folder + QStringLiteral("/Slide%1.jpg").arg(i)), jpeg);
        }
    }
    void Close() override {}

private:
    int slides_;
};

class ImagesApplication : public PresentationApplication {
public:
    explicit ImagesApplication(int slides) : document_(std::make_shared<ImagesDocument>(slides)) {}
    std::shared_ptr<Presentation> ActivePresentation() override { return document_; }
    void Quit() override {}

private:
    std::shared_ptr<ImagesDocument> document_;
};

}  // namespace

void TestPump::Pump() {
    if (hook)
        hook();
    else if (QCoreApplication::instance() != nullptr)
        QCoreApplication::processEvents();
    stop_.ThrowIfRequested();
}

std::unique_ptr<PresentationApplication> ScriptedRenderer::Open(const QString& path, const QString& scratchFolder,
                                                                int slideWidth, EventPump& pump) {
    if (opener) return opener(path, scratchFolder);
    return real.Open(path, scratchFolder, slideWidth, pump);
}

std::unique_ptr<PresentationApplication> ImagesPresentation(int slides) {
    return std::make_unique<ImagesApplication>(slides);
}

TestServices::TestServices(SettingsFile& settingsFile)
    : settings(settingsFile, [this](const QString& text) { ShowNotice(dialogs, text); }),
      programFolder(QStringLiteral(ORVELLIS_PROGRAM_DIR)),
      desktopFolder([] { return GetDesktopFolder(); }),
      presentationProgram([] { return FindSofficeProgram(); }),
      screenPointer([] { return QCursor::pos(); }) {}

WindowServices TestServices::Window() {
    return {dialogs,
            settings,
            pump,
            renderer,
            stop,
            programFolder,
            [this] { return desktopFolder(); },
            [this] { return presentationProgram(); },
            [this] { return screenPointer(); }};
}

}  // namespace orvellis::testing
