#include "service/renderer_service.h"

#include "platform/error.h"
#include "platform/event_pump.h"
#include "platform/filesystem.h"
#include "platform/local_socket.h"
#include "platform/process.h"
#include "platform/stop_signals.h"
#include "rendering/resident_renderer.h"
#include "service/service_protocol.h"

#include <QDir>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <list>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvellis {
namespace {

using Clock = std::chrono::steady_clock;

// What a renderer may reach; a call gets one that may reach what it asked
// for and no more.
struct Reach {
    bool links = false;
    bool network = false;
    bool operator==(const Reach&) const = default;
};

struct PooledRenderer {
    Reach reach;
    std::unique_ptr<ResidentRenderer> renderer;
};

// The renderers: those free, warm and waiting for a call, and how many are
// with calls.
class RendererPool {
public:
    RendererPool(QString program, int max) : program_(std::move(program)), max_(max) {}

    // A renderer started now, free for the first call.
    void Warm(Reach reach) {
        std::lock_guard lock(mutex_);
        free_.push_back(Make(reach));
    }

    // A renderer for a call that may reach `reach`: a free one, a new one
    // while there are fewer than the most, else the first to come free.
    // Waits letting `pump` run, which ends the wait when the call goes.
    PooledRenderer Lease(Reach reach, EventPump& pump) {
        std::unique_lock lock(mutex_);
        for (;;) {
            for (auto it = free_.begin(); it != free_.end(); ++it) {
                if (it->reach == reach) {
                    PooledRenderer taken = std::move(*it);
                    free_.erase(it);
                    ++leased_;
                    return taken;
                }
            }
            if (leased_ + static_cast<int>(free_.size()) < max_) {
                ++leased_;
                return Make(reach);
            }
            if (!free_.empty()) {
                // One that may reach something else makes way for a new one.
                PooledRenderer old = std::move(free_.front());
                free_.pop_front();
                ++leased_;
                lock.unlock();
                old.renderer.reset();
                return Make(reach);
            }
            freed_.wait_for(lock, std::chrono::milliseconds(100));
            lock.unlock();
            pump.Pump();
            lock.lock();
        }
    }

    // A renderer back from a call: kept warm when it still draws, dropped
    // when it cannot be kept running.
    void Return(PooledRenderer pooled) {
        if (pooled.renderer->UsingFallback()) {
            pooled.renderer.reset();
        } else {
            // One stopped on a call's presentation starts again now.
            pooled.renderer->Start();
        }
        std::lock_guard lock(mutex_);
        --leased_;
        if (pooled.renderer) free_.push_back(std::move(pooled));
        freed_.notify_one();
    }

    // Stops every free renderer.
    void Clear() {
        std::list<PooledRenderer> gone;
        {
            std::lock_guard lock(mutex_);
            gone.swap(free_);
        }
        gone.clear();
    }

private:
    PooledRenderer Make(Reach reach) const {
        auto renderer = std::make_unique<ResidentRenderer>(ResidentRenderer::Settings{
            .rendererProgram = program_,
            .warmUp = false,
            .followLocalLinks = reach.links,
            .useNetwork = reach.network,
            .fallBack = false,
        });
        renderer->Start();
        return {reach, std::move(renderer)};
    }

    const QString program_;
    const int max_;
    std::mutex mutex_;
    std::condition_variable freed_;
    std::list<PooledRenderer> free_;
    int leased_ = 0;
};

// What every call's session shares with the service's main loop.
struct Shared {
    RendererPool pool;
    std::atomic<bool> stopping{false};
    std::atomic<int> keepWarmSeconds{600};
    int wakeFd = -1;  // written when a session ends or asks the service to stop
    std::atomic<bool> stopAsked{false};
};

// A call's waits end when the call goes away or the service stops: the
// presentation in hand is then dropped.
class SessionPump : public EventPump {
public:
    SessionPump(int fd, const Shared& shared) : fd_(fd), shared_(shared) {}
    void Pump() override {
        if (shared_.stopping) throw StopRequested{SIGTERM};
        if (PeerHasGone(fd_)) throw StopRequested{0};
    }

private:
    int fd_;
    const Shared& shared_;
};

// Removes what is left of a call's scratch folder after the call went: a
// folder of this user's, never following a link.
void RemoveLeftScratch(const QString& folder) {
    if (folder.isEmpty()) return;
    struct stat info {};
    if (::lstat(NativeFromPath(folder).constData(), &info) != 0) return;
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) return;
    RemoveScratchFolder(folder);
}

// One call, from its hello to its end.
class Session {
public:
    Session(int fd, Shared& shared) : fd_(fd), shared_(shared), pump_(fd, shared) {}

    void Run() {
        try {
            Serve();
        } catch (const StopRequested&) {
            // The call went, or the service is stopping.
        }
        if (pooled_) shared_.pool.Return(std::move(*pooled_));
        RemoveLeftScratch(lastScratch_);
    }

private:
    bool Send(const ServiceAnswer& answer) { return WriteRendererMessage(fd_, EncodeServiceAnswer(answer)); }

