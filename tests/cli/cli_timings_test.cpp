// Slides that keep the presentation's own times, on the real LibreOffice:
// decks saved by LibreOffice in each format and one written the way
// PowerPoint writes it, converted in one call, each movie read back frame by
// frame.

#include "cli/cli_fixture.h"

#include "encoder/swf_reader.h"

#include <fstream>
#include <iterator>

namespace {

class TimingsTest : public CliTest {};

TEST_F(TimingsTest, EachSlideKeepsItsOwnTimeInEveryFormatAndHiddenSlidesStayOut) {
    const double delay = 4;  // for the slide that waits for a click
    const struct {
        const char* fixture;
        const char* copy;
        std::vector<double> seconds;  // of the shown slides, as the file holds them
    } decks[] = {
        {"timed-slides.odp", "odp.odp", {3, 2.5, delay, 0.75, 65}},
        // LibreOffice saves .pptx times in whole seconds ...
        {"timed-slides.pptx", "pptx.pptx", {3, 3, delay, 1, 65}},
        // ... and .ppt times as seconds times 1024, which are milliseconds
        // to every reader.
        {"timed-slides.ppt", "ppt.ppt", {3.072, 3.072, delay, 1.024, 66.56}},
        {"timed-powerpoint.pptx", "powerpoint.pptx", {0.75, 2.5, 12, delay}},
    };
    QStringList files;
    for (const auto& d : decks) {
        ASSERT_TRUE(QFile::copy(QStringLiteral(ORVELLIS_SOURCE_DIR "/tests/fixtures/") + d.fixture, R(d.copy)));
        files << R(d.copy);
    }
    // Slides held by frames, read back here frame by frame; the times of a
    // movie with transitions (PowerPoint's deck has some) are played out by
    // the encoder's tests.
    const CliRun r = Convert(QStringList{"-d", "4", "--timings", "--no-transitions", "-o", R("out")} + files);
    ASSERT_EQ(r.status, 0) << r.out.toStdString() << r.err.toStdString();
    EXPECT_FALSE(r.err.contains("slide times")) << r.err.toStdString();
    for (const auto& d : decks) {
        const QString movie = R("out/") + QString::fromLatin1(d.copy).section('.', 0, 0) + ".swf";
        std::ifstream in(QFile::encodeName(movie).constData(), std::ios::binary);
        const enctest::SwfMovie swf = enctest::ReadSwf(std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {}));
        const std::vector<enctest::SwfSlide> slides = swf.Slides();
        ASSERT_EQ(slides.size(), d.seconds.size()) << d.fixture;
        for (size_t k = 0; k < slides.size(); ++k) {
            const double seconds = slides[k].frames / swf.FramesPerSecond();
            EXPECT_NEAR(seconds, d.seconds[k], d.seconds[k] * 0.005) << d.fixture << " slide " << k + 1;
        }
    }
}

}  // namespace
