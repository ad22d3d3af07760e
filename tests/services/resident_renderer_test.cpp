// The resident renderer with the real orvellis-renderer and the real
// LibreOffice: one LibreOffice for many presentations, and what happens when
// it crashes, hangs, meets a password or a macro, or cannot start at all.

#include "rendering/resident_renderer.h"
#include "filelist/probes.h"
#include "platform/error.h"
#include "platform/filesystem.h"
#include "platform/process.h"
#include "platform/stop_signals.h"
#include "rendering/renderer_protocol.h"
#include "support/environment.h"
#include "support/pixels.h"
#include "support/test_services.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <memory>
#include <thread>
#include <variant>

#include <fcntl.h>
#include <unistd.h>

namespace orvellis {
namespace {

const QString kRendererProgram = QStringLiteral(ORVELLIS_PROGRAM_DIR "/orvellis-renderer");
// Answers as the renderer does and draws "pages N" decks without
// LibreOffice: for what the owner does with its renderer (a crash, a hang,
// one worn out, work sent ahead), which is the same whatever draws.
const QString kStandInRenderer = QStringLiteral(ORVELLIS_TEST_DIR "/stand-in-renderer");
const QString kSamples = QStringLiteral(ORVELLIS_SOURCE_DIR "/resources/Samples");

class ResidentRendererTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(home_.isValid()); }
    void TearDown() override {
        renderer_.reset();
        // No renderer outlives its owner.
        EXPECT_EQ(testing::ProcessesMentioning(home_.path()), QStringList());
        EXPECT_EQ(testing::ChildCount(), 0);
    }

    // The supervision tests' renderer and two decks it draws, of four and
    // five slides.
    void MakeStandIn(ResidentRenderer::Settings settings = {}) {
        settings.rendererProgram = kStandInRenderer;
        Make(settings);
        four_ = Write("four.odp", "pages 4\n");
        five_ = Write("five.pptx", "pages 5\n");
    }

    void Make(ResidentRenderer::Settings settings = {}) {
        settings.rendererProgram = settings.rendererProgram.isEmpty() ? kRendererProgram : settings.rendererProgram;
        settings.notice = [this](const QString& text) { notices_ << text; };
        renderer_ = std::make_unique<ResidentRenderer>(settings);
    }

    // Opens and saves as the conversion run does, in a scratch folder of its
    // own, slides `width` pixels wide (0: the page's size); the image names,
    // and the size of the first image in `size` when asked.
    QStringList Export(const QString& path, int width = 0, QSize* size = nullptr) {
        ScratchFolder scratch;
        auto application = renderer_->Open(path, scratch.path(), width, pump_);
        auto presentation = application->ActivePresentation();
        presentation->SaveAs(scratch.path() + "/temp.jpg", kSaveAsJpegImages, 0);
        const QStringList names = ListFilesInFolder(scratch.path() + "/temp", "*.jpg").names();
        if (size != nullptr) *size = QImageReader(scratch.path() + "/temp/Slide1.jpg").size();
        presentation->Close();
        application->Quit();
        return names;
    }

    // The failure's description, "" when it did not fail.
    QString Failure(const QString& path) {
        try {
            Export(path);
        } catch (const PlatformError& e) {
            return e.description();
        }
        return {};
    }

