// Movies with links, as the jpeg2swf program writes them with --links: each
// link an invisible button over its area of its slide, there while the
// slide is; read back frame by frame, and clicked in the stand-in player.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <tuple>

#include "jpeg_fixtures.h"
#include "slideshow.h"
#include "swf_reader.h"
#include "test_support.h"
#include "timeline_player.h"

namespace {

using enctest::Arrival;
using enctest::Describe;
using enctest::SwfAction;
using enctest::SwfActions;
using enctest::SwfMovie;
using enctest::TempDir;
using enctest::TimelinePlayer;

const enctest::Colour kColours[] = {{220, 30, 30}, {30, 180, 30}, {40, 60, 230}};

// Slide 2 is smaller than the stage (64x48), so it sits centred at 12,9 px.
struct Size {
    int width, height;
};
const Size kSizes[] = {{64, 48}, {40, 30}, {64, 48}};

const char kLinks[] =
    "1\t0.08\t0.14\t0.16\t0.17\taddress\thttps%3A%2F%2Fexample.org%2Ftalk\n"
    "1\t0.5\t0.5\t1\t1\tslide\t3\n"
    "\n"
    "2\t0.25\t0.5\t0.75\t1\tnext\t0\n"
    "2\t0\t0\t0.1\t0.1\tprevious\t0\n"
    "2\t0.1\t0\t0.2\t0.1\tfirst\t0\n"
    "2\t0.2\t0\t0.3\t0.1\tlast\t0\n"
    "2\t0.3\t0\t0.4\t0.1\tslide\t2\n"
    "3\t0\t0\t0.5\t0.5\tnext\t0\n"
    "3\t0.5\t0.5\t1\t1\taddress\tmailto%3Aspeaker%40example.org\n";

// What each link of kLinks must be in the movie: its hit rectangle on the
// stage in twips, and where it goes (a slide from 0, -1 nowhere, or an address).
struct ExpectedLink {
    int slide;
    int32_t x, y, width, height;
    int target;  // -1: nowhere, -2: next on the last slide (the first where the movie loops)
    std::string address = {};
};
const ExpectedLink kExpected[] = {
    // On slide 1, at the stage's corner: 0.08 x 1280 twips = 102.4, 0.16 x 1280 = 204.8, ...
    {0, 102, 134, 103, 29, -1, "https://example.org/talk"},
    {0, 640, 480, 640, 480, 2},
    // On slide 2, 800 x 600 twips at 240,180.
    {1, 440, 480, 400, 300, 2},
    {1, 240, 180, 80, 60, 0},
    {1, 320, 180, 80, 60, 0},
    {1, 400, 180, 80, 60, 2},
    {1, 480, 180, 80, 60, 1},
    {2, 0, 0, 640, 480, -2},
    {2, 640, 480, 640, 480, -1, "mailto:speaker@example.org"},
};

// Writes the slides (and the links, given) and runs jpeg2swf; the movie's bytes.
std::vector<uint8_t> MakeMovie(const TempDir& dir, const std::vector<std::string>& options, const std::string& links,
                               const std::string& name) {
    std::vector<std::string> arguments = options;
    if (!links.empty()) {
        enctest::WriteBytes(dir / (name + ".txt"), std::vector<uint8_t>(links.begin(), links.end()));
        arguments.insert(arguments.end(), {"--links", dir / (name + ".txt")});
    }
    for (size_t i = 0; i < std::size(kSizes); ++i) {
        const std::string path = dir / ("slide" + std::to_string(i + 1) + ".jpg");
        enctest::WriteBytes(
            path, enctest::MakeJpeg(enctest::JpegKind::Baseline420, kSizes[i].width, kSizes[i].height, kColours[i]));
        arguments.push_back(path);
    }
    arguments.insert(arguments.end(), {"-o", dir / name});
    const auto run = enctest::Run(enctest::Jpeg2Swf(), arguments);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    if (run.exitCode != 0) return {};
    return enctest::ReadBytes(dir / name);
}

SwfAction Push(const std::string& text, std::optional<bool> boolean = std::nullopt) {
    std::string data = std::string(1, '\0') + text + std::string(1, '\0');
    if (boolean) data += std::string{'\5', *boolean ? '\1' : '\0'};
    return {0x96, std::vector<uint8_t>(data.begin(), data.end())};
}

SwfAction GetUrl(const std::string& url, const std::string& window) {
    const std::string data = url + std::string(1, '\0') + window + std::string(1, '\0');
    return {0x83, std::vector<uint8_t>(data.begin(), data.end())};
}

// What gives a link its hand back over it, where the movie took it off every button.
SwfActions HandBack(const std::string& name) {
    return {Push(name), {0x1C, {}}, Push("useHandCursor", true), {0x4F, {}}};
}

// The actions with every hand-back sequence taken out.
SwfActions WithoutHandBacks(SwfActions actions) {
    for (int k = 1; k <= 10; ++k) {
        const SwfActions sequence = HandBack("link" + std::to_string(k));
        const auto at = std::search(actions.begin(), actions.end(), sequence.begin(), sequence.end());
        if (at != actions.end()) actions.erase(at, at + static_cast<std::ptrdiff_t>(sequence.size()));
    }
    return actions;
}

// Per slide, its first frame: where the viewer's keys and the links go.
std::vector<int> SlideStarts(const SwfMovie& movie) {
    const auto slideOf = enctest::SlideOfFrames(movie);
    std::vector<int> starts;
    for (int frame = 0; frame < static_cast<int>(slideOf.size()); ++frame)
        if (slideOf[frame] == static_cast<int>(starts.size())) starts.push_back(frame);
    return starts;
}

struct LinkMovieCase {
    const char* name;
    std::vector<std::string> options;
};

void PrintTo(const LinkMovieCase& c, std::ostream* out) { *out << c.name; }

class Jpeg2SwfLinks : public ::testing::TestWithParam<LinkMovieCase> {};

bool Has(const std::vector<std::string>& options, const std::string& flag) {
    return std::find(options.begin(), options.end(), flag) != options.end();
}

TEST_P(Jpeg2SwfLinks, EachLinkIsAButtonOverItsAreaWhileItsSlideShows) {
    const LinkMovieCase& c = GetParam();
    const bool manual = Has(c.options, "--manual"), steered = manual || Has(c.options, "--steer");
    const bool loop = Has(c.options, "-l"), transitions = Has(c.options, "--transitions");
    TempDir dir;
    const SwfMovie movie = enctest::ReadSwf(MakeMovie(dir, c.options, kLinks, "links.swf"));
    const SwfMovie plain = enctest::ReadSwf(MakeMovie(dir, c.options, "", "plain.swf"));
    const auto starts = SlideStarts(movie);
    ASSERT_EQ(starts.size(), 3u);
    const int steeringDepth = transitions ? swfenc::kSteeringDepth : 2;

    // The links add nothing else: below their depths every frame is the
    // movie without them, with its labels and (but for the hands given back) its actions.
    ASSERT_EQ(movie.frameDisplays.size(), plain.frameDisplays.size());
    for (size_t frame = 0; frame < movie.frameDisplays.size(); ++frame) {
        auto display = movie.frameDisplays[frame];
        display.erase(display.lower_bound(swfenc::kFirstLinkDepth), display.end());
        const auto& other = plain.frameDisplays[frame];
        ASSERT_EQ(display.size(), other.size()) << "frame " << frame;
        for (const auto& [depth, shown] : display) {
            ASSERT_TRUE(other.count(depth)) << "frame " << frame << " depth " << depth;
            EXPECT_EQ(std::make_tuple(shown.translateX, shown.translateY, shown.scaleX, shown.alphaMultiply),
                      std::make_tuple(other.at(depth).translateX, other.at(depth).translateY, other.at(depth).scaleX,
                                      other.at(depth).alphaMultiply))
                << "frame " << frame << " depth " << depth;
        }
    }
    EXPECT_EQ(movie.frameLabels, plain.frameLabels);
    EXPECT_EQ(movie.frameRate88, plain.frameRate88);
    std::map<int, std::vector<SwfActions>> actions;
    for (const auto& [frame, lists] : movie.frameActions)
        for (const SwfActions& list : lists) {
            SwfActions rest = WithoutHandBacks(list);
            // A frame whose only actions give hands back has none without links.
            if (!rest.empty() || rest.size() == list.size()) actions[frame].push_back(std::move(rest));
        }
    EXPECT_EQ(actions, plain.frameActions);

    // Where the viewer's keys go from each slide, in a steered movie: the
    // links go there the same way (and play on, or stop, as the keys do).
    std::map<int, SwfActions> keysGoTo;  // target slide -> actions
    if (steered) {
        for (int slide = 0; slide < 3; ++slide) {
            const auto& button = movie.buttons.at(movie.frameDisplays.at(starts[slide]).at(steeringDepth).characterId);
            for (const auto& condAction : button.condActions) {
                if (condAction.Key() == 3) keysGoTo[0] = condAction.actions;
                if (condAction.Key() == 4) keysGoTo[2] = condAction.actions;
                if (condAction.Key() == 2 && slide < 2) keysGoTo[slide + 1] = condAction.actions;
            }
        }
        ASSERT_EQ(keysGoTo.size(), 3u);
    }

    std::set<int> buttonIds;
    for (size_t frame = 0; frame < movie.frameDisplays.size(); ++frame) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        const int slide = enctest::SlideOfFrames(movie).at(frame);
        // On the stage from the slide's first frame (its transition's
        // first, where it has one) to its last, and never else.
        std::vector<const ExpectedLink*> expected;
        for (const ExpectedLink& link : kExpected)
            if (link.slide == slide) expected.push_back(&link);
        const auto& display = movie.frameDisplays[frame];
        const auto first = display.lower_bound(swfenc::kFirstLinkDepth);
        ASSERT_EQ(static_cast<size_t>(std::distance(first, display.end())), expected.size());
        auto shown = first;
        for (size_t k = 0; k < expected.size(); ++k, ++shown) {
            SCOPED_TRACE("link " + std::to_string(k + 1) + " of slide " + std::to_string(slide + 1));
            const ExpectedLink& link = *expected[k];
            EXPECT_EQ(shown->first, swfenc::kFirstLinkDepth + static_cast<int>(k));
            EXPECT_EQ(shown->second.name, "link" + std::to_string(k + 1));
            EXPECT_EQ(std::make_tuple(shown->second.translateX, shown->second.translateY, shown->second.scaleX,
                                      shown->second.scaleY, shown->second.alphaMultiply),
                      std::make_tuple(0, 0, 1.0, 1.0, 256));
            // The same button all through the slide, a new one for every slide.
            const int id = shown->second.characterId;
            if (frame == static_cast<size_t>(starts[slide])) {
                EXPECT_TRUE(buttonIds.insert(id).second) << "button " << id << " placed again";
            } else {
                EXPECT_EQ(id, movie.frameDisplays.at(frame - 1).at(shown->first).characterId);
            }
            ASSERT_TRUE(movie.buttons.count(id));
            const auto& button = movie.buttons.at(id);
            EXPECT_FALSE(button.trackAsMenu);
            // Draws nothing: one hit-test record, the link's rectangle where the slide sits.
            ASSERT_EQ(button.records.size(), 1u);
            const auto& record = button.records[0];
            EXPECT_EQ(record.states, 8);
            const auto& area = movie.shapes.at(record.characterId);
            EXPECT_EQ(area.fillType, 0);
            EXPECT_EQ(std::make_tuple(record.translateX + area.xMin, record.translateY + area.yMin,
                                      area.xMax - area.xMin, area.yMax - area.yMin, record.scaleX, record.scaleY),
                      std::make_tuple(link.x, link.y, link.width, link.height, 1.0, 1.0));

            // A click released over it, no key: it opens its address in a new
            // window, or goes to a slide's first frame as the keys do.
            int target = link.target == -2 ? (loop ? 0 : -1) : link.target;
            if (!link.address.empty() || target >= 0) {
                ASSERT_EQ(button.condActions.size(), 1u);
                EXPECT_EQ(button.condActions[0].conditions, 0x0008);
                const SwfActions& done = button.condActions[0].actions;
                if (!link.address.empty()) {
                    EXPECT_EQ(done, SwfActions{GetUrl(link.address, "_blank")});
                } else if (steered) {
                    EXPECT_EQ(done, keysGoTo.at(target));
                } else {
                    const SwfAction goTo{
                        0x81, {static_cast<uint8_t>(starts[target]), static_cast<uint8_t>(starts[target] >> 8)}};
                    ASSERT_FALSE(done.empty());
                    EXPECT_EQ(done.front(), goTo);
                    // A timed movie plays on from there; with transitions, where
                    // that frame does not stop the movie anyway (played below).
                    if (!transitions) {
                        EXPECT_EQ(done, (SwfActions{goTo, {0x06, {}}}));
                    }
                    EXPECT_LE(done.size(), 2u);
                }
            } else {
                EXPECT_TRUE(button.condActions.empty()) << "nowhere to go: the click does nothing";
            }
        }
    }
    EXPECT_EQ(buttonIds.size(), std::size(kExpected));

