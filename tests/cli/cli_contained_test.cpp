// Presentations from strangers, converted by orvellis-convert with the real
// LibreOffice: nothing they link to is read or fetched, nothing is written
// beside them, and one that takes all the memory fails alone.

#include "cli/cli_fixture.h"

#include "platform/process.h"
#include "support/environment.h"
#include "support/zip_edit.h"

#include <QImage>
#include <QRegularExpression>
#include <QUrl>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <csignal>
#include <functional>
#include <memory>

namespace {

const QString kFixtures = QStringLiteral(ORVELLIS_SOURCE_DIR "/tests/fixtures");

// A picture of a colour no slide of ours has.
constexpr QRgb kPlanted = qRgb(255, 0, 255);

// How many pixels of all the movie's frames are near the planted colour,
// as an independent decoder (ffmpeg) draws them.
int PlantedPixels(const QString& movie) {
    QProcess p;
    p.start(QStringLiteral("ffmpeg"), {"-v", "error", "-i", movie, "-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
    p.waitForFinished(60000);
    const QByteArray rgb = p.readAllStandardOutput();
    int count = 0;
    for (qsizetype i = 0; i + 2 < rgb.size(); i += 3) {
        const auto r = static_cast<unsigned char>(rgb[i]), g = static_cast<unsigned char>(rgb[i + 1]),
                   b = static_cast<unsigned char>(rgb[i + 2]);
        if (r > 200 && g < 60 && b > 200) ++count;
    }
    return count;
}

// A loopback port that listens and never accepts: a connection made to it
// waits in its queue, where the test finds it afterwards.
class Listener {
public:
    explicit Listener(quint16 port = 0) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const int yes = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd_, 16) != 0) {
            ::close(fd_);
            fd_ = -1;
            return;
        }
        socklen_t length = sizeof address;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
    }
    ~Listener() {
        if (fd_ >= 0) ::close(fd_);
    }
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    bool Listening() const { return fd_ >= 0; }
    quint16 Port() const { return port_; }
    // Whether anyone has connected.
    bool Connected() const {
        const int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) return false;
        ::close(client);
        return true;
    }

private:
    int fd_ = -1;
    quint16 port_ = 0;
};

class ContainedTest : public CliTest {
protected:
    void SetUp() override {
        CliTest::SetUp();
        QDir().mkpath(R("elsewhere"));
        QImage planted(64, 64, QImage::Format_RGB32);
        planted.fill(kPlanted);
        ASSERT_TRUE(planted.save(R("elsewhere/secret.png"), "PNG"));
    }

    // A copy of the linked-picture deck of `format` at `path`, its picture
    // linked to `target`.
    void LinkedDeck(const QString& format, const QString& target, const QString& path) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        ASSERT_TRUE(QFile::copy(kFixtures + "/linked-picture." + format, path));
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        const auto link = [&](QByteArray text) { return text.replace("LINK-TARGET", target.toHtmlEscaped().toUtf8()); };
        if (format == "fodp") {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            const QByteArray text = link(file.readAll());
            file.resize(0);
            file.write(text);
        } else {
            ASSERT_TRUE(orvellis::testing::EditZipEntry(
                path, format == "pptx" ? "ppt/slides/_rels/slide1.xml.rels" : "content.xml", link));
        }
    }

    // The same deck with the planted picture stored in it: what a picture
    // the renderer does draw looks like in the movie.
    void StoredPictureDeck(const QString& path) {
        QFile fixture(kFixtures + "/linked-picture.fodp");
        ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
        QFile planted(R("elsewhere/secret.png"));
        ASSERT_TRUE(planted.open(QIODevice::ReadOnly));
        QString text = QString::fromUtf8(fixture.readAll());
        text.replace(QRegularExpression("<draw:image [^>]*/>"), "<draw:image><office:binary-data>" +
                                                                    QString::fromLatin1(planted.readAll().toBase64()) +
                                                                    "</office:binary-data></draw:image>");
        Make(QDir(root_.path()).relativeFilePath(path), text.toUtf8());
    }

    // The names in a folder, hidden ones included.
    static QStringList Names(const QString& folder) {
        return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }
};

