#include "command_line.h"

#include <charconv>
#include <cmath>

namespace swfenc {

namespace {

bool ParseWhole(const std::string& text, int& value)
{
    const char* end = text.data() + text.size();
    auto [stop, error] = std::from_chars(text.data(), end, value);
    return error == std::errc() && stop == end && !text.empty();
}

}  // namespace

bool ParseRate(const std::string& text, double& rate)
{
    const char* end = text.data() + text.size();
    auto [stop, error] = std::from_chars(text.data(), end, rate, std::chars_format::general);
    return error == std::errc() && stop == end && !text.empty() && std::isfinite(rate);
}

std::string UsageText()
{
    return "Usage: jpeg2swf -r RATE IMAGE... -o OUTPUT [-q QUALITY] [-X WIDTH] [-Y HEIGHT] [-z] [-l]\n"
           "  or:  jpeg2swf -h | --help | -V | --version\n"
           "Turns JPEG images into an SWF slideshow, one slide per image in the order given.\n"
           "  -r RATE     slides per second (0.2 = every slide stays 5 seconds)\n"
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
           "Exit status: 0 done, 1 bad input (image, value, output folder) or failure,\n"
           "2 wrong or incomplete option.\n";
}

CommandLine ParseCommandLine(const std::vector<std::string>& arguments)
{
    CommandLine line;
    bool haveRate = false, haveOutput = false, optionsEnded = false;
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
        if (argument.rfind("--", 0) == 0)
            return usageError("unknown option " + argument);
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
    if (line.action != CommandAction::Encode)
        return line;
    // A command without its rate, its output or any image is incomplete:
    // wrong usage, like an option without its value.
    if (!haveRate)
        return usageError("no RATE given (-r RATE)");
    if (!haveOutput || line.output.empty())
        return usageError("no OUTPUT given (-o OUTPUT)");
    if (line.images.empty())
        return usageError("no images given");
    return line;
}

}  // namespace swfenc