    QString Write(const QString& name, const QByteArray& bytes) {
        const QString path = home_.path() + "/" + name;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    QTemporaryDir home_;
    // Every process of the test has it in its environment, so a left-over
    // renderer is found by it.
    testing::ScopedEnv cache_{"XDG_CACHE_HOME", home_.path() + "/cache"};
    testing::ScopedEnv temp_{"TEMP", home_.path()};
    StopRequest stop_;
    testing::TestPump pump_{stop_};
    std::unique_ptr<ResidentRenderer> renderer_;
    QStringList notices_;
    QString four_, five_;
};

TEST_F(ResidentRendererTest, OneLibreOfficeServesPresentationAfterPresentation) {
    Make();
    renderer_->Start();
    const pid_t first = renderer_->RendererPid();
    ASSERT_GT(first, 0);
    QStringList thirteen;
    for (int i = 1; i <= 13; ++i) thirteen << QStringLiteral("Slide%1.jpg").arg(i);
    EXPECT_EQ(Export(kSamples + "/Slide Order Test.ppt"), thirteen);
    // Slides as wide as asked, the height in the page's proportions; by
    // default 96 dots per inch, a fraction of a pixel counting as a pixel.
    QSize size;
    EXPECT_EQ(Export(kSamples + "/Welcome to Orvellis.pptx", 1920, &size).size(), 5);
    EXPECT_EQ(size, QSize(1920, 1080));
    EXPECT_EQ(Export(kSamples + "/Colours and Shapes.odp", 0, &size).size(), 4);
    EXPECT_EQ(size, QSize(1059, 596));
    // A name that is not UTF-8 reaches LibreOffice as the bytes it is.
    const QByteArray latin = QFile::encodeName(home_.path()) + "/caf\xe9 \xff.odp";
    QFile sample(kSamples + "/Colours and Shapes.odp");
    ASSERT_TRUE(sample.open(QIODevice::ReadOnly));
    ASSERT_TRUE(testing::WriteFileBytes(latin, sample.readAll()));
    EXPECT_EQ(Export(PathFromNative(latin)).size(), 4);
    EXPECT_EQ(renderer_->RendererPid(), first);
    EXPECT_FALSE(renderer_->UsingFallback());
    EXPECT_TRUE(notices_.isEmpty());
    // Its temporary files are its own, not in TEMP.
    EXPECT_EQ(QDir(home_.path()).entryList({"lu*"}, QDir::AllEntries | QDir::Hidden), QStringList());
}

// One slide per text, 40 points high, on a 16:9 page.
QByteArray TextDeck(const QStringList& texts) {
    QByteArray pages;
    for (const QString& text : texts) {
        pages +=
            "<draw:page draw:master-page-name=\"Default\"><draw:frame svg:x=\"1cm\" svg:y=\"4cm\" "
            "svg:width=\"30cm\" svg:height=\"8cm\"><draw:text-box><text:p><text:span text:style-name=\"T1\">" +
            text.toUtf8() + "</text:span></text:p></draw:text-box></draw:frame></draw:page>\n";
    }
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0" office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.presentation">
<office:automatic-styles>
<style:page-layout style:name="PM1"><style:page-layout-properties fo:page-width="13.333in" fo:page-height="7.5in"/></style:page-layout>
<style:style style:name="T1" style:family="text"><style:text-properties fo:font-size="40pt" style:font-size-asian="40pt" style:font-size-complex="40pt"/></style:style>
</office:automatic-styles>
<office:master-styles><style:master-page style:name="Default" style:page-layout-name="PM1"/></office:master-styles>
<office:body><office:presentation>
)" + pages +
           "</office:presentation></office:body></office:document>\n";
}

using testing::DifferentPixels;

