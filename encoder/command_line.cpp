#include "command_line.h"

#include "text_file.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>

#include "links.h"
#include "timing_plan.h"

namespace swfenc {

namespace {

bool ParseWhole(const std::string& text, int& value) {
    const char* end = text.data() + text.size();
    auto [stop, error] = std::from_chars(text.data(), end, value);
    return error == std::errc() && stop == end && !text.empty();
}

std::string Trimmed(const std::string& text) {
    const size_t begin = text.find_first_not_of(" \t\r");
    if (begin == std::string::npos) return {};
    return text.substr(begin, text.find_last_not_of(" \t\r") + 1 - begin);
}

// One slide's time; error says what is wrong with it.
bool ParseSlideTime(const std::string& text, double& seconds, std::string& error) {
    if (!ParseRate(text, seconds)) {
        error = "'" + text + "' is not a number of seconds";
        return false;
    }
    if (!(seconds >= kShortestSlide && seconds <= kLongestSlide)) {
        error = "'" + text + "' is outside 0.01 to 600 seconds";
        return false;
    }
    return true;
}

// --durations 2,5,3.5
bool ParseTimeList(const std::string& list, std::vector<double>& times, std::string& error) {
    size_t at = 0;
    for (size_t item = 1;; ++item) {
        const size_t comma = list.find(',', at);
        double seconds = 0;
        if (!ParseSlideTime(Trimmed(list.substr(at, comma - at)), seconds, error)) {
            error = "--durations: time " + std::to_string(item) + ": " + error;
            return false;
        }
        times.push_back(seconds);
        if (comma == std::string::npos) return true;
        at = comma + 1;
    }
}

// --durations-file FILE: one time a line; blank lines do not count.
bool ReadTimeFile(const std::string& path, std::vector<double>& times, std::string& error) {
    const bool read = ReadListLines(path, error, [&](const std::string& line, size_t, std::string& lineError) {
        double seconds = 0;
        if (!ParseSlideTime(Trimmed(line), seconds, lineError)) return false;
        times.push_back(seconds);
        return true;
    });
    if (!read) return false;
    if (times.empty()) {
        error = path + ": no slide times in it";
        return false;
    }
    return true;
}

// One entry of --transitions or --transitions-file; error names it.
bool ParseTransitionEntry(const std::string& text, std::vector<Transition>& transitions, std::string& error) {
    Transition transition;
    if (!ParseTransition(text, transition, error)) {
        error = "'" + text + "': " + error;
        return false;
    }
    transitions.push_back(transition);
    return true;
}

// --transitions cut,fade,push-left/0.5
bool ParseTransitionList(const std::string& list, std::vector<Transition>& transitions, std::string& error) {
    size_t at = 0;
    for (size_t item = 1;; ++item) {
        const size_t comma = list.find(',', at);
        if (!ParseTransitionEntry(Trimmed(list.substr(at, comma - at)), transitions, error)) {
            error = "--transitions: entry " + std::to_string(item) + " " + error;
            return false;
        }
        if (comma == std::string::npos) return true;
        at = comma + 1;
    }
}

// --transitions-file FILE: one entry a line; blank lines do not count.
bool ReadTransitionFile(const std::string& path, std::vector<Transition>& transitions, std::string& error) {
    const bool read = ReadListLines(path, error, [&](const std::string& line, size_t, std::string& lineError) {
        return ParseTransitionEntry(Trimmed(line), transitions, lineError);
    });
    if (!read) return false;
    if (transitions.empty()) {
        error = path + ": no transitions in it";
        return false;
    }
    return true;
}

}  // namespace

bool ParseRate(const std::string& text, double& rate) {
    const char* end = text.data() + text.size();
    auto [stop, error] = std::from_chars(text.data(), end, rate, std::chars_format::general);
    return error == std::errc() && stop == end && !text.empty() && std::isfinite(rate);
}

std::string UsageText() {
    // Laid out for help2man too, which makes the manual page of it: the
    // usage lines, each whole on one line, up to the blank line are the
    // synopsis; an option's text begins on the option's line, at least two
    // spaces after it, and goes on in line with its beginning.
    return "Usage: jpeg2swf -r RATE IMAGE... -o OUTPUT [-q QUALITY] [-X WIDTH] [-Y HEIGHT] [-z] [-l] "
           "[--transitions LIST] [--links FILE] [--steer | --manual] [--metadata XML]\n"
           "  or:  jpeg2swf --durations SECONDS,... IMAGE... -o OUTPUT [options]\n"
           "  or:  jpeg2swf --durations-file FILE IMAGE... -o OUTPUT [options]\n"
           "  or:  jpeg2swf --manual IMAGE... -o OUTPUT [options]\n"
           "  or:  jpeg2swf -h | --help | -V | --version\n"
           "\n"
           "Turns JPEG images into an SWF slideshow, one slide per image in the order given.\n"
           "\n"
           "  -r RATE     slides per second (0.2 = every slide stays 5 seconds)\n"
           "  --durations SECONDS,...  each slide's own time instead of -r, one per\n"
           "                           image in their order, each 0.01 to 600\n"
           "                           seconds (2,5,3.5)\n"
           "  --durations-file FILE  the same from a file: one time a line, blank\n"
           "                         lines skipped\n"
           "  --transitions LIST  how each slide comes in, one entry per image in\n"
           "                      their order, comma-separated: KIND[-DIR][/SECONDS].\n"
           "                      KIND is cut, fade (the old slide fades into the\n"
           "                      new one), fadeblack (the old one fades to black,\n"
           "                      then the new one in), push (the new slide pushes\n"
           "                      the old one out), wipe (an edge sweeps the new one\n"
           "                      in), cover (it slides in over the old one),\n"
           "                      uncover (the old one slides away off it), split or\n"
           "                      crossfade (the same as fade). DIR is where the\n"
           "                      motion goes for push, wipe, cover and uncover: left\n"
           "                      (the default: in from the right edge), right, up\n"
           "                      or down; for split hout (the default: the new\n"
           "                      slide opens from a horizontal line in the middle),\n"
           "                      hin (it closes in from the top and bottom edges),\n"
           "                      vout or vin (the same, vertically). SECONDS is how\n"
           "                      long it runs, 0 to 60 (default 0.7; 0 is a cut).\n"
           "                      The first entry is not used: the first slide comes\n"
           "                      in as the movie starts. A slide's time includes\n"
           "                      its transition, which lasts at most the slide's\n"
           "                      time; a movie with transitions plays at 24 frames\n"
           "                      a second or more (cut,fade,push-up/0.5,split-vin/1)\n"
           "  --transitions-file FILE  the same from a file: one entry a line, blank\n"
           "                           lines skipped\n"
           "  --links FILE  links on the slides, from a file: one a line, fields\n"
           "                separated by tabs: SLIDE LEFT TOP RIGHT BOTTOM KIND TARGET.\n"
           "                SLIDE is the slide it is on (from 1); LEFT, TOP, RIGHT and\n"
           "                BOTTOM its area, as parts (0 to 1) of the slide's width and\n"
           "                height from its top-left corner; KIND is address (TARGET a\n"
           "                percent-encoded http, https or mailto address, opened in a\n"
           "                new window), slide (TARGET the slide to go to, from 1),\n"
           "                next, previous, first or last (TARGET not used, e.g. 0).\n"
           "                A click on a link follows it, as the keys of --steer go to\n"
           "                a slide; the pointer is a hand over it. Blank lines skipped\n"
           "  --steer     the viewer steers the movie: Right, Down, Page Down, Space, Enter\n"
           "              and a click go to the next slide, Left, Up, Page Up and Backspace\n"
           "              to the previous one, Home and End to the first and the last;\n"
           "              the movie then plays on from there. Each slide's first frame is\n"
           "              labelled slide1, slide2, ... for pages that go to a slide\n"
           "  --manual    as --steer, but every slide waits for the viewer (after its\n"
           "              transition); -r and --durations are then not needed\n"
           "  --metadata XML  carry this description of the movie (UTF-8 XML) in its\n"
           "                  Metadata tag, for tools that read movies; players ignore it\n"
           "  -o OUTPUT   the movie to write; replaced only once the new one is complete\n"
           "  -q QUALITY  re-encode every image at this JPEG quality (1-100); otherwise\n"
           "              baseline JPEGs are kept as they are and others re-encoded at 90\n"
           "  -X WIDTH    stage width in pixels; wider images are scaled down to fit\n"
           "  -Y HEIGHT   stage height in pixels; higher images are scaled down to fit\n"
           "  -z          compress the movie with zlib\n"
           "  -l          loop back to the first slide instead of stopping on the last\n"
           "  -h, --help  show this help\n"
           "  -V          show the version (also --version)\n"
           "  --          everything after it is an image\n"
           "\n"
           "Exit status: 0 done, 1 bad input (image, value, output folder) or failure,\n"
           "2 wrong or incomplete option.\n";
}

CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
    CommandLine line;
    bool haveRate = false, haveOutput = false, optionsEnded = false;
    std::string timesOption;        // the option that gave the slides' own times
    std::string transitionsOption;  // the option that gave the transitions
    std::string linksFile;          // the file --links gave
    auto usageError = [&](std::string error) {
        line.action = CommandAction::UsageError;
        line.error = std::move(error);
        return line;
    };
    auto badValue = [&](std::string error) {
        line.action = CommandAction::BadValue;
        line.error = std::move(error);
        return line;
    };