    // The next request; nothing when the call has ended or said something
    // that is not ours. Offers the hint in hand while waiting.
    std::optional<ServiceRequest> Next() {
        for (;;) {
            if (auto message = reader_.Take()) return DecodeServiceRequest(*message);
            if (reader_.Broken() || reader_.TakeRefusal()) return std::nullopt;
            if (shared_.stopping) throw StopRequested{SIGTERM};
            const int got = ReadAvailable(fd_, reader_, 100);
            if (got < 0) return std::nullopt;
            if (got == 0) OfferHint();
        }
    }

    void Serve() {
        const auto first = Next();
        const auto* hello = first ? std::get_if<ServiceHello>(&*first) : nullptr;
        if (hello == nullptr || hello->version != kServiceProtocolVersion) {
            Send(ServiceRefused{QStringLiteral("the renderer service speaks version %1 of its messages, and this "
                                               "call another")
                                    .arg(kServiceProtocolVersion)});
            return;
        }
        hello_ = *hello;
        shared_.keepWarmSeconds = hello_.keepWarmSeconds;
        if (!Send(ServiceWelcome{kServiceProtocolVersion, static_cast<int>(::getpid())})) return;
        while (const auto request = Next()) {
            if (const auto* open = std::get_if<ServiceOpen>(&*request)) {
                if (!Draw(*open)) return;
            } else if (const auto* expect = std::get_if<ServiceExpect>(&*request)) {
                hint_ = *expect;
                OfferHint();
            } else if (std::holds_alternative<ServiceStop>(*request)) {
                shared_.stopAsked = true;
                const char wake = 's';
                (void)!::write(shared_.wakeFd, &wake, 1);
            } else {
                return;  // a second hello is not ours
            }
        }
    }

    ResidentRenderer& Renderer() {
        if (!pooled_) {
            pooled_ = shared_.pool.Lease(Reach{hello_.followLocalLinks, hello_.useNetwork}, pump_);
            pooled_->renderer->SetLimits(std::chrono::seconds(hello_.timeLimitSeconds),
                                         qint64{hello_.deckMemoryMiB} * 1024);
        }
        return *pooled_->renderer;
    }

    // The next presentation, handed to the renderer ahead while the caller
    // makes the movie of the one before; kept and offered again while the
    // renderer is still starting.
    void OfferHint() {
        if (!hint_ || !pooled_) return;
        if (pooled_->renderer->Expect(hint_->path, hint_->width)) hint_.reset();
    }

    // False when the call cannot be answered any more.
    bool Draw(const ServiceOpen& open) {
        hint_.reset();
        lastScratch_ = open.scratch;
        try {
            auto application = Renderer().Open(open.path, open.scratch, open.width, pump_);
            application->Quit();
            return Send(ServiceDrawn{});
        } catch (const PlatformError& error) {
            return Send(ServiceFailed{error.number(), error.description()});
        } catch (const ResidentRenderer::Unavailable& unavailable) {
            return Send(ServiceUnavailable{unavailable.why});
        }
    }

    const int fd_;
    Shared& shared_;
    SessionPump pump_;
    RendererMessageReader reader_;
    ServiceHello hello_;
    std::optional<PooledRenderer> pooled_;
    std::optional<ServiceExpect> hint_;
    QString lastScratch_;
};

// The threads the calls are served on. A thread, once made, lives as long
// as the service: a renderer process learns that its owner is gone when
// the thread that started it ends (that is how the system reports a
// parent's death), so renderers must only ever be started by threads that
// stay. There are as many as calls were ever connected at once.
class SessionThreads {
public:
    explicit SessionThreads(Shared& shared) : shared_(shared) {}
    ~SessionThreads() { StopAll(); }

    // Serves the call on `fd` (which it closes when done).
    void Serve(int fd) {
        std::lock_guard lock(mutex_);
        waiting_.push_back(fd);
        // Every thread not serving a call takes one of those waiting.
        if (threads_.size() - connected_.size() < waiting_.size()) threads_.emplace_back([this] { Work(); });
        work_.notify_one();
    }
    int Active() {
        std::lock_guard lock(mutex_);
        return static_cast<int>(waiting_.size() + connected_.size());
    }
    // Ends every connection, lets each call's session unwind, and joins.
    void StopAll() {
        {
            std::lock_guard lock(mutex_);
            ending_ = true;
            for (const int fd : connected_) ::shutdown(fd, SHUT_RDWR);
            work_.notify_all();
        }
        for (std::thread& thread : threads_) thread.join();
        threads_.clear();
        for (const int fd : waiting_) ::close(fd);
        waiting_.clear();
    }

private:
    void Work() {
        std::unique_lock lock(mutex_);
        for (;;) {
            work_.wait(lock, [this] { return ending_ || !waiting_.empty(); });
            if (ending_) return;
            const int fd = waiting_.front();
            waiting_.pop_front();
            connected_.push_back(fd);
            lock.unlock();
            Session(fd, shared_).Run();
            lock.lock();
            connected_.remove(fd);
            ::close(fd);
            const char wakeUp = 'e';
            (void)!::write(shared_.wakeFd, &wakeUp, 1);
        }
    }