// Text no font on the machine can draw comes out as the same empty box for
// every character, or as nothing: a text and the same characters in
// another order would then give the same picture. Drawn, they differ.
// The renderer program as its owner speaks to it: a request far larger
// than any of ours is refused at once and the next one is served; slides
// drawn at another width than the page's go through a PDF, which stays
// inside the folder the renderer was given (a file beside it is left alone).
TEST_F(ResidentRendererTest, TheRendererRefusesAnOversizedRequestAndWritesOnlyInItsFolder) {
    const QString temp = home_.path() + "/renderer";
    ASSERT_TRUE(QDir().mkpath(temp + "/drawn"));
    const QString deck = temp + "/deck.pptx";
    ASSERT_TRUE(QFile::copy(kSamples + "/Welcome to Orvellis.pptx", deck));
    const QString beside = Write("renderer/drawn.pdf", "the user's own file");
    int toRenderer[2], fromRenderer[2];
    ASSERT_EQ(::pipe2(toRenderer, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(fromRenderer, O_CLOEXEC), 0);
    {
        ChildProcess renderer(kRendererProgram, {QString::number(::getpid())}, TemporaryFolderEnvironment(temp),
                              {{toRenderer[0], kRendererRequestFd}, {fromRenderer[1], kRendererAnswerFd}});
        ::close(toRenderer[0]);
        ::close(fromRenderer[1]);
        RendererMessageReader answers;
        const auto answer = [&] {
            const auto message = ReadRendererMessage(fromRenderer[0], answers);
            return message ? DecodeRendererAnswer(*message) : std::nullopt;
        };
        ASSERT_EQ(answer(), RendererAnswer{RendererReady{kRendererProtocolVersion}});

        std::thread writer([&] {
            WriteRendererMessage(toRenderer[1],
                                 EncodeRendererRequest({QByteArray(48 * 1024 * 1024, 'x'), "/x", 0, "big"}));
        });
        const auto refusal = answer();
        writer.join();
        ASSERT_TRUE(refusal.has_value());
        ASSERT_TRUE(std::holds_alternative<RendererFailure>(*refusal));
        const RendererFailure& failure = std::get<RendererFailure>(*refusal);
        EXPECT_EQ(failure.kind, RendererFailureKind::kOther);
        EXPECT_TRUE(failure.text.contains("larger than")) << failure.text.toStdString();

        const RendererRequest request{NativeFromPath(deck), NativeFromPath(temp + "/drawn"), 1920,
                                      "Welcome to Orvellis.pptx"};
        ASSERT_TRUE(WriteRendererMessage(toRenderer[1], EncodeRendererRequest(request)));
        EXPECT_EQ(answer(), RendererAnswer{RendererDrawn{5}});
        ::close(toRenderer[1]);
        EXPECT_TRUE(renderer.WaitForEnd(10000));
        ::close(fromRenderer[0]);
    }
    EXPECT_EQ(QDir(temp + "/drawn").entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              (QStringList{"Slide1.jpg", "Slide2.jpg", "Slide3.jpg", "Slide4.jpg", "Slide5.jpg"}));
    QFile kept(beside);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "the user's own file");
}

TEST_F(ResidentRendererTest, ChineseJapaneseKoreanAndEmojiAreDrawn) {
    Make();
    const QStringList texts{QString::fromUtf8("漢字かな한글"), QString::fromUtf8("글한なか字漢"),
                            QString::fromUtf8("🚀🌍"), QString::fromUtf8("🌍🚀"), QString()};
    const QString deck = Write("scripts.fodp", TextDeck(texts));
    ScratchFolder scratch;
    auto application = renderer_->Open(deck, scratch.path(), 0, pump_);
    application->ActivePresentation()->SaveAs(scratch.path() + "/temp.jpg", kSaveAsJpegImages, 0);
    QList<QImage> slides;
    for (int k = 1; k <= texts.size(); ++k)
        slides << QImage(scratch.path() + QStringLiteral("/temp/Slide%1.jpg").arg(k));
    application->Quit();
    ASSERT_EQ(slides.size(), 5);
    for (const QImage& slide : slides) ASSERT_EQ(slide.size(), slides[0].size());
    const QImage& blank = slides[4];
    for (int pair : {0, 2}) {
        SCOPED_TRACE(texts[pair].toStdString());
        EXPECT_GT(DifferentPixels(slides[pair], blank), 400);
        EXPECT_GT(DifferentPixels(slides[pair + 1], blank), 400);
        EXPECT_GT(DifferentPixels(slides[pair], slides[pair + 1]), 400);
    }
}

// An empty file opens as one blank slide, and a deck whose every slide is
// hidden gives no page at all: neither has anything to show.
TEST_F(ResidentRendererTest, NothingToShowFailsAsSuch) {
    Make();
    const QString empty = Write("empty.pptx", "");
    EXPECT_EQ(Failure(empty), empty + " has no slides");
    const QString hidden = Write("hidden.fodp", R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" xmlns:presentation="urn:oasis:names:tc:opendocument:xmlns:presentation:1.0" xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0" office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.presentation">
<office:automatic-styles><style:style style:name="dpHidden" style:family="drawing-page"><style:drawing-page-properties presentation:visibility="hidden"/></style:style></office:automatic-styles>
<office:body><office:presentation>
<draw:page draw:style-name="dpHidden"><draw:frame svg:x="2cm" svg:y="2cm" svg:width="20cm" svg:height="4cm"><draw:text-box><text:p>Hidden</text:p></draw:text-box></draw:frame></draw:page>
<draw:page draw:style-name="dpHidden"/>
</office:presentation></office:body></office:document>
)");
    EXPECT_EQ(Failure(hidden), hidden + " has no slides");
    // The renderer goes on with the next presentation.
    EXPECT_EQ(Export(kSamples + "/Colours and Shapes.odp").size(), 4);
}

