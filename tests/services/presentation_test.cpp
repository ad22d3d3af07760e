// Presentation export through a real LibreOffice.

#include "rendering/presentation.h"
#include "filelist/probes.h"
#include "platform/controls.h"
#include "platform/error.h"
#include "platform/filesystem.h"
#include "platform/process.h"
#include "rendering/slide_images.h"
#include "rendering/slide_links.h"
#include "rendering/soffice_renderer.h"
#include "support/environment.h"
#include "support/test_services.h"
#include "support/zip_edit.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QUrl>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include <sys/stat.h>

namespace orvellis {
namespace {

struct JpegHeader {
    bool baseline = false;
    int width = 0;
    int height = 0;
    int components = 0;
    bool fullColourResolution = false;  // every component sampled 1x1
};

// Reads the frame header of a JPEG file.
JpegHeader ReadJpegHeader(const QString& path) {
    QFile file(path);
    JpegHeader header;
    if (!file.open(QIODevice::ReadOnly)) return header;
    const QByteArray data = file.readAll();
    auto byte = [&](qsizetype i) { return i < data.size() ? static_cast<unsigned char>(data[i]) : 0u; };
    if (byte(0) != 0xFF || byte(1) != 0xD8) return header;
    qsizetype i = 2;
    while (i + 4 < data.size()) {
        if (byte(i) != 0xFF) return header;
        const unsigned marker = byte(i + 1);
        const int length = static_cast<int>(byte(i + 2) << 8 | byte(i + 3));
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
            header.baseline = marker == 0xC0;
            header.height = static_cast<int>(byte(i + 5) << 8 | byte(i + 6));
            header.width = static_cast<int>(byte(i + 7) << 8 | byte(i + 8));
            header.components = static_cast<int>(byte(i + 9));
            header.fullColourResolution = true;
            for (int c = 0; c < header.components; ++c) {
                if (byte(i + 11 + 3 * c) != 0x11) header.fullColourResolution = false;
            }
            return header;
        }
        i += 2 + length;
    }
    return header;
}

// A deck of flat OpenDocument text: 13.33 x 7.5 inch slides, the ones
// listed in `hidden` (1-based) hidden from the slide show.
QByteArray FlatDeck(int slides, const QList<int>& hidden) {
    QByteArray pages;
    for (int i = 1; i <= slides; ++i) {
        const QByteArray style = hidden.contains(i) ? " draw:style-name=\"dpHidden\"" : "";
        pages += "<draw:page draw:name=\"S" + QByteArray::number(i) + "\"" + style +
                 " draw:master-page-name=\"Default\"><draw:frame svg:x=\"2cm\" svg:y=\"2cm\" svg:width=\"20cm\""
                 " svg:height=\"4cm\"><draw:text-box><text:p>Slide " +
                 QByteArray::number(i) + "</text:p></draw:text-box></draw:frame></draw:page>\n";
    }
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" xmlns:presentation="urn:oasis:names:tc:opendocument:xmlns:presentation:1.0" xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0" office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.presentation">
<office:styles/>
<office:automatic-styles>
<style:page-layout style:name="PM1"><style:page-layout-properties fo:page-width="13.333in" fo:page-height="7.5in" style:print-orientation="landscape"/></style:page-layout>
<style:style style:name="dpHidden" style:family="drawing-page"><style:drawing-page-properties presentation:visibility="hidden"/></style:style>
</office:automatic-styles>
<office:master-styles><style:master-page style:name="Default" style:page-layout-name="PM1"/></office:master-styles>
<office:body><office:presentation>
)" + pages +
           "</office:presentation></office:body></office:document>\n";
}

// Processes whose command line mentions `text`.
// Every test gets its own cache folder, so the LibreOffice profile (and
// thereby every LibreOffice process of the test) can be told apart.
class PresentationTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(cache_.isValid());
        savedCache_ = qgetenv("XDG_CACHE_HOME");
        qputenv("XDG_CACHE_HOME", cache_.path().toUtf8());
        scratch_ = MakeScratchFolder();
    }
    void TearDown() override {
        RemoveScratchFolder(scratch_);
        if (savedCache_.isNull())
            qunsetenv("XDG_CACHE_HOME");
        else
            qputenv("XDG_CACHE_HOME", savedCache_);
        // Nothing we started is left running.
        EXPECT_EQ(testing::ChildCount(), 0);
        EXPECT_EQ(testing::ProcessesMentioning(cache_.path()), QStringList());
    }

    QString Profile() const { return cache_.path() + "/orvellis/libreoffice-profile"; }

    // Opens and saves as the conversion run does; returns the image names.
    QStringList Export(const QString& path) {
        auto application = renderer_.Open(path, scratch_, 0, pump_);
        auto presentation = application->ActivePresentation();
        presentation->SaveAs(scratch_ + "/temp.jpg", kSaveAsJpegImages, 0);
        const QStringList names = ListFilesInFolder(scratch_ + "/temp", "*.jpg").names();
        presentation->Close();
        application->Quit();
        return names;
    }

    QTemporaryDir cache_;
    QByteArray savedCache_;
    QString scratch_;
    StopRequest stop_;
    testing::TestPump pump_{stop_};
    SofficeRenderer renderer_;
};