    Shared& shared_;
    std::mutex mutex_;
    std::condition_variable work_;
    std::list<std::thread> threads_;
    std::list<int> waiting_;
    std::list<int> connected_;
    bool ending_ = false;
};

// The socket file we listen on, still there and still ours.
bool StillOurs(const QString& socket, const struct stat& bound) {
    struct stat now {};
    return ::lstat(NativeFromPath(socket).constData(), &now) == 0 && now.st_ino == bound.st_ino &&
           now.st_dev == bound.st_dev;
}

void Tell(int fd, const char* word) {
    if (fd < 0) return;
    (void)!::write(fd, word, std::strlen(word));
    ::close(fd);
}

}  // namespace

int RunRendererService(const RendererServiceSettings& settings, StopSignals& stopSignals) {
    const QByteArray lockPath = NativeFromPath(settings.address.lock);
    const int lock = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lock < 0) {
        Tell(settings.readyFd, "failed\n");
        return 1;
    }
    if (::flock(lock, LOCK_EX | LOCK_NB) != 0) {
        // Another service has the address: the caller uses that one.
        Tell(settings.readyFd, "running\n");
        ::close(lock);
        return 0;
    }
    const QByteArray pid = QByteArray::number(static_cast<int>(::getpid())) + '\n';
    if (::ftruncate(lock, 0) != 0 || ::pwrite(lock, pid.constData(), pid.size(), 0) != pid.size()) {
        Tell(settings.readyFd, "failed\n");
        return 1;
    }
    // Holding the lock, whatever stands at the socket's name is left from a
    // service that ended without removing it.
    const QByteArray socketPath = NativeFromPath(settings.address.socket);
    ::unlink(socketPath.constData());
    const int listener = ListenOnLocalSocket(settings.address.socket);
    struct stat bound {};
    if (listener < 0 || ::lstat(socketPath.constData(), &bound) != 0) {
        Tell(settings.readyFd, "failed\n");
        return 1;
    }
    int wake[2];
    if (::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        Tell(settings.readyFd, "failed\n");
        return 1;
    }

    Shared shared{RendererPool(settings.rendererProgram, std::max(1, settings.maxRenderers))};
    shared.keepWarmSeconds = static_cast<int>(settings.keepWarm.count());
    shared.wakeFd = wake[1];
    shared.pool.Warm(Reach{settings.followLocalLinks, settings.useNetwork});
    Tell(settings.readyFd, "ready\n");

    SessionThreads sessions(shared);
    auto idleSince = Clock::now();
    bool wasBusy = false;
    int status = 0;
    for (;;) {
        // The idle time counts from the end of the last call.
        const bool busy = sessions.Active() > 0;
        if (wasBusy && !busy) idleSince = Clock::now();
        wasBusy = busy;
        if (shared.stopAsked) break;
        if (!StillOurs(settings.address.socket, bound)) break;  // nobody can reach us any more
        int waitMs = 1000;
        if (!busy) {
            const auto idleEnd = idleSince + std::chrono::seconds(shared.keepWarmSeconds.load());
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(idleEnd - Clock::now()).count();
            if (left <= 0) break;
            waitMs = static_cast<int>(std::min<qint64>(left, waitMs));
        }
        pollfd items[3] = {{listener, POLLIN, 0}, {stopSignals.ReadFd(), POLLIN, 0}, {wake[0], POLLIN, 0}};
        if (::poll(items, 3, waitMs) < 0 && errno != EINTR) {
            status = 1;
            break;
        }
        if (const int signal = stopSignals.Take(); signal != 0) {
            status = 128 + signal;
            break;
        }
        if (items[2].revents & POLLIN) {
            char drained[64];
            while (::read(wake[0], drained, sizeof drained) > 0) {
            }
        }
        if (items[0].revents & POLLIN) {
            const int fd = AcceptLocalCaller(listener);
            if (fd < 0) continue;
            LocalPeer peer;
            if (!PeerOf(fd, &peer) || peer.uid != ::geteuid()) {
                WriteRendererMessage(
                    fd, EncodeServiceAnswer(ServiceRefused{
                            QStringLiteral("the renderer service of user %1 serves no other user (you are user %2)")
                                .arg(::geteuid())
                                .arg(peer.uid)}));
                ::close(fd);
                continue;
            }
            wasBusy = true;
            sessions.Serve(fd);
        }
    }

    // Callers still connected lose their connection (they draw the rest
    // themselves); presentations in hand are dropped.
    shared.stopping = true;
    if (StillOurs(settings.address.socket, bound)) ::unlink(socketPath.constData());
    ::close(listener);
    sessions.StopAll();
    shared.pool.Clear();
    ::close(wake[0]);
    ::close(wake[1]);
    ::close(lock);
    return status;
}

}  // namespace orvellis