// The next presentation is started while the caller makes the last one's
// movie. What comes is what was expected, or something else (another file,
// another width): either way the images are the ones asked for, and
// nothing drawn ahead is left behind.
TEST_F(ResidentRendererTest, TheNextPresentationIsDrawnAheadOfItsTurn) {
    MakeStandIn();
    const QString odp = four_;
    const QString pptx = five_;
    ASSERT_EQ(Export(odp).size(), 4);
    const pid_t renderer = renderer_->RendererPid();
    const QStringList folders = QDir(home_.path()).entryList({"orvellis-renderer-*"}, QDir::Dirs);
    ASSERT_EQ(folders.size(), 1);
    const QString rendererFolder = home_.path() + "/" + folders[0];
    QSize size;
    renderer_->Expect(pptx, 0);
    // It is drawn before it is asked for.
    EXPECT_TRUE(testing::WaitUntil(
        [&] { return ListFilesInFolder(rendererFolder + "/job-2/drawn", "*.jpg").names().size() == 5; }, 60000));
    EXPECT_EQ(Export(pptx, 0, &size).size(), 5);
    EXPECT_EQ(size, QSize(320, 180));
    // Something else expected, or the same at another width: what is asked
    // for is drawn as asked.
    renderer_->Expect(odp, 0);
    EXPECT_EQ(Export(pptx, 0, &size).size(), 5);
    renderer_->Expect(pptx, 1920);
    EXPECT_EQ(Export(pptx, 0, &size).size(), 5);
    EXPECT_EQ(size, QSize(320, 180));
    renderer_->Expect(pptx, 640);
    EXPECT_EQ(Export(pptx, 640, &size).size(), 5);
    EXPECT_EQ(size, QSize(640, 360));
    EXPECT_EQ(renderer_->RendererPid(), renderer);
    // Only the renderer's own files in its folder.
    EXPECT_EQ(QDir(rendererFolder).entryList({"job*"}, QDir::AllEntries), QStringList());
}

// A renderer that dies on a presentation sent ahead fails that
// presentation when its turn comes, or nobody when something else comes
// instead; a fresh renderer goes on either way.
TEST_F(ResidentRendererTest, ACrashAheadOfItsTurnIsThatPresentationsAlone) {
    MakeStandIn();
    const QString odp = four_;
    // Drawn slowly enough that the kill comes while it is drawn ahead.
    const QString pptx = Write("slow.pptx", "pages 5 wait 500\n");
    for (const bool sameComes : {true, false}) {
        SCOPED_TRACE(sameComes ? "the same comes" : "another comes");
        ASSERT_EQ(Export(odp).size(), 4);
        const pid_t first = renderer_->RendererPid();
        renderer_->Expect(pptx, 0);
        ASSERT_EQ(::kill(first, SIGKILL), 0);
        if (sameComes) {
            EXPECT_EQ(Failure(pptx), "LibreOffice stopped while opening \"" + pptx + "\".");
        } else {
            EXPECT_EQ(Export(odp).size(), 4);
        }
        EXPECT_EQ(Export(pptx).size(), 5);
        EXPECT_NE(renderer_->RendererPid(), first);
    }
    EXPECT_FALSE(renderer_->UsingFallback());
}

