// Movies with transitions, as the jpeg2swf program writes them: read back
// frame by frame, and played by a small stand-in for the player's timeline
// (its ActionScript, the timer sprite's count, the viewer's keys) to see
// each slide last its time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <set>

#include "jpeg_fixtures.h"
#include "swf_reader.h"
#include "test_support.h"
#include "timeline_player.h"
#include "transitions.h"

namespace {

using enctest::Arrival;
using enctest::Describe;
using enctest::SlideOfFrames;
using enctest::SlideShapes;
using enctest::SwfDisplayed;
using enctest::SwfMovie;
using enctest::TempDir;
using enctest::TimelinePlayer;

const enctest::Colour kColours[] = {{220, 30, 30}, {30, 180, 30}, {40, 60, 230}, {240, 200, 20}};

struct Image {
    int width = 64, height = 48;
};

// Writes one JPEG per image (each its own colour) and runs jpeg2swf on them
// with options; the movie's bytes.
std::vector<uint8_t> MakeMovie(const TempDir& dir, const std::vector<Image>& images,
                               const std::vector<std::string>& options, const std::string& name = "movie.swf") {
    std::vector<std::string> arguments = options;
    for (size_t i = 0; i < images.size(); ++i) {
        const std::string path = dir / ("slide" + std::to_string(i + 1) + ".jpg");
        enctest::WriteBytes(path, enctest::MakeJpeg(enctest::JpegKind::Baseline420, images[i].width, images[i].height,
                                                    kColours[i % 4]));
        arguments.push_back(path);
    }
    arguments.insert(arguments.end(), {"-o", dir / name});
    const auto run = enctest::Run(enctest::Jpeg2Swf(), arguments);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    if (run.exitCode != 0) return {};
    return enctest::ReadBytes(dir / name);
}

std::vector<Image> Images(size_t count) { return std::vector<Image>(count); }

// --- Cuts only: the movie as it was -----------------------------------------

TEST(Jpeg2SwfTransitions, CutsOnlyMakeTheMovieWithoutTransitions) {
    const std::vector<std::string> timings[] = {
        {"-r", "1"}, {"-r", "0.2", "-l", "-z"}, {"--durations", "2,0.5,7"}, {"--steer", "-r", "4"}, {"--manual"}};
    // No time makes a cut of any kind; the first slide's entry is never played.
    const std::string lists[] = {"cut,cut,cut", "fade/0,push-up/0,cut", "fade,cut,cut", "split-vin/2, cut ,wipe/0"};
    for (const auto& timing : timings) {
        TempDir dir;
        const auto plain = MakeMovie(dir, {{64, 48}, {40, 40}, {64, 48}}, timing, "plain.swf");
        ASSERT_FALSE(plain.empty());
        for (const std::string& list : lists) {
            auto options = timing;
            options.insert(options.end(), {"--transitions", list});
            EXPECT_EQ(MakeMovie(dir, {{64, 48}, {40, 40}, {64, 48}}, options, "cuts.swf"), plain)
                << timing.front() << " with --transitions " << list;
        }
        // And from a file.
        const std::string text = "cut\n\ncut\ncut\n";
        enctest::WriteBytes(dir / "cuts.txt", std::vector<uint8_t>(text.begin(), text.end()));
        auto options = timing;
        options.insert(options.end(), {"--transitions-file", dir / "cuts.txt"});
        EXPECT_EQ(MakeMovie(dir, {{64, 48}, {40, 40}, {64, 48}}, options, "file.swf"), plain) << timing.front();
    }
}

// --- Read back frame by frame -------------------------------------------------

struct TransitionFrames {
    int first = -1;  // the transition's first frame
    int rest = -1;   // the frame that shows the new slide alone
};

// Where the transition into `slide` is: from the first frame showing its
// shape anywhere to the first showing it at kHomeDepth.
TransitionFrames FindTransition(const SwfMovie& movie, int slide) {
    const int shape = SlideShapes(movie).at(slide);
    TransitionFrames found;
    for (int frame = 0; frame < static_cast<int>(movie.frameDisplays.size()); ++frame) {
        const auto& display = movie.frameDisplays[frame];
        const bool anywhere = std::any_of(display.begin(), display.end(),
                                          [&](const auto& entry) { return entry.second.characterId == shape; });
        if (anywhere && found.first < 0) found.first = frame;
        const auto home = display.find(swfenc::kHomeDepth);
        if (home != display.end() && home->second.characterId == shape) {
            found.rest = frame;
            break;
        }
    }
    return found;
}

// What must hold in every movie with transitions: a smooth rate, the frame
// count, no bitmaps beyond the slides', a bounded display list, and between
// transitions the slide alone at its depth (with the timer and the button).
void CheckMovieWithTransitions(const SwfMovie& movie, size_t slides, bool steered) {
    EXPECT_GE(movie.frameRate88, 24 * 256);
    EXPECT_EQ(movie.declaredFrameCount, movie.frameDisplays.size());
    EXPECT_EQ(movie.bitmaps.size(), slides) << "a transition adds no bitmaps";
    EXPECT_EQ(movie.shapes.size(), slides + 1) << "the slides and one stage-sized rectangle";
    EXPECT_LE(movie.displayListPeak, 5 + (steered ? 1 : 0));
    const auto slideOf = SlideOfFrames(movie);
    for (size_t slide = 0; slide < slides; ++slide) {
        const auto found = FindTransition(movie, static_cast<int>(slide));
        ASSERT_GE(found.rest, 0) << "slide " << slide + 1 << " is shown alone";
        const auto& display = movie.frameDisplays[found.rest];
        for (const auto& [depth, shown] : display)
            EXPECT_TRUE(depth == swfenc::kHomeDepth || depth == swfenc::kTimerDepth ||
                        (steered && depth == swfenc::kSteeringDepth))
                << "depth " << depth << " left on the stage after the transition into slide " << slide + 1;
        const auto& home = display.at(swfenc::kHomeDepth);
        EXPECT_EQ(std::make_tuple(home.scaleX, home.scaleY, home.redMultiply, home.alphaMultiply, home.clipDepth),
                  std::make_tuple(1.0, 1.0, 256, 256, 0));
        EXPECT_EQ(slideOf[found.rest], static_cast<int>(slide));
    }
}

// The value of one property of one depth, frame by frame over the transition.
using Property = std::function<double(const SwfDisplayed&)>;
std::vector<double> Track(const SwfMovie& movie, const TransitionFrames& frames, int depth, const Property& property) {
    std::vector<double> values;
    for (int frame = frames.first; frame < frames.rest; ++frame) {
        const auto& display = movie.frameDisplays.at(frame);
        const auto at = display.find(depth);
        if (at == display.end()) {
            ADD_FAILURE() << "nothing at depth " << depth << " in frame " << frame;
            return {};
        }
        values.push_back(property(at->second));
    }
    return values;
}

// Strictly from `from` towards `to` in every frame, without reaching either.
void ExpectMovesFromTo(const std::vector<double>& values, double from, double to, const std::string& what) {
    ASSERT_FALSE(values.empty()) << what;
    double last = from;
    for (size_t k = 0; k < values.size(); ++k) {
        EXPECT_TRUE(to > from ? values[k] > last : values[k] < last)
            << what << ": frame " << k << " of the transition: " << values[k] << " after " << last;
        last = values[k];
    }
    EXPECT_TRUE(to > from ? last < to : last > to) << what << " ends at " << last << " before its rest frame";
}

const Property kX = [](const SwfDisplayed& d) { return d.translateX; };
const Property kY = [](const SwfDisplayed& d) { return d.translateY; };
const Property kAlpha = [](const SwfDisplayed& d) { return d.alphaMultiply; };
const Property kScaleX = [](const SwfDisplayed& d) { return d.scaleX; };
const Property kScaleY = [](const SwfDisplayed& d) { return d.scaleY; };

// A fade and a push between slides of the same size: per frame the new
// slide's alpha, or both slides' positions, go from start to end; the
// transition takes its seconds' frames.
TEST(Jpeg2SwfTransitions, FadeAndPushReadBackFrameByFrame) {
    TempDir dir;
    const SwfMovie movie =
        enctest::ReadSwf(MakeMovie(dir, Images(3), {"--transitions", "cut,fade/1,push-left/0.5", "-r", "0.5"}));
    CheckMovieWithTransitions(movie, 3, false);
    const int32_t width = movie.stageWidthTwips;
    const double fps = movie.FramesPerSecond();
    EXPECT_EQ(movie.frameRate88, 24 * 256) << "2 s slides need nothing faster than 24 fps";

    // The fade: the new slide over the old one, from transparent to opaque;
    // the old one stays as it is (the new one covers it).
    const auto fade = FindTransition(movie, 1);
    EXPECT_NEAR(fade.rest - fade.first + 1, 1.0 * fps, 1.0) << "a 1 s transition";
    const auto upper =
        Track(movie, fade, swfenc::kUpperSlideDepth, [](const SwfDisplayed& d) { return d.characterId; });
    EXPECT_EQ(std::set<double>(upper.begin(), upper.end()), std::set<double>{double(SlideShapes(movie)[1])});
    const auto alpha = Track(movie, fade, swfenc::kUpperSlideDepth, kAlpha);
    ExpectMovesFromTo(alpha, 0, 256, "the new slide's alpha");
    // Linear: half way, half of each.
    EXPECT_NEAR(alpha.at(alpha.size() / 2), 128, 256.0 / fps);
    const auto oldAlpha = Track(movie, fade, swfenc::kHomeDepth, kAlpha);
    EXPECT_EQ(std::set<double>(oldAlpha.begin(), oldAlpha.end()), std::set<double>{256});

    // The push: both slides go left by a stage's width, side by side.
    const auto push = FindTransition(movie, 2);
    EXPECT_NEAR(push.rest - push.first + 1, 0.5 * fps, 1.0) << "a 0.5 s transition";
    const auto oldX = Track(movie, push, swfenc::kHomeDepth, kX);
    const auto newX = Track(movie, push, swfenc::kUpperSlideDepth, kX);
    ExpectMovesFromTo(oldX, 0, -width, "the old slide's x");
    ExpectMovesFromTo(newX, width, 0, "the new slide's x");
    for (size_t k = 0; k < oldX.size() && k < newX.size(); ++k) EXPECT_NEAR(newX[k] - oldX[k], width, 1);
    // Kept inside the stage by a clip layer for the whole push.
    const auto clip = Track(movie, push, swfenc::kStageClipDepth, [](const SwfDisplayed& d) { return d.clipDepth; });
    EXPECT_EQ(std::set<double>(clip.begin(), clip.end()), std::set<double>{swfenc::kUpperSlideDepth});
}

// Every kind in every direction, from a larger slide to a smaller one: what
// moves goes the way the entry says, in its seconds' frames.
TEST(Jpeg2SwfTransitions, EveryKindMovesItsWay) {
    const int32_t W = 64 * 20, H = 48 * 20;   // the stage, twips
    const int32_t nx = 12 * 20, ny = 9 * 20;  // where the smaller new slide sits: (64-40)/2, (48-30)/2
    using swfenc::kHomeDepth, swfenc::kUpperSlideDepth, swfenc::kLowerSlideDepth, swfenc::kNewClipDepth,
        swfenc::kOldClipDepth, swfenc::kBackdropDepth;
    struct Motion {
        int depth;
        Property property;
        double from, to;
        const char* what;
    };
    const struct {
        std::string entry;
        std::vector<Motion> motions;
        int clipped = 0;  // the depth a clip layer cuts; 0: none
    } cases[] = {
        {"crossfade/0.5", {{kUpperSlideDepth, kAlpha, 0, 256, "new alpha"}, {kHomeDepth, kAlpha, 256, 0, "old alpha"}}},
        {"fade/0.5", {{kUpperSlideDepth, kAlpha, 0, 256, "new alpha"}}},
        {"push-left/0.5", {{kHomeDepth, kX, 0, -W, "old x"}, {kUpperSlideDepth, kX, nx + W, nx, "new x"}}},
        {"push-right/0.5", {{kHomeDepth, kX, 0, W, "old x"}, {kUpperSlideDepth, kX, nx - W, nx, "new x"}}},
        {"push-up/0.5", {{kHomeDepth, kY, 0, -H, "old y"}, {kUpperSlideDepth, kY, ny + H, ny, "new y"}}},
        {"push-down/0.5", {{kHomeDepth, kY, 0, H, "old y"}, {kUpperSlideDepth, kY, ny - H, ny, "new y"}}},
        {"cover-left/0.5", {{kUpperSlideDepth, kX, nx + W, nx, "new x"}}},
        {"cover-down/0.5", {{kUpperSlideDepth, kY, ny - H, ny, "new y"}}},
        {"uncover-right/0.5", {{kHomeDepth, kX, 0, W, "old x"}}},
        {"uncover-up/0.5", {{kHomeDepth, kY, 0, -H, "old y"}}},
        // Wipes: a stage-sized window over the new slide comes in from where the edge starts.
        {"wipe-left/0.5", {{kNewClipDepth, kX, W, 0, "window x"}}, kUpperSlideDepth},
        {"wipe-right/0.5", {{kNewClipDepth, kX, -W, 0, "window x"}}, kUpperSlideDepth},
        {"wipe-up/0.5", {{kNewClipDepth, kY, H, 0, "window y"}}, kUpperSlideDepth},
        {"wipe-down/0.5", {{kNewClipDepth, kY, -H, 0, "window y"}}, kUpperSlideDepth},
        // Splits out: a band from the middle line over the new slide opens;
        // in: a band over what is left of the old one closes.
        {"split-hout/0.5",
         {{kNewClipDepth, kScaleY, 0, 1, "band height"}, {kNewClipDepth, kY, H / 2, 0, "band top"}},
         kUpperSlideDepth},
        {"split-vout/0.5",
         {{kNewClipDepth, kScaleX, 0, 1, "band width"}, {kNewClipDepth, kX, W / 2, 0, "band left"}},
         kUpperSlideDepth},
        {"split-hin/0.5",
         {{kOldClipDepth, kScaleY, 1, 0, "band height"}, {kOldClipDepth, kY, 0, H / 2, "band top"}},
         kHomeDepth},
        {"split-vin/0.5",
         {{kOldClipDepth, kScaleX, 1, 0, "band width"}, {kOldClipDepth, kX, 0, W / 2, "band left"}},
         kHomeDepth},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        TempDir dir;
        const SwfMovie movie = enctest::ReadSwf(
            MakeMovie(dir, {{64, 48}, {40, 30}}, {"--transitions", "push-up/3," + c.entry, "--durations", "1,1"}));
        CheckMovieWithTransitions(movie, 2, false);
        const auto frames = FindTransition(movie, 1);
        EXPECT_NEAR(frames.rest - frames.first + 1, 0.5 * movie.FramesPerSecond(), 1.0);
        for (const Motion& motion : c.motions)
            ExpectMovesFromTo(Track(movie, frames, motion.depth, motion.property), motion.from, motion.to, motion.what);
        if (c.clipped) {
            // The clip layer is the stage-sized rectangle, cutting one slide.
            const int clipDepth = c.clipped == kHomeDepth ? kOldClipDepth : kNewClipDepth;
            const auto& layer = movie.frameDisplays.at(frames.first).at(clipDepth);
            EXPECT_EQ(layer.clipDepth, c.clipped);
            const auto& shape = movie.shapes.at(layer.characterId);
            EXPECT_EQ(std::make_tuple(shape.xMax, shape.yMax), std::make_tuple(W, H));
            // A new slide cut at the top, or under the old one that is cut.
            EXPECT_TRUE(movie.frameDisplays.at(frames.first)
                            .count(c.clipped == kHomeDepth ? kLowerSlideDepth : kUpperSlideDepth));
        }
    }
    // Through black: the old slide darkens while a black stage comes over the
    // background, then the new one comes out of the black as it goes.
    TempDir dir;
    const SwfMovie movie =
        enctest::ReadSwf(MakeMovie(dir, {{64, 48}, {40, 30}}, {"--transitions", "cut,fadeblack/1", "-r", "0.5"}));
    CheckMovieWithTransitions(movie, 2, false);
    const auto frames = FindTransition(movie, 1);
    const int half = (frames.rest - frames.first) / 2;
    // Half way (frame `half` of the transition's 23) all is black; the halves are the frames before and after.
    ASSERT_EQ(frames.rest - frames.first, 23);
    const TransitionFrames firstHalf{frames.first, frames.first + half},
        secondHalf{frames.first + half + 1, frames.rest};
    const auto& middle = movie.frameDisplays.at(frames.first + half);
    EXPECT_EQ(std::make_tuple(middle.at(kBackdropDepth).alphaMultiply, middle.at(kHomeDepth).redMultiply,
                              middle.at(kUpperSlideDepth).redMultiply),
              std::make_tuple(256, 0, 0));
    const Property colour = [](const SwfDisplayed& d) { return d.redMultiply; };
    ExpectMovesFromTo(Track(movie, firstHalf, kHomeDepth, colour), 256, 0, "old slide's colour");
    ExpectMovesFromTo(Track(movie, firstHalf, kBackdropDepth, kAlpha), 0, 256, "black's alpha, coming");
    ExpectMovesFromTo(Track(movie, secondHalf, kUpperSlideDepth, colour), 0, 256, "new slide's colour");
    ExpectMovesFromTo(Track(movie, secondHalf, kBackdropDepth, kAlpha), 256, 0, "black's alpha, going");
    const auto& black = movie.shapes.at(movie.frameDisplays.at(frames.first).at(kBackdropDepth).characterId);
    EXPECT_EQ(std::make_tuple(black.fillType, black.xMax, black.yMax),
              std::make_tuple(0, movie.stageWidthTwips, movie.stageHeightTwips));
}

// --- Played: the timeline, its actions and the timer sprite -----------------

// Plays `ticks` intervals (and presses keys at given ticks, after that
// interval); the slides as they came.
std::vector<Arrival> Play(const SwfMovie& movie, long ticks, const std::map<long, int>& presses = {}) {
    std::map<long, enctest::ViewerAction> actions;
    for (const auto& [tick, key] : presses) actions[tick] = [key](TimelinePlayer& player) { player.Press(key); };
    TimelinePlayer player(movie);
    return enctest::PlayTicks(player, movie, ticks, actions);
}

// Each slide's time in intervals, from the arrivals (the last one open).
std::vector<long> Lengths(const std::vector<Arrival>& arrivals) {
    std::vector<long> lengths;
    for (size_t k = 0; k + 1 < arrivals.size(); ++k) lengths.push_back(arrivals[k + 1].tick - arrivals[k].tick);
    return lengths;
}

// Timed movies: each slide, transition included, for its time within 0.5 %,
// from the start of its transition to the start of the next one.
TEST(Jpeg2SwfTransitions, EverySlideLastsItsTimeAsPlayed) {
    const struct {
        const char* what;
        std::vector<std::string> options;
        std::vector<double> times;
        bool loop = false;
    } cases[] = {
        {"own times, a push longer than its slide",
         {"--durations", "2,3,1.5,0.7", "--transitions", "cut,fade/1,push-left/2,split-vout/0.3"},
         {2, 3, 1.5, 0.7}},
        {"-r 0.33 with fades, steered", {"--steer", "-r", "0.33", "--transitions", "fade,fade,fade,fade"}, {}},
        {"-r 2 looping", {"-l", "-r", "2", "--transitions", "cut,wipe-up/0.2,cover/0.1,uncover/1"}, {}, true},
        {"short slides",
         {"--durations", "0.05,0.1,0.05,1", "--transitions", "cut,fade/0.05,fadeblack,cut"},
         {0.05, 0.1, 0.05, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const SwfMovie movie = enctest::ReadSwf(MakeMovie(dir, Images(4), c.options));
        const double fps = movie.FramesPerSecond();
        std::vector<double> times = c.times;
        if (times.empty()) times.assign(4, 1 / std::stod(c.options.at(c.options.size() - 3)));
        double total = 0;
        for (double time : times) total += time;
        const auto arrivals = Play(movie, std::lround(2.5 * total * fps) + 10);
        ASSERT_GE(arrivals.size(), 4u) << Describe(arrivals);
        const auto lengths = Lengths(arrivals);
        for (size_t k = 0; k < lengths.size(); ++k) {
            const int slide = arrivals[k].slide;
            EXPECT_EQ(slide, static_cast<int>(k % 4)) << Describe(arrivals);
            EXPECT_NEAR(lengths[k] / fps, times[slide], times[slide] * 0.005)
                << "slide " << slide + 1 << ": " << lengths[k] << " intervals at " << fps << " fps";
        }
        if (c.loop) {
            EXPECT_GE(arrivals.size(), 9u) << "plays on from the first slide: " << Describe(arrivals);
        } else {
            EXPECT_EQ(arrivals.size(), 4u) << "stops on the last slide: " << Describe(arrivals);
        }
    }
}

// Five hours: 300 slides of 60 s, each with a fade, in a few thousand frames,
// every slide its minute to the interval.
TEST(Jpeg2SwfTransitions, AFiveHourDeckPlaysRight) {
    TempDir dir;
    std::vector<std::string> options{"-r", std::to_string(1.0 / 60), "--transitions", "cut"};
    for (int slide = 1; slide < 300; ++slide) options.back() += slide % 2 ? ",fade" : ",push-up/1";
    const SwfMovie movie = enctest::ReadSwf(MakeMovie(dir, std::vector<Image>(300, Image{8, 8}), options));
    EXPECT_EQ(movie.frameRate88, 24 * 256);
    EXPECT_LT(movie.frameDisplays.size(), 8000u);
    EXPECT_EQ(movie.declaredFrameCount, movie.frameDisplays.size());
    const auto arrivals = Play(movie, 300L * 60 * 24 + 100);
    ASSERT_EQ(arrivals.size(), 300u);
    for (long length : Lengths(arrivals)) EXPECT_EQ(length, 60 * 24);
    EXPECT_EQ(arrivals.back().tick - arrivals.front().tick, 299L * 60 * 24);
}

// The viewer's keys during a hold or a transition: the slide asked for starts
// with its transition and then lasts its whole time; no count left running
// from the slide before cuts it short or plays on from a stopped one.
TEST(Jpeg2SwfTransitions, KeysGoToASlideThatThenLastsItsTime) {
    constexpr int kRight = 2, kLeft = 1, kHome = 3, kEnd = 4;
    TempDir dir;
    // 3 s slides at 24 fps: 72 intervals; the second slide comes in with a
    // cut, the others with a 1 s fade (24 intervals).
    const SwfMovie movie = enctest::ReadSwf(
        MakeMovie(dir, Images(4), {"--steer", "--durations", "3,3,3,3", "--transitions", "cut,cut,fade/1,fade/1"}));
    ASSERT_EQ(movie.frameRate88, 24 * 256);
    const struct {
        const char* what;
        std::map<long, int> presses;
        std::vector<Arrival> arrivals;
    } cases[] = {
        {"no keys", {}, {{0, 1}, {1, 73}, {2, 145}, {3, 217}}},
        // In slide 1's hold: slide 2 (a cut) at once, for its 72 intervals.
        {"next in a hold", {{10, kRight}}, {{0, 1}, {1, 10}, {2, 82}, {3, 154}}},
        // In slide 3's fade: slide 4's fade from its start.
        {"next in a transition", {{150, kRight}}, {{0, 1}, {1, 73}, {2, 145}, {3, 150}}},
        // Back from slide 3's hold to slide 2, whose count then runs afresh.
        {"previous in a hold", {{200, kLeft}}, {{0, 1}, {1, 73}, {2, 145}, {1, 200}, {2, 272}, {3, 344}}},
        // Home in the last slide's hold, which has stopped the movie: the movie plays again.
        {"home on the stopped last slide",
         {{400, kHome}},
         {{0, 1}, {1, 73}, {2, 145}, {3, 217}, {0, 400}, {1, 472}, {2, 544}}},
        // End from the first slide's hold; the last slide stays.
        {"end in a hold", {{5, kEnd}}, {{0, 1}, {3, 5}}},
        // Keys in turn, in holds and transitions.
        {"keys in turn",
         {{20, kRight}, {30, kRight}, {40, kLeft}, {100, kRight}},
         {{0, 1}, {1, 20}, {2, 30}, {1, 40}, {2, 100}, {3, 172}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Play(movie, 600, c.presses), c.arrivals) << Describe(Play(movie, 600, c.presses));
    }
}

// Slides that wait: each transition plays and the slide then stays; keys go
// on, each to the next slide's transition.
TEST(Jpeg2SwfTransitions, ManualSlidesWaitAfterTheirTransition) {
    constexpr int kRight = 2, kLeft = 1;
    TempDir dir;
    const SwfMovie movie =
        enctest::ReadSwf(MakeMovie(dir, Images(3), {"--manual", "--transitions", "cut,push-up/0.5,cut"}));
    EXPECT_EQ(movie.frameRate88, 24 * 256);
    EXPECT_TRUE(movie.sprites.empty()) << "nothing counts in a movie that waits";
    CheckMovieWithTransitions(movie, 3, true);
    const auto arrivals = Play(movie, 1000, {{100, kRight}, {300, kRight}, {500, kLeft}});
    EXPECT_EQ(arrivals, (std::vector<Arrival>{{0, 1}, {1, 100}, {2, 300}, {1, 500}})) << Describe(arrivals);
    // Stopped after the push, on the slide alone; not before.
    TimelinePlayer player(movie);
    player.Tick();
    EXPECT_FALSE(player.Playing());
    player.Press(kRight);
    const auto push = FindTransition(movie, 1);
    for (int k = 1; k < push.rest - push.first; ++k) player.Tick();
    EXPECT_TRUE(player.Playing());
    player.Tick();
    EXPECT_EQ(player.Frame(), push.rest);
    EXPECT_FALSE(player.Playing());
}

// What the plan could not keep is told, and the movie is made.
TEST(Jpeg2SwfTransitions, TellsWhatItCouldNotKeep) {
    TempDir dir;
    std::vector<std::string> arguments{"--manual", "--transitions", "cut"};
    for (int slide = 1; slide < 400; ++slide) arguments.back() += ",fade/60";
    for (int slide = 0; slide < 400; ++slide) {
        const std::string path = dir / ("s" + std::to_string(slide) + ".jpg");
        if (slide == 0)
            enctest::WriteBytes(path, enctest::MakeJpeg(enctest::JpegKind::Gray, 8, 8, {9, 9, 9}));
        else
            std::filesystem::copy_file(dir / "s0.jpg", path);
        arguments.push_back(path);
    }
    arguments.insert(arguments.end(), {"-o", dir / "m.swf"});
    const auto run = enctest::Run(enctest::Jpeg2Swf(), arguments);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // 399 transitions of 40 intervals and the first slide's frame: 15,961 frames.
    EXPECT_EQ(run.err, "jpeg2swf: transitions shortened to at most 1.667 s to keep the movie within 16000 frames\n");
    const SwfMovie movie = enctest::ReadSwf(enctest::ReadBytes(dir / "m.swf"));
    EXPECT_EQ(movie.frameDisplays.size(), 1u + 399u * 40u);
}

}  // namespace