TEST_F(PresentationTest, SampleDeckGivesOneImagePerSlideInOrder) {
    int pumps = 0;
    pump_.hook = [&] { ++pumps; };
    const QString sample = QStringLiteral(ORVELLIS_SOURCE_DIR "/resources/Samples/Slide Order Test.ppt");
    ASSERT_TRUE(IsExistingFile(sample));
    const QStringList names = Export(sample);
    QStringList expected;
    for (int i = 1; i <= 13; ++i) expected.append(QStringLiteral("Slide%1.jpg").arg(i));
    EXPECT_EQ(names, expected);
    // Each slide of the sample has its own background colour, so the
    // images show whether slide k really landed in Slide<k>.jpg.
    const QColor backgrounds[] = {"#c62828", "#e65100", "#9e7c00", "#2e7d32", "#00838f", "#1565c0", "#4527a0",
                                  "#ad1457", "#4e342e", "#37474f", "#558b2f", "#6a1b9a", "#00695c"};
    for (int k = 1; k <= names.size() && k <= 13; ++k) {
        const QImage image(scratch_ + "/temp/" + names[k - 1]);
        ASSERT_FALSE(image.isNull()) << k;
        const QColor seen = image.pixelColor(10, 300);
        const QColor& wanted = backgrounds[k - 1];
        EXPECT_LE(std::abs(seen.red() - wanted.red()) + std::abs(seen.green() - wanted.green()) +
                      std::abs(seen.blue() - wanted.blue()),
                  24)
            << "slide " << k << " shows " << seen.name().toStdString();
    }
    for (const QString& name : names) {
        // 28 x 15.75 cm slides at 96 dots per inch (1058.3 x 595.3 pixels:
        // the last fraction of a pixel is kept, as LibreOffice keeps it).
        const JpegHeader header = ReadJpegHeader(scratch_ + "/temp/" + name);
        EXPECT_TRUE(header.baseline) << name.toStdString();
        EXPECT_EQ(header.width, 1059) << name.toStdString();
        EXPECT_EQ(header.height, 596) << name.toStdString();
        EXPECT_EQ(header.components, 3) << name.toStdString();
        EXPECT_TRUE(header.fullColourResolution) << name.toStdString();
    }
    // The window was kept alive while LibreOffice worked.
    EXPECT_GT(pumps, 0);
    // The PDF went with the presentation; the images stay for the encoder.
    EXPECT_FALSE(QFile::exists(scratch_ + "/pdf"));
    // The profile is kept for the next opening.
    EXPECT_TRUE(QDir(Profile() + "/user").exists());
}

