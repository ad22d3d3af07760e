// jpeg2swf's command line: -r RATE IMAGE... -o OUTPUT, options in any order.
#pragma once

#include <string>
#include <vector>

#include "slideshow.h"

namespace swfenc {

enum class CommandAction {
    Encode,
    ShowHelp,
    ShowVersion,
    UsageError,  // a wrong or incomplete option: print the usage, exit 2
    BadValue,    // an option's value or a required input is wrong: exit 1
};

struct CommandLine {
    CommandAction action = CommandAction::Encode;
    EncodeOptions options;
    std::vector<std::string> images;
    std::string output;
    std::string error;
};

CommandLine ParseCommandLine(const std::vector<std::string>& arguments);  // without the program name

// Parses a decimal number the same way in every locale ("0.33", "2", "1e-2").
bool ParseRate(const std::string& text, double& rate);

std::string UsageText();

}  // namespace swfenc
