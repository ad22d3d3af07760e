#include "service/service_renderer.h"

#include "platform/error.h"
#include "platform/event_pump.h"
#include "platform/filesystem.h"
#include "platform/local_socket.h"
#include "platform/process.h"
#include "platform/stop_signals.h"
#include "service/service_address.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <unistd.h>

namespace orvellis {
namespace {

using Clock = std::chrono::steady_clock;

// How long a service may take to start listening, and to answer a hello.
constexpr auto kServiceStartLimit = std::chrono::seconds(10);

// Runs the call's pump while it waits; `fd` is closed when the wait ends
// with the call being stopped.
void Pump(EventPump& pump, int fd) {
    try {
        pump.Pump();
    } catch (const StopRequested&) {
        ::close(fd);
        throw;
    }
}

// A connection to the service at `address` that is the user's own; -1 when
// nobody listens there (errno EAGAIN when it listens but has more callers
// waiting than it takes).
int ConnectToOwnService(const ServiceAddress& address) {
    const int fd = ConnectToLocalSocket(address.socket);
    if (fd < 0) return -1;
    LocalPeer peer;
    if (!PeerOf(fd, &peer) || peer.uid != ::geteuid()) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

ServiceRenderer::ServiceRenderer(Settings settings) : settings_(std::move(settings)) {}

ServiceRenderer::~ServiceRenderer() {
    if (fd_ >= 0) ::close(fd_);
}

void ServiceRenderer::Tell(const QString& text) const {
    if (settings_.renderer.notice) settings_.renderer.notice(text);
}

std::optional<ServiceAnswer> ServiceRenderer::Answer(EventPump* pump, Clock::time_point deadline) {
    for (;;) {
        if (auto message = reader_.Take()) {
            auto answer = DecodeServiceAnswer(*message);
            // How far the drawing is: told on, and the answer still awaited.
            if (const auto* drawing = answer ? std::get_if<ServiceDrawing>(&*answer) : nullptr) {
                if (watcher_) watcher_(drawing->slides);
                continue;
            }
            return answer;
        }
        if (reader_.Broken() || reader_.TakeRefusal() || Clock::now() >= deadline) return std::nullopt;
        const int got = ReadAvailable(fd_, reader_, 50);
        if (got < 0) return std::nullopt;
        if (got == 0 && pump != nullptr) pump->Pump();
    }
}

bool ServiceRenderer::StartService(const ServiceAddress& address, EventPump* pump) {
    int ready[2];
    if (::pipe2(ready, O_CLOEXEC) != 0) return false;
    QStringList arguments{QStringLiteral("--socket"),    address.socket,
                          QStringLiteral("--lock"),      address.lock,
                          QStringLiteral("--renderer"),  settings_.renderer.rendererProgram,
                          QStringLiteral("--keep-warm"), QString::number(settings_.keepWarm.count())};
    if (settings_.renderer.followLocalLinks) arguments << QStringLiteral("--links");
    if (settings_.renderer.useNetwork) arguments << QStringLiteral("--network");
    const bool started = StartDetached(settings_.serviceProgram, arguments, ready[1]);
    ::close(ready[1]);
    // The service says "ready" (or "running": another one was quicker) and
    // closes its end; a service that could not start just closes it.
    QByteArray said;
    const auto deadline = Clock::now() + kServiceStartLimit;
    while (started && Clock::now() < deadline) {
        pollfd item{ready[0], POLLIN, 0};
        if (::poll(&item, 1, 50) <= 0) {
            if (pump != nullptr) Pump(*pump, ready[0]);
            continue;
        }
        char buffer[64];
        const ssize_t n = ::read(ready[0], buffer, sizeof buffer);
        if (n <= 0) break;
        said.append(buffer, n);
    }
    ::close(ready[0]);
    if (said.startsWith("ready") && settings_.started) settings_.started();
    return said.startsWith("ready") || said.startsWith("running");
}

bool ServiceRenderer::Connect(EventPump* pump) {
    QString problem;
    const auto address = ServiceAddressFor(settings_.serviceProgram, settings_.renderer.rendererProgram, &problem);
    if (!address) {
        Tell(QStringLiteral("LibreOffice is not kept running between calls: %1.").arg(problem));
        return false;
    }
    int fd = ConnectToOwnService(*address);
    // A service that has more callers than it takes is busy: this call
    // draws alone rather than wait in its queue.
    if (fd < 0 && errno == EAGAIN) return false;
    if (fd < 0 && StartService(*address, pump)) {
        // Ours listens once it says so; one started by another call at the
        // same moment may still be on its way to listening.
        const auto deadline = Clock::now() + kServiceStartLimit;
        while ((fd = ConnectToOwnService(*address)) < 0 && errno != EAGAIN && Clock::now() < deadline) {
            if (pump != nullptr) pump->Pump();
            ::usleep(20 * 1000);
        }
    }
    if (fd < 0) return false;
    fd_ = fd;
    address_ = address->folder;
    const ServiceHello hello{
        kServiceProtocolVersion,
        static_cast<int>(settings_.keepWarm.count()),
        static_cast<int>(std::chrono::duration_cast<std::chrono::seconds>(settings_.renderer.timeLimit).count()),
        static_cast<int>(settings_.renderer.deckMemoryLimitKiB / 1024),
        settings_.renderer.followLocalLinks,
        settings_.renderer.useNetwork};
    std::optional<ServiceAnswer> answer;
    try {
        if (WriteRendererMessage(fd_, EncodeServiceRequest(hello)))
            answer = Answer(pump, Clock::now() + kServiceStartLimit);
    } catch (const StopRequested&) {
        ::close(fd_);
        fd_ = -1;
        throw;
    }
    if (const auto* welcome = answer ? std::get_if<ServiceWelcome>(&*answer) : nullptr) {
        if (welcome->version == kServiceProtocolVersion) {
            servicePid_ = welcome->pid;
            return true;
        }
    } else if (const auto* refused = answer ? std::get_if<ServiceRefused>(&*answer) : nullptr) {
        Tell(QStringLiteral("The renderer service refused this call (%1): LibreOffice is started for this call "
                            "alone.")
                 .arg(refused->text));
    }
    ::close(fd_);
    fd_ = -1;
    return false;
}

bool ServiceRenderer::TakeDrawn(const QString& folder, const QString& target) {
    // Only a folder the service made in its own private folder, one level
    // down: never one anywhere else, whatever the answer says.
    const QString made = QFileInfo(folder).absolutePath();
    const bool ours = !address_.isEmpty() && folder.endsWith(QStringLiteral("/drawn")) &&
                      QFileInfo(made).absolutePath() == address_ &&
                      QFileInfo(made).fileName().startsWith(QStringLiteral("drawn-")) &&
                      QDir::cleanPath(folder) == folder;
    if (!ours) return false;
    const bool moved = MoveFileFolder(folder, target);
    RemoveScratchFolder(made);
    return moved;
}

void ServiceRenderer::Start(EventPump* pump) {
    if (tried_) return;
    tried_ = true;
    if (!settings_.useService || !Connect(pump)) DrawHere();
}

void ServiceRenderer::DrawHere() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    servicePid_ = 0;
    if (here_) return;
    here_ = std::make_unique<ResidentRenderer>(settings_.renderer);
    here_->Start();
}

std::unique_ptr<PresentationApplication> ServiceRenderer::Open(const QString& path, const QString& scratchFolder,
                                                               int slideWidth, EventPump& pump) {
    Start(&pump);
    if (fd_ < 0) DrawHere();
    if (here_) {
        here_->WatchDrawing(watcher_);
        return here_->Open(path, scratchFolder, slideWidth, pump);
    }
    const ServiceOpen request{QDir(path).absolutePath(), slideWidth};
    std::optional<ServiceAnswer> answer;
    if (WriteRendererMessage(fd_, EncodeServiceRequest(request))) {
        // The service keeps the time limit; this only guards against a
        // service that stopped answering altogether.
        const auto deadline = Clock::now() + settings_.renderer.timeLimit + std::chrono::minutes(1);
        try {
            answer = Answer(&pump, deadline);
        } catch (const StopRequested&) {
            // The end of the connection tells the service to drop it.
            ::close(fd_);
            fd_ = -1;
            throw;
        }
    }
    if (const auto* drawn = answer ? std::get_if<ServiceDrawn>(&*answer) : nullptr) {
        // The slides come into this presentation's own folder; a service
        // that ended meanwhile may have taken them with it.
        if (TakeDrawn(drawn->folder, scratchFolder + QStringLiteral("/drawn"))) {
            std::optional<FileFingerprint> source;
            if (!drawn->sha256.isEmpty())
                source = FileFingerprint{drawn->size, drawn->modifiedNs, QByteArray::fromHex(drawn->sha256)};
            return ResidentRenderer::DrawnSlides(path, scratchFolder + QStringLiteral("/drawn"), source);
        }
    }
    if (const auto* failed = answer ? std::get_if<ServiceFailed>(&*answer) : nullptr)
        throw PlatformError(failed->number, failed->description);
    // The service went, or cannot keep LibreOffice running: this
    // presentation and the rest are drawn here, from a clean start.
    RemoveScratchFolder(scratchFolder + QStringLiteral("/drawn"));
    DrawHere();
    here_->WatchDrawing(watcher_);
    return here_->Open(path, scratchFolder, slideWidth, pump);
}

void ServiceRenderer::WatchDrawing(DrawProgress watcher) {
    watcher_ = std::move(watcher);
    if (here_) here_->WatchDrawing(watcher_);
}

bool ServiceRenderer::Expect(const QString& path, int slideWidth) {
    if (here_) return here_->Expect(path, slideWidth);
    if (fd_ >= 0) WriteRendererMessage(fd_, EncodeServiceRequest(ServiceExpect{QDir(path).absolutePath(), slideWidth}));
    return true;
}

bool StopRendererService(const QString& serviceProgram, const QString& rendererProgram) {
    QString problem;
    const auto address = ServiceAddressFor(serviceProgram, rendererProgram, &problem);
    if (!address) return false;
    const int fd = ConnectToOwnService(*address);
    if (fd < 0) return false;
    WriteRendererMessage(fd, EncodeServiceRequest(ServiceHello{}));
    WriteRendererMessage(fd, EncodeServiceRequest(ServiceStop{}));
    // The service ends every connection as it ends, and holds its lock until
    // its renderers are gone and it has ended.
    RendererMessageReader reader;
    const auto deadline = Clock::now() + kServiceStartLimit;
    while (Clock::now() < deadline && ReadAvailable(fd, reader, 100) >= 0) {
    }
    ::close(fd);
    const int lock = ::open(NativeFromPath(address->lock).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (lock >= 0) {
        while (Clock::now() < deadline && ::flock(lock, LOCK_SH | LOCK_NB) != 0) ::usleep(20 * 1000);
        ::close(lock);
    }
    return true;
}

}  // namespace orvellis
