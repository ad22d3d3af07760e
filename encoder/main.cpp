// jpeg2swf: JPEG images in, SWF slideshow out.
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "command_line.h"
#include "movie_file.h"
#include "slideshow.h"

#ifndef JPEG2SWF_VERSION
#define JPEG2SWF_VERSION "unknown"
#endif

namespace {

extern "C" void RemoveMovieAndDie(int signal) {
    // Where the file system cannot make unnamed files, the movie is written
    // under a temporary name, and a killed run must not leave that behind.
    swfenc::RemovePendingMovieFile();
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

}  // namespace

int main(int argc, char** argv) {
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) std::signal(signal, RemoveMovieAndDie);

    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const swfenc::CommandLine line = swfenc::ParseCommandLine(arguments);
    switch (line.action) {
        case swfenc::CommandAction::ShowHelp:
            std::fputs(swfenc::UsageText().c_str(), stdout);
            return 0;
        case swfenc::CommandAction::ShowVersion:
            std::printf("jpeg2swf %s\n", JPEG2SWF_VERSION);
            return 0;
        case swfenc::CommandAction::UsageError:
            std::fprintf(stderr, "jpeg2swf: %s\n%s", line.error.c_str(), swfenc::UsageText().c_str());
            return 2;
        case swfenc::CommandAction::BadValue:
            std::fprintf(stderr, "jpeg2swf: %s\n", line.error.c_str());
            return 1;
        case swfenc::CommandAction::Encode:
            break;
    }
    const swfenc::EncodeResult result = swfenc::EncodeSlideshow(line.options, line.images, line.output);
    if (!result.ok) {
        std::fprintf(stderr, "jpeg2swf: %s\n", result.error.c_str());
        return 1;
    }
    // The movie is made; what it could not keep is said in the same form.
    if (!result.notice.empty()) std::fprintf(stderr, "jpeg2swf: %s\n", result.notice.c_str());
    return 0;
}
