#include "service/renderer_service.h"

#include "platform/error.h"
#include "platform/event_pump.h"
#include "platform/filesystem.h"
#include "platform/local_socket.h"
#include "platform/process.h"
#include "platform/stop_signals.h"
#include "rendering/resident_renderer.h"
#include "service/service_protocol.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <deque>
#include <list>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/resource.h>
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
    // Nothing when none came free by `deadline`.
    std::optional<PooledRenderer> Lease(Reach reach, EventPump& pump, Clock::time_point deadline) {
        std::unique_lock lock(mutex_);
        ++waiting_;
        struct Done {
            int& waiting;
            ~Done() { --waiting; }
        } done{waiting_};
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
            if (Clock::now() >= deadline) return std::nullopt;
            freed_.wait_for(lock, std::chrono::milliseconds(100));
            lock.unlock();
            pump.Pump();
            lock.lock();
        }
    }

    // Whether a call waits for a renderer.
    bool SomeoneWaits() {
        std::lock_guard lock(mutex_);
        return waiting_ > 0;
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
    int waiting_ = 0;
};

// How long a call waits for a renderer before it is told to draw alone:
// a call never fails, nor waits long, because other calls hold them all.
constexpr auto kLeaseWait = std::chrono::seconds(5);
// A renderer held by a call that has asked nothing for this long goes back
// to the pool when another call waits for one (a call that is stopped, or
// busy with something else, holds none back).
constexpr auto kTakeBackAfter = std::chrono::seconds(2);
// A connection must say hello within this.
constexpr auto kHelloLimit = std::chrono::seconds(1);
// A connected call that has asked nothing for this long no longer keeps
// the service from ending when idle.
constexpr auto kQuietCall = std::chrono::seconds(60);
// The most connections served at once (one thread each); further callers
// are told the service is busy and draw alone.
constexpr int kMaxConnections = 32;
// Presentations a call has said come next, kept until its renderer takes
// them: the one it opens next and the two after it.
constexpr std::size_t kHintsKept = 3;

qint64 NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
}

// What every call's session shares with the service's main loop.
struct Shared {
    RendererPool pool;
    // The service's own private folder, where slides are drawn for calls.
    QString folder;
    std::atomic<int> drawing{0};
    std::atomic<qint64> lastActivityMs{NowMs()};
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

// A folder of the service's own for one presentation's slides, "" when
// none can be made.
QString MakeDrawingFolder(const QString& serviceFolder) {
    QByteArray pattern = NativeFromPath(serviceFolder) + "/drawn-XXXXXX";
    return ::mkdtemp(pattern.data()) != nullptr ? PathFromNative(pattern) : QString();
}

// Removes folders of slides that no call took (a call killed between the
// answer and taking them) once they are old enough that no call can still
// be on its way to them.
void RemoveForgottenDrawings(const QString& serviceFolder) {
    const QDir folder(serviceFolder);
    for (const QFileInfo& entry :
         folder.entryInfoList({QStringLiteral("drawn-*")}, QDir::Dirs | QDir::NoSymLinks | QDir::Hidden)) {
        if (entry.lastModified().secsTo(QDateTime::currentDateTime()) > 600) RemoveScratchFolder(entry.filePath());
    }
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
        GiveBackRenderer();
        shared_.lastActivityMs = NowMs();
    }

private:
    bool Send(const ServiceAnswer& answer) { return WriteRendererMessage(fd_, EncodeServiceAnswer(answer)); }

    void GiveBackRenderer() {
        hints_.clear();
        if (pooled_) shared_.pool.Return(std::move(*pooled_));
        pooled_.reset();
    }