    // The value of the long option `name` at argument i: after its "=", or
    // the next argument (then taken); false when there is none.
    auto valueOf = [&](const std::string& name, size_t& i, std::string& value) {
        if (name.size() < arguments[i].size()) {
            value = arguments[i].substr(name.size() + 1);
            return true;
        }
        if (i + 1 >= arguments.size()) return false;
        value = arguments[++i];
        return true;
    };

    // A list given once, in the option's value (NAME VALUE) or in a file
    // (NAME-file FILE): false, with the error in `line`, when it cannot be
    // had. `given` remembers which of the two gave it.
    using ListReader = std::function<bool(const std::string& value, std::string& error)>;
    auto readList = [&](const std::string& name, size_t& i, std::string& given, const std::string& what,
                        const ListReader& parse, const ListReader& read) {
        std::string value;
        if (!valueOf(name, i, value)) {
            usageError("option " + name + " needs a value");
            return false;
        }
        if (!given.empty()) {
            usageError(what + " given twice (" + given + " and " + name + ")");
            return false;
        }
        given = name;
        const bool file = name.size() > 5 && name.compare(name.size() - 5, 5, "-file") == 0;
        std::string error;
        if (!(file ? read(value, error) : parse(value, error))) {
            badValue(error);
            return false;
        }
        return true;
    };

    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
            line.images.push_back(argument);
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        // The long forms every command-line user tries first.
        if (argument == "--help" || argument == "--version") {
            if (line.action == CommandAction::Encode)
                line.action = argument == "--help" ? CommandAction::ShowHelp : CommandAction::ShowVersion;
            continue;
        }
        if (argument == "--steer" || argument == "--manual") {
            line.options.steer = true;
            line.options.manual = line.options.manual || argument == "--manual";
            continue;
        }
        const std::string name = argument.substr(0, argument.find('='));
        if (name == "--metadata") {
            if (!valueOf(name, i, line.options.metadata)) return usageError("option --metadata needs a value");
            // A STRING ends at its first NUL; a NUL inside would cut it.
            if (line.options.metadata.find('\0') != std::string::npos)
                return badValue("--metadata: the text holds a NUL byte");
            continue;
        }
        if (name == "--durations" || name == "--durations-file") {
            std::vector<double>& times = line.options.slideSeconds;
            if (!readList(
                    name, i, timesOption, "slide times",
                    [&](const std::string& value, std::string& error) { return ParseTimeList(value, times, error); },
                    [&](const std::string& value, std::string& error) { return ReadTimeFile(value, times, error); }))
                return line;
            continue;
        }
        if (name == "--links") {
            std::string value;
            if (!valueOf(name, i, value)) return usageError("option --links needs a value");
            if (!linksFile.empty())
                return usageError("links given twice (--links " + linksFile + " and " + value + ")");
            linksFile = value;  // not empty past here: an empty name cannot be read
            std::string error;
            if (!ReadLinkFile(value, line.options.links, error)) return badValue(error);
            continue;
        }
        if (name == "--transitions" || name == "--transitions-file") {
            std::vector<Transition>& transitions = line.options.transitions;
            if (!readList(
                    name, i, transitionsOption, "transitions",
                    [&](const std::string& value, std::string& error) {
                        return ParseTransitionList(value, transitions, error);
                    },
                    [&](const std::string& value, std::string& error) {
                        return ReadTransitionFile(value, transitions, error);
                    }))
                return line;
            continue;
        }
        if (argument.rfind("--", 0) == 0) return usageError("unknown option " + argument);
        // Flags may be grouped (-zl); an option with a value takes the rest of
        // the argument (-r0.2) or else the next argument (-r 0.2).
        for (size_t at = 1; at < argument.size(); ++at) {
            const char option = argument[at];
            if (option == 'z' || option == 'l' || option == 'h' || option == 'V') {
                if (option == 'z')
                    line.options.compressed = true;
                else if (option == 'l')
                    line.options.loop = true;
                else if (line.action == CommandAction::Encode)
                    line.action = option == 'h' ? CommandAction::ShowHelp : CommandAction::ShowVersion;
                continue;
            }
            if (option != 'r' && option != 'o' && option != 'q' && option != 'X' && option != 'Y')
                return usageError(std::string("unknown option -") + option);
            std::string value;
            if (at + 1 < argument.size()) {
                value = argument.substr(at + 1);
            } else if (i + 1 < arguments.size()) {
                value = arguments[++i];
            } else {
                return usageError(std::string("option -") + option + " needs a value");
            }
            at = argument.size();

            int whole = 0;
            switch (option) {
                case 'r':
                    if (!ParseRate(value, line.options.slidesPerSecond))
                        return badValue("RATE '" + value + "' is not a number");
                    if (!(line.options.slidesPerSecond > 0))
                        return badValue("RATE must be more than 0 slides per second, not " + value);
                    haveRate = true;
                    break;
                case 'o':
                    line.output = value;
                    haveOutput = true;
                    break;
                case 'q':
                    if (!ParseWhole(value, whole) || whole < 1 || whole > 100)
                        return badValue("QUALITY must be a whole number from 1 to 100, not '" + value + "'");
                    line.options.quality = whole;
                    break;
                default:  // X, Y
                    if (!ParseWhole(value, whole) || whole < 1 || whole > kMaxStageSide)
                        return badValue(std::string(option == 'X' ? "WIDTH" : "HEIGHT") +
                                        " must be a whole number of pixels from 1 to " + std::to_string(kMaxStageSide) +
                                        ", not '" + value + "'");
                    (option == 'X' ? line.options.stageWidth : line.options.stageHeight) = whole;
                    break;
            }
        }
    }
    if (line.action != CommandAction::Encode) return line;
    // A command without its rate, its output or any image is incomplete:
    // wrong usage, like an option without its value.
    if (haveRate && !timesOption.empty())
        return usageError("-r and " + timesOption + " both time the slides; give one of them");
    if (!haveRate && timesOption.empty() && !line.options.manual)
        return usageError("no RATE given (-r RATE, or --durations, or --manual)");
    if (!haveOutput || line.output.empty()) return usageError("no OUTPUT given (-o OUTPUT)");
    if (line.images.empty()) return usageError("no images given");
    if (!timesOption.empty() && line.options.slideSeconds.size() != line.images.size())
        return badValue(timesOption + " gives " + std::to_string(line.options.slideSeconds.size()) +
                        " slide times for " + std::to_string(line.images.size()) +
                        (line.images.size() == 1 ? " image" : " images") + "; give one time per image");
    if (!transitionsOption.empty() && line.options.transitions.size() != line.images.size()) {
        const size_t count = line.options.transitions.size();
        return badValue(transitionsOption + " gives " + std::to_string(count) +
                        (count == 1 ? " transition for " : " transitions for ") + std::to_string(line.images.size()) +
                        (line.images.size() == 1 ? " image" : " images") + "; give one per image");
    }
    std::string error;
    if (!CheckLinkSlides(line.options.links, line.images.size(), error)) return badValue(linksFile + ": " + error);
    return line;
}

}  // namespace swfenc
