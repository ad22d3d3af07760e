// jpeg2swf's command line as the main program and people write it.
#include <gtest/gtest.h>

#include <clocale>

#include "command_line.h"
#include "test_support.h"
#include "transitions.h"

namespace {

using swfenc::CommandAction;
using swfenc::ParseCommandLine;
using Args = std::vector<std::string>;

TEST(CommandLine, AcceptsOptionsInAnyOrder) {
    struct Case {
        Args arguments;
        double rate;
        Args images;
        std::string output;
    };
    const Case cases[] = {
        {{"-r", "0.2", "a.jpg", "b.jpg", "-o", "m.swf"}, 0.2, {"a.jpg", "b.jpg"}, "m.swf"},
        {{"a.jpg", "-o", "m.swf", "b.jpg", "-r", "0.33"}, 0.33, {"a.jpg", "b.jpg"}, "m.swf"},
        {{"-om.swf", "-r2", "a.jpg"}, 2, {"a.jpg"}, "m.swf"},
        {{"-r", "1", "-o", "m.swf", "--", "-odd.jpg"}, 1, {"-odd.jpg"}, "m.swf"},
        {{"-r", "0.12", "/tmp/x y/Slide1.jpg", "-o", "/tmp/x y/deck.swf"},
         0.12,
         {"/tmp/x y/Slide1.jpg"},
         "/tmp/x y/deck.swf"},
    };
    for (const Case& c : cases) {
        const auto line = ParseCommandLine(c.arguments);
        ASSERT_EQ(line.action, CommandAction::Encode) << line.error;
        EXPECT_DOUBLE_EQ(line.options.slidesPerSecond, c.rate);
        EXPECT_EQ(line.images, c.images);
        EXPECT_EQ(line.output, c.output);
        EXPECT_FALSE(line.options.compressed);
        EXPECT_FALSE(line.options.loop);
        EXPECT_EQ(line.options.quality, 0);
    }
}

TEST(CommandLine, ReadsEveryOption) {
    const auto line = ParseCommandLine({"-zl", "-q", "75", "-X", "1024", "-Y768", "-r", "1", "a.jpg", "-o", "m.swf"});
    ASSERT_EQ(line.action, CommandAction::Encode) << line.error;
    EXPECT_TRUE(line.options.compressed);
    EXPECT_TRUE(line.options.loop);
    EXPECT_EQ(line.options.quality, 75);
    EXPECT_EQ(line.options.stageWidth, 1024);
    EXPECT_EQ(line.options.stageHeight, 768);
    EXPECT_FALSE(line.options.steer);
    EXPECT_FALSE(line.options.manual);
    EXPECT_TRUE(line.options.slideSeconds.empty());
    EXPECT_TRUE(line.options.transitions.empty());
    EXPECT_EQ(ParseCommandLine({"-h"}).action, CommandAction::ShowHelp);
    EXPECT_EQ(ParseCommandLine({"-V"}).action, CommandAction::ShowVersion);
}

TEST(CommandLine, ReadsSteeringAndSlideTimes) {
    struct Case {
        Args arguments;
        bool steer, manual;
        std::vector<double> times;
    };
    const Case cases[] = {
        {{"--steer", "-r", "1", "a.jpg", "-o", "m.swf"}, true, false, {}},
        {{"--manual", "a.jpg", "-o", "m.swf"}, true, true, {}},
        {{"a.jpg", "b.jpg", "--durations", "2,0.5", "-o", "m.swf"}, false, false, {2, 0.5}},
        {{"--durations=1e1, 3 ", "a.jpg", "b.jpg", "-o", "m.swf", "--steer"}, true, false, {10, 3}},
        {{"--metadata", "<a/>", "--steer", "-r", "1", "a.jpg", "-o", "m.swf"}, true, false, {}},
    };
    for (const Case& c : cases) {
        const auto line = ParseCommandLine(c.arguments);
        ASSERT_EQ(line.action, CommandAction::Encode) << line.error;
        EXPECT_EQ(line.options.steer, c.steer);
        EXPECT_EQ(line.options.manual, c.manual);
        EXPECT_EQ(line.options.slideSeconds, c.times);
    }
}

TEST(CommandLine, SortsFaultsIntoUsageErrorsAndBadValues) {
    struct Case {
        Args arguments;
        CommandAction action;
        const char* words;  // the message must say this
    };
    const Case cases[] = {
        {{"-k", "-r", "1", "a.jpg", "-o", "m.swf"}, CommandAction::UsageError, "unknown option -k"},
        {{"--rate", "1", "a.jpg", "-o", "m.swf"}, CommandAction::UsageError, "unknown option --rate"},
        {{"a.jpg", "-o", "m.swf", "-r"}, CommandAction::UsageError, "-r needs a value"},
        {{"-r", "1", "a.jpg", "-o"}, CommandAction::UsageError, "-o needs a value"},
        {{"-r", "1", "a.jpg", "-o", "m.swf", "-q"}, CommandAction::UsageError, "-q needs a value"},
        {{}, CommandAction::UsageError, "no RATE"},
        {{"a.jpg", "-o", "m.swf"}, CommandAction::UsageError, "no RATE"},
        {{"-r", "1", "a.jpg", "-o", ""}, CommandAction::UsageError, "no OUTPUT"},
        {{"-r", "fast", "a.jpg", "-o", "m.swf"}, CommandAction::BadValue, "not a number"},
        {{"-r", "nan", "a.jpg", "-o", "m.swf"}, CommandAction::BadValue, "not a number"},
        {{"-r", "inf", "a.jpg", "-o", "m.swf"}, CommandAction::BadValue, "not a number"},
        {{"-r", "0,2", "a.jpg", "-o", "m.swf"}, CommandAction::BadValue, "not a number"},
        {{"-r", "0.2s", "a.jpg", "-o", "m.swf"}, CommandAction::BadValue, "not a number"},
        {{"-r", "", "a.jpg", "-o", "m.swf"}, CommandAction::BadValue, "not a number"},
        {{"-r", "0", "a.jpg", "-o", "m.swf"}, CommandAction::BadValue, "more than 0"},
        {{"-r", "-0.5", "a.jpg", "-o", "m.swf"}, CommandAction::BadValue, "more than 0"},
        {{"-r", "1", "-o", "m.swf"}, CommandAction::UsageError, "no images"},
        {{"-r", "1", "a.jpg"}, CommandAction::UsageError, "no OUTPUT"},
        {{"-r", "1", "-q", "0", "a.jpg", "-o", "m.swf"}, CommandAction::BadValue, "QUALITY"},
        {{"-r", "1", "-q", "101", "a.jpg", "-o", "m.swf"}, CommandAction::BadValue, "QUALITY"},
        {{"-r", "1", "-q", "9x", "a.jpg", "-o", "m.swf"}, CommandAction::BadValue, "QUALITY"},
        {{"-r", "1", "-X", "0", "a.jpg", "-o", "m.swf"}, CommandAction::BadValue, "WIDTH"},
        {{"-r", "1", "-X", "8192", "a.jpg", "-o", "m.swf"}, CommandAction::BadValue, "WIDTH"},
        {{"-r", "1", "-Y", "tall", "a.jpg", "-o", "m.swf"}, CommandAction::BadValue, "HEIGHT"},
        {{"--steer", "a.jpg", "-o", "m.swf"}, CommandAction::UsageError, "no RATE"},
        {{"--durations", "1,2", "--durations-file", "t.txt", "a.jpg", "b.jpg", "-o", "m.swf"},
         CommandAction::UsageError,
         "slide times given twice"},
        {{"--durations", "1,,2", "a.jpg", "b.jpg", "-o", "m.swf"},
         CommandAction::BadValue,
         "time 2: '' is not a number"},
        {{"--durations", "1,2,", "a.jpg", "b.jpg", "-o", "m.swf"}, CommandAction::BadValue, "time 3"},
        {{"--durations", "1,2", "a.jpg", "b.jpg", "c.jpg", "-o", "m.swf"},
         CommandAction::BadValue,
         "2 slide times for 3"},
        {{"--durations", "nan", "a.jpg", "-o", "m.swf"}, CommandAction::BadValue, "not a number"},
        {{"--stear", "-r", "1", "a.jpg", "-o", "m.swf"}, CommandAction::UsageError, "unknown option --stear"},
        {{"-r", "1", "a.jpg", "-o", "m.swf", "--metadata"}, CommandAction::UsageError, "--metadata needs a value"},
        {{"-r", "1", "a.jpg", "-o", "m.swf", std::string("--metadata=a\0b", 14)}, CommandAction::BadValue, "NUL"},
    };
    for (const Case& c : cases) {
        const auto line = ParseCommandLine(c.arguments);
        EXPECT_EQ(line.action, c.action) << c.words;
        EXPECT_NE(line.error.find(c.words), std::string::npos) << line.error;
    }
}

using swfenc::Transition;
using Kind = swfenc::TransitionKind;
using Dir = swfenc::TransitionDirection;

// --transitions and --transitions-file: one entry per image, KIND[-DIR][/SECONDS].
TEST(CommandLine, ReadsTransitions) {
    enctest::TempDir dir;
    const std::string file = dir / "transitions.txt";
    const std::string text = "cut\n\n  wipe-down/1.5 \r\nsplit-vout\n";
    enctest::WriteBytes(file, std::vector<uint8_t>(text.begin(), text.end()));
    const Transition cut{};
    struct Case {
        Args arguments;
        std::vector<Transition> transitions;
    };
    const Case cases[] = {
        {{"--transitions", "cut,fade,push-right/0.5", "-r", "1", "a.jpg", "b.jpg", "c.jpg", "-o", "m.swf"},
         {cut, {Kind::Fade, Dir::None, 0.7}, {Kind::Push, Dir::Right, 0.5}}},
        // Spaces around entries do not count; crossfade is fade; the
        // directions have defaults (left; a split opens from a horizontal line).
        {{"--transitions= crossfade/1 , split , push,cover-down/60", "-r", "1", "a", "b", "c", "d", "-o", "m.swf"},
         {{Kind::Fade, Dir::None, 1},
          {Kind::Split, Dir::HorizontalOut, 0.7},
          {Kind::Push, Dir::Left, 0.7},
          {Kind::Cover, Dir::Down, 60}}},
        {{"--manual", "--transitions", "fadeblack/1e-1,uncover-up/0.25,wipe,split-hin/2", "a", "b", "c", "d", "-o",
          "m"},
         {{Kind::FadeBlack, Dir::None, 0.1},
          {Kind::Uncover, Dir::Up, 0.25},
          {Kind::Wipe, Dir::Left, 0.7},
          {Kind::Split, Dir::HorizontalIn, 2}}},
        // No time is a cut, whatever its kind; a cut's time is no time.
        {{"--transitions", "fade/0,push-up/0,cut/3", "--durations", "1,2,3", "a", "b", "c", "-o", "m"},
         {cut, cut, cut}},
        {{"--transitions-file", file, "-r", "2", "a", "b", "c", "-o", "m.swf"},
         {cut, {Kind::Wipe, Dir::Down, 1.5}, {Kind::Split, Dir::VerticalOut, 0.7}}},
        {{"--transitions", "split-vin/0.3", "-r", "1", "a", "-o", "m"}, {{Kind::Split, Dir::VerticalIn, 0.3}}},
    };
    for (const Case& c : cases) {
        const auto line = ParseCommandLine(c.arguments);
        ASSERT_EQ(line.action, CommandAction::Encode) << line.error;
        EXPECT_EQ(line.options.transitions, c.transitions) << c.arguments.at(1);
    }
}

TEST(CommandLine, RefusesWrongTransitions) {
    enctest::TempDir dir;
    const std::string bad = dir / "bad.txt", empty = dir / "empty.txt";
    const std::string text = "fade\n\npush-sideways\n";
    enctest::WriteBytes(bad, std::vector<uint8_t>(text.begin(), text.end()));
    enctest::WriteBytes(empty, {'\n', ' ', '\n'});
    struct Case {
        std::string list;  // the value of --transitions, for two images
        CommandAction action;
        std::string words;  // the message must say this
    };
    const Case cases[] = {
        {"fade,zoom/1", CommandAction::BadValue, "--transitions: entry 2 'zoom/1': unknown kind 'zoom' (cut, fade,"},
        {"Fade,cut", CommandAction::BadValue, "entry 1 'Fade': unknown kind 'Fade'"},
        {"cut,push-diagonal", CommandAction::BadValue, "unknown direction 'diagonal' of push (left, right, up, down)"},
        {"cut,split-left", CommandAction::BadValue, "unknown direction 'left' of split (hin, hout, vin, vout)"},
        {"cut,wipe-", CommandAction::BadValue, "unknown direction '' of wipe"},
        {"cut,fade-left", CommandAction::BadValue, "entry 2 'fade-left': fade takes no direction"},
        {"cut,cut-left", CommandAction::BadValue, "cut takes no direction"},
        {"cut,fade/-1", CommandAction::BadValue, "entry 2 'fade/-1': '-1' is outside 0 to 60 seconds"},
        {"cut,fade/60.5", CommandAction::BadValue, "'60.5' is outside 0 to 60 seconds"},
        {"cut,fade/abc", CommandAction::BadValue, "'abc' is not a number of seconds"},
        {"cut,fade/", CommandAction::BadValue, "'' is not a number of seconds"},
        {"cut,fade/1/2", CommandAction::BadValue, "'1/2' is not a number of seconds"},
        {"cut,fade/0,5", CommandAction::BadValue, "entry 3 '5': unknown kind '5'"},  // a decimal comma
        {"cut,fade/nan", CommandAction::BadValue, "'nan' is not a number of seconds"},
        {"cut,,fade", CommandAction::BadValue, "entry 2 '': empty"},
        {"cut,fade,", CommandAction::BadValue, "entry 3 '': empty"},
        {"fade", CommandAction::BadValue, "--transitions gives 1 transition for 2 images; give one per image"},
        {"cut,fade,push", CommandAction::BadValue, "--transitions gives 3 transitions for 2 images"},
    };
    for (const Case& c : cases) {
        const auto line = ParseCommandLine({"-r", "1", "a.jpg", "b.jpg", "-o", "m.swf", "--transitions", c.list});
        EXPECT_EQ(line.action, c.action) << c.list;
        EXPECT_NE(line.error.find(c.words), std::string::npos) << line.error;
    }
    const struct {
        Args arguments;
        CommandAction action;
        std::string words;
    } others[] = {
        {{"-r", "1", "a", "b", "-o", "m", "--transitions"}, CommandAction::UsageError, "--transitions needs a value"},
        {{"-r", "1", "a", "-o", "m", "--transitions-file"},
         CommandAction::UsageError,
         "--transitions-file needs a value"},
        {{"-r", "1", "a", "-o", "m", "--transitions", "cut", "--transitions-file", bad},
         CommandAction::UsageError,
         "transitions given twice (--transitions and --transitions-file)"},
        {{"-r", "1", "a", "b", "c", "-o", "m", "--transitions-file", bad},
         CommandAction::BadValue,
         bad + ": line 3: 'push-sideways': unknown direction 'sideways' of push"},
        {{"-r", "1", "a", "-o", "m", "--transitions-file", empty},
         CommandAction::BadValue,
         empty + ": no transitions in it"},
        {{"-r", "1", "a", "-o", "m", "--transitions-file", dir / "none.txt"},
         CommandAction::BadValue,
         "none.txt: cannot read"},
        {{"-r", "1", "a", "b", "-o", "m", "--transitions-file", bad},
         CommandAction::BadValue,
         "line 3"},  // a wrong entry is named before the count is compared
    };
    for (const auto& c : others) {
        const auto line = ParseCommandLine(c.arguments);
        EXPECT_EQ(line.action, c.action) << c.words;
        EXPECT_NE(line.error.find(c.words), std::string::npos) << line.error;
    }
}

TEST(CommandLine, ReadsRatesTheSameInEveryLocale) {
    // Under a locale with a decimal comma (where one is installed), "0.33"
    // must still be 0.33 and not 0 or 33.
    const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
    for (const char* locale : {"C", "de_DE.UTF-8", "fr_FR.UTF-8"}) {
        if (!std::setlocale(LC_NUMERIC, locale)) continue;
        struct Case {
            const char* text;
            double value;
        };
        for (Case c : {Case{"0.33", 0.33}, Case{"0.12", 0.12}, Case{"0.2", 0.2}, Case{"1", 1.0}, Case{"2", 2.0},
                       Case{"1e-2", 0.01}, Case{"100", 100.0}}) {
            double rate = 0;
            EXPECT_TRUE(swfenc::ParseRate(c.text, rate)) << c.text << " in " << locale;
            EXPECT_EQ(rate, c.value) << c.text << " in " << locale;
        }
    }
    std::setlocale(LC_NUMERIC, saved.c_str());
}

}  // namespace
