// Movies written by the jpeg2swf program, read back by the tests' own SWF reader.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <tuple>

#include "jpeg_fixtures.h"
#include "swf_reader.h"
#include "test_support.h"

namespace {

using enctest::Colour;
using enctest::JpegKind;
using enctest::TempDir;

struct Image {
    JpegKind kind;
    int width;
    int height;
};

struct MovieCase {
    const char* name;
    std::vector<Image> images;
    std::vector<std::string> options;  // besides -r, the images and -o
    double rate;
    int stageWidth, stageHeight;                  // expected stage
    std::vector<std::pair<int, int>> shownSizes;  // expected bitmap size per slide
    std::vector<bool> embeddedAsIs;               // expected: source bytes kept per slide
    std::vector<double> times = {};               // each slide's own time, when the options give one
    std::string timesFile = {};                   // given, it is written and passed with --durations-file
};

const Colour kColours[] = {{220, 30, 30},  {30, 200, 30},  {30, 30, 220}, {240, 240, 20},
                           {20, 200, 200}, {120, 60, 200}, {90, 90, 90}};

bool Has(const std::vector<std::string>& options, const std::string& flag) {
    return std::find(options.begin(), options.end(), flag) != options.end();
}

void PrintTo(const MovieCase& c, std::ostream* out) { *out << c.name; }

class Jpeg2SwfMovie : public ::testing::TestWithParam<MovieCase> {};

using enctest::SwfAction;
using enctest::SwfActions;

SwfAction Push(const std::string& text, std::optional<bool> boolean = std::nullopt) {
    // A string (type 0), closed; then a Boolean (type 5).
    std::string data = std::string(1, '\0') + text + std::string(1, '\0');
    if (boolean) data += std::string{'\5', *boolean ? '\1' : '\0'};
    return {0x96, std::vector<uint8_t>(data.begin(), data.end())};
}

SwfAction GotoFrame(int frame) { return {0x81, {static_cast<uint8_t>(frame), static_cast<uint8_t>(frame >> 8)}}; }

const SwfAction kPlay{0x06, {}}, kStop{0x07, {}};

// Frames (0-based) whose actions stop the movie.
std::set<int> StopFrames(const enctest::SwfMovie& movie) {
    std::set<int> frames;
    for (const auto& [frame, lists] : movie.frameActions)
        for (const SwfActions& actions : lists)
            if (std::find(actions.begin(), actions.end(), kStop) != actions.end()) frames.insert(frame);
    return frames;
}

// What the viewer's keys and click do, read back from a steered movie.
void ExpectSteering(const enctest::SwfMovie& movie, const std::vector<int>& starts, bool manual, bool loop) {
    const int slides = static_cast<int>(starts.size()) - 1;
    // One solid shape the size of the stage: the buttons' hit area, shown nowhere.
    std::vector<int> solid;
    for (const auto& [id, shape] : movie.shapes)
        if (shape.fillType == 0x00) solid.push_back(id);
    ASSERT_EQ(solid.size(), 1u);
    const auto& area = movie.shapes.at(solid[0]);
    EXPECT_EQ(std::make_tuple(area.xMin, area.yMin, area.xMax, area.yMax),
              std::make_tuple(0, 0, movie.stageWidthTwips, movie.stageHeightTwips));
    EXPECT_EQ(std::count(movie.frameShapes.begin(), movie.frameShapes.end(), solid[0]), 0);

    // Each slide's first frame carries its label, and no other frame one.
    std::map<int, std::string> labels;
    for (int slide = 0; slide < slides; ++slide) labels[starts[slide]] = "slide" + std::to_string(slide + 1);
    EXPECT_EQ(movie.frameLabels, labels);

    ASSERT_EQ(movie.buttons.size(), static_cast<size_t>(slides));
    std::set<int> buttonsSeen;
    for (int slide = 0; slide < slides; ++slide) {
        SCOPED_TRACE("button of slide " + std::to_string(slide + 1));
        // The slide's own button, above it for every frame of the slide.
        const int buttonId = movie.frameButtons.at(starts[slide]);
        ASSERT_TRUE(movie.buttons.count(buttonId));
        EXPECT_TRUE(buttonsSeen.insert(buttonId).second) << "a new button for every slide";
        for (int frame = starts[slide]; frame < starts[slide + 1]; ++frame)
            EXPECT_EQ(movie.frameButtons.at(frame), buttonId) << "frame " << frame;
        const auto& button = movie.buttons.at(buttonId);
        EXPECT_FALSE(button.trackAsMenu);
        // Nothing drawn: one hit-test record, the whole stage, in no other state.
        ASSERT_EQ(button.records.size(), 1u);
        EXPECT_EQ(button.records[0].states, 8);
        EXPECT_EQ(button.records[0].characterId, solid[0]);
        EXPECT_EQ(std::make_tuple(button.records[0].translateX, button.records[0].translateY, button.records[0].scaleX,
                                  button.records[0].scaleY),
                  std::make_tuple(0, 0, 1.0, 1.0));

        // Trigger ("click", "key N") -> actions; each trigger answered once.
        std::map<std::string, SwfActions> answers;
        for (const auto& condAction : button.condActions) {
            std::vector<std::string> triggers;
            if (condAction.Key()) triggers.push_back("key " + std::to_string(condAction.Key()));
            if (condAction.Transitions() == 0x08)
                triggers.push_back("click");
            else
                EXPECT_EQ(condAction.Transitions(), 0) << "no state change but a click's";
            EXPECT_FALSE(triggers.empty());
            for (const auto& trigger : triggers)
                EXPECT_TRUE(answers.emplace(trigger, condAction.actions).second) << trigger << " twice";
        }
        // Each target is a slide's first frame; the movie plays on from there
        // unless every slide waits.
        auto goTo = [&](int target) {
            SwfActions actions{GotoFrame(starts[target])};
            if (!manual) actions.push_back(kPlay);
            return actions;
        };
        std::map<std::string, SwfActions> expected;
        const int next = slide + 1 < slides ? slide + 1 : loop ? 0 : -1;
        for (const char* trigger : {"key 2", "key 15", "key 17", "key 32", "key 13", "click"})
            if (next >= 0) expected[trigger] = goTo(next);
        for (const char* trigger : {"key 1", "key 14", "key 16", "key 8"})
            if (slide > 0) expected[trigger] = goTo(slide - 1);
        expected["key 3"] = goTo(0);
        expected["key 4"] = goTo(slides - 1);
        EXPECT_EQ(answers, expected);
    }

    // The first frame asks for the arrow over buttons (and no hand) before anything else.
    ASSERT_TRUE(movie.frameActions.count(0));
    const SwfActions arrow{Push("Button"), {0x1C, {}}, Push("prototype"), {0x4E, {}}, Push("useHandCursor", false),
                           {0x4F, {}}};
    const SwfActions& first = movie.frameActions.at(0).front();
    ASSERT_GE(first.size(), arrow.size());
    EXPECT_TRUE(std::equal(arrow.begin(), arrow.end(), first.begin()));
}

TEST_P(Jpeg2SwfMovie, IsAValidSlideshowOfItsImages) {
    const MovieCase& c = GetParam();
    TempDir dir;
    std::vector<std::string> arguments = c.options;
    if (c.rate > 0) arguments.insert(arguments.end(), {"-r", std::to_string(c.rate)});
    if (!c.timesFile.empty()) {
        enctest::WriteBytes(dir / "times.txt", std::vector<uint8_t>(c.timesFile.begin(), c.timesFile.end()));
        arguments.insert(arguments.end(), {"--durations-file", dir / "times.txt"});
    }
    const bool manual = Has(c.options, "--manual"), steered = manual || Has(c.options, "--steer");
    std::vector<std::vector<uint8_t>> sources;
    for (size_t i = 0; i < c.images.size(); ++i) {
        const Image& image = c.images[i];
        sources.push_back(enctest::MakeJpeg(image.kind, image.width, image.height, kColours[i % 7]));
        const std::string path = dir / ("Slide" + std::to_string(i + 1) + ".jpg");
        enctest::WriteBytes(path, sources.back());
        arguments.push_back(path);
    }
    const std::string output = dir / "deck.swf";
    arguments.insert(arguments.end(), {"-o", output});

    const auto run = enctest::Run(enctest::Jpeg2Swf(), arguments);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const auto file = enctest::ReadBytes(output);
    enctest::SwfMovie movie;
    ASSERT_NO_THROW(movie = enctest::ReadSwf(file));

    // Header: the declared length and frame count are the true ones.
    EXPECT_EQ(movie.signature, Has(c.options, "-z") ? "CWS" : "FWS");
    // Version 8: players smooth the slides' bitmaps only from 8 on.
    EXPECT_EQ(movie.version, 8);
    EXPECT_EQ(movie.declaredLength, movie.actualLength);
    if (movie.signature == "FWS") {
        EXPECT_EQ(movie.declaredLength, file.size());
    } else {
        EXPECT_LT(file.size(), movie.actualLength + 64);
    }
    EXPECT_EQ(movie.declaredFrameCount, movie.frameShapes.size());
    EXPECT_EQ(movie.stageWidthTwips, c.stageWidth * 20);
    EXPECT_EQ(movie.stageHeightTwips, c.stageHeight * 20);

    // Timing: N / RATE or each slide's own time within 0.5 %, at 4 fps or
    // more (these decks are small); slides that wait have one frame each.
    EXPECT_GE(movie.frameRate88, 1024);
    if (manual) {
        EXPECT_EQ(movie.frameShapes.size(), c.images.size());
    } else if (c.times.empty()) {
        const double seconds = c.images.size() / c.rate;
        EXPECT_NEAR(movie.Seconds(), seconds, seconds * 0.005);
    }

    // FileAttributes first and only there, all flags clear (no metadata, no
    // ActionScript 3, no network); then a white stage; image tags in the long form.
    ASSERT_GE(movie.tags.size(), 2u);
    EXPECT_EQ(movie.tags[0].code, 69);
    EXPECT_EQ(movie.tags[0].body, (std::vector<uint8_t>{0, 0, 0, 0}));
    EXPECT_EQ(std::count_if(movie.tags.begin(), movie.tags.end(), [](const auto& tag) { return tag.code == 69; }), 1);
    EXPECT_EQ(movie.tags[1].code, 9);
    EXPECT_EQ(movie.tags[1].body, (std::vector<uint8_t>{0xFF, 0xFF, 0xFF}));
    for (const auto& tag : movie.tags) {
        if (tag.code == 21) {
            EXPECT_TRUE(tag.longHeader);
        }
    }

    // Every bitmap fill, shown or not, is clipped and smoothed (0x41; 0x43 would be unsmoothed).
    ASSERT_EQ(movie.shapes.size(), c.images.size() + (steered ? 1 : 0));
    for (const auto& [id, shape] : movie.shapes) {
        if (shape.bitmapId != 0) {
            EXPECT_EQ(shape.fillType, 0x41) << "shape " << id;
        }
    }

    // One slide per image, in order, each shown from the first frame, one
    // character on the display list at a time.
    const auto slides = movie.Slides();
    ASSERT_EQ(slides.size(), c.images.size());
    EXPECT_NE(movie.frameShapes.front(), 0);
    EXPECT_EQ(movie.displayListPeak, steered ? 2 : 1);
    EXPECT_EQ(movie.bitmaps.size(), c.images.size());
    std::vector<int> starts{0};
    for (const auto& slide : slides) starts.push_back(starts.back() + slide.frames);
    // The movie stops on its last frame unless it loops; slides that wait stop on their frame.
    std::set<int> stops;
    if (manual)
        stops.insert(starts.begin(), starts.end() - 1);
    else if (!Has(c.options, "-l"))
        stops.insert(static_cast<int>(movie.frameShapes.size()) - 1);
    EXPECT_EQ(StopFrames(movie), stops);
    if (steered) {
        ExpectSteering(movie, starts, manual, Has(c.options, "-l"));
    } else {
        EXPECT_TRUE(movie.buttons.empty());
        EXPECT_TRUE(movie.frameLabels.empty());
        EXPECT_EQ(movie.stopFrame, stops.empty() ? -1 : *stops.begin());
    }
    std::vector<enctest::SwfPlacement> slidePlacements;
    for (const auto& placement : movie.placements)
        if (placement.depth == 1) slidePlacements.push_back(placement);
    for (size_t i = 0; i < slides.size(); ++i) {
        SCOPED_TRACE("slide " + std::to_string(i + 1));
        if (manual) {
            EXPECT_EQ(slides[i].frames, 1);
        } else if (c.times.empty()) {
            // Equal slides where the rule allows them (all these cases do).
            EXPECT_EQ(slides[i].frames, slides[0].frames);
        } else {
            // Every slide lasts its own time, by its frames and the rate.
            EXPECT_NEAR(slides[i].frames / movie.FramesPerSecond(), c.times[i], c.times[i] * 0.005);
        }
        const auto& shape = movie.shapes.at(slides[i].shapeId);
        const auto& jpeg = movie.bitmaps.at(shape.bitmapId).jpeg;
        ASSERT_GE(jpeg.size(), 4u);
        EXPECT_EQ(jpeg[0], 0xFF);
        EXPECT_EQ(jpeg[1], 0xD8);
        EXPECT_EQ(jpeg[jpeg.size() - 2], 0xFF);
        EXPECT_EQ(jpeg.back(), 0xD9);
        const auto frame = enctest::ReadFrameHeader(jpeg);
        ASSERT_TRUE(frame.found);
        EXPECT_EQ(frame.marker, 0xC0) << "every embedded image is baseline";
        EXPECT_EQ(frame.precision, 8);
        EXPECT_EQ(std::make_pair(frame.width, frame.height), c.shownSizes[i]);
        if (c.embeddedAsIs[i]) {
            EXPECT_EQ(jpeg, sources[i]) << "baseline JPEG must be embedded byte for byte";
        } else {
            EXPECT_NE(jpeg, sources[i]);
        }

        // The shape is the bitmap pixel for pixel, centred on the stage.
        EXPECT_EQ(shape.xMin, 0);
        EXPECT_EQ(shape.yMin, 0);
        EXPECT_EQ(shape.xMax, frame.width * 20);
        EXPECT_EQ(shape.yMax, frame.height * 20);
        EXPECT_DOUBLE_EQ(shape.fillScaleX, 20.0);
        EXPECT_DOUBLE_EQ(shape.fillScaleY, 20.0);
        const auto& placement = slidePlacements.at(i);
        EXPECT_EQ(placement.depth, 1);
        EXPECT_EQ(placement.characterId, slides[i].shapeId);
        EXPECT_EQ(placement.move, i > 0);
        EXPECT_EQ(placement.translateX, (c.stageWidth - frame.width) * 10);
        EXPECT_EQ(placement.translateY, (c.stageHeight - frame.height) * 10);
    }
}

using K = JpegKind;
INSTANTIATE_TEST_SUITE_P(
    Cases, Jpeg2SwfMovie,
    ::testing::Values(
        MovieCase{"ThreeBaselineSizes",
                  {{K::Baseline420, 64, 48}, {K::Baseline420, 80, 60}, {K::Baseline444, 48, 36}},
                  {},
                  1.0,
                  80,
                  60,
                  {{64, 48}, {80, 60}, {48, 36}},
                  {true, true, true}},
        MovieCase{"EveryKind",
                  {{K::Baseline420, 40, 30},
                   {K::Progressive, 40, 30},
                   {K::Gray, 40, 30},
                   {K::Cmyk, 40, 30},
                   {K::Arithmetic, 40, 30},
                   {K::Rgb, 40, 30},
                   {K::Baseline444, 40, 30}},
                  {},
                  0.5,
                  40,
                  30,
                  {{40, 30}, {40, 30}, {40, 30}, {40, 30}, {40, 30}, {40, 30}, {40, 30}},
                  {true, false, true, false, false, false, true}},
        MovieCase{"Compressed",
                  {{K::Baseline420, 33, 17}, {K::Progressive, 17, 33}},
                  {"-z"},
                  2.0,
                  33,
                  33,
                  {{33, 17}, {17, 33}},
                  {true, false}},
        MovieCase{"Looping",
                  {{K::Baseline420, 20, 20}, {K::Baseline420, 21, 21}},
                  {"-l"},
                  0.33,
                  21,
                  21,
                  {{20, 20}, {21, 21}},
                  {true, true}},
        MovieCase{"QualityReencodesAll",
                  {{K::Baseline420, 24, 24}, {K::Gray, 24, 24}},
                  {"-q", "50"},
                  1.0,
                  24,
                  24,
                  {{24, 24}, {24, 24}},
                  {false, false}},
        MovieCase{
            "LowestQualityStaysBaseline", {{K::Progressive, 24, 24}}, {"-q", "1"}, 1.0, 24, 24, {{24, 24}}, {false}},
        MovieCase{"StageFitsBoth",
                  {{K::Baseline420, 80, 60}, {K::Progressive, 30, 60}, {K::Baseline420, 20, 10}},
                  {"-X", "40", "-Y", "40"},
                  1.0,
                  40,
                  40,
                  {{40, 30}, {20, 40}, {20, 10}},
                  {false, false, true}},
        MovieCase{"StageWidthOnly",
                  {{K::Baseline420, 100, 50}, {K::Baseline420, 40, 80}},
                  {"-X", "50"},
                  4.0,
                  50,
                  80,
                  {{50, 25}, {40, 80}},
                  {false, true}},
        MovieCase{
            "OverTheLimitScaledDown", {{K::Baseline420, 8200, 16}}, {"-X", "4100"}, 1.0, 4100, 8, {{4100, 8}}, {false}},
        MovieCase{"FiveSecondSlides",
                  {{K::Baseline420, 16, 16}, {K::Baseline420, 16, 16}},
                  {},
                  0.2,
                  16,
                  16,
                  {{16, 16}, {16, 16}},
                  {true, true}},
        MovieCase{"HundredPerSecond",
                  {{K::Gray, 8, 8}, {K::Gray, 8, 8}, {K::Gray, 8, 8}},
                  {},
                  100.0,
                  8,
                  8,
                  {{8, 8}, {8, 8}, {8, 8}},
                  {true, true, true}},
        // The hit area covers the stage, not only the smaller slides.
        MovieCase{"Steered",
                  {{K::Baseline420, 20, 20}, {K::Baseline420, 30, 10}, {K::Progressive, 16, 16}},
                  {"--steer"},
                  1.0,
                  30,
                  20,
                  {{20, 20}, {30, 10}, {16, 16}},
                  {true, true, false}},
        MovieCase{"SteeredLoopingCompressed",
                  {{K::Baseline420, 16, 16}, {K::Baseline420, 16, 16}},
                  {"--steer", "-l", "-z"},
                  0.5,
                  16,
                  16,
                  {{16, 16}, {16, 16}},
                  {true, true}},
        MovieCase{"OneSteeredSlide", {{K::Baseline420, 16, 16}}, {"--steer"}, 0.2, 16, 16, {{16, 16}}, {true}},
        MovieCase{"ManualWithoutRate",
                  {{K::Baseline420, 16, 16}, {K::Gray, 16, 16}, {K::Baseline420, 16, 16}},
                  {"--manual"},
                  0,
                  16,
                  16,
                  {{16, 16}, {16, 16}, {16, 16}},
                  {true, true, true}},
        MovieCase{"ManualLoopingWithRate",
                  {{K::Baseline420, 16, 16}, {K::Baseline420, 16, 16}},
                  {"--manual", "-l"},
                  1.0,
                  16,
                  16,
                  {{16, 16}, {16, 16}},
                  {true, true}},
        MovieCase{"OwnTimes",
                  {{K::Baseline420, 16, 16}, {K::Baseline420, 16, 16}, {K::Baseline420, 16, 16}},
                  {"--durations", "2,5,3.5"},
                  0,
                  16,
                  16,
                  {{16, 16}, {16, 16}, {16, 16}},
                  {true, true, true},
                  {2, 5, 3.5}},
        MovieCase{"OwnTimesFromAFile",
                  {{K::Baseline420, 16, 16}, {K::Baseline420, 16, 16}, {K::Baseline420, 16, 16}},
                  {},
                  0,
                  16,
                  16,
                  {{16, 16}, {16, 16}, {16, 16}},
                  {true, true, true},
                  {1.23, 0.07, 12},
                  "1.23\n\n 0.07\r\n12\n"},
        MovieCase{"SteeredOwnTimes",
                  {{K::Baseline420, 16, 16}, {K::Baseline420, 16, 16}, {K::Baseline420, 16, 16}},
                  {"--steer", "--durations", "1.5, 0.33,4"},
                  0,
                  16,
                  16,
                  {{16, 16}, {16, 16}, {16, 16}},
                  {true, true, true},
                  {1.5, 0.33, 4}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Jpeg2SwfMovie, KeepsOnlyTheJpegStreamOfAFileWithTrailingBytes) {
    TempDir dir;
    auto jpeg = enctest::MakeJpeg(JpegKind::Baseline420, 16, 16, {1, 2, 3});
    auto withTail = jpeg;
    withTail.insert(withTail.end(), {'t', 'a', 'i', 'l', 0xFF, 0xD8});
    enctest::WriteBytes(dir / "a.jpg", withTail);
    const auto run = enctest::Run(enctest::Jpeg2Swf(), {"-r", "1", dir / "a.jpg", "-o", dir / "m.swf"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const auto movie = enctest::ReadSwf(enctest::ReadBytes(dir / "m.swf"));
    ASSERT_EQ(movie.bitmaps.size(), 1u);
    EXPECT_EQ(movie.bitmaps.begin()->second.jpeg, jpeg);
}

// A description of the movie rides in its Metadata tag, text for text,
// announced by FileAttributes; the slides are those of a movie without it.
TEST(Jpeg2SwfMovie, CarriesItsDescriptionInAMetadataTag) {
    TempDir dir;
    enctest::WriteBytes(dir / "a.jpg", enctest::MakeJpeg(JpegKind::Baseline420, 16, 16, {1, 2, 3}));
    const std::string xml =
        "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
        "<rdf:Description about=\"caf\xC3\xA9 &amp; &lt;1&gt;\"/></rdf:RDF>";
    for (const bool compressed : {false, true}) {
        std::vector<std::string> arguments{"-r", "1", dir / "a.jpg", "-o", dir / "m.swf", "--metadata", xml};
        if (compressed) arguments.push_back("-z");
        const auto run = enctest::Run(enctest::Jpeg2Swf(), arguments);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const auto movie = enctest::ReadSwf(enctest::ReadBytes(dir / "m.swf"));
        EXPECT_TRUE(movie.hasMetadata);
        EXPECT_EQ(movie.metadata, xml);
        EXPECT_EQ(movie.fileAttributes, 0x10u);
        EXPECT_EQ(movie.tags.at(0).code, 69);
        EXPECT_EQ(movie.tags.at(1).code, 77);
        EXPECT_EQ(movie.bitmaps.size(), 1u);
    }
    const auto plain = enctest::Run(enctest::Jpeg2Swf(), {"-r", "1", dir / "a.jpg", "-o", dir / "p.swf"});
    ASSERT_EQ(plain.exitCode, 0) << plain.err;
    const auto movie = enctest::ReadSwf(enctest::ReadBytes(dir / "p.swf"));
    EXPECT_FALSE(movie.hasMetadata);
    EXPECT_EQ(movie.fileAttributes, 0u);
}

struct ReplaceCase {
    const char* name;
    bool unnamedFiles;  // false: the file system cannot make unnamed files
    mode_t umask;
    mode_t mode;            // expected of the movie
    size_t nameLength = 5;  // of the movie's file name; 255 is the most a name may have
};

void PrintTo(const ReplaceCase& c, std::ostream* out) { *out << c.name; }

class Jpeg2SwfReplace : public ::testing::TestWithParam<ReplaceCase> {};

TEST_P(Jpeg2SwfReplace, ReplacesAnOlderMovieAndLeavesNothingElse) {
    const ReplaceCase& c = GetParam();
    TempDir dir;
    enctest::WriteBytes(dir / "a.jpg", enctest::MakeJpeg(JpegKind::Baseline420, 16, 16, {1, 2, 3}));
    const std::string name = std::string(c.nameLength - 4, 'm') + ".swf";
    enctest::WriteBytes(dir / name, {'o', 'l', 'd'});
    // Whoever is reading the older movie goes on reading it: it is replaced, not overwritten.
    const int reader = open((dir / name).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    const mode_t previous = umask(c.umask);
    const auto run = enctest::Run(enctest::Jpeg2Swf(), {"-r", "1", dir / "a.jpg", "-o", dir / name},
                                  c.unnamedFiles ? std::vector<std::string>{} : enctest::WithoutUnnamedFiles());
    umask(previous);
    char old[8] = {};
    const ssize_t oldSize = pread(reader, old, sizeof old, 0);
    close(reader);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NO_THROW(enctest::ReadSwf(enctest::ReadBytes(dir / name)));
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"a.jpg", name}));
    EXPECT_EQ(std::string(old, oldSize > 0 ? static_cast<size_t>(oldSize) : 0), "old");
    struct stat info {};
    ASSERT_EQ(stat((dir / name).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, c.mode) << "an ordinary file as the umask makes it, not a private temporary one";
}

INSTANTIATE_TEST_SUITE_P(Cases, Jpeg2SwfReplace,
                         ::testing::Values(ReplaceCase{"UnnamedFile", true, 022, 0644},
                                           ReplaceCase{"UnnamedFileStrictUmask", true, 077, 0600},
                                           ReplaceCase{"NamedFile", false, 022, 0644},
                                           ReplaceCase{"NamedFileGroupUmask", false, 027, 0640},
                                           // Too long for a temporary name made by adding to it.
                                           ReplaceCase{"LongNameUnnamedFile", true, 022, 0644, 255},
                                           ReplaceCase{"LongNameNamedFile", false, 022, 0644, 255}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Jpeg2SwfMovie, TakesTheSameImageTwiceAsTwoSlides) {
    TempDir dir;
    enctest::WriteBytes(dir / "a.jpg", enctest::MakeJpeg(JpegKind::Baseline420, 16, 16, {1, 2, 3}));
    const auto run = enctest::Run(enctest::Jpeg2Swf(), {"-r", "1", dir / "a.jpg", dir / "a.jpg", "-o", dir / "m.swf"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const auto movie = enctest::ReadSwf(enctest::ReadBytes(dir / "m.swf"));
    EXPECT_EQ(movie.Slides().size(), 2u);
    EXPECT_EQ(movie.bitmaps.size(), 2u);
}

TEST(Jpeg2SwfProgram, PrintsHelpAndVersion) {
    for (const char* option : {"-h", "--help"}) {
        const auto help = enctest::Run(enctest::Jpeg2Swf(), {option});
        EXPECT_EQ(help.exitCode, 0) << option;
        EXPECT_NE(help.out.find("jpeg2swf -r RATE IMAGE... -o OUTPUT"), std::string::npos) << help.out;
        // The usage lines, each whole, and a blank line: what help2man
        // takes for the manual page's synopsis, and no more.
        const std::string usage = help.out.substr(0, help.out.find("\n\n") + 1);
        std::size_t lines = 0;
        for (std::size_t at = 0; at < usage.size(); at = usage.find('\n', at) + 1, ++lines) {
            const std::string line = usage.substr(at, usage.find('\n', at) - at);
            EXPECT_EQ(line.rfind(lines == 0 ? "Usage: jpeg2swf " : "  or:  jpeg2swf ", 0), 0u) << line;
        }
        EXPECT_EQ(lines, 5u) << help.out;
        EXPECT_NE(usage.find("[--steer | --manual] [--metadata XML]\n"), std::string::npos) << usage;
    }
    for (const char* option : {"-V", "--version"}) {
        const auto version = enctest::Run(enctest::Jpeg2Swf(), {option});
        EXPECT_EQ(version.exitCode, 0) << option;
        EXPECT_EQ(version.out.rfind("jpeg2swf ", 0), 0u) << version.out;
    }
}

}  // namespace
