// Decks whose own times no movie keeps all together, through the conversion
// core with the real encoder: only the renderer is a stand-in (it draws as
// many slides as the deck shows). The movie is made all the same, the user is
// told once which slides miss their time and what they last, and the movie
// is read back to see that every other slide keeps its time.

#include "../encoder/swf_reader.h"
#include "conversion/convert_presentation.h"
#include "conversion/slide_times.h"
#include "support/environment.h"
#include "support/test_services.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <vector>

namespace orvellis {
namespace {

const QString kFixtures = QStringLiteral(ORVELLIS_SOURCE_DIR "/tests/fixtures");

class NoticesHeard : public PresentationObserver {
public:
    void StepFailed(const QString& description, const QString&, int label) override {
        failed << QStringLiteral("%1 %2").arg(label).arg(description);
    }
    void Notice(const QString& text) override { notices << text; }

    QStringList failed, notices;
};

class SlideTimesMovie : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        QDir(dir_.path()).mkpath("tmp");
        services_.renderer.opener = [this](const QString&, const QString&) {
            return testing::ImagesPresentation(slides_);
        };
    }

    QTemporaryDir dir_;
    testing::ScopedEnv temp_{"TEMP", dir_.path() + "/tmp"};
    testing::TestServices services_;
    int slides_ = 0;
};

TEST_F(SlideTimesMovie, ASlideOfNoTimeAmongLongOnesIsMadeAndToldOnce) {
    const std::vector<double> tenSeconds(20, 10.0);
    const struct {
        const char* fixture;
        std::vector<double> times;  // as the movie keeps them, the first aside
        const char* firstLasts;     // what the notice says the first slide lasts
    } cases[] = {
        {"short-among-long.pptx",
         [&] {
             std::vector<double> times{0.01};
             times.insert(times.end(), tenSeconds.begin(), tenSeconds.end());
             return times;
         }(),
         "0.01251"},
        {"short-and-long.odp", {0.01, 600}, "0.0375"},
        {"short-and-long.fodp", {0.01, 600}, "0.0375"},
        {"short-and-long.ppt", {0.01, 600}, "0.0375"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture);
        slides_ = static_cast<int>(c.times.size());
        const QString source = kFixtures + '/' + c.fixture;
        const QString moviePath = dir_.path() + "/movie.swf";
        QFile::remove(moviePath);
        NoticesHeard observer;
        MovieChoices choices;
        choices.useSlideTimings = true;
        // Slides held by frames, whose number the movie must bound; a movie
        // with transitions holds them without frames and keeps even these.
        choices.playTransitions = false;
        const PresentationJob job{source, moviePath, SlideDelay::Parse("5"), 0, choices, {}};
        const EntryOutcome outcome =
            ConvertPresentation(job, {services_.renderer, services_.pump, services_.programFolder}, observer);
        EXPECT_TRUE(outcome.movieWritten) << outcome.errors.join('\n').toStdString();
        if (!outcome.movieWritten) continue;
        EXPECT_TRUE(observer.failed.isEmpty()) << observer.failed.join('\n').toStdString();

        // Told twice, each once: the times outside what a movie keeps take
        // the nearest, and the slide no rate keeps beside the others lasts
        // the shortest time this movie can keep.
        EXPECT_EQ(outcome.notices, observer.notices);
        ASSERT_EQ(observer.notices.size(), 2) << observer.notices.join('\n').toStdString();
        EXPECT_TRUE(observer.notices[0].contains("outside the 0.01 to 600 seconds"))
            << observer.notices[0].toStdString();
        EXPECT_EQ(observer.notices[1],
                  QStringLiteral("In the movie of %1, no frame rate keeps every slide's time within 0.5 % in 16000 "
                                 "frames: slide 1 lasts %2 s, not 0.01 s.")
                      .arg(source, QLatin1String(c.firstLasts)));

        QFile file(moviePath);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        const enctest::SwfMovie movie = enctest::ReadSwf(std::vector<uint8_t>(bytes.begin(), bytes.end()));
        // Each slide's first frame is labelled: from there, what each lasts.
        std::vector<int> starts;
        for (const auto& [frame, label] : movie.frameLabels) starts.push_back(frame);
        ASSERT_EQ(starts.size(), c.times.size());
        starts.push_back(static_cast<int>(movie.frameShapes.size()));
        EXPECT_LE(movie.frameShapes.size(), 16000u);
        EXPECT_EQ(starts[1] - starts[0], 1) << "the first slide lasts one frame";
        EXPECT_EQ(QString::number(1 / movie.FramesPerSecond(), 'g', 4), QLatin1String(c.firstLasts));
        for (size_t slide = 1; slide < c.times.size(); ++slide) {
            const double lasts = (starts[slide + 1] - starts[slide]) / movie.FramesPerSecond();
            EXPECT_NEAR(lasts, c.times[slide], c.times[slide] * 0.005) << "slide " << slide + 1;
        }
    }
}

