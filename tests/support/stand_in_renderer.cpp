// A stand-in for orvellis-renderer, for the tests of what its owner does
// with a renderer (rendering/renderer_protocol.md): supervising it (a crash,
// a hang, one worn out, work sent ahead) takes no LibreOffice, only a
// process that answers as the renderer does. Started as the owner starts
// the renderer, it says ready and, for a presentation whose first line is
// "pages N", draws N slides of one grey each, as wide as asked (320 pixels
// for the page's size), 16:9; "pages N wait MS" takes MS milliseconds over
// it first, time for a test to crash or stop it meanwhile; "pages N each MS"
// takes MS milliseconds over every slide, as a large deck's drawing goes
// slide by slide; "pages N rewrite
// PATH" first replaces the file PATH with "pages N+1", as a user saving the
// deck again while it is drawn would; anything else is no presentation. It
// ends when the request pipe closes.
//
// With ORVELLIS_STAND_IN_VERSION set it is a renderer built elsewhere: it
// says ready in that version ("none": the bare ready of the renderers from
// before there were versions) and turns down every request.
//
// The owner's slower way starts LibreOffice through the same program:
//   stand-in-renderer --confined PROFILE WORK PROGRAM [ARGUMENT...]
// becomes PROGRAM, shutting nothing in (the real renderer's confinement is
// tested on the real renderer).

#include "rendering/renderer_protocol.h"

#include <QByteArray>
#include <QColor>
#include <QFile>
#include <QImage>
#include <QString>

#include <csignal>
#include <cstdio>
#include <cstring>

#include <unistd.h>

namespace {

orvellis::RendererAnswer Draw(const orvellis::RendererRequest& request) {
    using namespace orvellis;
    QFile source(QFile::decodeName(request.source));
    if (!source.open(QIODevice::ReadOnly))
        return RendererFailure{RendererFailureKind::kMissing, QStringLiteral("The stand-in cannot read its copy.")};
    const QList<QByteArray> words = source.readLine().simplified().split(' ');
    const int slides = (words.size() == 2 || words.size() == 4) && words[0] == "pages" ? words[1].toInt() : 0;
    if (words.size() == 4 && words[2] == "wait") ::usleep(static_cast<useconds_t>(words[3].toInt()) * 1000);
    if (words.size() == 4 && words[2] == "rewrite") {
        QFile saved(QFile::decodeName(words[3]));
        if (!saved.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            saved.write("pages " + QByteArray::number(slides + 1) + '\n') < 0)
            return RendererFailure{RendererFailureKind::kOther,
                                   QStringLiteral("The stand-in cannot rewrite the deck.")};
    }
    if (slides < 1)
        return RendererFailure{RendererFailureKind::kNotPresentation,
                               QStringLiteral("No presentation for the stand-in.")};
    const int width = request.width > 0 ? request.width : 320;
    QImage slide(width, width * 9 / 16, QImage::Format_RGB32);
    for (int k = 1; k <= slides; ++k) {
        if (words.size() == 4 && words[2] == "each") ::usleep(static_cast<useconds_t>(words[3].toInt()) * 1000);
        slide.fill(QColor::fromHsv(k * 40 % 360, 0, 100 + k * 10 % 150));
        if (!slide.save(QFile::decodeName(request.folder) + QStringLiteral("/Slide%1.jpg").arg(k), "JPEG", 90))
            return RendererFailure{RendererFailureKind::kOther,
                                   QStringLiteral("The stand-in cannot write its slides.")};
    }
    return RendererDrawn{slides};
}

}  // namespace

int main(int argc, char** argv) {
    using namespace orvellis;
    if (argc > 4 && std::strcmp(argv[1], "--confined") == 0) {
        ::execv(argv[4], argv + 4);
        std::perror(argv[4]);
        return 127;
    }
    std::signal(SIGPIPE, SIG_IGN);
    if (!qEnvironmentVariableIsSet("ORVELLIS_STAND_IN_VERSION")) {
        if (!WriteRendererMessage(kRendererAnswerFd, EncodeRendererAnswer(RendererReady{kRendererProtocolVersion})))
            return 0;
        RendererMessageReader requests;
        while (const auto message = ReadRendererMessage(kRendererRequestFd, requests)) {
            const auto request = DecodeRendererRequest(*message);
            if (!request) return 1;
            if (!WriteRendererMessage(kRendererAnswerFd, EncodeRendererAnswer(Draw(*request)))) break;
        }
        return 0;
    }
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
