// Clickable areas of the slides, as --links reads them: one link a line,
// fields separated by tabs,
//   SLIDE LEFT TOP RIGHT BOTTOM KIND TARGET
// SLIDE the slide it is on (from 1); LEFT..BOTTOM the area as parts (0..1)
// of the slide's width and height from its top-left corner; KIND address
// (TARGET a percent-encoded http, https or mailto address), slide (TARGET
// the slide to go to, from 1), next, previous, first or last (TARGET not
// used).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace swfenc {

enum class LinkKind { Address, Slide, Next, Previous, First, Last };

struct SlideLink {
    uint32_t slide = 0;  // from 0
    double left = 0, top = 0, right = 1, bottom = 1;
    LinkKind kind = LinkKind::Next;
    std::string address;       // Address: decoded, ready for the player
    uint32_t targetSlide = 0;  // Slide: from 0
    size_t line = 0;           // where it came from, for messages; 0: not from a file
    bool operator==(const SlideLink&) const = default;
};

// The most links one slide may carry: each takes a depth of its own above
// the slide, and players keep timeline depths below 16,384.
constexpr size_t kMostLinksPerSlide = 1000;

// The longest address a link may open, in bytes: the player's action that
// opens it holds at most 64 KiB, and browsers take far less.
constexpr size_t kLongestLinkAddress = 8192;

// One line of the file (without its line end); error says what is wrong.
bool ParseLinkLine(const std::string& line, SlideLink& link, std::string& error);

// The whole file; blank lines are skipped, and an empty file has no links.
// error names the file and the line.
bool ReadLinkFile(const std::string& path, std::vector<SlideLink>& links, std::string& error);

// Whether every link is on one of slideCount slides and goes to one, and no
// slide has too many; error names the link's line.
bool CheckLinkSlides(const std::vector<SlideLink>& links, size_t slideCount, std::string& error);

// The address an address link's TARGET stands for, or why none: the
// percent-encoding undone (every byte but A-Z a-z 0-9 - . _ ~ comes as
// %XX), and only a web (http, https) or mail (mailto) address taken.
bool DecodeLinkAddress(const std::string& target, std::string& address, std::string& error);

}  // namespace swfenc