// The slides' links, as LibreOffice's PDF places them, go beside the
// images: a web and a mail address, a jump to a slide, a file, and a shape
// whose click goes to the last slide.
TEST_F(PresentationTest, TheSlidesLinksAreKeptBesideTheirImages) {
    const QString deck = scratch_ + "/links.fodp";
    ASSERT_TRUE(QFile::copy(QStringLiteral(ORVELLIS_SOURCE_DIR "/tests/fixtures/links.fodp"), deck));
    EXPECT_EQ(Export(deck).size(), 3);
    QFile file(scratch_ + "/temp/" + kSlideLinksFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const auto links = SlideLinksFromText(file.readAll());
    ASSERT_TRUE(links);
    ASSERT_EQ(links->size(), 5u);
    for (const SlideLink& link : *links) EXPECT_EQ(link.slide, 1);
    const SlideLink& web = (*links)[0];
    EXPECT_EQ(web.kind, SlideLink::Kind::Address);
    EXPECT_EQ(web.address, "https://example.org/talk");
    // The frame's text at 2 cm from the left and top of a 28 x 15.75 cm slide.
    EXPECT_NEAR(web.left, 2.0 / 28, 0.02);
    EXPECT_NEAR(web.top, 2.0 / 15.75, 0.04);
    EXPECT_GT(web.right, web.left);
    EXPECT_GT(web.bottom, web.top);
    EXPECT_EQ((*links)[1].address, "mailto:someone@example.org");
    EXPECT_EQ((*links)[2].kind, SlideLink::Kind::Slide);
    EXPECT_EQ((*links)[2].targetSlide, 3);
    EXPECT_EQ((*links)[3].kind, SlideLink::Kind::Address);
    EXPECT_TRUE((*links)[3].address.endsWith("etc/passwd")) << (*links)[3].address.toStdString();
    EXPECT_NEAR((*links)[3].left, 12.0 / 28, 0.02);
    // The shape as a whole, its jump to the last slide resolved to it.
    EXPECT_EQ((*links)[4].kind, SlideLink::Kind::Slide);
    EXPECT_EQ((*links)[4].targetSlide, 3);
    EXPECT_NEAR((*links)[4].left, 2.0 / 28, 0.01);
    EXPECT_NEAR((*links)[4].right, 7.0 / 28, 0.01);
    EXPECT_NEAR((*links)[4].top, 11.5 / 15.75, 0.01);
    EXPECT_NEAR((*links)[4].bottom, 14.5 / 15.75, 0.01);
}

TEST(SlideLinksText, ReadsBackWhatItWroteAndNothingElse) {
    const std::vector<SlideLink> links{
        {2, 0.1, 0.2, 0.3, 0.4, SlideLink::Kind::Address, "https://example.org/a b?c=d\te", 0},
        {1, 0, 0, 1, 1, SlideLink::Kind::Slide, {}, 7},
        {3, 0.5, 0.5, 0.75, 0.6, SlideLink::Kind::NextSlide, {}, 0},
        {3, 0.5, 0.6, 0.75, 0.7, SlideLink::Kind::LastSlide, {}, 0},
    };
    EXPECT_EQ(SlideLinksFromText(SlideLinksText(links)), links);
    EXPECT_EQ(SlideLinksFromText(QByteArray()), std::vector<SlideLink>{});
    for (const QByteArray& bad :
         {QByteArray("1\t0\t0\t1\t1\tslide\n"), QByteArray("0\t0\t0\t1\t1\tslide\t2\n"),
          QByteArray("1\t0\t0\t1.5\t1\tslide\t2\n"), QByteArray("1\t0.5\t0\t0.5\t1\tslide\t2\n"),
          QByteArray("1\t0\t0\t1\t1\tscript\tx\n"), QByteArray("1\tx\t0\t1\t1\tslide\t2\n")})
        EXPECT_FALSE(SlideLinksFromText(bad)) << bad.toStdString();
}

TEST_F(PresentationTest, HiddenSlidesAreLeftOutAndWideSlidesAre1280By720) {
    const QString deck = scratch_ + "/deck.fodp";
    QFile file(deck);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(FlatDeck(4, {2}));
    file.close();

    auto application = renderer_.Open(deck, scratch_, 0, pump_);
    auto presentation = application->ActivePresentation();
    try {
        presentation->SaveAs(scratch_ + "/temp.png", 18, 0);
        ADD_FAILURE() << "format 18 was accepted";
    } catch (const PlatformError& e) {
        EXPECT_EQ(e.number(), kErrInvalidArgument);
    }
    presentation->SaveAs(scratch_ + "/temp.jpg", kSaveAsJpegImages, 0);
    EXPECT_EQ(ListFilesInFolder(scratch_ + "/temp", "*.jpg").names(),
              (QStringList{"Slide1.jpg", "Slide2.jpg", "Slide3.jpg"}));
    const JpegHeader header = ReadJpegHeader(scratch_ + "/temp/Slide3.jpg");
    EXPECT_EQ(header.width, 1280);
    EXPECT_EQ(header.height, 720);

    presentation->Close();
    EXPECT_THROW(presentation->SaveAs(scratch_ + "/temp.jpg", kSaveAsJpegImages, 0), PlatformError);
    EXPECT_THROW(application->ActivePresentation(), PlatformError);
    application->Quit();
    application->Quit();

    // Asked for wider slides, the height follows the page.
    QDir(scratch_ + "/temp").removeRecursively();
    application = renderer_.Open(deck, scratch_, 1920, pump_);
    application->ActivePresentation()->SaveAs(scratch_ + "/temp.jpg", kSaveAsJpegImages, 0);
    const JpegHeader wide = ReadJpegHeader(scratch_ + "/temp/Slide1.jpg");
    EXPECT_EQ(wide.width, 1920);
    EXPECT_EQ(wide.height, 1080);
    application->Quit();
}

TEST(SlidePixelSize, NoRowOrColumnOfThePageIsCut) {
    struct {
        double width, height;
        int asked;
        QSize size;
    } cases[] = {
        {960, 540, 0, {1280, 720}},                  // 13.33 x 7.5 inches: whole pixels stay whole
        {793.7007874, 446.4566929, 0, {1059, 596}},  // 28 x 15.75 cm
        {793.757, 446.513, 0, {1059, 596}},          // the same as LibreOffice writes it
        {793.757, 446.513, 1920, {1920, 1080}},      // 1080.05: a rounding, not a row
        {720, 540, 0, {960, 720}},                   // 4:3
        {595.2756, 841.8898, 0, {794, 1123}},        // A4 portrait
        {960, 540, 1920, {1920, 1080}},
        {720, 540, 1920, {1920, 1440}},
        {595.2756, 841.8898, 800, {800, 1132}},  // 1131.4 -> 1132
        {960, 540, 16, {16, 9}},
        {960, 541.6, 1920, {1920, 1084}},  // 1083.2: a row of the page
        {1, 10000, 0, {2, 13334}},
        {10000, 1, 0, {13334, 2}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SlidePixelSize(c.width, c.height, c.asked), c.size)
            << c.width << " x " << c.height << " at " << c.asked;
    }
}

// A page 39.27 x 29.4 pixels drawn into 40 x 30: the last column and row
// are mostly beyond the page, whatever they show, and take the colour of the
// last whole ones; a page that fills its pixels keeps them.
TEST(FillPastThePage, APageEndingEarlyInTheLastPixelGivesThatPixelTheLastWholeOnes) {
    constexpr int kWidth = 40;
    constexpr int kHeight = 30;
    std::vector<unsigned char> pixels(kWidth * kHeight * 3, 0);
    const auto at = [&](int x, int y) { return pixels.data() + (y * kWidth + x) * 3; };
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            std::fill_n(at(x, y), 3, static_cast<unsigned char>(x == 39 || y == 29 ? 60 : x + y));
    const std::vector<unsigned char> drawn = pixels;

    FillPastThePage(pixels.data(), kWidth, kHeight, kWidth * 3, 3, 40.0, 30.0);
    EXPECT_EQ(pixels, drawn);

    FillPastThePage(pixels.data(), kWidth, kHeight, kWidth * 3, 3, 39.27, 29.4);
    for (int y = 0; y < kHeight - 1; ++y) EXPECT_EQ(*at(39, y), *at(38, y)) << y;
    for (int x = 0; x < kWidth; ++x) EXPECT_EQ(*at(x, 29), *at(x, 28)) << x;
    for (int y = 0; y < kHeight - 1; ++y)
        for (int x = 0; x < kWidth - 1; ++x) ASSERT_EQ(*at(x, y), x + y) << x << "," << y;
}

TEST_F(PresentationTest, FilesThatAreNoPresentationFailWithTheirName) {
    const QString text = scratch_ + "/notes.pptx";
    QFile file(text);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("This is plain text, not a presentation.\n");
    file.close();
    const QString fifo = scratch_ + "/pipe.pptx";
    ASSERT_EQ(::mkfifo(fifo.toUtf8().constData(), 0600), 0);

    const struct {
        QString path;
        QString says;
    } cases[] = {
        {text, "could not be opened as a presentation"},
        {scratch_ + "/missing.pptx", "could not be found"},
        {fifo, "could not be opened as a presentation"},
    };
    for (const auto& c : cases) {
        try {
            auto application = renderer_.Open(c.path, scratch_, 0, pump_);
            ADD_FAILURE() << "opened " << c.path.toStdString();
        } catch (const PlatformError& e) {
            EXPECT_TRUE(e.description().contains(c.path)) << e.description().toStdString();
            EXPECT_TRUE(e.description().contains(c.says)) << e.description().toStdString();
        }
    }
}

TEST_F(PresentationTest, HangingLibreOfficeIsStoppedAfterTheTimeLimit) {
    // A stand-in soffice that never finishes, found first on PATH.
    QTemporaryDir bin;
    const QString pids = bin.path() + "/pids";
    QFile script(bin.path() + "/soffice");
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\necho $$ > \"" + pids.toUtf8() + "\"\nsleep 300 &\necho $! >> \"" + pids.toUtf8() +
                 "\"\nwait\n");
    script.close();
    ASSERT_EQ(::chmod(script.fileName().toUtf8().constData(), 0755), 0);
    const QByteArray savedPath = qgetenv("PATH");
    qputenv("PATH", bin.path().toUtf8() + ":" + savedPath);
    SofficeRenderer limited(std::chrono::milliseconds(800));

    const QString sample = QStringLiteral(ORVELLIS_SOURCE_DIR "/resources/Samples/Slide Order Test.ppt");
    try {
        auto application = limited.Open(sample, scratch_, 0, pump_);
        ADD_FAILURE() << "the hanging LibreOffice was not stopped";
    } catch (const PlatformError& e) {
        EXPECT_TRUE(e.description().contains("was stopped")) << e.description().toStdString();
        EXPECT_TRUE(e.description().contains(sample)) << e.description().toStdString();
    }
    qputenv("PATH", savedPath);

    QFile list(pids);
    ASSERT_TRUE(list.open(QIODevice::ReadOnly));
    const QList<QByteArray> started = list.readAll().split('\n');
    ASSERT_GE(started.size(), 2);
    for (const QByteArray& pid : started) {
        if (pid.trimmed().isEmpty()) continue;
        // Gone, or at most a zombie waiting for init, once the kill has
        // been delivered.
        const auto ended = [&] {
            QFile stat("/proc/" + QString::fromUtf8(pid.trimmed()) + "/stat");
            return !stat.open(QIODevice::ReadOnly) || stat.readAll().contains(") Z ");
        };
        EXPECT_TRUE(testing::WaitUntil(ended, 2000)) << pid.toStdString();
    }
}

}  // namespace
}  // namespace orvellis