// After its number of documents a renderer ends, and the next one starts at
// once, not when the next presentation comes; with a memory bound it is
// sure to pass, after every document. Both without the warm-up.
TEST_F(ResidentRendererTest, AWornRendererIsReplacedAtOnce) {
    for (const bool byMemory : {false, true}) {
        SCOPED_TRACE(byMemory ? "memory" : "documents");
        ResidentRenderer::Settings settings;
        settings.documentsPerRenderer = byMemory ? 100 : 2;
        settings.memoryLimitKiB = byMemory ? 1 : settings.memoryLimitKiB;
        settings.warmUp = false;
        MakeStandIn(settings);
        renderer_->Start();
        const pid_t first = renderer_->RendererPid();
        ASSERT_EQ(Export(four_).size(), 4);
        if (!byMemory) {
            EXPECT_EQ(renderer_->RendererPid(), first);
            ASSERT_EQ(Export(four_).size(), 4);
        }
        const pid_t second = renderer_->RendererPid();
        EXPECT_NE(second, first);
        EXPECT_GT(second, 0);
        EXPECT_NE(::kill(first, 0), 0);  // ended and reaped
        ASSERT_EQ(Export(four_).size(), 4);
        EXPECT_FALSE(renderer_->UsingFallback());
        renderer_.reset();
    }
}

// Four slides of one colour each, the second hidden, in every format
// (tests/fixtures/make-hidden-decks): the hidden slide stays out, the
// others keep their order, and every pixel up to the image's edges is the
// slide's own: no trace of a frame around the page, also where the page
// ends a fraction of a pixel before the image (28 cm is 1058.27 pixels).
TEST_F(ResidentRendererTest, HiddenSlidesStayOutAndTheSlidesReachTheirEdgesInEveryFormat) {
    Make();
    const QList<QColor> shown{QColor(0xc8, 0x28, 0x28), QColor(0x28, 0x28, 0xc8), QColor(0xe6, 0xc8, 0x1e)};
    const auto near = [](const QColor& a, const QColor& b) {
        return std::abs(a.red() - b.red()) <= 10 && std::abs(a.green() - b.green()) <= 10 &&
               std::abs(a.blue() - b.blue()) <= 10;
    };
    for (const char* format : {"pptx", "odp", "fodp", "ppt"}) {
        SCOPED_TRACE(format);
        const QString deck = QStringLiteral(ORVELLIS_SOURCE_DIR "/tests/fixtures/hidden-slides.") + format;
        ScratchFolder scratch;
        auto application = renderer_->Open(deck, scratch.path(), 0, pump_);
        application->ActivePresentation()->SaveAs(scratch.path() + "/temp.jpg", kSaveAsJpegImages, 0);
        application->Quit();
        ASSERT_EQ(ListFilesInFolder(scratch.path() + "/temp", "*.jpg").names(),
                  QStringList({"Slide1.jpg", "Slide2.jpg", "Slide3.jpg"}));
        for (int k = 0; k < shown.size(); ++k) {
            SCOPED_TRACE(k + 1);
            const QImage slide(scratch.path() + QStringLiteral("/temp/Slide%1.jpg").arg(k + 1));
            ASSERT_EQ(slide.size(), QSize(1059, 596));
            int wrong = 0;
            for (int x = 0; x < slide.width(); ++x)
                for (int y : {0, 1, slide.height() - 2, slide.height() - 1})
                    wrong += !near(slide.pixelColor(x, y), shown[k]);
            for (int y = 0; y < slide.height(); ++y)
                for (int x : {0, 1, slide.width() - 2, slide.width() - 1})
                    wrong += !near(slide.pixelColor(x, y), shown[k]);
            EXPECT_EQ(wrong, 0);
            EXPECT_TRUE(near(slide.pixelColor(530, 298), shown[k]));
        }
    }
}

// Killed in the middle of a presentation: that one fails with a clear
// cause, and a fresh renderer takes the next.
TEST_F(ResidentRendererTest, ACrashFailsThatPresentationAndAFreshRendererTakesTheNext) {
    MakeStandIn();
    ASSERT_EQ(Export(four_).size(), 4);
    const pid_t crashed = renderer_->RendererPid();
    pump_.hook = [&] {
        if (crashed > 0) ::kill(crashed, SIGKILL);
    };
    // Drawn slowly enough for the pump to come by meanwhile.
    const QString deck = Write("slow.pptx", "pages 5 wait 500\n");
    EXPECT_EQ(Failure(deck), "LibreOffice stopped while opening \"" + deck + "\".");
    pump_.hook = {};
    EXPECT_EQ(Export(deck).size(), 5);
    EXPECT_NE(renderer_->RendererPid(), crashed);
    EXPECT_FALSE(renderer_->UsingFallback());
}

