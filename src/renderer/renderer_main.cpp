// orvellis-renderer: one LibreOfficeKit, kept running by its owner (the
// window or one lane of orvellis-convert), that turns presentations into
// slide images on request. It reads requests on descriptor 3 and answers on
// descriptor 4 (rendering/renderer_protocol.md); LibreOffice's own chatter
// stays on the standard streams. It ends when its owner closes the request
// pipe, and with its owner when that is killed outright.
//
//   orvellis-renderer PARENT_PID [--warm-up] [--links FOLDER] [--network]
//   orvellis-renderer --confined PROFILE WORK PROGRAM [ARGUMENT...]
//
// The second form shuts itself in as the renderer does (no network; the
// system's folders, the LibreOffice profile PROFILE and the folder WORK,
// where the presentation and its output are) and becomes PROGRAM: the
// one-soffice-per-presentation renderer starts LibreOffice through it.
//
// With --warm-up it opens a small presentation of its own in each common
// format before it says it is ready, so that the first presentation asked
// for does not pay for LibreOffice loading its fonts and filters.
//
// A presentation may come from anyone, so the renderer is shut in before
// LibreOffice starts: no network, and of the file system only what
// LibreOffice itself needs, its profile and the renderer's own temporary
// folder (TMPDIR), where the owner puts each presentation. Pictures linked
// to files are not followed. With --links FOLDER, links to files in FOLDER
// and below are followed and that folder may be read; with --network the
// renderer keeps the network, so links to addresses are followed too.
//
// A font a presentation names and the machine lacks is drawn in a free
// stand-in, never in a font of symbols, in both forms: the renderer's own
// fontconfig configuration (rendering/font_substitutes.h), in its own folder.

#include "platform/error.h"
#include "platform/filesystem.h"
#include "platform/network_isolation.h"
#include "platform/stop_signals.h"
#include "renderer/lok_session.h"
#include "renderer/renderer_confinement.h"
#include "renderer/slide_drawer.h"
#include "rendering/font_substitutes.h"
#include "rendering/libreoffice_profile.h"
#include "rendering/libreoffice_settings.h"
#include "rendering/presentation.h"
#include "rendering/renderer_protocol.h"

#include <QFileInfo>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>

#include <unistd.h>

namespace {

struct Arguments {
    int parent = 0;
    bool warmUp = false;
    QString linkFolder;
    bool network = false;
};

std::optional<Arguments> ParseArguments(int argc, char** argv) {
    if (argc < 2) return std::nullopt;
    Arguments arguments;
    arguments.parent = std::atoi(argv[1]);
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--warm-up") == 0) {
            arguments.warmUp = true;
        } else if (std::strcmp(argv[i], "--network") == 0) {
            arguments.network = true;
        } else if (std::strcmp(argv[i], "--links") == 0 && i + 1 < argc && argv[i + 1][0] == '/') {
            arguments.linkFolder = orvellis::PathFromNative(argv[++i]);
        } else {
            return std::nullopt;
        }
    }
    return arguments;
}

// The renderer's own folder, given by its owner as TMPDIR.
QString TemporaryFolder() {
    const QByteArray folder = qgetenv("TMPDIR");
    return folder.isEmpty() ? QStringLiteral("/tmp") : orvellis::PathFromNative(folder);
}

void Warn(const char* text) { std::fprintf(stderr, "orvellis-renderer: %s\n", text); }

// Where the system does not allow these, LibreOffice's own setting that
// links are not followed still holds; the owner's log says why.
void LeaveNetworksOrSay() {
    if (!orvellis::LeaveNetworks()) Warn("could not leave the network; links stay unfollowed");
}
void ShutInOrSay(const orvellis::FileConfinement& confinement, bool startsSoffice) {
    orvellis::ShutIn(confinement, startsSoffice, [](const QString& text) { Warn(text.toLocal8Bit().constData()); });
}
// The fonts a presentation names and the machine lacks get their free
// stand-ins, never a font of symbols, through a fontconfig configuration
// of the renderer's own in `folder` (which it may read once shut in).
void UseFontSubstitutesOrSay(const QString& folder) {
    if (!orvellis::UseFontSubstitutes(folder))
        Warn("could not write its font configuration; fonts as the system has them");
}

// The folder of LibreOffice's programs, links followed, from soffice's path.
QString ProgramFolderOf(const QString& soffice) {
    return QFileInfo(QFileInfo(soffice).canonicalFilePath()).absolutePath();
}