namespace orvellis {
namespace {

// The one-soffice-per-presentation renderer started through the renderer
// program: a picture linked to a file outside the presentation is not
// drawn (the copy it reads has nothing beside it, and nothing else of the
// user's files can be opened), and a presentation past the memory bound is
// stopped with that cause.
TEST_F(PresentationTest, TheSlowerWayIsShutInAndBoundedToo) {
    QTemporaryDir planted;
    QImage magenta(64, 64, QImage::Format_RGB32);
    magenta.fill(qRgb(255, 0, 255));
    ASSERT_TRUE(magenta.save(planted.path() + "/secret.png", "PNG"));
    // An OpenDocument package: LibreOffice's own setting does not keep its
    // links from being followed, only the confinement does.
    const QString deck = planted.path() + "/linked.odp";
    ASSERT_TRUE(QFile::copy(QStringLiteral(ORVELLIS_SOURCE_DIR "/tests/fixtures/linked-picture.odp"), deck));
    QFile::setPermissions(deck, QFile::ReadOwner | QFile::WriteOwner);
    ASSERT_TRUE(testing::EditZipEntry(deck, "content.xml", [&](QByteArray text) {
        return text.replace("LINK-TARGET", QUrl::fromLocalFile(planted.path() + "/secret.png").toEncoded());
    }));

    SofficeRenderer confined(SofficeRenderer::Settings{
        std::chrono::minutes(2), QStringLiteral(ORVELLIS_PROGRAM_DIR "/orvellis-renderer"), 512 * 1024});
    {
        auto application = confined.Open(deck, scratch_, 0, pump_);
        auto presentation = application->ActivePresentation();
        presentation->SaveAs(scratch_ + "/temp.jpg", kSaveAsJpegImages, 0);
        QImage slide(scratch_ + "/temp/Slide1.jpg");
        ASSERT_FALSE(slide.isNull());
        int planted = 0;
        for (int y = 0; y < slide.height(); ++y)
            for (int x = 0; x < slide.width(); ++x) {
                const QColor c = slide.pixelColor(x, y);
                if (c.red() > 200 && c.green() < 60 && c.blue() > 200) ++planted;
            }
        EXPECT_EQ(planted, 0);
        presentation->Close();
        application->Quit();
    }
    RemoveScratchFolder(scratch_);
    scratch_ = MakeScratchFolder();
    const QString nested = QStringLiteral(ORVELLIS_SOURCE_DIR "/tests/fixtures/nested-groups.pptx");
    try {
        confined.Open(nested, scratch_, 0, pump_);
        ADD_FAILURE() << "the presentation past the bound was not stopped";
    } catch (const PlatformError& e) {
        EXPECT_EQ(e.description(), nested + " needs more memory than allowed (512 MB).");
    }
}

}  // namespace
}  // namespace orvellis