    // The next request; nothing when the call has ended, said something
    // that is not ours, or said nothing by `deadline`. Offers the hints in
    // hand while waiting, and gives its renderer back to a call that waits
    // for one while this call says nothing.
    std::optional<ServiceRequest> Next(std::optional<Clock::time_point> deadline = std::nullopt) {
        const auto since = Clock::now();
        for (;;) {
            if (auto message = reader_.Take()) {
                shared_.lastActivityMs = NowMs();
                return DecodeServiceRequest(*message);
            }
            if (reader_.Broken() || reader_.TakeRefusal()) return std::nullopt;
            if (shared_.stopping) throw StopRequested{SIGTERM};
            if (deadline && Clock::now() >= *deadline) return std::nullopt;
            const int got = ReadAvailable(fd_, reader_, 100);
            if (got < 0) return std::nullopt;
            if (got > 0) continue;
            if (pooled_ && Clock::now() - since >= kTakeBackAfter && shared_.pool.SomeoneWaits()) GiveBackRenderer();
            OfferHints();
        }
    }

    void Serve() {
        const auto first = Next(Clock::now() + kHelloLimit);
        if (!first) return;  // silent, or not one of ours: nothing to answer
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
                hints_.push_back(*expect);
                while (hints_.size() > kHintsKept) hints_.pop_front();
                OfferHints();
            } else if (std::holds_alternative<ServiceStop>(*request)) {
                shared_.stopAsked = true;
                const char wake = 's';
                (void)!::write(shared_.wakeFd, &wake, 1);
            } else {
                return;  // a second hello is not ours
            }
        }
    }

    // The call's renderer; nothing when all are busy for too long.
    ResidentRenderer* Renderer() {
        if (!pooled_) {
            pooled_ =
                shared_.pool.Lease(Reach{hello_.followLocalLinks, hello_.useNetwork}, pump_, Clock::now() + kLeaseWait);
            if (!pooled_) return nullptr;
            pooled_->renderer->SetLimits(std::chrono::seconds(hello_.timeLimitSeconds),
                                         qint64{hello_.deckMemoryMiB} * 1024);
        }
        return pooled_->renderer.get();
    }

    // The presentations the call says come next, handed to the renderer
    // ahead: the one it opens next and the two after it, so LibreOffice
    // exports one while the slides of the other are drawn. Kept and offered
    // again while the call has no renderer yet or it is still starting.
    void OfferHints() {
        if (!pooled_) return;
        while (!hints_.empty() && pooled_->renderer->Expect(hints_.front().path, hints_.front().width))
            hints_.pop_front();
    }

    // False when the call cannot be answered any more.
    bool Draw(const ServiceOpen& open) {
        ResidentRenderer* renderer = Renderer();
        if (renderer == nullptr) {
            hints_.clear();
            return Send(ServiceUnavailable{QStringLiteral("every renderer of the service is busy with other calls")});
        }
        // What the renderer cannot take yet it keeps, and sends after this
        // presentation.
        OfferHints();
        hints_.clear();
        // Drawn into a folder of the service's own, handed to the call with
        // the answer: the service writes and removes nothing of the call's.
        const QString folder = MakeDrawingFolder(shared_.folder);
        if (folder.isEmpty())
            return Send(ServiceUnavailable{QStringLiteral("the service cannot make a folder for the slides")});
        ++shared_.drawing;
        struct Done {
            std::atomic<int>& drawing;
            ~Done() { --drawing; }
        } done{shared_.drawing};
        // The caller hears how far the drawing is while it waits.
        renderer->WatchDrawing([this](int slides) { (void)Send(ServiceDrawing{slides}); });
        struct Unwatch {
            ResidentRenderer* renderer;
            ~Unwatch() { renderer->WatchDrawing({}); }
        } unwatch{renderer};
        try {
            auto application = renderer->Open(open.path, folder, open.width, pump_);
            ServiceDrawn drawn{folder + QStringLiteral("/drawn"), QByteArray()};
            if (const auto source = application->ActivePresentation()->DrawnSource()) {
                drawn.sha256 = source->sha256.toHex();
                drawn.size = source->size;
                drawn.modifiedNs = source->modifiedNs;
            }
            application->Quit();
            if (Send(drawn)) return true;
            RemoveScratchFolder(folder);
            return false;
        } catch (const PlatformError& error) {
            RemoveScratchFolder(folder);
            return Send(ServiceFailed{error.number(), error.description()});
        } catch (const ResidentRenderer::Unavailable& unavailable) {
            RemoveScratchFolder(folder);
            return Send(ServiceUnavailable{unavailable.why});
        } catch (...) {
            RemoveScratchFolder(folder);
            throw;
        }
    }

    const int fd_;
    Shared& shared_;
    SessionPump pump_;
    RendererMessageReader reader_;
    ServiceHello hello_;
    std::optional<PooledRenderer> pooled_;
    std::deque<ServiceExpect> hints_;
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