// orvellis-renderer --confined PROFILE WORK PROGRAM [ARGUMENT...]
int RunConfined(int argc, char** argv) {
    using namespace orvellis;
    if (argc < 5) return 2;
    // Whoever started it waits for it and stops it when a presentation
    // takes too long; without that one (killed outright), nobody would, and
    // a LibreOffice that never finishes would run on for good.
    if (!DieWithParent(static_cast<int>(::getppid()), SIGKILL)) return 1;
    LeaveNetworksOrSay();
    const FileConfinement confinement = RendererConfinement(
        ProgramFolderOf(PathFromNative(argv[4])), PathFromNative(argv[2]), PathFromNative(argv[3]), QString());
    UseFontSubstitutesOrSay(PathFromNative(argv[3]));
    ShutInOrSay(confinement, true);
    ::execv(argv[4], argv + 4);
    std::fprintf(stderr, "orvellis-renderer: %s: %s\n", argv[4], std::strerror(errno));
    return 127;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace orvellis;
    if (argc > 1 && std::strcmp(argv[1], "--confined") == 0) return RunConfined(argc, argv);
    const auto arguments = ParseArguments(argc, argv);
    if (!arguments) return 2;
    // A presentation may name a web address, or make LibreOffice look for a
    // printer: without --network the renderer reaches no network at all.
    if (!arguments->network) LeaveNetworksOrSay();
    // A renderer never outlives the program it works for (asked for after
    // the network is left, which may change who the process is). LibreOffice
    // handles SIGTERM in its own way, so it is told by SIGKILL.
    if (!DieWithParent(arguments->parent, SIGKILL)) return 1;
    std::signal(SIGPIPE, SIG_IGN);

    // Its own temporary folder, given by its owner: LibreOffice's temporary
    // files, the presentations it is handed, the warm-up deck.
    const QString temp = TemporaryFolder();
    std::unique_ptr<LokSession> session;
    std::unique_ptr<LibreOfficeProfile> profile;
    try {
        const QString soffice = FindSofficeProgram();
        if (soffice.isEmpty()) throw PlatformError(kErrAutomation, QStringLiteral("LibreOffice is not installed."));
        const QString programFolder = ProgramFolderOf(soffice);
        profile = LibreOfficeProfile::Lease();
        WriteProfileSettings(profile->folder(), !arguments->linkFolder.isEmpty(), InstalledSetupVersion(programFolder));
        UseFontSubstitutesOrSay(temp);
        ShutInOrSay(RendererConfinement(programFolder, profile->folder(), temp, arguments->linkFolder), false);
        session = std::make_unique<LokSession>(programFolder, profile->folder());
    } catch (const PlatformError& error) {
        const RendererFailure failure{RendererFailureKind::kStart, error.description()};
        WriteRendererMessage(kRendererAnswerFd, EncodeRendererAnswer(failure));
        return 1;
    }
    if (arguments->warmUp) session->WarmUp(temp);
    const RendererReady ready{kRendererProtocolVersion};
    if (!WriteRendererMessage(kRendererAnswerFd, EncodeRendererAnswer(ready))) return 0;

    // LibreOffice exports here while the slides of the presentation before
    // are drawn on the drawer's thread; the answers keep the requests' order.
    std::optional<SlideDrawer> drawer(std::in_place, kRendererAnswerFd);
    RendererMessageReader requests;
    bool refused = false;
    while (const auto message = ReadRendererMessage(kRendererRequestFd, requests, &refused)) {
        const auto request = DecodeRendererRequest(*message);
        if (std::exchange(refused, false))
            drawer->Add(RendererAnswer(
                RendererFailure{RendererFailureKind::kOther,
                                QStringLiteral("The renderer was sent a request larger than %1 bytes and refused it.")
                                    .arg(kMaxRendererMessageBytes)}));
        else if (request)
            drawer->Add(session->Export(*request));
        else
            drawer->Add(RendererAnswer(RendererFailure{
                RendererFailureKind::kOther, QStringLiteral("The renderer was asked something it does not know.")}));
        if (!drawer->OwnerListening()) break;
    }
    // What is queued is drawn and answered before the renderer ends.
    drawer.reset();
    // LibreOfficeKit does not shut down cleanly from here in every version;
    // the profile and the process go at once.
    session.release();
    profile.reset();
    std::_Exit(0);
}
