// The renderer service that keeps LibreOffice warm between calls: the real
// orvellis-service program, started by the renderer the command line draws
// through, with the stand-in renderer in place of LibreOffice (what the
// service does with its renderers is the same whatever draws; the command
// line's tests run it with the real one).

#include "filelist/probes.h"
#include "platform/error.h"
#include "platform/event_pump.h"
#include "platform/filesystem.h"
#include "platform/local_socket.h"
#include "platform/network_isolation.h"
#include "service/service_address.h"
#include "service/service_protocol.h"
#include "service/service_renderer.h"
#include "support/environment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <functional>
#include <thread>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace orvellis {
namespace {

const QString kStandInRenderer = QStringLiteral(ORVELLIS_TEST_DIR "/stand-in-renderer");
const QString kServiceProgram = QStringLiteral(ORVELLIS_PROGRAM_DIR "/orvellis-service");

// Lets every wait go on: the calls of these tests are not stopped.
class PlainPump : public EventPump {
public:
    void Pump() override {}
};

QList<pid_t> ChildrenOf(pid_t parent) { return testing::ChildrenOf(parent, true); }

bool Alive(pid_t pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    return stat.open(QIODevice::ReadOnly) && !stat.readAll().contains(") Z ");
}

class RendererServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(root_.isValid());
        ASSERT_TRUE(QDir().mkpath(runtime_));
        ::chmod(runtime_.toUtf8().constData(), 0700);
        ASSERT_TRUE(QDir().mkpath(root_.path() + "/tmp"));
        four_ = Write("four.odp", "pages 4\n");
        five_ = Write("five.pptx", "pages 5\n");
    }
    void TearDown() override {
        // Whatever a test left running is stopped as a user would stop it,
        // and nothing of it may be left.
        const pid_t service = LockedPid();
        if (service > 0 && Alive(service)) {
            EXPECT_TRUE(StopRendererService(kServiceProgram, kStandInRenderer));
            EXPECT_TRUE(testing::WaitUntil([&] { return !Alive(service); }, 10000));
        }
        EXPECT_EQ(testing::ProcessesMentioning(root_.path()), QStringList());
        EXPECT_EQ(QDir(root_.path() + "/tmp").entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    }

    ServiceRenderer::Settings Settings(std::chrono::seconds keepWarm = std::chrono::minutes(10)) {
        ServiceRenderer::Settings settings;
        settings.renderer.rendererProgram = kStandInRenderer;
        settings.renderer.warmUp = false;
        settings.renderer.notice = [this](const QString& text) { notices_ << text; };
        settings.serviceProgram = kServiceProgram;
        settings.keepWarm = keepWarm;
        return settings;
    }

    ServiceAddress Address() {
        QString problem;
        const auto address = ServiceAddressFor(kServiceProgram, kStandInRenderer, &problem);
        EXPECT_TRUE(address) << qPrintable(problem);
        return address.value_or(ServiceAddress{});
    }
    // The service's process number as its lock file holds it, 0 for none.
    pid_t LockedPid() {
        QString problem;
        const auto address = ServiceAddressFor(kServiceProgram, kStandInRenderer, &problem);
        if (!address) return 0;
        QFile lock(address->lock);
        return lock.open(QIODevice::ReadOnly) ? lock.readAll().trimmed().toInt() : 0;
    }

    // Opens and saves as the conversion does, in a scratch folder of its
    // own; the image names.
    QStringList Export(ServiceRenderer& renderer, const QString& path, int width = 0) {
        ScratchFolder scratch(root_.path() + "/tmp", "orvellis-");
        PlainPump pump;
        auto application = renderer.Open(path, scratch.path(), width, pump);
        application->ActivePresentation()->SaveAs(scratch.path() + "/temp.jpg", kSaveAsJpegImages, 0);
        const QStringList names = ListFilesInFolder(scratch.path() + "/temp", "*.jpg").names();
        application->Quit();
        return names;
    }
    QString Failure(ServiceRenderer& renderer, const QString& path) {
        try {
            Export(renderer, path);
        } catch (const PlatformError& e) {
            return e.description();
        }
        return {};
    }

    // A connection to the service that has said hello; -1 when there is none.
    int Hello() {
        const int fd = ConnectToLocalSocket(Address().socket);
        if (fd < 0) return -1;
        RendererMessageReader reader;
        if (!WriteRendererMessage(fd, EncodeServiceRequest(ServiceHello{}))) return -1;
        const auto message = ReadRendererMessage(fd, reader);
        const auto answer = message ? DecodeServiceAnswer(*message) : std::nullopt;
        if (!answer || !std::holds_alternative<ServiceWelcome>(*answer)) {
            ::close(fd);
            return -1;
        }
        return fd;
    }
    // What the service answers the hello of a child process that first
    // became someone else (`become`): the text it was refused with, "not
    // refused" when it was served; nothing when the child could not become
    // that or reach the socket.
    static std::optional<QString> HelloFromAChild(const QString& socketPath, const std::function<bool()>& become) {
        int answer[2];
        if (::pipe(answer) != 0) return std::nullopt;
        const QByteArray socket = socketPath.toUtf8();
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(answer[0]);
            if (!become()) ::_exit(3);
            const int fd = ConnectToLocalSocket(QString::fromUtf8(socket));
            if (fd < 0) ::_exit(4);
            WriteRendererMessage(fd, EncodeServiceRequest(ServiceHello{}));
            RendererMessageReader reader;
            const auto message = ReadRendererMessage(fd, reader);
            const auto decoded = message ? DecodeServiceAnswer(*message) : std::nullopt;
            const auto* refused = decoded ? std::get_if<ServiceRefused>(&*decoded) : nullptr;
            const QByteArray text = refused ? refused->text.toUtf8() : QByteArray("not refused");
            (void)!::write(answer[1], text.constData(), text.size());
            ::_exit(0);
        }
        ::close(answer[1]);
        QByteArray said;
        char buffer[512];
        for (ssize_t n; (n = ::read(answer[0], buffer, sizeof buffer)) > 0;) said.append(buffer, n);
        ::close(answer[0]);
        int status = 0;
        ::waitpid(child, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
        return QString::fromUtf8(said);
    }

    // The folders the service has drawn in and not yet handed over.
    QStringList Drawings() {
        return QDir(Address().folder).entryList({QStringLiteral("drawn-*")}, QDir::AllEntries | QDir::Hidden);
    }

    QString Write(const QString& name, const QByteArray& bytes) {
        const QString path = root_.path() + "/" + name;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    QTemporaryDir root_;
    const QString runtime_ = root_.path() + "/run";
    // The service inherits these: it and its renderers are found by them.
    testing::ScopedEnv runtimeEnv_{"XDG_RUNTIME_DIR", runtime_};
    testing::ScopedEnv tempEnv_{"TEMP", root_.path() + "/tmp"};
    QString four_, five_;
    QStringList notices_;
};

// A large deck's slides take a while to draw: the caller hears how many
// are done while it waits, from the service's renderer through the socket.
TEST_F(RendererServiceTest, TheCallerHearsHowFarTheDrawingIsWhileItWaits) {
    const QString slow = Write("slow.odp", "pages 6 each 150\n");
    ServiceRenderer renderer(Settings());
    QList<int> heard;
    renderer.WatchDrawing([&](int drawn) { heard << drawn; });
    EXPECT_EQ(Export(renderer, slow).size(), 6);
    EXPECT_GE(heard.size(), 2) << heard.size();
    for (qsizetype k = 0; k < heard.size(); ++k) {
        EXPECT_GE(heard[k], 1);
        EXPECT_LE(heard[k], 6);
        if (k > 0) {
            EXPECT_GT(heard[k], heard[k - 1]);
        }
    }
    // Taken back, it hears nothing more.
    renderer.WatchDrawing({});
    const qsizetype before = heard.size();
    EXPECT_EQ(Export(renderer, slow).size(), 6);
    EXPECT_EQ(heard.size(), before);
}
TEST_F(RendererServiceTest, StartsOnceAndServesTheNextCallsWarm) {
    pid_t service = 0;
    pid_t renderer = 0;
    {
        ServiceRenderer first(Settings());
        first.Start();
        service = first.ServicePid();
        ASSERT_GT(service, 0) << qPrintable(notices_.join('\n'));
        EXPECT_EQ(Export(first, four_).size(), 4);
        const QList<pid_t> renderers = ChildrenOf(service);
        ASSERT_EQ(renderers.size(), 1);
        renderer = renderers[0];
    }
    // The call ended; the service and its renderer stay, owner-only.
    EXPECT_TRUE(Alive(service));
    const ServiceAddress address = Address();
    struct stat folder {
    }, socket{};
    ASSERT_EQ(::lstat(address.folder.toUtf8().constData(), &folder), 0);
    ASSERT_EQ(::lstat(address.socket.toUtf8().constData(), &socket), 0);
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
    EXPECT_TRUE(S_ISSOCK(socket.st_mode));
    EXPECT_EQ(socket.st_mode & 0777, 0600u);
    EXPECT_EQ(LockedPid(), service);

    ServiceRenderer second(Settings());
    EXPECT_EQ(Export(second, five_, 640).size(), 5);
    EXPECT_EQ(second.ServicePid(), service);
    EXPECT_EQ(ChildrenOf(service), QList<pid_t>{renderer});
    // A hint of the next presentation goes along, and what is asked for is
    // drawn as asked.
    second.Expect(four_, 0);
    EXPECT_EQ(Export(second, four_).size(), 4);
    second.Expect(four_, 0);
    EXPECT_EQ(Export(second, five_).size(), 5);
    EXPECT_EQ(notices_, QStringList());
}

TEST_F(RendererServiceTest, EndsWhenIdleForItsKeepWarmTimeAndOnStop) {
    pid_t service = 0;
    {
        ServiceRenderer call(Settings(std::chrono::seconds(1)));
        EXPECT_EQ(Export(call, four_).size(), 4);
        service = call.ServicePid();
        ASSERT_GT(service, 0);
        // Not while a call is connected, however long it waits.
        QThread::msleep(1500);
        EXPECT_TRUE(Alive(service));
    }
    EXPECT_TRUE(testing::WaitUntil([&] { return !Alive(service); }, 5000));
    EXPECT_FALSE(QFile::exists(Address().socket));

    // Asked to stop, it ends at once, and a later call starts a new one.
    ServiceRenderer again(Settings());
    EXPECT_EQ(Export(again, five_).size(), 5);
    const pid_t next = again.ServicePid();
    ASSERT_GT(next, 0);
    EXPECT_NE(next, service);
    ::kill(next, SIGTERM);
    EXPECT_TRUE(testing::WaitUntil([&] { return !Alive(next); }, 3000));
    EXPECT_EQ(testing::ProcessesMentioning(root_.path()), QStringList());
    // The call that had it draws on, in its own process.
    EXPECT_EQ(Export(again, four_).size(), 4);
    EXPECT_EQ(again.ServicePid(), 0);
    EXPECT_FALSE(StopRendererService(kServiceProgram, kStandInRenderer));
}

TEST_F(RendererServiceTest, ASocketLeftByAServiceThatDiedIsReplaced) {
    const ServiceAddress address = Address();
    const int stale = ListenOnLocalSocket(address.socket);
    ASSERT_GE(stale, 0);
    ::close(stale);  // nobody listens, the socket file stays
    ASSERT_TRUE(testing::WriteFileBytes(address.lock.toUtf8(), "999999\n"));

    ServiceRenderer call(Settings());
    EXPECT_EQ(Export(call, four_).size(), 4);
    EXPECT_GT(call.ServicePid(), 0);
    EXPECT_EQ(LockedPid(), call.ServicePid());
    EXPECT_EQ(notices_, QStringList());
}

TEST_F(RendererServiceTest, ACrashOrHangFailsThatPresentationOnlyAndTheNextIsDrawn) {
    struct Case {
        const char* name;
        QByteArray deck;
        std::chrono::milliseconds limit;
        bool crash;
        std::function<QString(const QString& path)> text;
    };
    const Case cases[] = {
        {"crash", "pages 2 wait 20000\n", std::chrono::minutes(1), true,
         [](const QString& path) { return "LibreOffice stopped while opening \"" + path + "\"."; }},
        {"hang", "pages 2 wait 20000\n", std::chrono::seconds(1), false,
         [](const QString& path) {
             return "LibreOffice took longer than 1 second to open \"" + path + "\" and was stopped.";
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ServiceRenderer::Settings settings = Settings();
        settings.renderer.timeLimit = c.limit;
        ServiceRenderer call(settings);
        call.Start();
        const pid_t service = call.ServicePid();
        ASSERT_GT(service, 0);
        const QString deck = Write(QStringLiteral("%1 deck.pptx").arg(c.name), c.deck);
        std::thread killer;
        if (c.crash) {
            killer = std::thread([&] {
                QThread::msleep(500);
                for (const pid_t renderer : ChildrenOf(service)) ::kill(renderer, SIGKILL);
            });
        }
        QElapsedTimer timer;
        timer.start();
        EXPECT_EQ(Failure(call, deck), c.text(deck));
        EXPECT_LT(timer.elapsed(), 10000);
        if (killer.joinable()) killer.join();
        EXPECT_EQ(Export(call, four_).size(), 4);
        EXPECT_EQ(call.ServicePid(), service);
    }
}

TEST_F(RendererServiceTest, ACallThatGoesMidDeckLeavesNothingInTheService) {
    ServiceRenderer later(Settings());
    later.Start();
    const pid_t service = later.ServicePid();
    ASSERT_GT(service, 0);
    const QString slow = Write("slow.pptx", "pages 2 wait 20000\n");
    // A call killed outright, or stopped by a signal, ends as this one
    // does: its connection closes in the middle of its presentation.
    const int fd = Hello();
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(WriteRendererMessage(fd, EncodeServiceRequest(ServiceOpen{slow, 0})));
    QThread::msleep(700);
    const QList<pid_t> busy = ChildrenOf(service);
    ASSERT_EQ(busy.size(), 1);
    ::close(fd);
    // The presentation is dropped at once (its renderer stopped; a fresh
    // one starts) and the folder the service drew it in removed.
    EXPECT_TRUE(testing::WaitUntil([&] { return Drawings().isEmpty(); }, 3000)) << Drawings().join(' ').toStdString();
    EXPECT_TRUE(testing::WaitUntil(
        [&] {
            const QList<pid_t> now = ChildrenOf(service);
            return now.size() == 1 && now != busy;
        },
        3000));
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(Export(later, four_).size(), 4);
    EXPECT_LT(timer.elapsed(), 10000);
    EXPECT_TRUE(Alive(service));
    EXPECT_EQ(Drawings(), QStringList());
}

// The call learns what the service's renderer drew: the bytes of its own
// copy, so a movie's record names what is in it even where the file
// changes as it is drawn.
TEST_F(RendererServiceTest, TheCallHearsWhatBytesWereDrawn) {
    ServiceRenderer call(Settings());
    call.Start();
    ASSERT_GT(call.ServicePid(), 0);
    const auto expected = FingerprintOf(four_);
    ASSERT_TRUE(expected);
    ScratchFolder scratch(root_.path() + "/tmp", "orvellis-");
    PlainPump pump;
    auto application = call.Open(four_, scratch.path(), 0, pump);
    const auto drawn = application->ActivePresentation()->DrawnSource();
    ASSERT_TRUE(drawn);
    EXPECT_EQ(drawn->sha256, expected->sha256);
    EXPECT_EQ(drawn->size, expected->size);
    application->Quit();
}

// However the service ends while it draws for a call (asked to stop,
// SIGTERM, killed outright), the call draws that presentation and the rest
// itself: nothing fails, nothing of the call's is removed under it.
TEST_F(RendererServiceTest, AServiceThatEndsMidDeckLeavesTheCallToFinishAlone) {
    struct Case {
        const char* name;
        std::function<void(pid_t service)> end;
    };
    const Case cases[] = {
        {"asked to stop", [](pid_t) { StopRendererService(kServiceProgram, kStandInRenderer); }},
        {"SIGTERM", [](pid_t service) { ::kill(service, SIGTERM); }},
        {"SIGKILL", [](pid_t service) { ::kill(service, SIGKILL); }},
    };
    const QString slow = Write("slow.pptx", "pages 3 wait 1500\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ServiceRenderer call(Settings());
        call.Start();
        const pid_t service = call.ServicePid();
        ASSERT_GT(service, 0);
        std::thread ender([&] {
            QThread::msleep(500);
            c.end(service);
        });
        QStringList drawn;
        EXPECT_NO_THROW(drawn = Export(call, slow));
        ender.join();
        EXPECT_EQ(drawn, (QStringList{"Slide1.jpg", "Slide2.jpg", "Slide3.jpg"}));
        EXPECT_EQ(call.ServicePid(), 0);
        EXPECT_EQ(Export(call, four_).size(), 4);
        EXPECT_TRUE(testing::WaitUntil([&] { return !Alive(service); }, 5000));
        EXPECT_TRUE(testing::WaitUntil([&] { return ChildrenOf(service).isEmpty(); }, 5000));
    }
    // A service killed outright leaves its renderers' folders to the next
    // call's clean-up, which is not what this test is about.
    for (const QString& left : QDir(root_.path() + "/tmp").entryList({"orvellis-renderer-*"}, QDir::Dirs))
        QDir(root_.path() + "/tmp/" + left).removeRecursively();
}

// A process shut off from the network, as a renderer is, gets nothing from
// the service, even one of the user's own.
TEST_F(RendererServiceTest, ACallShutOffFromTheNetworkIsRefused) {
    ServiceRenderer call(Settings());
    call.Start();
    ASSERT_GT(call.ServicePid(), 0);
    const auto said = HelloFromAChild(Address().socket, [] { return LeaveNetworks(); });
    if (!said) GTEST_SKIP() << "this system lets no process leave the network (user namespaces switched off)";
    EXPECT_EQ(*said, "the renderer service serves no process shut off from the network it is on");
    EXPECT_EQ(Export(call, four_).size(), 4);
}

// Calls that hold every renderer and then say nothing (stopped with
// SIGSTOP, or busy elsewhere) do not make another call wait for long, nor
// fail it.
TEST_F(RendererServiceTest, CallsThatSayNothingHoldNoRendererBack) {
    ServiceRenderer starter(Settings());
    starter.Start();
    const pid_t service = starter.ServicePid();
    ASSERT_GT(service, 0);
    const QString one = Write("one.pptx", "pages 1\n");
    QList<int> silent;
    const long renderers = std::max(1L, ::sysconf(_SC_NPROCESSORS_ONLN));
    for (long i = 0; i < renderers; ++i) {
        const int fd = Hello();
        ASSERT_GE(fd, 0);
        ASSERT_TRUE(WriteRendererMessage(fd, EncodeServiceRequest(ServiceOpen{one, 0})));
        RendererMessageReader reader;
        std::optional<ServiceAnswer> answer;
        // How far the drawing is may be said before the answer.
        do {
            const auto message = ReadRendererMessage(fd, reader);
            answer = message ? DecodeServiceAnswer(*message) : std::nullopt;
        } while (answer && std::holds_alternative<ServiceDrawing>(*answer));
        ASSERT_TRUE(answer && std::holds_alternative<ServiceDrawn>(*answer));
        silent << fd;
    }
    EXPECT_EQ(ChildrenOf(service).size(), renderers);
    QElapsedTimer timer;
    timer.start();
    ServiceRenderer third(Settings());
    EXPECT_EQ(Export(third, five_).size(), 5);
    EXPECT_LT(timer.elapsed(), 10000);
    EXPECT_EQ(third.ServicePid(), service);
    for (const int fd : silent) ::close(fd);
}

// Connections by the hundred that never say who they are: the service
// stays bounded, closes them, still serves (or lets a call draw alone at
// once), and ends when idle as if they were not there.
TEST_F(RendererServiceTest, AFloodOfSilentConnectionsNeitherBlocksNorKeepsTheService) {
    pid_t service = 0;
    {
        ServiceRenderer starter(Settings(std::chrono::seconds(2)));
        starter.Start();
        service = starter.ServicePid();
        ASSERT_GT(service, 0);
        QList<int> flood;
        for (int i = 0; i < 500; ++i) {
            const int fd = ConnectToLocalSocket(Address().socket);
            if (fd >= 0) flood << fd;
        }
        EXPECT_GT(flood.size(), 100);
        QElapsedTimer timer;
        timer.start();
        ServiceRenderer call(Settings(std::chrono::seconds(2)));
        EXPECT_EQ(Export(call, four_).size(), 4);
        EXPECT_LT(timer.elapsed(), 10000);
        QFile status(QStringLiteral("/proc/%1/status").arg(service));
        ASSERT_TRUE(status.open(QIODevice::ReadOnly));
        const QByteArray text = status.readAll();
        const qsizetype at = text.indexOf("Threads:");
        EXPECT_LE(text.mid(at + 8, text.indexOf('\n', at) - at - 8).trimmed().toInt(), 64);
        // Each is closed by the service within about a second.
        for (const int fd : flood) {
            EXPECT_TRUE(testing::WaitUntil([&] { return PeerHasGone(fd); }, 5000));
            ::close(fd);
        }
    }
    // A silent connection keeps no idle service running.
    const int lingering = ConnectToLocalSocket(Address().socket);
    EXPECT_GE(lingering, 0);
    EXPECT_TRUE(testing::WaitUntil([&] { return !Alive(service); }, 8000));
    if (lingering >= 0) ::close(lingering);
}

TEST_F(RendererServiceTest, TwoCallsAtOnceEachHaveARendererOfTheirOwn) {
    const QString a = Write("a.pptx", "pages 2 wait 1500\n");
    const QString b = Write("b.pptx", "pages 3 wait 1500\n");
    ServiceRenderer first(Settings());
    ServiceRenderer second(Settings());
    // Both find no service and start one at the same moment: one service
    // comes of it, and both are its callers.
    std::thread startOne([&] { first.Start(); });
    std::thread startTwo([&] { second.Start(); });
    startOne.join();
    startTwo.join();
    const pid_t service = first.ServicePid();
    ASSERT_GT(service, 0);
    EXPECT_EQ(second.ServicePid(), service);
    QStringList drawnA, drawnB;
    std::thread one([&] { drawnA = Export(first, a); });
    std::thread two([&] { drawnB = Export(second, b); });
    const int renderers = std::min<long>(2, ::sysconf(_SC_NPROCESSORS_ONLN));
    EXPECT_TRUE(testing::WaitUntil([&] { return ChildrenOf(service).size() == renderers; }, 5000));
    one.join();
    two.join();
    EXPECT_EQ(drawnA.size(), 2);
    EXPECT_EQ(drawnB.size(), 3);
}

TEST_F(RendererServiceTest, ACallOfAnotherUserIsRefused) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "making a second user's call needs root (to take another user id); run as root to test it";
    ServiceRenderer call(Settings());
    call.Start();
    ASSERT_GT(call.ServicePid(), 0);
    // Opened up for this test only, as if another user could reach the
    // socket: the service itself still tells callers apart.
    const ServiceAddress address = Address();
    ::chmod(root_.path().toUtf8().constData(), 0755);
    ::chmod(runtime_.toUtf8().constData(), 0755);
    ::chmod(address.folder.toUtf8().constData(), 0755);
    ::chmod(address.socket.toUtf8().constData(), 0666);
    const auto said = HelloFromAChild(address.socket, [] { return ::setgid(65534) == 0 && ::setuid(65534) == 0; });
    ASSERT_TRUE(said) << "the other user's call could not be made";
    EXPECT_EQ(*said, "the renderer service of user 0 serves no other user (you are user 65534)");
    // The service's own user is served as before.
    EXPECT_EQ(Export(call, four_).size(), 4);
}

TEST_F(RendererServiceTest, WithoutAServiceItDrawsInItsOwnProcess) {
    struct Case {
        const char* name;
        std::function<void(ServiceRenderer::Settings&)> change;
    };
    const Case cases[] = {
        {"no service program", [](ServiceRenderer::Settings& s) { s.serviceProgram = "/nonexistent/service"; }},
        {"turned off", [](ServiceRenderer::Settings& s) { s.useService = false; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ServiceRenderer::Settings settings = Settings();
        c.change(settings);
        ServiceRenderer call(settings);
        EXPECT_EQ(Export(call, five_).size(), 5);
        EXPECT_EQ(call.ServicePid(), 0);
        EXPECT_FALSE(QFile::exists(Address().socket));
    }
}

TEST_F(RendererServiceTest, AFolderThatIsNotPrivateIsNotUsed) {
    // A link planted where the service's folder goes.
    ASSERT_TRUE(QDir().mkpath(root_.path() + "/elsewhere"));
    ASSERT_EQ(
        ::symlink((root_.path() + "/elsewhere").toUtf8().constData(), (runtime_ + "/orvellis").toUtf8().constData()),
        0);
    ServiceRenderer call(Settings());
    EXPECT_EQ(Export(call, four_).size(), 4);
    EXPECT_EQ(call.ServicePid(), 0);
    EXPECT_EQ(notices_, QStringList{"LibreOffice is not kept running between calls: \"" + runtime_ +
                                    "/orvellis\" is not a private folder of yours."});
    EXPECT_EQ(QDir(root_.path() + "/elsewhere").entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

}  // namespace
}  // namespace orvellis
