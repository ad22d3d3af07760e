// Slides as a slide show shows them, by every way the program draws them:
// a box a slide's layout gave it and nobody typed into shows nothing, not
// the editor's prompt ("Click to add Title") in a dashed frame.

#include "filelist/probes.h"
#include "platform/filesystem.h"
#include "rendering/presentation.h"
#include "rendering/resident_renderer.h"
#include "rendering/slide_images.h"
#include "rendering/soffice_renderer.h"
#include "support/environment.h"
#include "support/test_services.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QRectF>
#include <QTemporaryDir>

#include <memory>

namespace orvellis {
namespace {

// The fixtures' page and boxes, in cm (tests/fixtures/make-placeholder-decks).
constexpr double kPageWidthCm = 28.0;
const QRectF kTitle(2, 1, 24, 3);
const QRectF kSubtitle(2, 5, 24, 3);
const QRectF kContent(2, 9, 24, 5.5);
// The boxes that hold text on each slide; the others are left empty.
const QList<QList<QRectF>> kFilled{{kSubtitle}, {kTitle, kContent}};

enum class Route { PageSize, Wide, OneSofficeEach };

std::ostream& operator<<(std::ostream& out, Route route) {
    const char* routes[] = {"page size", "1920 wide", "one soffice each"};
    return out << routes[static_cast<int>(route)];
}

class SlideShowLookTest : public ::testing::TestWithParam<Route> {
protected:
    void SetUp() override {
        ASSERT_TRUE(home_.isValid());
        if (GetParam() == Route::OneSofficeEach) {
            renderer_ = std::make_unique<SofficeRenderer>(SofficeRenderer::Settings{
                std::chrono::minutes(2), QStringLiteral(ORVELLIS_PROGRAM_DIR "/orvellis-renderer"), 0});
        } else {
            ResidentRenderer::Settings settings;
            settings.rendererProgram = QStringLiteral(ORVELLIS_PROGRAM_DIR "/orvellis-renderer");
            renderer_ = std::make_unique<ResidentRenderer>(settings);
        }
    }

    // The slide images of `deck` as the route draws them.
    QList<QImage> Draw(const QString& deck) {
        ScratchFolder scratch;
        auto application = renderer_->Open(deck, scratch.path(), GetParam() == Route::Wide ? 1920 : 0, pump_);
        auto presentation = application->ActivePresentation();
        presentation->SaveAs(scratch.path() + "/temp.jpg", kSaveAsJpegImages, 0);
        const QStringList names = ListFilesInFolder(scratch.path() + "/temp", "*.jpg").names();
        QList<QImage> slides;
        for (const QString& name : names)
            slides << QImage(scratch.path() + "/temp/" + name).convertToFormat(QImage::Format_RGB32);
        presentation->Close();
        application->Quit();
        return slides;
    }

    QTemporaryDir home_;
    testing::ScopedEnv cache_{"XDG_CACHE_HOME", home_.path() + "/cache"};
    testing::ScopedEnv temp_{"TEMP", home_.path()};
    StopRequest stop_;
    testing::TestPump pump_{stop_};
    std::unique_ptr<SlideRenderer> renderer_;
};

// Ink: anything clearly darker than the white page (a prompt's text is
// black, its dashed frame light grey, about 190).
bool Ink(QRgb pixel) { return qRed(pixel) < 225 || qGreen(pixel) < 225 || qBlue(pixel) < 225; }

// A slide of the fixtures' passes when each filled box shows text and
// nothing else of the slide shows anything.
void ExpectOnlyTheFilledBoxes(const QList<QImage>& slides) {
    ASSERT_EQ(slides.size(), kFilled.size());
    for (int s = 0; s < slides.size(); ++s) {
        SCOPED_TRACE(s + 1);
        const QImage& slide = slides[s];
        const double scale = slide.width() / kPageWidthCm;
        const auto pixels = [scale](const QRectF& cm, double margin) {
            return QRectF(cm.adjusted(-margin, -margin, margin, margin).topLeft() * scale,
                          cm.adjusted(-margin, -margin, margin, margin).bottomRight() * scale);
        };
        QList<QRectF> allowed;
        for (const QRectF& box : kFilled[s]) {
            allowed << pixels(box, 0.3);
            int ink = 0;
            const QRect inside = pixels(box, 0).toRect() & slide.rect();
            for (int y = inside.top(); y <= inside.bottom(); ++y)
                for (int x = inside.left(); x <= inside.right(); ++x) ink += Ink(slide.pixel(x, y));
            EXPECT_GT(ink, 100) << "a filled box shows no text at " << box.x() << "," << box.y() << " cm";
        }
        // Outside the filled boxes the slide is as empty as its page: no
        // prompt and no frame, wherever the layout put the empty boxes.
        int stray = 0;
        QPoint first(-1, -1);
        for (int y = 0; y < slide.height(); ++y)
            for (int x = 0; x < slide.width(); ++x) {
                bool inAllowed = false;
                for (const QRectF& box : allowed) inAllowed = inAllowed || box.contains(x + 0.5, y + 0.5);
                if (inAllowed || !Ink(slide.pixel(x, y))) continue;
                if (stray++ == 0) first = QPoint(x, y);
            }
        EXPECT_EQ(stray, 0) << "ink outside the filled boxes, first at " << first.x() << "," << first.y() << " of "
                            << slide.width() << "x" << slide.height();
    }
}

TEST_P(SlideShowLookTest, EmptyBoxesShowNothingAndFilledOnesTheirText) {
    for (const char* deck : {"placeholders.pptx", "placeholders.odp", "placeholders.ppt"}) {
        SCOPED_TRACE(deck);
        ExpectOnlyTheFilledBoxes(Draw(QStringLiteral(ORVELLIS_SOURCE_DIR "/tests/fixtures/") + deck));
    }
}

INSTANTIATE_TEST_SUITE_P(EveryRoute, SlideShowLookTest,
                         ::testing::Values(Route::PageSize, Route::Wide, Route::OneSofficeEach));

}  // namespace
}  // namespace orvellis