TEST_F(ContainedTest, LinkedPicturesShowNothingOfWhatTheyLinkToAndNothingIsFetched) {
    Listener server;
    ASSERT_TRUE(server.Listening());
    // LibreOffice looks for printers at the print server's port: whatever
    // listens there must not hear from it either (when the port is ours to
    // take).
    Listener printServer(631);
    const QString secret = R("elsewhere/secret.png");
    // Climbing more folders than there are ends at the root, so this is the
    // planted file from the deck's folder whatever the format counts from.
    const QString climbing = QString("../").repeated(30) + secret.mid(1);
    const QString web = QStringLiteral("http://127.0.0.1:%1/secret.png").arg(server.Port());
    struct Case {
        const char* name;
        const char* format;
        QString target;
    };
    const QList<Case> cases = {
        {"absolute", "pptx", QUrl::fromLocalFile(secret).toString()},
        {"climbing", "pptx", climbing},
        {"loopback", "pptx", web},
        {"unreachable", "pptx", "http://192.0.2.1/secret.png"},
        {"absolute", "odp", QUrl::fromLocalFile(secret).toString()},
        {"climbing", "odp", climbing},
        {"loopback", "odp", web},
        {"absolute", "fodp", QUrl::fromLocalFile(secret).toString()},
        {"climbing", "fodp", climbing},
        {"loopback", "fodp", web},
    };
    QStringList args{"-d", "1", "-o", R("out")};
    QStringList decks;
    for (const Case& c : cases) {
        const QString deck = R("in/a/b/") + c.name + "-" + c.format + "." + c.format;
        LinkedDeck(c.format, c.target, deck);
        decks << deck;
    }
    // The check itself: a picture that is drawn shows in the movie.
    StoredPictureDeck(R("in/a/b/stored.fodp"));
    const CliRun r = Convert(args + decks + QStringList{R("in/a/b/stored.fodp")});
    ASSERT_EQ(r.status, 0) << r.out.toStdString() << r.err.toStdString();

    EXPECT_GT(PlantedPixels(R("out/stored.swf")), 1000);
    for (const Case& c : cases) {
        const QString movie = R("out/") + c.name + "-" + c.format + ".swf";
        ASSERT_EQ(FfprobePackets(movie), 1) << movie.toStdString();
        EXPECT_EQ(PlantedPixels(movie), 0) << c.name << " link in ." << c.format;
    }
    EXPECT_FALSE(server.Connected()) << "the loopback server was connected to";
    if (printServer.Listening()) {
        EXPECT_FALSE(printServer.Connected()) << "the print server's port was connected to";
    }
    // Nothing was written beside the presentations.
    QStringList expected;
    for (const QString& deck : decks) expected << QFileInfo(deck).fileName();
    expected << "stored.fodp";
    expected.sort();
    EXPECT_EQ(Names(R("in/a/b")), expected);
}

// A picture stored in the deck that is itself an SVG drawing naming a file
// of the machine: LibreOffice's own setting against links does not cover
// it, so only what the renderer can see decides. Neither the system's
// shared memory nor its shared files beyond LibreOffice's own show, with
// links allowed or not.
TEST_F(ContainedTest, APictureInsideAPictureShowsNothingOfTheSystemsFiles) {
    QFile planted(R("elsewhere/secret.png"));
    ASSERT_TRUE(planted.open(QIODevice::ReadOnly));
    const QByteArray png = planted.readAll();
    const QString shared = QStringLiteral("/dev/shm/orvellis-contained-%1.png").arg(::getpid());
    ASSERT_TRUE(orvellis::testing::WriteFileBytes(shared.toUtf8(), png));
    // A folder of the system's own that no program looks in.
    const QString system = QStringLiteral("/usr/share/orvellis-contained-%1").arg(::getpid());
    const bool systemPlanted =
        QDir().mkpath(system) && orvellis::testing::WriteFileBytes((system + "/secret.png").toUtf8(), png);
    QFile fixture(kFixtures + "/linked-picture.fodp");
    ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(fixture.readAll());
    const auto deck = [&](const QString& name, const QString& target) {
        const QByteArray svg =
            "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
            "width=\"640\" height=\"360\"><image width=\"640\" height=\"360\" xlink:href=\"" +
            QUrl::fromLocalFile(target).toEncoded() + "\"/></svg>";
        QString made = text;
        made.replace(QRegularExpression("<draw:image [^>]*/>"), "<draw:image><office:binary-data>" +
                                                                    QString::fromLatin1(svg.toBase64()) +
                                                                    "</office:binary-data></draw:image>");
        Make("in/" + name + ".fodp", made.toUtf8());
        return R("in/" + name + ".fodp");
    };
    QStringList decks{deck("shm", shared)};
    if (systemPlanted) decks << deck("system", system + "/secret.png");
    // The check itself: the same drawing naming a file the renderer may
    // read (its deck's own folder, links allowed) shows it.
    QFile::copy(R("elsewhere/secret.png"), R("in/beside.png"));
    const QString beside = deck("beside", R("in/beside.png"));

    for (const bool links : {false, true}) {
        const QString out = R(links ? "out-links" : "out");
        QDir().mkpath(out);
        QStringList args{"-d", "1", "-o", out};
        if (links) args << "--allow-links";
        const CliRun r = Convert(args + decks + QStringList{beside});
        ASSERT_EQ(r.status, 0) << r.out.toStdString() << r.err.toStdString();
        if (links) {
            EXPECT_GT(PlantedPixels(out + "/beside.swf"), 1000);
        }
        for (const QString& name : {QStringLiteral("shm"), QStringLiteral("system")}) {
            if (name == "system" && !systemPlanted) continue;
            EXPECT_EQ(PlantedPixels(out + "/" + name + ".swf"), 0)
                << name.toStdString() << (links ? " with links" : "");
        }
    }
    QFile::remove(shared);
    QDir(system).removeRecursively();
    if (!systemPlanted) GTEST_SKIP() << "could not plant a file below /usr/share (not root): that half was not tried";
}