// Why the caller at the other end of `fd` is not served, "" when it is:
// only the user's own processes, and only those that share the service's
// network (a process shut in as a renderer is has a network of its own,
// and must not get a renderer of the service to draw for it).
QString WhyNotServed(int fd) {
    LocalPeer peer;
    if (!PeerOf(fd, &peer)) return QStringLiteral("the renderer service cannot tell who is calling");
    if (peer.uid != ::geteuid()) {
        return QStringLiteral("the renderer service of user %1 serves no other user (you are user %2)")
            .arg(::geteuid())
            .arg(peer.uid);
    }
    if (!PeerSharesOurNetwork(peer))
        return QStringLiteral("the renderer service serves no process shut off from the network it is on");
    return {};
}

void Refuse(int fd, const QString& why) {
    WriteRendererMessage(fd, EncodeServiceAnswer(ServiceRefused{why}));
    ::close(fd);
}

// As many connections as descriptors allow, each taking one, besides those
// the renderers take; kMaxConnections at most.
int MaxConnections() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return kMaxConnections;
    const long room = static_cast<long>(limit.rlim_cur) - 64;
    return static_cast<int>(std::clamp<long>(room / 2, 1, kMaxConnections));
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

    Shared shared{RendererPool(settings.rendererProgram, std::max(1, settings.maxRenderers)),
                  QFileInfo(settings.address.socket).absolutePath()};
    RemoveForgottenDrawings(shared.folder);
    shared.keepWarmSeconds = static_cast<int>(settings.keepWarm.count());
    shared.wakeFd = wake[1];
    shared.pool.Warm(Reach{settings.followLocalLinks, settings.useNetwork});
    Tell(settings.readyFd, "ready\n");

    SessionThreads sessions(shared);
    const int maxConnections = MaxConnections();
    // Held in reserve: with every descriptor taken, a caller is still
    // accepted, told so and let go, instead of waiting in the queue.
    int spare = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    int status = 0;
    for (;;) {
        // Idle: no presentation in hand and no connected call that has
        // asked something lately; the idle time counts from the last word
        // of the last call.
        const qint64 sinceActivity = NowMs() - shared.lastActivityMs;
        const bool busy = shared.drawing > 0 || (sessions.Active() > 0 && sinceActivity < kQuietCall.count() * 1000);
        if (shared.stopAsked) break;
        if (!StillOurs(settings.address.socket, bound)) break;  // nobody can reach us any more
        int waitMs = 1000;
        if (!busy) {
            const qint64 left = qint64{shared.keepWarmSeconds.load()} * 1000 - sinceActivity;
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
            int fd = AcceptLocalCaller(listener);
            if (fd < 0 && (errno == EMFILE || errno == ENFILE) && spare >= 0) {
                ::close(spare);
                fd = AcceptLocalCaller(listener);
                if (fd >= 0) {
                    Refuse(fd, QStringLiteral("the renderer service cannot take more calls now"));
                    fd = -1;
                }
                spare = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
            }
            if (fd < 0) continue;
            if (const QString why = WhyNotServed(fd); !why.isEmpty()) {
                Refuse(fd, why);
                continue;
            }
            if (sessions.Active() >= maxConnections) {
                Refuse(fd, QStringLiteral("the renderer service serves %1 calls at once, and has that many")
                               .arg(maxConnections));
                continue;
            }
            sessions.Serve(fd);
        }
    }
    if (spare >= 0) ::close(spare);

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
