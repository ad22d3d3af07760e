// The links file --links reads: one link a line, tab-separated, as the
// program writes it for the encoder (addresses percent-encoded as Qt's
// QByteArray::toPercentEncoding does).
#include <gtest/gtest.h>

#include "command_line.h"
#include "links.h"
#include "test_support.h"

namespace {

using swfenc::LinkKind;
using swfenc::SlideLink;

SlideLink Link(uint32_t slide, double left, double top, double right, double bottom, LinkKind kind,
               std::string address = {}, uint32_t target = 0) {
    SlideLink link;
    link.slide = slide;
    link.left = left;
    link.top = top;
    link.right = right;
    link.bottom = bottom;
    link.kind = kind;
    link.address = std::move(address);
    link.targetSlide = target;
    return link;
}

TEST(LinkFile, ReadsEveryKindOfLine) {
    const struct {
        std::string line;
        SlideLink link;  // slides from 0
    } cases[] = {
        {"1\t0.08\t0.14\t0.16\t0.17\taddress\thttps%3A%2F%2Fexample.org%2Ftalk",
         Link(0, 0.08, 0.14, 0.16, 0.17, LinkKind::Address, "https://example.org/talk")},
        // Every byte but the unreserved ones comes encoded; hex digits in either case.
        {"2\t0\t0\t1\t1\taddress\tHTTP%3a%2f%2fexample.org%2Fcaf%C3%A9%3Fq%3Da%2520b%26x%3D~1",
         Link(1, 0, 0, 1, 1, LinkKind::Address, "HTTP://example.org/caf\xC3\xA9?q=a%20b&x=~1")},
        {"3\t0.5\t0.5\t1\t1\taddress\tmailto%3Aspeaker%40example.org",
         Link(2, 0.5, 0.5, 1, 1, LinkKind::Address, "mailto:speaker@example.org")},
        {"1\t0.25\t0\t0.75\t0.5\tslide\t12", Link(0, 0.25, 0, 0.75, 0.5, LinkKind::Slide, {}, 11)},
        {"4\t0\t0.9\t0.1\t1\tnext\t0", Link(3, 0, 0.9, 0.1, 1, LinkKind::Next)},
        {"4\t0.9\t0.9\t1\t1\tprevious\t0", Link(3, 0.9, 0.9, 1, 1, LinkKind::Previous)},
        {"9\t0\t0\t1e-05\t1\tfirst\t", Link(8, 0, 0, 1e-05, 1, LinkKind::First)},  // TARGET not used
        {"10\t0.1\t0.2\t0.3\t0.4\tlast\tanything", Link(9, 0.1, 0.2, 0.3, 0.4, LinkKind::Last)},
        // Spaces around a field do not count.
        {" 2 \t 0 \t0\t 1\t1 \t next \t 0", Link(1, 0, 0, 1, 1, LinkKind::Next)},
    };
    for (const auto& c : cases) {
        SlideLink link;
        std::string error;
        EXPECT_TRUE(swfenc::ParseLinkLine(c.line, link, error)) << c.line << ": " << error;
        EXPECT_EQ(link, c.link) << c.line;
    }
}

TEST(LinkFile, RefusesWrongLines) {
    const std::string area = "1\t0\t0\t1\t1\t";
    const struct {
        std::string line;
        std::string words;  // the message must say this
    } cases[] = {
        {"1\t0\t0\t1\t1\tnext", "6 fields; a link has 7, separated by tabs: SLIDE LEFT TOP RIGHT BOTTOM KIND TARGET"},
        {"1 0 0 1 1 next 0", "1 field;"},
        {area + "next\t0\t0", "8 fields"},
        {"0\t0\t0\t1\t1\tnext\t0", "SLIDE '0' is not a slide number (1 or more)"},
        {"-1\t0\t0\t1\t1\tnext\t0", "SLIDE '-1' is not a slide number"},
        {"1.5\t0\t0\t1\t1\tnext\t0", "SLIDE '1.5' is not a slide number"},
        {"\t0\t0\t1\t1\tnext\t0", "SLIDE '' is not a slide number"},
        {"1\t-0.1\t0\t1\t1\tnext\t0", "LEFT '-0.1' is outside 0 to 1"},
        {"1\t0\t1.5\t1\t1\tnext\t0", "TOP '1.5' is outside 0 to 1"},
        {"1\t0\t0\t1.01\t1\tnext\t0", "RIGHT '1.01' is outside 0 to 1"},
        {"1\t0\t0\t1\t2\tnext\t0", "BOTTOM '2' is outside 0 to 1"},
        {"1\t0,5\t0\t1\t1\tnext\t0", "LEFT '0,5' is not a number"},
        {"1\t0\tnan\t1\t1\tnext\t0", "TOP 'nan' is not a number"},
        {"1\t0\t0\tinf\t1\tnext\t0", "RIGHT 'inf' is not a number"},
        {"1\t0\t0\t1\t\tnext\t0", "BOTTOM '' is not a number"},
        {"1\t0.5\t0\t0.5\t1\tnext\t0", "the area is empty"},
        {"1\t0\t0.6\t1\t0.4\tnext\t0", "the area is empty"},
        {area + "Next\t0", "unknown KIND 'Next' (address, slide, next, previous, first, last)"},
        {area + "url\thttps%3A%2F%2Fexample.org", "unknown KIND 'url'"},
        {area + "slide\t0", "TARGET '0' is not a slide number"},
        {area + "slide\ttwo", "TARGET 'two' is not a slide number"},
        {area + "slide\t", "TARGET '' is not a slide number"},
        // Only web and mail addresses: never a script or a file.
        {area + "address\tjavascript%3Aalert%281%29", "'javascript:alert(1)' is not an http, https or mailto address"},
        {area + "address\tJavaScript%3Ahttps%3A%2F%2Fx", "'JavaScript:https://x' is not an http"},
        {area + "address\tfile%3A%2F%2F%2Fetc%2Fpasswd", "'file:///etc/passwd' is not an http, https or mailto"},
        {area + "address\tdata%3Atext%2Fhtml%2C%3Cb%3E", "'data:text/html,<b>' is not an http"},
        {area + "address\tftp%3A%2F%2Fexample.org", "is not an http, https or mailto address"},
        {area + "address\t%2F%2Fexample.org", "'//example.org' is not an http"},
        {area + "address\tslides%2Fnext.html", "'slides/next.html' is not an http"},
        {area + "address\thttp%3Aexample.org", "'http:example.org' is not an http"},
        {area + "address\t%20https%3A%2F%2Fexample.org", "' https://example.org' is not an http"},
        {area + "address\thttps%3A%2F%2F", "'https://' has nothing after its scheme"},
        {area + "address\tmailto%3A", "'mailto:' has nothing after its scheme"},
        // What a browser would read otherwise than it was checked.
        {area + "address\tjava%09script%3Aalert%281%29", "the address holds a control character"},
        {area + "address\thttps%3A%2F%2Fexample.org%00javascript", "control character"},
        {area + "address\thttps%3A%2F%2Fexample.org%0A", "control character"},
        {area + "address\thttps%3A%2F%2Fexample.org%7F", "control character"},
        // Not encoded as the program encodes it.
        {area + "address\thttps://example.org", "the address is not percent-encoded (':' at byte 6)"},
        {area + "address\thttps%3A%2F%2Fexample.org%2", "a '%' without two hex digits after it (at byte 26)"},
        {area + "address\thttps%3A%2F%2Fexample.org%G1", "a '%' without two hex digits"},
        {area + "address\t", "no address"},
        {area + "address\thttps%3A%2F%2F" + std::string(8200, 'a'), "the address is longer than 8192 bytes"},
    };
    for (const auto& c : cases) {
        SlideLink link;
        std::string error;
        EXPECT_FALSE(swfenc::ParseLinkLine(c.line, link, error)) << c.line;
        EXPECT_NE(error.find(c.words), std::string::npos) << c.line << ": " << error;
    }
}

// A file: blank lines (and CRLF ends) skipped, each link with its line; a
// fault names the file and the line; a file without links has none.
TEST(LinkFile, ReadsAFile) {
    enctest::TempDir dir;
    const std::string text =
        "\n1\t0\t0\t0.5\t0.5\tnext\t0\r\n  \n\t\n2\t0.5\t0.5\t1\t1\taddress\thttps%3A%2F%2Fexample.org\n";
    enctest::WriteBytes(dir / "links.txt", std::vector<uint8_t>(text.begin(), text.end()));
    std::vector<SlideLink> links;
    std::string error;
    ASSERT_TRUE(swfenc::ReadLinkFile(dir / "links.txt", links, error)) << error;
    auto first = Link(0, 0, 0, 0.5, 0.5, LinkKind::Next),
         second = Link(1, 0.5, 0.5, 1, 1, LinkKind::Address, "https://example.org");
    first.line = 2;
    second.line = 5;
    EXPECT_EQ(links, (std::vector<SlideLink>{first, second}));

    for (const std::string empty : {"", "\n\n", " \r\n"}) {
        enctest::WriteBytes(dir / "empty.txt", std::vector<uint8_t>(empty.begin(), empty.end()));
        links.clear();
        EXPECT_TRUE(swfenc::ReadLinkFile(dir / "empty.txt", links, error)) << error;
        EXPECT_TRUE(links.empty());
    }

    const std::string bad = "1\t0\t0\t1\t1\tnext\t0\n\n1\t0\t0\t1\t1\taddress\tfile%3A%2F%2F%2Fetc\n";
    enctest::WriteBytes(dir / "bad.txt", std::vector<uint8_t>(bad.begin(), bad.end()));
    EXPECT_FALSE(swfenc::ReadLinkFile(dir / "bad.txt", links, error));
    EXPECT_EQ(error, dir / "bad.txt" + ": line 3: 'file:///etc' is not an http, https or mailto address");
    EXPECT_FALSE(swfenc::ReadLinkFile(dir / "none.txt", links, error));
    EXPECT_EQ(error.rfind(dir / "none.txt" + ": cannot read: ", 0), 0u) << error;
}

using swfenc::CommandAction;
using Args = std::vector<std::string>;

// --links FILE on the command line: the links for the encoder; every fault
// names the file and the line, and ends the program as a wrong slide time does.
TEST(CommandLine, ReadsLinks) {
    enctest::TempDir dir;
    auto write = [&](const std::string& name, const std::string& text) {
        enctest::WriteBytes(dir / name, std::vector<uint8_t>(text.begin(), text.end()));
        return dir / name;
    };
    const std::string good = write("good.txt", "2\t0\t0\t1\t1\tslide\t3\n1\t0\t0\t1\t0.5\tprevious\t0\n");
    const std::string past = write("past.txt", "1\t0\t0\t1\t1\tnext\t0\n\n4\t0\t0\t1\t1\tnext\t0\n");
    const std::string pastTarget = write("target.txt", "1\t0\t0\t1\t1\tslide\t3\n2\t0\t0\t1\t1\tslide\t4\n");
    const std::string wrong = write("wrong.txt", "1\t0\t0\t1\t1\tnext\t0\n1\t0.2\t0\t0.1\t1\tnext\t0\n");
    std::string many;
    for (size_t k = 0; k <= swfenc::kMostLinksPerSlide; ++k) many += "2\t0\t0\t1\t1\tnext\t0\n";
    const std::string tooMany = write("many.txt", many);

    for (const Args& arguments : {Args{"--links", good, "-r", "1", "a", "b", "c", "-o", "m"},
                                  Args{"--manual", "a", "b", "c", "--links=" + good, "-o", "m"}}) {
        const auto line = swfenc::ParseCommandLine(arguments);
        ASSERT_EQ(line.action, CommandAction::Encode) << line.error;
        ASSERT_EQ(line.options.links.size(), 2u);
        EXPECT_EQ(line.options.links[0].kind, LinkKind::Slide);
        EXPECT_EQ(line.options.links[0].slide, 1u);
        EXPECT_EQ(line.options.links[0].targetSlide, 2u);
        EXPECT_EQ(line.options.links[1].kind, LinkKind::Previous);
        EXPECT_EQ(line.options.links[1].line, 2u);
    }
    EXPECT_TRUE(swfenc::ParseCommandLine({"-r", "1", "a", "-o", "m"}).options.links.empty());

    const struct {
        Args arguments;
        CommandAction action;
        std::string error;  // the whole message, or its start
    } cases[] = {
        {{"-r", "1", "a", "b", "c", "-o", "m", "--links", past},
         CommandAction::BadValue,
         past + ": line 3: SLIDE 4 is past the 3 images"},
        {{"-r", "1", "a", "b", "c", "-o", "m", "--links", pastTarget},
         CommandAction::BadValue,
         pastTarget + ": line 2: TARGET slide 4 is past the 3 images"},
        {{"-r", "1", "a", "-o", "m", "--links", good},
         CommandAction::BadValue,
         good + ": line 1: SLIDE 2 is past the 1 image"},
        {{"-r", "1", "a", "b", "-o", "m", "--links", wrong},
         CommandAction::BadValue,
         wrong + ": line 2: the area is empty"},
        {{"-r", "1", "a", "b", "-o", "m", "--links", tooMany},
         CommandAction::BadValue,
         tooMany + ": line 1001: slide 2 has more than 1000 links"},
        {{"-r", "1", "a", "-o", "m", "--links", dir / "none.txt"},
         CommandAction::BadValue,
         dir / "none.txt" + ": cannot read"},
        {{"-r", "1", "a", "-o", "m", "--links"}, CommandAction::UsageError, "option --links needs a value"},
        {{"-r", "1", "a", "b", "c", "-o", "m", "--links", good, "--links", good},
         CommandAction::UsageError,
         "links given twice"},
    };
    for (const auto& c : cases) {
        const auto line = swfenc::ParseCommandLine(c.arguments);
        EXPECT_EQ(line.action, c.action) << c.error;
        EXPECT_EQ(line.error.rfind(c.error, 0), 0u) << line.error;
    }
}

// The library refuses what the command line would, without a file to name.
TEST(LinkFile, TheEncoderChecksItsLinksToo) {
    std::vector<SlideLink> links{Link(0, 0, 0, 1, 1, LinkKind::Slide, {}, 1), Link(2, 0, 0, 1, 1, LinkKind::Next)};
    std::string error;
    EXPECT_TRUE(swfenc::CheckLinkSlides(links, 3, error)) << error;
    EXPECT_FALSE(swfenc::CheckLinkSlides(links, 2, error));
    EXPECT_EQ(error, "a link on slide 3: SLIDE 3 is past the 2 images");
    links[1].line = 7;
    EXPECT_FALSE(swfenc::CheckLinkSlides(links, 1, error));
    EXPECT_EQ(error, "a link on slide 1: TARGET slide 2 is past the 1 image");
}

}  // namespace