// Gone while it waited for work (killed, or out of memory): writing the
// next request to it must not take its owner down with it; a fresh renderer
// takes that presentation.
TEST_F(ResidentRendererTest, ARendererGoneWhileIdleIsReplacedWithoutHarmToItsOwner) {
    MakeStandIn();
    ASSERT_EQ(Export(four_).size(), 4);
    const pid_t gone = renderer_->RendererPid();
    ASSERT_GT(gone, 0);
    ASSERT_EQ(::kill(gone, SIGKILL), 0);
    // Dead, and its end of the request pipe closed with it, before the
    // next request is written.
    QThread::msleep(300);
    QString failure;
    QStringList slides;
    try {
        slides = Export(five_);
    } catch (const PlatformError& e) {
        failure = e.description();
    }
    // Either that presentation failed with a cause, or it was drawn by a
    // fresh renderer; the one after it is drawn either way.
    EXPECT_TRUE(slides.size() == 5 || failure.contains("LibreOffice")) << failure.toStdString();
    EXPECT_EQ(Export(five_).size(), 5);
    EXPECT_NE(renderer_->RendererPid(), gone);
}

// A renderer that hangs past the time limit is killed and the presentation
// fails; the next one gets a fresh renderer.
TEST_F(ResidentRendererTest, AHangPastTheTimeLimitIsStoppedAndReported) {
    ResidentRenderer::Settings settings;
    settings.timeLimit = std::chrono::seconds(2);
    MakeStandIn(settings);
    ASSERT_EQ(Export(four_).size(), 4);
    const pid_t hung = renderer_->RendererPid();
    pump_.hook = [&] { ::kill(hung, SIGSTOP); };
    // Drawn slowly enough for the pump to come by meanwhile.
    const QString deck = Write("slow.pptx", "pages 5 wait 500\n");
    EXPECT_EQ(Failure(deck), "LibreOffice took longer than 2 seconds to open \"" + deck + "\" and was stopped.");
    pump_.hook = {};
    EXPECT_NE(::kill(hung, 0), 0);  // gone, not left stopped
    EXPECT_EQ(Export(deck).size(), 5);
}

// A protected presentation (made by tests/fixtures/make-protected-deck; it
// opens with its password) is turned down at once: no prompt, no wait.
TEST_F(ResidentRendererTest, APasswordProtectedPresentationFailsAtOnce) {
    Make();
    ASSERT_EQ(Export(kSamples + "/Colours and Shapes.odp").size(), 4);
    const QString deck = QStringLiteral(ORVELLIS_SOURCE_DIR "/tests/fixtures/protected.odp");
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(Failure(deck), "\"" + deck + "\" is protected by a password.");
    EXPECT_LT(timer.elapsed(), 5000);
    EXPECT_EQ(Export(kSamples + "/Welcome to Orvellis.pptx").size(), 5);  // and the renderer goes on
}

// A deck whose macro would write a file as soon as a view of it is made
// (it does when LibreOffice is told to run macros): nothing runs.
TEST_F(ResidentRendererTest, NoMacroInAPresentationEverRuns) {
    Make();
    const QString marker = home_.path() + "/the-macro-ran";
    const QString deck = Write("macro.fodp", QByteArray(R"deck(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0" xmlns:script="urn:oasis:names:tc:opendocument:xmlns:script:1.0" xmlns:ooo="http://openoffice.org/2004/office" xmlns:xlink="http://www.w3.org/1999/xlink" office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.presentation">
 <office:scripts>
  <office:script script:language="ooo:Basic">
   <ooo:libraries>
    <ooo:library-embedded ooo:name="Standard">
     <ooo:module ooo:name="Module1">
      <ooo:source-code>Sub Main
  Dim n As Integer
  n = FreeFile
  Open ")deck") + marker.toUtf8() + R"deck(" For Output As #n
  Print #n, "ran"
  Close #n
End Sub
</ooo:source-code>
     </ooo:module>
    </ooo:library-embedded>
   </ooo:libraries>
  </office:script>
  <office:event-listeners>
   <script:event-listener script:language="ooo:script" script:event-name="office:view-created" xlink:href="vnd.sun.star.script:Standard.Module1.Main?language=Basic&amp;location=document" xlink:type="simple"/>
  </office:event-listeners>
 </office:scripts>
 <office:body><office:presentation>
  <draw:page draw:name="S1"><draw:frame svg:x="2cm" svg:y="2cm" svg:width="20cm" svg:height="4cm"><draw:text-box><text:p>A deck with a macro</text:p></draw:text-box></draw:frame></draw:page>
 </office:presentation></office:body>
</office:document>
)deck");
    EXPECT_EQ(Export(deck).size(), 1);
    EXPECT_FALSE(QFile::exists(marker));
}