    // Where the movie took the hand off its buttons (the viewer's button
    // covers the slide), each link's first frame gives it back.
    for (int slide = 0; slide < 3; ++slide) {
        SwfActions all;
        const auto lists = movie.frameActions.find(starts[slide]);
        if (lists != movie.frameActions.end())
            for (const SwfActions& list : lists->second) all.insert(all.end(), list.begin(), list.end());
        const int count = static_cast<int>(std::count_if(
            std::begin(kExpected), std::end(kExpected), [&](const ExpectedLink& link) { return link.slide == slide; }));
        for (int k = 1; k <= count; ++k) {
            const SwfActions hand = HandBack("link" + std::to_string(k));
            EXPECT_EQ(std::search(all.begin(), all.end(), hand.begin(), hand.end()) != all.end(), steered)
                << "slide " << slide + 1 << ", link " << k;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Jpeg2SwfLinks,
    ::testing::Values(LinkMovieCase{"Timed", {"-r", "1"}},
                      LinkMovieCase{"TimedLoopingCompressed", {"-r", "2", "-l", "-z"}},
                      LinkMovieCase{"SteeredOwnTimes", {"--steer", "--durations", "2,3,4"}},
                      LinkMovieCase{"ManualLooping", {"--manual", "-l"}},
                      LinkMovieCase{"TransitionsTimed",
                                    {"--durations", "2,2,2", "--transitions", "cut,fade/0.5,push/0.5"}},
                      LinkMovieCase{"TransitionsSteeredLooping",
                                    {"--steer", "-l", "-r", "0.5", "--transitions", "cut,wipe-up/0.5,split/0.5"}},
                      LinkMovieCase{"TransitionsManual", {"--manual", "--transitions", "cut,cover/0.5,fade/0.25"}}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Clicked: the stand-in player ---------------------------------------------

using Click = enctest::ViewerAction;

// Clicks the link at depth, or the viewer's button (a click anywhere else).
Click OnLink(int link) {
    return [link](TimelinePlayer& player) { player.Click(swfenc::kFirstLinkDepth + link); };
}
const Click kElsewhere = [](TimelinePlayer& player) { player.Click(player.SteeringDepth()); };

// Plays `ticks` intervals, clicking after the given ones; the slides as they
// came, and the addresses opened.
std::pair<std::vector<Arrival>, std::vector<std::pair<std::string, std::string>>> Play(
    const SwfMovie& movie, long ticks, const std::map<long, Click>& clicks) {
    TimelinePlayer player(movie);
    const std::vector<Arrival> arrivals = enctest::PlayTicks(player, movie, ticks, clicks);
    return {arrivals, player.Opened()};
}

// Clicks on links go where they say, and the slide gone to then lasts its
// whole time, in timed movies with and without transitions; a click on an
// address opens it in a new window and leaves the movie as it is.
TEST(Jpeg2SwfLinks, ClickedLinksGoWhereTheySay) {
    TempDir dir;
    const struct {
        const char* what;
        std::vector<std::string> options;
    } movies[] = {
        {"timed", {"--durations", "2,2,2"}},
        {"steered", {"--steer", "--durations", "2,2,2"}},
        {"with transitions", {"--durations", "2,2,2", "--transitions", "cut,fade/0.5,push/0.5"}},
    };
    for (const auto& m : movies) {
        SCOPED_TRACE(m.what);
        const SwfMovie movie = enctest::ReadSwf(MakeMovie(dir, m.options, kLinks, "clicked.swf"));
        // A slide's 2 s, in frame intervals.
        const long t = std::lround(2 * movie.FramesPerSecond());
        ASSERT_GE(t, 8);
        const struct {
            const char* what;
            std::map<long, Click> clicks;
            std::vector<Arrival> arrivals;
            size_t opened = 0;
        } cases[] = {
            {"no clicks", {}, {{0, 1}, {1, t + 1}, {2, 2 * t + 1}}},
            // Slide 1's link to slide 3, half way through slide 1.
            {"slide 3", {{t / 2, OnLink(1)}}, {{0, 1}, {2, t / 2}}},
            // Slide 2's previous: slide 1 again, for its whole time.
            {"previous", {{t + 3, OnLink(1)}}, {{0, 1}, {1, t + 1}, {0, t + 3}, {1, 2 * t + 3}, {2, 3 * t + 3}}},
            // Its first, and then its link to slide 2 itself: slide 2 from
            // its start again, for its whole time.
            {"first, then slide 2 again",
             {{t + 2, OnLink(2)}, {2 * t + 4, OnLink(4)}},
             {{0, 1}, {1, t + 1}, {0, t + 2}, {1, 2 * t + 2}, {2, 3 * t + 4}}},
            {"last", {{t + 2, OnLink(3)}}, {{0, 1}, {1, t + 1}, {2, t + 2}}},
            {"next", {{t + 2, OnLink(0)}}, {{0, 1}, {1, t + 1}, {2, t + 2}}},
            // Next on the last slide of a movie that does not loop: it stays.
            {"next on the last slide", {{2 * t + 2, OnLink(0)}}, {{0, 1}, {1, t + 1}, {2, 2 * t + 1}}},
            // The address: a new window, and the slides as they were.
            {"address", {{2, OnLink(0)}}, {{0, 1}, {1, t + 1}, {2, 2 * t + 1}}, 1},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            const auto [arrivals, opened] = Play(movie, 6 * t, c.clicks);
            EXPECT_EQ(arrivals, c.arrivals) << Describe(arrivals);
            if (c.opened) {
                EXPECT_EQ(opened,
                          (std::vector<std::pair<std::string, std::string>>{{"https://example.org/talk", "_blank"}}));
            } else {
                EXPECT_TRUE(opened.empty());
            }
        }
        // The viewer's button under the links still takes a click anywhere else on to the next slide.
        if (std::string(m.what) == "steered") {
            const auto [arrivals, opened] = Play(movie, 6 * t, {{2, kElsewhere}});
            EXPECT_EQ(arrivals, (std::vector<Arrival>{{0, 1}, {1, 2}, {2, t + 2}})) << Describe(arrivals);
        }
    }
}

// A movie of slides that wait: a link goes to its slide, which waits there;
// next on the last slide stays.
TEST(Jpeg2SwfLinks, ClickedLinksInAMovieThatWaits) {
    TempDir dir;
    const Click home = [](TimelinePlayer& player) { player.Press(3); };
    for (const std::vector<std::string>& options :
         {std::vector<std::string>{"--manual"},
          std::vector<std::string>{"--manual", "--transitions", "cut,fade,fade"}}) {
        SCOPED_TRACE(options.size() > 1 ? "with transitions" : "without transitions");
        const SwfMovie movie = enctest::ReadSwf(MakeMovie(dir, options, kLinks, "manual.swf"));
        const auto [arrivals, opened] = Play(movie, 400,
                                             {{5, OnLink(1)},
                                              {100, OnLink(0)},
                                              {150, kElsewhere},
                                              {200, home},
                                              {250, OnLink(0)},
                                              {300, kElsewhere},
                                              {350, OnLink(1)}});
        EXPECT_EQ(arrivals, (std::vector<Arrival>{{0, 1}, {2, 5}, {0, 200}, {1, 300}, {0, 350}})) << Describe(arrivals);
        EXPECT_EQ(opened, (std::vector<std::pair<std::string, std::string>>{{"https://example.org/talk", "_blank"}}));
    }
}

}  // namespace
