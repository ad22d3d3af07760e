// A stand-in for orvellis-renderer built elsewhere, for the tests of what
// its owner does with a renderer that speaks another version of their
// messages (platform/renderer_protocol.md). Started as the owner starts
// the renderer, it says ready in the version ORVELLIS_STAND_IN_VERSION
// names ("none": the bare ready of the renderers from before there were
// versions), turns down every request it gets, and ends when the request
// pipe closes.
//
// The owner's slower way starts LibreOffice through the same program:
//   stand-in-renderer --confined PROFILE WORK PROGRAM [ARGUMENT...]
// becomes PROGRAM, shutting nothing in (the real renderer's confinement is
// tested on the real renderer).

#include "platform/renderer_protocol.h"

#include <QByteArray>
#include <QString>

#include <csignal>
#include <cstdio>
#include <cstring>

#include <unistd.h>

int main(int argc, char** argv) {
    using namespace orvellis;
    if (argc > 4 && std::strcmp(argv[1], "--confined") == 0) {
        ::execv(argv[4], argv + 4);
        std::perror(argv[4]);
        return 127;
    }
    std::signal(SIGPIPE, SIG_IGN);
    const QByteArray version = qgetenv("ORVELLIS_STAND_IN_VERSION");
    // A renderer of before the version wrote this literally; that is what
    // is stood in for here.
    const RendererMessage ready =
        version == "none" ? RendererMessage{"ready"} : EncodeRendererAnswer(RendererReady{version.toInt()});
    if (!WriteRendererMessage(kRendererAnswerFd, ready)) return 0;
    RendererMessageReader requests;
    while (ReadRendererMessage(kRendererRequestFd, requests)) {
        const RendererFailure refusal{RendererFailureKind::kOther, QStringLiteral("This stand-in draws nothing.")};
        if (!WriteRendererMessage(kRendererAnswerFd, EncodeRendererAnswer(refusal))) break;
    }
    return 0;
}
