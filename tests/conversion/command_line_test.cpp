#include "conversion/command_line.h"
#include "conversion/slide_transition.h"
#include "platform/error.h"

#include <gtest/gtest.h>

namespace orvellis {
namespace {

TEST(MoviePath, NamedAfterTheSourceInTheChosenFolder) {
    struct {
        const char* source;
        bool toFolder, beside;
        const char* folder;
        const char* movie;
    } cases[] = {
        {"/a/talk.ppt", true, false, "/out/", "/out/talk.swf"},
        {"/a/talk.ppt", true, false, "/out", "/out/talk.swf"},
        {"/a/talk.ppt", false, true, "/nowhere", "/a/talk.swf"},
        {"/decks/Q1.final.pptx", true, false, "/out/", "/out/Q1.final.swf"},
        {"/a.b/talk", true, false, "/out/", "/out/talk.swf"},  // a folder's dot never counts
        {"/a.b/talk.ppt", false, true, "", "/a.b/talk.swf"},
        {"/a.b/talk", false, false, "", "/a.b/talk."},
        {"/a/talk", true, false, "/out/", "/out/talk.swf"},    // no extension
        {"/a/.talk", true, false, "/out/", "/out/.talk.swf"},  // a leading dot starts no extension
        {"/a/.talk.odp", true, false, "/out/", "/out/.talk.swf"},
        {"/a/talk.", true, false, "/out/", "/out/talk.swf"},
        {"/a/talk.ppt", false, false, "/out/", "/a/talk."},  // neither option: the bare stem
        {"/talk.ppt", false, true, "", "/talk.swf"},
        {"/a/my deck $1 \"x\".odp", true, false, "/o u t/", "/o u t/my deck $1 \"x\".swf"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MoviePath(c.source, SaveModeOf(c.toFolder, c.beside), c.folder), c.movie) << c.source;
}

TEST(MovieNames, ALaterEntryNeverTakesAnEarlierOnesMovie) {
    MovieNames names;
    const struct {
        const char* wanted;
        const char* given;
    } claims[] = {
        {"/out/talk.swf", "/out/talk.swf"},
        {"/out/talk.swf", "/out/talk (2).swf"},
        {"/out/talk (2).swf", "/out/talk (2) (2).swf"},  // taken by the second talk.swf
        {"/out/talk.swf", "/out/talk (3).swf"},
        {"/out/Talk.swf", "/out/Talk.swf"},  // names differ in case on this system
        {"/beside/talk.swf", "/beside/talk.swf"},
        {"/a.b/talk.", "/a.b/talk."},  // the bare stem of neither save option
        {"/a.b/talk.", "/a.b/talk (2)."},
        {"/a.b/talk", "/a.b/talk"},
        {"/a.b/talk", "/a.b/talk (2)"},
    };
    for (const auto& c : claims) EXPECT_EQ(names.Claim(c.wanted), c.given) << c.wanted;
}

TEST(EncoderCommand, TextAndArgumentVectorAgree) {
    const EncoderCommand c = BuildEncoderCommand("/opt/orvellis", SlideTiming{"0.2", {}, false},
                                                 {"/tmp/s/temp/a.jpg", "/tmp/s/temp/b.jpg"}, "/out/Deck.swf");
    EXPECT_EQ(
        c.text,
        "\"/opt/orvellis/jpeg2swf\" -r 0.2 --steer \"/tmp/s/temp/a.jpg\" \"/tmp/s/temp/b.jpg\"  -o \"/out/Deck.swf\"");
    EXPECT_EQ(c.program, "/opt/orvellis/jpeg2swf");
    EXPECT_EQ(c.arguments,
              (QStringList{"-r", "0.2", "--steer", "/tmp/s/temp/a.jpg", "/tmp/s/temp/b.jpg", "-o", "/out/Deck.swf"}));

    const EncoderCommand none = BuildEncoderCommand("/p", SlideTiming{"1", {}, false}, {}, "/o.swf");
    EXPECT_EQ(none.text, "\"/p/jpeg2swf\" -r 1 --steer  -o \"/o.swf\"");
    EXPECT_EQ(none.arguments, (QStringList{"-r", "1", "--steer", "-o", "/o.swf"}));

    // Quotes, blanks, "$" and backticks stay inside their own argument.
    const QString odd = "/tmp/s/temp/it's \"$HOME\" `id`.jpg";
    const EncoderCommand q = BuildEncoderCommand("/p q", SlideTiming{"0.33", {}, false}, {odd}, "/o/$x.swf");
    EXPECT_EQ(q.text, "\"/p q/jpeg2swf\" -r 0.33 --steer \"" + odd + "\"  -o \"/o/$x.swf\"");
    EXPECT_EQ(q.arguments, (QStringList{"-r", "0.33", "--steer", odd, "-o", "/o/$x.swf"}));
}

// Every movie can be steered; how its slides are timed decides the rest.
TEST(EncoderCommand, TimingOptions) {
    struct Case {
        const char* name;
        SlideTiming timing;
        QStringList options;
    };
    const Case cases[] = {
        {"delay", {"0.2", {}, false}, {"-r", "0.2", "--steer"}},
        {"own times", {"0.2", {"2.5", "5", "0.75"}, false}, {"--steer", "--durations", "2.5,5,0.75"}},
        {"manual", {"0.2", {}, true}, {"--manual"}},
        {"manual wins over times", {"0.2", {"2.5", "5", "0.75"}, true}, {"--manual"}},
        {"transitions",
         {"0.2", {}, false, {"cut", "fade/0.7", "push-left/1"}},
         {"-r", "0.2", "--steer", "--transitions", "cut,fade/0.7,push-left/1"}},
        {"transitions, manual",
         {"0.2", {}, true, {"cut", "wipe-up/0.5", "cut"}},
         {"--manual", "--transitions", "cut,wipe-up/0.5,cut"}},
    };
    for (const Case& c : cases) {
        const EncoderCommand command =
            BuildEncoderCommand("/p", c.timing, {"/i/a.jpg", "/i/b.jpg", "/i/c.jpg"}, "/o.swf");
        const QStringList images{"/i/a.jpg", "/i/b.jpg", "/i/c.jpg", "-o", "/o.swf"};
        EXPECT_EQ(command.arguments, c.options + images) << c.name;
        EXPECT_EQ(command.text,
                  "\"/p/jpeg2swf\" " + c.options.join(' ') + " \"/i/a.jpg\" \"/i/b.jpg\" \"/i/c.jpg\"  -o \"/o.swf\"")
            << c.name;
    }
}

TEST(EncoderCommand, TransitionsAsTheEncoderReadsThem) {
    using K = TransitionKind;
    using D = TransitionDirection;
    const struct {
        SlideTransition transition;
        const char* entry;
    } cases[] = {
        {{K::Cut, D::None, 0, {}}, "cut"},
        {{K::Fade, D::None, 0.7, {}}, "fade/0.7"},
        {{K::FadeThroughBlack, D::None, 0.2, {}}, "fadeblack/0.2"},
        {{K::Push, D::Left, 0.75, {}}, "push-left/0.75"},
        {{K::Wipe, D::Down, 1, {}}, "wipe-down/1"},
        {{K::Cover, D::Right, 0.5, {}}, "cover-right/0.5"},
        {{K::Uncover, D::Up, 0.5, {}}, "uncover-up/0.5"},
        {{K::Split, D::HorizontalOut, 1, {}}, "split-hout/1"},
        {{K::Split, D::VerticalIn, 1, {}}, "split-vin/1"},
        {{K::CrossFade, D::None, 2, {}}, "crossfade/2"},
        // Longer than the encoder allows: a minute; no time at all: a cut.
        {{K::CrossFade, D::None, 100, {}}, "crossfade/60"},
        {{K::Fade, D::None, 0, {}}, "cut"},
    };
    for (const auto& c : cases) EXPECT_EQ(EncoderTransition(c.transition), c.entry);
}

TEST(EncoderCommand, TheLinksFileGoesWithTheOptions) {
    const EncoderCommand command =
        BuildEncoderCommand("/p", {"0.2", {}, false}, {"/i/a.jpg"}, "/o.swf", QString(), "/s/movie-links.txt");
    EXPECT_EQ(command.arguments,
              (QStringList{"-r", "0.2", "--steer", "--links", "/s/movie-links.txt", "/i/a.jpg", "-o", "/o.swf"}));
}

}  // namespace
}  // namespace orvellis