// Without a renderer program, presentations go to one LibreOffice each, and
// the user is told so once.
TEST_F(ResidentRendererTest, WithoutTheRendererTheSlowerWayIsTakenAndToldOnce) {
    ResidentRenderer::Settings settings;
    settings.rendererProgram = home_.path() + "/no-such-renderer";
    // The slower way is the one soffice per presentation found on PATH: here
    // the stand-in, which draws "pages N" decks as LibreOffice's PDF would.
    const testing::ScopedEnv path("PATH",
                                  QStringLiteral(ORVELLIS_TEST_DIR "/fake-soffice:") + qEnvironmentVariable("PATH"));
    Make(settings);
    renderer_->Start();
    EXPECT_EQ(Export(Write("four.odp", "pages 4\n")).size(), 4);
    EXPECT_EQ(Export(Write("five.pptx", "pages 5\n")).size(), 5);
    EXPECT_TRUE(renderer_->UsingFallback());
    ASSERT_EQ(notices_.size(), 1);
    EXPECT_TRUE(notices_[0].contains("LibreOffice could not be kept running")) << notices_[0].toStdString();
}

// A renderer of another build (an older one left in the program folder)
// is not used: the slower way is taken, as when none starts, and the user
// is told once which versions met, also when the next presentation was
// hinted at while it started.
TEST_F(ResidentRendererTest, ARendererOfAnotherVersionIsNotUsedAndTheSlowerWayIsTaken) {
    const QString standIn = QStringLiteral(ORVELLIS_TEST_DIR "/stand-in-renderer");
    // The slower way's soffice is the stand-in that draws "pages N" decks.
    const testing::ScopedEnv path("PATH",
                                  QStringLiteral(ORVELLIS_TEST_DIR "/fake-soffice:") + qEnvironmentVariable("PATH"));
    const QString deck = Write("four.odp", "pages 4\n");
    const struct {
        const char* said;  // what the stand-in is told to say
        int version;       // what the owner reads in it
    } rows[] = {
        {"none", 0},
        {nullptr, kRendererProtocolVersion + 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.version);
        testing::ScopedEnv said("ORVELLIS_STAND_IN_VERSION",
                                row.said != nullptr ? QString::fromLatin1(row.said) : QString::number(row.version));
        notices_.clear();
        ResidentRenderer::Settings settings;
        settings.rendererProgram = standIn;
        Make(settings);
        renderer_->Start();
        EXPECT_TRUE(testing::WaitUntil([&] { return renderer_->Expect(deck, 0); }, 10000));
        EXPECT_EQ(Export(deck).size(), 4);
        EXPECT_TRUE(renderer_->UsingFallback());
        ASSERT_EQ(notices_.size(), 1);
        EXPECT_EQ(notices_[0].toStdString(),
                  QStringLiteral("LibreOffice could not be kept running in the background (the renderer \"%1\" speaks "
                                 "version %2, this program version %3). Each presentation now starts LibreOffice of "
                                 "its own, which takes a few seconds longer.")
                      .arg(standIn)
                      .arg(row.version)
                      .arg(kRendererProtocolVersion)
                      .toStdString());
        renderer_.reset();
    }
}

}  // namespace
}  // namespace orvellis