// The movie's slides come on as the deck's own transitions say, in every
// format, unless they are turned off; a deck without any gives the movie it
// always gave.
class TransitionsMovie : public SlideTimesMovie {
protected:
    enctest::SwfMovie Convert(const QString& source, MovieChoices choices, const char* delay = "2") {
        const QString moviePath = dir_.path() + "/movie.swf";
        QFile::remove(moviePath);
        NoticesHeard observer;
        const PresentationJob job{source, moviePath, SlideDelay::Parse(delay), 0, choices, {}};
        const EntryOutcome outcome =
            ConvertPresentation(job, {services_.renderer, services_.pump, services_.programFolder}, observer);
        EXPECT_TRUE(outcome.movieWritten) << outcome.errors.join('\n').toStdString();
        EXPECT_TRUE(observer.failed.isEmpty()) << observer.failed.join('\n').toStdString();
        QFile movie(moviePath);
        EXPECT_TRUE(movie.open(QIODevice::ReadOnly));
        const QByteArray bytes = movie.readAll();
        return enctest::ReadSwf(std::vector<uint8_t>(bytes.begin(), bytes.end()));
    }
    // Placements that move or fade a slide: what a transition is made of.
    static int MovingPlacements(const enctest::SwfMovie& movie) {
        int moving = 0;
        for (const enctest::SwfPlacement& p : movie.placements)
            if (p.hasColour || p.clipDepth > 0 || (p.move && (p.translateX != 0 || p.translateY != 0))) ++moving;
        return moving;
    }
    // The movie's tags, its record aside.
    static std::vector<std::pair<int, std::vector<uint8_t>>> TagsButTheRecord(const enctest::SwfMovie& movie) {
        std::vector<std::pair<int, std::vector<uint8_t>>> tags;
        for (const enctest::SwfTag& tag : movie.tags)
            if (tag.code != 77) tags.emplace_back(tag.code, tag.body);
        return tags;
    }
};

TEST_F(TransitionsMovie, PlayInEveryFormatUnlessTurnedOff) {
    for (const char* fixture :
         {"transitions.fodp", "transitions.odp", "transitions.ppt", "transitions-powerpoint.pptx"}) {
        SCOPED_TRACE(fixture);
        const QString source = kFixtures + '/' + fixture;
        const SlideTimesReading reading = ReadSlideTimes(source);
        ASSERT_TRUE(reading.shown);
        slides_ = static_cast<int>(reading.shown->size());

        const enctest::SwfMovie played = Convert(source, MovieChoices{});
        EXPECT_GE(played.FramesPerSecond(), 24);
        EXPECT_GT(MovingPlacements(played), 0);
        EXPECT_EQ(static_cast<int>(played.bitmaps.size()), slides_);  // a transition adds no picture

        MovieChoices cuts;
        cuts.playTransitions = false;
        const enctest::SwfMovie cut = Convert(source, cuts);
        EXPECT_EQ(MovingPlacements(cut), 0);
        EXPECT_LT(cut.FramesPerSecond(), 24);
        EXPECT_EQ(cut.Slides().size(), static_cast<size_t>(slides_));
        EXPECT_NE(cut.metadata.find("transitions=\"no\""), std::string::npos);
    }
}

TEST_F(TransitionsMovie, ADeckWithoutTransitionsGivesTheMovieItAlwaysGave) {
    const QString source = kFixtures + "/timed-slides.odp";
    slides_ = static_cast<int>(ReadSlideTimes(source).shown->size());
    MovieChoices cuts;
    cuts.playTransitions = false;
    const enctest::SwfMovie played = Convert(source, MovieChoices{});
    EXPECT_EQ(MovingPlacements(played), 0);
    EXPECT_TRUE(TagsButTheRecord(played) == TagsButTheRecord(Convert(source, cuts)));
}

}  // namespace
}  // namespace orvellis
