// orvellis-renderer: one LibreOfficeKit, kept running by its owner (the
// window or one lane of orvellis-convert), that turns presentations into
// slide images on request. It reads requests on descriptor 3 and answers on
// descriptor 4 (see platform/renderer_protocol.h); LibreOffice's own chatter
// stays on the standard streams. It ends when its owner closes the request
// pipe, and with its owner when that is killed outright.
//
//   orvellis-renderer PARENT_PID [--warm-up]
//
// With --warm-up it opens a small presentation of its own in each common
// format before it says it is ready, so that the first presentation asked
// for does not pay for LibreOffice loading its fonts and filters.

#include "platform/error.h"
#include "platform/libreoffice_settings.h"
#include "platform/network_isolation.h"
#include "platform/presentation.h"
#include "platform/presentation_libreoffice.h"
#include "platform/renderer_protocol.h"
#include "platform/stop_signals.h"
#include "renderer/lok_session.h"

#include <QFileInfo>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

namespace {

constexpr int kRequests = 3;
constexpr int kAnswers = 4;

}  // namespace

int main(int argc, char** argv) {
    using namespace orvellis;
    if (argc != 2 && !(argc == 3 && std::strcmp(argv[2], "--warm-up") == 0)) return 2;
    const bool warmUp = argc == 3;
    // A renderer never outlives the program it works for. LibreOffice
    // handles SIGTERM in its own way, so it is told by SIGKILL.
    if (!DieWithParent(std::atoi(argv[1]), SIGKILL)) return 1;
    std::signal(SIGPIPE, SIG_IGN);
    // A presentation may name a web address, or make LibreOffice look for
    // a printer: the renderer reaches no network at all. Where the system
    // does not allow that, LibreOffice's own setting that links are not
    // followed still holds.
    if (!LeaveNetworks()) std::fputs("orvellis-renderer: could not leave the network; links stay unfollowed\n", stderr);

    std::unique_ptr<LokSession> session;
    std::unique_ptr<LibreOfficeProfile> profile;
    try {
        const QString soffice = FindSofficeProgram();
        if (soffice.isEmpty()) throw PlatformError(kErrAutomation, QStringLiteral("LibreOffice is not installed."));
        const QString programFolder = QFileInfo(QFileInfo(soffice).canonicalFilePath()).absolutePath();
        profile = LibreOfficeProfile::Lease();
        WriteProfileSettings(profile->folder());
        session = std::make_unique<LokSession>(programFolder, profile->folder());
    } catch (const PlatformError& error) {
        WriteRendererMessage(kAnswers, {"fail", "start", error.description().toUtf8()});
        return 1;
    }
    // Its own temporary folder (TMPDIR, given by its owner) takes the
    // warm-up deck.
    if (warmUp) session->WarmUp(qEnvironmentVariable("TMPDIR", QStringLiteral("/tmp")));
    if (!WriteRendererMessage(kAnswers, {"ready"})) return 0;

    RendererMessageReader requests;
    bool refused = false;
    while (const auto request = ReadRendererMessage(kRequests, requests, &refused)) {
        RendererMessage answer;
        bool widthRead = false;
        const int width = request->size() == 4 ? request->at(3).toInt(&widthRead) : 0;
        if (std::exchange(refused, false))
            answer = {"fail", "other",
                      QStringLiteral("The renderer was sent a request larger than %1 bytes and refused it.")
                          .arg(kMaxRendererMessageBytes)
                          .toUtf8()};
        else if (widthRead && width >= 0 && request->at(0) == "open")
            answer = session->Convert(request->at(1), request->at(2), width);
        else
            answer = {"fail", "other", "The renderer was asked something it does not know."};
        if (!WriteRendererMessage(kAnswers, answer)) break;
    }
    // LibreOfficeKit does not shut down cleanly from here in every version;
    // the profile and the process go at once.
    session.release();
    profile.reset();
    std::_Exit(0);
}
