#include "links.h"

#include "text_file.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>

namespace swfenc {

namespace {

struct LinkKindName {
    const char* name;
    LinkKind kind;
};
constexpr LinkKindName kLinkKinds[] = {{"address", LinkKind::Address}, {"slide", LinkKind::Slide},
                                       {"next", LinkKind::Next},       {"previous", LinkKind::Previous},
                                       {"first", LinkKind::First},     {"last", LinkKind::Last}};

std::string TrimmedField(const std::string& text) {
    const size_t begin = text.find_first_not_of(' ');
    if (begin == std::string::npos) return {};
    return text.substr(begin, text.find_last_not_of(' ') + 1 - begin);
}

std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> fields;
    size_t at = 0;
    for (;;) {
        const size_t tab = line.find('\t', at);
        fields.push_back(TrimmedField(line.substr(at, tab - at)));
        if (tab == std::string::npos) return fields;
        at = tab + 1;
    }
}

// A slide number as the file counts them, from 1.
bool ParseSlideNumber(const std::string& name, const std::string& text, uint32_t& slide, std::string& error) {
    uint32_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, fault] = std::from_chars(text.data(), end, value);
    if (fault != std::errc() || stop != end || text.empty() || value == 0) {
        error = name + " '" + text + "' is not a slide number (1 or more)";
        return false;
    }
    slide = value - 1;
    return true;
}

// One side of the area: a part of the slide's width or height.
bool ParsePart(const std::string& name, const std::string& text, double& part, std::string& error) {
    const char* end = text.data() + text.size();
    const auto [stop, fault] = std::from_chars(text.data(), end, part, std::chars_format::general);
    if (fault != std::errc() || stop != end || text.empty() || !std::isfinite(part)) {
        error = name + " '" + text + "' is not a number";
        return false;
    }
    if (part < 0 || part > 1) {
        error = name + " '" + text + "' is outside 0 to 1";
        return false;
    }
    return true;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

bool Unreserved(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

// For messages: the start of a long address is enough to know it by.
std::string Shortened(const std::string& text) { return text.size() <= 60 ? text : text.substr(0, 57) + "..."; }

std::string LinkPlace(const SlideLink& link) {
    return link.line ? "line " + std::to_string(link.line) : "a link on slide " + std::to_string(link.slide + 1);
}

}  // namespace

bool DecodeLinkAddress(const std::string& target, std::string& address, std::string& error) {
    if (target.empty()) {
        error = "no address";
        return false;
    }
    std::string decoded;
    for (size_t at = 0; at < target.size(); ++at) {
        const char c = target[at];
        if (Unreserved(c)) {
            decoded.push_back(c);
            continue;
        }
        if (c != '%') {
            error = "the address is not percent-encoded ('" + std::string(1, c) + "' at byte " +
                    std::to_string(at + 1) + ")";
            return false;
        }
        const int high = at + 2 < target.size() ? HexDigit(target[at + 1]) : -1;
        const int low = high >= 0 ? HexDigit(target[at + 2]) : -1;
        if (low < 0) {
            error = "the address has a '%' without two hex digits after it (at byte " + std::to_string(at + 1) + ")";
            return false;
        }
        decoded.push_back(static_cast<char>(high * 16 + low));
        at += 2;
    }
    if (decoded.size() > kLongestLinkAddress) {
        error = "the address is longer than " + std::to_string(kLongestLinkAddress) + " bytes";
        return false;
    }
    // A NUL would end the player's string early, and browsers drop tabs and
    // line ends from addresses: what they open would not be what was checked.
    if (std::any_of(decoded.begin(), decoded.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; })) {
        error = "the address holds a control character";
        return false;
    }
    // Only what a browser opens as a page or a new mail; never a script or
    // a file on the viewer's machine. The scheme must open the address.
    std::string lower = decoded.substr(0, 8);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    size_t scheme = 0;
    for (const char* prefix : {"http://", "https://", "mailto:"})
        if (lower.rfind(prefix, 0) == 0) scheme = std::strlen(prefix);
    if (scheme == 0) {
        error = "'" + Shortened(decoded) + "' is not an http, https or mailto address";
        return false;
    }
    if (scheme == decoded.size()) {
        error = "'" + decoded + "' has nothing after its scheme";
        return false;
    }
    address = std::move(decoded);
    return true;
}

bool ParseLinkLine(const std::string& line, SlideLink& link, std::string& error) {
    const std::vector<std::string> fields = Fields(line);
    if (fields.size() != 7) {
        error = std::to_string(fields.size()) + (fields.size() == 1 ? " field" : " fields") +
                "; a link has 7, separated by tabs: SLIDE LEFT TOP RIGHT BOTTOM KIND TARGET";
        return false;
    }
    SlideLink parsed;
    if (!ParseSlideNumber("SLIDE", fields[0], parsed.slide, error) ||
        !ParsePart("LEFT", fields[1], parsed.left, error) || !ParsePart("TOP", fields[2], parsed.top, error) ||
        !ParsePart("RIGHT", fields[3], parsed.right, error) || !ParsePart("BOTTOM", fields[4], parsed.bottom, error))
        return false;
    if (!(parsed.right > parsed.left) || !(parsed.bottom > parsed.top)) {
        error = "the area is empty: RIGHT must be more than LEFT, and BOTTOM more than TOP";
        return false;
    }
    const LinkKindName* kind = std::find_if(std::begin(kLinkKinds), std::end(kLinkKinds),
                                            [&](const LinkKindName& entry) { return fields[5] == entry.name; });
    if (kind == std::end(kLinkKinds)) {
        error = "unknown KIND '" + fields[5] + "' (address, slide, next, previous, first, last)";
        return false;
    }
    parsed.kind = kind->kind;
    if (parsed.kind == LinkKind::Address && !DecodeLinkAddress(fields[6], parsed.address, error)) return false;
    if (parsed.kind == LinkKind::Slide && !ParseSlideNumber("TARGET", fields[6], parsed.targetSlide, error))
        return false;
    link = parsed;
    return true;
}

bool ReadLinkFile(const std::string& path, std::vector<SlideLink>& links, std::string& error) {
    return ReadListLines(path, error, [&](const std::string& line, size_t number, std::string& lineError) {
        SlideLink link;
        if (!ParseLinkLine(line, link, lineError)) return false;
        link.line = number;
        links.push_back(std::move(link));
        return true;
    });
}

bool CheckLinkSlides(const std::vector<SlideLink>& links, size_t slideCount, std::string& error) {
    const std::string images = std::to_string(slideCount) + (slideCount == 1 ? " image" : " images");
    std::map<uint32_t, size_t> perSlide;
    for (const SlideLink& link : links) {
        if (link.slide >= slideCount) {
            error = LinkPlace(link) + ": SLIDE " + std::to_string(link.slide + 1) + " is past the " + images;
            return false;
        }
        if (link.kind == LinkKind::Slide && link.targetSlide >= slideCount) {
            error =
                LinkPlace(link) + ": TARGET slide " + std::to_string(link.targetSlide + 1) + " is past the " + images;
            return false;
        }
        if (++perSlide[link.slide] > kMostLinksPerSlide) {
            error = LinkPlace(link) + ": slide " + std::to_string(link.slide + 1) + " has more than " +
                    std::to_string(kMostLinksPerSlide) + " links";
            return false;
        }
    }
    return true;
}

}  // namespace swfenc
