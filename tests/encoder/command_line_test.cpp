// jpeg2swf's command line as the main program and people write it.
#include <gtest/gtest.h>

#include <clocale>

#include "command_line.h"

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