// A user who trusts their decks may have pictures linked to files in a
// deck's own folder and below drawn; files elsewhere, and addresses, stay
// out.
TEST_F(ContainedTest, AllowedLinksReachTheDecksOwnFolderAndNothingElse) {
    Listener server;
    ASSERT_TRUE(server.Listening());
    QDir().mkpath(R("in/deck/pictures"));
    ASSERT_TRUE(QFile::copy(R("elsewhere/secret.png"), R("in/deck/pictures/inside.png")));
    const QString web = QStringLiteral("http://127.0.0.1:%1/secret.png").arg(server.Port());
    struct Case {
        const char* name;
        QString target;
        bool drawn;
    };
    const QList<Case> cases = {
        {"inside-relative", "pictures/inside.png", true},
        {"inside-absolute", QUrl::fromLocalFile(R("in/deck/pictures/inside.png")).toString(), true},
        {"outside-absolute", QUrl::fromLocalFile(R("elsewhere/secret.png")).toString(), false},
        {"outside-climbing", "../../elsewhere/secret.png", false},
        {"loopback", web, false},
    };
    QStringList decks;
    for (const char* format : {"pptx", "fodp"}) {
        for (const Case& c : cases) {
            decks << R("in/deck/") + c.name + "." + format;
            LinkedDeck(format, c.target, decks.last());
        }
    }
    const CliRun r = Convert(QStringList{"-d", "1", "-o", R("out"), "--allow-links"} + decks);
    ASSERT_EQ(r.status, 0) << r.out.toStdString() << r.err.toStdString();
    for (const char* format : {"pptx", "fodp"}) {
        for (const Case& c : cases) {
            const QString movie = R("out/") + c.name + (QString(format) == "pptx" ? "" : " (2)") + ".swf";
            if (c.drawn)
                EXPECT_GT(PlantedPixels(movie), 1000) << c.name << " in ." << format;
            else
                EXPECT_EQ(PlantedPixels(movie), 0) << c.name << " in ." << format;
        }
    }
    EXPECT_FALSE(server.Connected()) << "the loopback server was connected to";
}

// However LibreOffice's work on a presentation ends, no lock file is ever
// made beside it: not at the end, and not for a moment while it is open.
TEST_F(ContainedTest, NoLockFileBesideThePresentationHoweverLibreOfficeEnds) {
    const QString deck = R("in/nested-groups.pptx");
    QDir().mkpath(R("in"));
    ASSERT_TRUE(QFile::copy(kFixtures + "/nested-groups.pptx", deck));
    QStringList seen;
    // Runs orvellis-convert on the deck, looks into its folder every few
    // milliseconds until it ends, and sends `signal` once LibreOffice has
    // been at the deck for a while (0: none).
    const auto Watch = [&](const QStringList& options, int signal) {
        QProcess p;
        p.setProcessEnvironment(Environment());
        p.start(QStringLiteral(ORVELLIS_PROGRAM_DIR "/orvellis-convert"),
                options + QStringList{"-d", "1", "-o", R("out"), deck});
        EXPECT_TRUE(p.waitForStarted());
        QElapsedTimer since;
        since.start();
        bool signalled = false;
        while (!p.waitForFinished(5)) {
            for (const QString& name : Names(R("in")))
                if (!seen.contains(name)) seen << name;
            if (signal != 0 && !signalled && since.elapsed() > 2500) {
                ::kill(static_cast<pid_t>(p.processId()), signal);
                signalled = true;
            }
            if (since.elapsed() > 120000) break;
        }
        for (const QString& name : Names(R("in")))
            if (!seen.contains(name)) seen << name;
        return p.exitCode();
    };
    EXPECT_EQ(Watch({"--timeout", "2"}, 0), 1);
    EXPECT_EQ(Watch({"--max-memory", "512"}, 0), 1);
    // The default bound (2 GiB) may be passed before the signal comes; a
    // higher one keeps LibreOffice at the deck until then.
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) EXPECT_EQ(Watch({"--max-memory", "8192"}, signal), 128 + signal);
    EXPECT_EQ(seen, QStringList{"nested-groups.pptx"});
}

