// Movies written by the jpeg2swf program, read back by the tests' own SWF reader.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>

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
    int stageWidth, stageHeight;                   // expected stage
    std::vector<std::pair<int, int>> shownSizes;   // expected bitmap size per slide
    std::vector<bool> embeddedAsIs;                // expected: source bytes kept per slide
};

const Colour kColours[] = {{220, 30, 30}, {30, 200, 30}, {30, 30, 220}, {240, 240, 20}, {20, 200, 200}, {120, 60, 200}, {90, 90, 90}};

bool Has(const std::vector<std::string>& options, const std::string& flag)
{
    return std::find(options.begin(), options.end(), flag) != options.end();
}

class Jpeg2SwfMovie : public ::testing::TestWithParam<MovieCase> {};

TEST_P(Jpeg2SwfMovie, IsAValidSlideshowOfItsImages)
{
    const MovieCase& c = GetParam();
    TempDir dir;
    std::vector<std::string> arguments = c.options;
    arguments.insert(arguments.end(), {"-r", std::to_string(c.rate)});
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

    // Timing: N / RATE within 0.5 %, at 4 fps or more (these decks are small).
    const double seconds = c.images.size() / c.rate;
    EXPECT_NEAR(movie.Seconds(), seconds, seconds * 0.005);
    EXPECT_GE(movie.frameRate88, 1024);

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
    ASSERT_EQ(movie.shapes.size(), c.images.size());
    for (const auto& [id, shape] : movie.shapes) {
        EXPECT_EQ(shape.fillType, 0x41) << "shape " << id;
    }

    // One slide per image, in order, each shown from the first frame, one
    // character on the display list at a time.
    const auto slides = movie.Slides();
    ASSERT_EQ(slides.size(), c.images.size());
    EXPECT_NE(movie.frameShapes.front(), 0);
    EXPECT_EQ(movie.displayListPeak, 1);
    EXPECT_EQ(movie.bitmaps.size(), c.images.size());
    EXPECT_EQ(movie.stopFrame, Has(c.options, "-l") ? -1 : static_cast<int>(movie.frameShapes.size()) - 1);
    for (size_t i = 0; i < slides.size(); ++i) {
        SCOPED_TRACE("slide " + std::to_string(i + 1));
        // Equal slides where the rule allows them (all these cases do).
        EXPECT_EQ(slides[i].frames, slides[0].frames);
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
        const auto& placement = movie.placements.at(i);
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
        MovieCase{"ThreeBaselineSizes", {{K::Baseline420, 64, 48}, {K::Baseline420, 80, 60}, {K::Baseline444, 48, 36}},
                  {}, 1.0, 80, 60, {{64, 48}, {80, 60}, {48, 36}}, {true, true, true}},
        MovieCase{"EveryKind",
                  {{K::Baseline420, 40, 30}, {K::Progressive, 40, 30}, {K::Gray, 40, 30}, {K::Cmyk, 40, 30},
                   {K::Arithmetic, 40, 30}, {K::Rgb, 40, 30}, {K::Baseline444, 40, 30}},
                  {}, 0.5, 40, 30, {{40, 30}, {40, 30}, {40, 30}, {40, 30}, {40, 30}, {40, 30}, {40, 30}},
                  {true, false, true, false, false, false, true}},
        MovieCase{"Compressed", {{K::Baseline420, 33, 17}, {K::Progressive, 17, 33}}, {"-z"}, 2.0, 33, 33,
                  {{33, 17}, {17, 33}}, {true, false}},
        MovieCase{"Looping", {{K::Baseline420, 20, 20}, {K::Baseline420, 21, 21}}, {"-l"}, 0.33, 21, 21,
                  {{20, 20}, {21, 21}}, {true, true}},
        MovieCase{"QualityReencodesAll", {{K::Baseline420, 24, 24}, {K::Gray, 24, 24}}, {"-q", "50"}, 1.0, 24, 24,
                  {{24, 24}, {24, 24}}, {false, false}},
        MovieCase{"LowestQualityStaysBaseline", {{K::Progressive, 24, 24}}, {"-q", "1"}, 1.0, 24, 24, {{24, 24}},
                  {false}},
        MovieCase{"StageFitsBoth", {{K::Baseline420, 80, 60}, {K::Progressive, 30, 60}, {K::Baseline420, 20, 10}},
                  {"-X", "40", "-Y", "40"}, 1.0, 40, 40, {{40, 30}, {20, 40}, {20, 10}}, {false, false, true}},
        MovieCase{"StageWidthOnly", {{K::Baseline420, 100, 50}, {K::Baseline420, 40, 80}}, {"-X", "50"}, 4.0, 50, 80,
                  {{50, 25}, {40, 80}}, {false, true}},
        MovieCase{"OverTheLimitScaledDown", {{K::Baseline420, 8200, 16}}, {"-X", "4100"}, 1.0, 4100, 8, {{4100, 8}},
                  {false}},
        MovieCase{"FiveSecondSlides", {{K::Baseline420, 16, 16}, {K::Baseline420, 16, 16}}, {}, 0.2, 16, 16,
                  {{16, 16}, {16, 16}}, {true, true}},
        MovieCase{"HundredPerSecond", {{K::Gray, 8, 8}, {K::Gray, 8, 8}, {K::Gray, 8, 8}}, {}, 100.0, 8, 8,
                  {{8, 8}, {8, 8}, {8, 8}}, {true, true, true}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Jpeg2SwfMovie, KeepsOnlyTheJpegStreamOfAFileWithTrailingBytes)
{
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

struct ReplaceCase {
    const char* name;
    bool unnamedFiles;  // false: the file system cannot make unnamed files
    mode_t umask;
    mode_t mode;  // expected of the movie
    size_t nameLength = 5;  // of the movie's file name; 255 is the most a name may have
};

void PrintTo(const ReplaceCase& c, std::ostream* out)
{
    *out << c.name;
}

class Jpeg2SwfReplace : public ::testing::TestWithParam<ReplaceCase> {};

TEST_P(Jpeg2SwfReplace, ReplacesAnOlderMovieAndLeavesNothingElse)
{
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

TEST(Jpeg2SwfMovie, TakesTheSameImageTwiceAsTwoSlides)
{
    TempDir dir;
    enctest::WriteBytes(dir / "a.jpg", enctest::MakeJpeg(JpegKind::Baseline420, 16, 16, {1, 2, 3}));
    const auto run = enctest::Run(enctest::Jpeg2Swf(), {"-r", "1", dir / "a.jpg", dir / "a.jpg", "-o", dir / "m.swf"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const auto movie = enctest::ReadSwf(enctest::ReadBytes(dir / "m.swf"));
    EXPECT_EQ(movie.Slides().size(), 2u);
    EXPECT_EQ(movie.bitmaps.size(), 2u);
}

TEST(Jpeg2SwfProgram, PrintsHelpAndVersion)
{
    for (const char* option : {"-h", "--help"}) {
        const auto help = enctest::Run(enctest::Jpeg2Swf(), {option});
        EXPECT_EQ(help.exitCode, 0) << option;
        EXPECT_NE(help.out.find("jpeg2swf -r RATE IMAGE... -o OUTPUT"), std::string::npos) << help.out;
    }
    for (const char* option : {"-V", "--version"}) {
        const auto version = enctest::Run(enctest::Jpeg2Swf(), {option});
        EXPECT_EQ(version.exitCode, 0) << option;
        EXPECT_EQ(version.out.rfind("jpeg2swf ", 0), 0u) << version.out;
    }
}

}  // namespace