// A presentation whose macro runs as it is opened (it writes the file
// macro-ran into its TMPDIR): a LibreOffice of the test's own that allows
// document macros runs it, which shows the macro works; Orvellis converts
// the presentation without ever running it.
TEST_F(ContainedTest, AMacroThatRunsWhereMacrosAreAllowedNeverRunsHere) {
    const QString deck = R("in/macro-deck.odp");
    QDir().mkpath(R("in"));
    ASSERT_TRUE(QFile::copy(kFixtures + "/macro-deck.odp", deck));
    // The test's LibreOffice: its own profile, at the lowest macro security.
    QDir().mkpath(R("allowing/user"));
    QDir().mkpath(R("allowing/tmp"));
    ASSERT_TRUE(QFile::copy(deck, R("allowing/macro-deck.odp")));
    Make("allowing/user/registrymodifications.xcu",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<oor:items xmlns:oor=\"http://openoffice.org/2001/registry\" "
         "xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n"
         "<item oor:path=\"/org.openoffice.Office.Common/Security/Scripting\"><prop oor:name=\"MacroSecurityLevel\" "
         "oor:op=\"fuse\"><value>0</value></prop></item>\n</oor:items>\n");
    {
        orvellis::ChildProcess allowing(
            QStringLiteral("soffice"),
            {"--headless", "--norestore", "-env:UserInstallation=" + QUrl::fromLocalFile(R("allowing")).toString(),
             R("allowing/macro-deck.odp")},
            {"TMPDIR=" + R("allowing/tmp"), "HOME=" + R("allowing")});
        const bool ran =
            orvellis::testing::WaitUntil([&] { return QFile::exists(R("allowing/tmp/macro-ran")); }, 120000);
        allowing.Stop();
        ASSERT_TRUE(ran) << "the macro did not run where macros are allowed";
    }

    // Orvellis: its renderers' folders, the only ones they may write in,
    // are watched while it works, and after.
    const auto macroRan = [&] {
        for (const QString& folder : QDir(R("tmp")).entryList({"orvellis-renderer-*"}, QDir::Dirs))
            if (QFile::exists(R("tmp/") + folder + "/macro-ran")) return true;
        return false;
    };
    QProcess p;
    p.setProcessEnvironment(Environment());
    p.start(QStringLiteral(ORVELLIS_PROGRAM_DIR "/orvellis-convert"), {"-d", "1", "-o", R("out"), deck});
    bool seen = false;
    while (!p.waitForFinished(5)) seen = seen || macroRan();
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    EXPECT_EQ(FfprobePackets(R("out/macro-deck.swf")), 1);
    EXPECT_FALSE(seen);
    EXPECT_EQ(Names(R("in")), QStringList{"macro-deck.odp"});
}

// A presentation that makes LibreOffice take ever more memory is stopped
// at the bound, and the presentation after it converts with a fresh one.
// One whose slides are drawn while LibreOffice already opens such a
// presentation after it is not blamed for that one's memory.
TEST_F(ContainedTest, APresentationPastTheMemoryBoundFailsAloneWithItsCause) {
    QDir().mkpath(R("in"));
    for (const char* name : {"nested-groups.pptx", "giant-slide.pptx"})
        ASSERT_TRUE(QFile::copy(kFixtures + "/" + name, R("in/") + name));
    const QString samples = QStringLiteral(ORVELLIS_PROGRAM_DIR "/Samples/");
    const CliRun r =
        Convert({"-d", "1", "-o", R("out"), "--max-memory", "700", samples + "Welcome to Orvellis.pptx",
                 R("in/nested-groups.pptx"), R("in/giant-slide.pptx"), samples + "Colours and Shapes.odp"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.out.contains("4 files: 2 converted, 2 failed")) << r.out.toStdString() << r.err.toStdString();
    for (const char* name : {"nested-groups.pptx", "giant-slide.pptx"}) {
        const QString cause = "orvellis-convert: " + R("in/") + name + " needs more memory than allowed (700 MB).";
        EXPECT_TRUE(r.err.contains(cause)) << r.err.toStdString();
    }
    EXPECT_GT(FfprobePackets(R("out/Welcome to Orvellis.swf")), 0);
    EXPECT_EQ(FfprobePackets(R("out/Colours and Shapes.swf")), 4);
}

}  // namespace
