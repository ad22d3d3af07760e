#include "conversion/movie_page.h"

#include "common/settings_catalogue.h"
#include "common/settings_store.h"
#include "platform/error.h"
#include "platform/filesystem.h"
#include "support/memory_settings.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>

namespace orvellis {
namespace {

QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool Write(const QString& path, const QByteArray& data) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

// A movie made by the real encoder from one slide of the given size.
bool MakeMovie(const QString& folder, const QString& movie, QSize size) {
    QImage slide(size, QImage::Format_RGB32);
    slide.fill(Qt::darkCyan);
    const QString image = folder + "/slide.jpg";
    if (!slide.save(image, "JPEG", 90)) return false;
    QProcess p;
    p.start(QStringLiteral(ORVELLIS_PROGRAM_DIR "/jpeg2swf"), {"-r", "1", "--steer", image, "-o", movie});
    return p.waitForFinished(30000) && p.exitCode() == 0;
}

TEST(MoviePage, PagePathAndStageSize) {
    const struct {
        const char* movie;
        const char* page;
    } paths[] = {
        {"/o/talk.swf", "/o/talk.html"},
        {"/o/talk (2).swf", "/o/talk (2).html"},
        {"/o/talk.", "/o/talk.html"},     // neither save option: the bare stem
        {"/o.d/talk", "/o.d/talk.html"},  // a dot in the folder only
    };
    for (const auto& p : paths) EXPECT_EQ(PagePath(p.movie), p.page) << p.movie;

    QTemporaryDir dir;
    ASSERT_TRUE(MakeMovie(dir.path(), dir.path() + "/m.swf", {333, 187}));
    const QByteArray movie = ReadAll(dir.path() + "/m.swf");
    EXPECT_EQ(MovieStageSize(movie), QSize(333, 187));
    EXPECT_EQ(MovieStageSize(movie.left(12)), std::nullopt) << "cut inside the stage";
    EXPECT_EQ(MovieStageSize("CWS" + movie.mid(3)), std::nullopt);
    EXPECT_EQ(MovieStageSize("<html>not a movie</html>"), std::nullopt);
    EXPECT_EQ(MovieStageSize(QByteArray()), std::nullopt);
}

// Whatever a name holds, the page's markup and script stay as written, the
// title shows the name, and the address names the file byte for byte.
TEST(MoviePage, NamesAreEscapedAndAddressedByteForByte) {
    const struct {
        QString title;
        QString movie;
        QByteArray address;
        QByteArray shownTitle;
    } cases[] = {
        {"talk", "talk.swf", "talk.swf", "talk"},
        {"Q3 'final' \"cut\"", "Q3 'final' \"cut\".swf", "Q3%20%27final%27%20%22cut%22.swf",
         "Q3 &#39;final&#39; &quot;cut&quot;"},
        {"<script>alert(1)</script> & co", "<script>alert(1)</script> & co.swf",
         "%3Cscript%3Ealert%281%29%3C%2Fscript%3E%20%26%20co.swf", "&lt;script&gt;alert(1)&lt;/script&gt; &amp; co"},
        {"50% ?#", "50% ?#.swf", "50%25%20%3F%23.swf", "50% ?#"},
        {"Ünïcödé 日本", "Ünïcödé 日本.swf", "%C3%9Cn%C3%AFc%C3%B6d%C3%A9%20%E6%97%A5%E6%9C%AC.swf", "Ünïcödé 日本"},
        // A byte that is not UTF-8 stays that byte in the address; the
        // title, being text, shows a replacement character for it.
        {PathFromNative("caf\xe9"), PathFromNative("caf\xe9.swf"), "caf%E9.swf", "caf\xef\xbf\xbd"},
    };
    for (const auto& c : cases) {
        const QByteArray page = MoviePageText(c.title, c.movie, {1280, 720}, "ruffle/ruffle.js");
        const std::string what = c.movie.toStdString();
        EXPECT_EQ(AddressOfName(c.movie), c.address) << what;
        EXPECT_TRUE(page.contains("<title>" + c.shownTitle + "</title>")) << what << "\n" << page.toStdString();
        EXPECT_TRUE(page.contains("data-movie=\"" + c.address + "\"")) << what;
        EXPECT_TRUE(page.contains("<a href=\"" + c.address + "\">")) << what;
        EXPECT_TRUE(QString::fromUtf8(page).toUtf8() == page) << what << ": the page is not UTF-8";
        // Only the page's own three scripts, and its one title.
        EXPECT_EQ(page.count("<script"), 3) << what;
        EXPECT_EQ(page.count("</script>"), 3) << what;
        EXPECT_EQ(page.count("<title>"), 1) << what;
    }
}

TEST(MoviePage, StageProportionsAndPlayerAddress) {
    const QByteArray page = MoviePageText("t", "t.swf", {1024, 768}, "https://cdn.example/ruffle/ruffle.js?v=1&x=\"");
    EXPECT_TRUE(page.contains("min(100vw, calc(100vh * 1024 / 768))")) << page.toStdString();
    EXPECT_TRUE(page.contains("min(100vh, calc(100vw * 768 / 1024))")) << page.toStdString();
    EXPECT_TRUE(page.contains("<script src=\"https://cdn.example/ruffle/ruffle.js?v=1&amp;x=&quot;\"></script>"))
        << page.toStdString();
    EXPECT_TRUE(page.contains("autoplay: \"on\"") && page.contains("unmuteOverlay: \"hidden\""));
}

class MoviePageFiles : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        ASSERT_TRUE(QDir(dir_.path()).mkpath("program/ruffle"));
        ASSERT_TRUE(QDir(dir_.path()).mkpath("out"));
        ASSERT_TRUE(Write(P("program/ruffle/ruffle.js"), "// the player"));
        ASSERT_TRUE(Write(P("program/ruffle/core.ruffle.1.js"), "// its core"));
        ASSERT_TRUE(Write(P("program/ruffle/a1.wasm"), QByteArray(100000, '\x01')));
        ASSERT_TRUE(MakeMovie(P("out"), P("out/talk.swf"), {640, 360}));
        ASSERT_TRUE(MakeMovie(P("out"), P("out/other.swf"), {640, 480}));
    }
    QString P(const QString& relative) const { return dir_.path() + "/" + relative; }
    PageRequest Request(const QString& movie) const { return {P("out/" + movie), "Talk", QString(), P("program")}; }

    QTemporaryDir dir_;
};

// The first page copies the player beside the movies; later pages use that
// copy as it is; an earlier page of ours is replaced, nothing else is.
TEST_F(MoviePageFiles, ThePlayerIsCopiedOnceAndOnlyOurOwnPageReplaced) {
    const mode_t saved = ::umask(022);
    WriteMoviePage(Request("talk.swf"));
    ::umask(saved);
    const QByteArray page = ReadAll(P("out/talk.html"));
    EXPECT_TRUE(page.contains("<script src=\"ruffle/ruffle.js\"></script>")) << page.toStdString();
    EXPECT_TRUE(page.contains("calc(100vh * 640 / 360)"));
    for (const char* name : {"ruffle.js", "core.ruffle.1.js", "a1.wasm"}) {
        EXPECT_EQ(ReadAll(P(QStringLiteral("out/ruffle/") + name)),
                  ReadAll(P(QStringLiteral("program/ruffle/") + name)))
            << name;
        // Served by web servers that run as someone else.
        struct stat info {};
        ASSERT_EQ(::stat(QFile::encodeName(P(QStringLiteral("out/ruffle/") + name)).constData(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0644u) << name;
    }
    struct stat pageInfo {};
    ASSERT_EQ(::stat(QFile::encodeName(P("out/talk.html")).constData(), &pageInfo), 0);
    EXPECT_EQ(pageInfo.st_mode & 0777, 0644u);
    EXPECT_TRUE(QDir(P("out")).entryList(QDir::Hidden | QDir::Files).filter(".part").isEmpty());

    // Once: the copy already there is used as it is, not copied again.
    const std::optional<EntryIdentity> copied = IdentityOf(P("out/ruffle/ruffle.js"));
    WriteMoviePage(Request("other.swf"));
    EXPECT_EQ(IdentityOf(P("out/ruffle/ruffle.js")), copied);
    EXPECT_TRUE(ReadAll(P("out/other.html")).contains("<script src=\"ruffle/ruffle.js\"></script>"));
    EXPECT_TRUE(ReadAll(P("out/other.html")).contains("calc(100vh * 640 / 480)"));

    // Writing the page again replaces our own.
    ASSERT_TRUE(Write(P("out/talk.html"), ReadAll(P("out/talk.html")).replace("Talk", "Old")));
    WriteMoviePage(Request("talk.swf"));
    EXPECT_TRUE(ReadAll(P("out/talk.html")).contains("<title>Talk</title>"));

    // Someone else's file of that name stays as it is, and says why.
    ASSERT_TRUE(Write(P("out/talk.html"), "<html>my own notes</html>"));
    try {
        WriteMoviePage(Request("talk.swf"));
        ADD_FAILURE() << "another's file was replaced";
    } catch (const PlatformError& e) {
        EXPECT_TRUE(e.description().contains(P("out/talk.html"))) << e.description().toStdString();
    }
    EXPECT_EQ(ReadAll(P("out/talk.html")), "<html>my own notes</html>");
}

// Everything at `path` as text, no link followed: what it is, where a link
// points, and for a folder its owner and permissions and each entry's,
// with the bytes of each file.
QString Snapshot(const QString& path) {
    struct stat info {};
    const QByteArray native = QFile::encodeName(path);
    if (::lstat(native.constData(), &info) != 0) return "nothing";
    const QString owner = QStringLiteral(" uid %1 mode %2").arg(info.st_uid).arg(info.st_mode & 07777, 0, 8);
    if (S_ISLNK(info.st_mode)) return "link to " + QFile::symLinkTarget(path) + owner;
    if (S_ISREG(info.st_mode)) return "file" + owner + " " + QString::fromLatin1(ReadAll(path).toHex());
    if (!S_ISDIR(info.st_mode)) return "other" + owner;
    QString text = "folder" + owner + " {";
    for (const QString& name :
         QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name))
        text += " " + name + ": " + Snapshot(path + "/" + name) + ";";
    return text + " }";
}

// The names in a folder and what each is, with the bytes of each file; no
// link followed.
QString Contents(const QString& folder) {
    QString text;
    for (const QString& name :
         QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name)) {
        const QFileInfo entry(folder + "/" + name);
        text += name + ": " +
                (entry.isSymLink() ? "link"
                 : entry.isDir()   ? "folder"
                                   : QString::fromLatin1(ReadAll(entry.filePath()).toHex())) +
                "\n";
    }
    return text;
}

// The player folder a page loads, from its script's address.
QString PlayerFolderOfPage(const QByteArray& page) {
    const QRegularExpressionMatch m =
        QRegularExpression(R"(<script src="([^"/]*)/ruffle\.js"></script>)").match(QString::fromUtf8(page));
    return m.hasMatch() ? m.captured(1) : QString();
}

// What may stand at "ruffle" beside the movies when pages are written. A
// page loads it only while it is the program's own copy: a real folder of
// the user's, that nobody else may write in, holding the program's files
// and nothing else, byte for byte. Anything else stays exactly as it was,
// and nothing is written through a link: the folder's pages get a copy of
// the user's own under another name.
class PlayerFolderBesideMovies : public MoviePageFiles {
protected:
    struct Row {
        const char* what;
        std::function<void()> plant;
        bool usable;  // the page loads "ruffle" itself (made or completed)
    };

    // A copy of the program's player at `relative`, as a run of ours made it.
    void CopyOfPlayer(const QString& relative) {
        ASSERT_TRUE(QDir().mkpath(P(relative)));
        ASSERT_TRUE(QFile::setPermissions(P(relative), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                           QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                                           QFile::ExeOther));
        for (const QString& name : QDir(P("program/ruffle")).entryList(QDir::Files))
            ASSERT_TRUE(QFile::copy(P("program/ruffle/" + name), P(relative + "/" + name))) << name.toStdString();
        for (const QString& name : QDir(P(relative)).entryList(QDir::Files))
            ASSERT_TRUE(QFile::setPermissions(
                P(relative + "/" + name), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
    }

    void Check(const Row& row) {
        SCOPED_TRACE(row.what);
        QDir(P("out")).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(P("out")));
        ASSERT_TRUE(QDir().mkpath(P("elsewhere")));
        ASSERT_TRUE(MakeMovie(P("out"), P("out/talk.swf"), {640, 360}));
        ASSERT_TRUE(QFile::copy(P("out/talk.swf"), P("out/other.swf")));
        row.plant();
        const QString planted = Snapshot(P("out/ruffle"));
        const QString elsewhere = Snapshot(P("elsewhere"));

        const mode_t saved = ::umask(022);
        for (const char* movie : {"talk.swf", "other.swf"}) {
            try {
                WriteMoviePage(Request(movie));
            } catch (const PlatformError& e) {
                ADD_FAILURE() << movie << ": " << e.description().toStdString();
            }
        }
        ::umask(saved);

        const QString own = OwnPlayerFolderName(P("program/ruffle"));
        const QString expected = row.usable ? QStringLiteral("ruffle") : own;
        EXPECT_EQ(PlayerFolderOfPage(ReadAll(P("out/talk.html"))), expected);
        EXPECT_EQ(PlayerFolderOfPage(ReadAll(P("out/other.html"))), expected) << "the folder's pages load one player";
        // What the page loads is the program's copy, and only it, the user's
        // own and closed to others.
        EXPECT_EQ(Contents(P("out/" + expected)), Contents(P("program/ruffle")));
        for (const QString& name : QStringList{""} + QDir(P("out/" + expected)).entryList(QDir::Files)) {
            struct stat info {};
            ASSERT_EQ(::lstat(QFile::encodeName(P("out/" + expected + "/" + name)).constData(), &info), 0);
            EXPECT_EQ(info.st_uid, ::geteuid()) << name.toStdString();
            EXPECT_EQ(info.st_mode & 022, 0u) << name.toStdString() << " may be written by others";
        }
        if (!row.usable) {
            EXPECT_EQ(Snapshot(P("out/ruffle")), planted) << "what stood at ruffle was changed";
            EXPECT_TRUE(own.startsWith("ruffle-")) << own.toStdString();
        } else {
            EXPECT_FALSE(QFileInfo::exists(P("out/" + own)));
        }
        EXPECT_EQ(Snapshot(P("elsewhere")), elsewhere) << "something was written through a link";
        // No private folder of the copy is left behind.
        EXPECT_TRUE(QDir(P("out"))
                        .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
                        .filter(QRegularExpression("^\\."))
                        .isEmpty())
            << QDir(P("out")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).join(" ").toStdString();
    }
};

TEST_F(PlayerFolderBesideMovies, AFolderThatIsNotTheProgramsCopyIsNeverLoadedNorWrittenInto) {
    const auto writable = [](const QString& path) {
        return QFile::setPermissions(path, QFile::permissions(path) | QFile::WriteGroup | QFile::WriteOther);
    };
    const Row rows[] = {
        {"nothing there: the copy is made", [] {}, true},
        {"the program's copy, as an earlier run left it", [this] { CopyOfPlayer("out/ruffle"); }, true},
        {"a run stopped halfway: files missing, an unfinished one left",
         [this] {
             CopyOfPlayer("out/ruffle");
             ASSERT_TRUE(QFile::remove(P("out/ruffle/a1.wasm")));
             ASSERT_TRUE(QFile::remove(P("out/ruffle/core.ruffle.1.js")));
             ASSERT_TRUE(Write(P("out/ruffle/.orvellis-4242-k3j9.part"), QByteArray(5000, '\x01')));
         },
         true},
        {"one byte of ruffle.js changed",
         [this] {
             CopyOfPlayer("out/ruffle");
             QByteArray script = ReadAll(P("out/ruffle/ruffle.js"));
             script[3] = 'X';
             ASSERT_TRUE(Write(P("out/ruffle/ruffle.js"), script));
         },
         false},
        {"a file cut short",
         [this] {
             CopyOfPlayer("out/ruffle");
             ASSERT_TRUE(Write(P("out/ruffle/a1.wasm"), QByteArray(99999, '\x01')));
         },
         false},
        {"a link to another folder", [this] { ASSERT_TRUE(QFile::link(P("elsewhere"), P("out/ruffle"))); }, false},
        {"a link to the program's own copy", [this] { ASSERT_TRUE(QFile::link(P("program/ruffle"), P("out/ruffle"))); },
         false},
        {"a link to a missing folder", [this] { ASSERT_TRUE(QFile::link(P("elsewhere/none"), P("out/ruffle"))); },
         false},
        {"a file of that name", [this] { ASSERT_TRUE(Write(P("out/ruffle"), "notes")); }, false},
        {"an extra file in it",
         [this] {
             CopyOfPlayer("out/ruffle");
             ASSERT_TRUE(Write(P("out/ruffle/extra.js"), "alert(1)"));
         },
         false},
        {"a link in it instead of a file",
         [this] {
             CopyOfPlayer("out/ruffle");
             ASSERT_TRUE(QFile::remove(P("out/ruffle/ruffle.js")));
             ASSERT_TRUE(QFile::link(P("program/ruffle/ruffle.js"), P("out/ruffle/ruffle.js")));
         },
         false},
        {"a folder in it",
         [this] {
             CopyOfPlayer("out/ruffle");
             ASSERT_TRUE(QDir().mkpath(P("out/ruffle/more")));
         },
         false},
        {"a file in it that others may write",
         [&, this] {
             CopyOfPlayer("out/ruffle");
             ASSERT_TRUE(writable(P("out/ruffle/ruffle.js")));
         },
         false},
        {"a folder others may write in",
         [&, this] {
             CopyOfPlayer("out/ruffle");
             ASSERT_TRUE(writable(P("out/ruffle")));
         },
         false},
        {"an incomplete folder that others may write in",
         [&, this] {
             ASSERT_TRUE(QDir().mkpath(P("out/ruffle")));
             ASSERT_TRUE(writable(P("out/ruffle")));
         },
         false},
    };
    for (const Row& row : rows) Check(row);
}

// Someone else's folder, or a file of someone else's in it: made by
// another user where the test may give files away (as root).
TEST_F(PlayerFolderBesideMovies, AnotherUsersFolderIsNeverLoaded) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving a file to another user needs root, and the test runs as uid " << ::geteuid();
    constexpr uid_t kStranger = 4242;
    const auto giveAway = [](const QString& path) {
        ASSERT_EQ(::lchown(QFile::encodeName(path).constData(), kStranger, kStranger), 0) << path.toStdString();
    };
    const Row rows[] = {
        {"another user's copy",
         [&, this] {
             CopyOfPlayer("out/ruffle");
             for (const QString& name : QDir(P("out/ruffle")).entryList(QDir::Files)) giveAway(P("out/ruffle/" + name));
             giveAway(P("out/ruffle"));
         },
         false},
        {"another user's empty folder",
         [&, this] {
             ASSERT_TRUE(QDir().mkpath(P("out/ruffle")));
             giveAway(P("out/ruffle"));
         },
         false},
        {"a file of another user's in our copy",
         [&, this] {
             CopyOfPlayer("out/ruffle");
             giveAway(P("out/ruffle/core.ruffle.1.js"));
         },
         false},
        {"another user's link",
         [&, this] {
             ASSERT_TRUE(QFile::link(P("elsewhere"), P("out/ruffle")));
             giveAway(P("out/ruffle"));
         },
         false},
    };
    for (const Row& row : rows) Check(row);
}

// A copy that pages used is compared again once it has changed, however
// settled it was: one byte changed in place, the size kept.
TEST_F(PlayerFolderBesideMovies, ACopyChangedAfterPagesUsedItIsNotUsedAgain) {
    CopyOfPlayer("out/ruffle");
    // Long enough unchanged for a comparison to be remembered.
    QThread::sleep(3);
    WriteMoviePage(Request("talk.swf"));
    WriteMoviePage(Request("talk.swf"));
    EXPECT_EQ(PlayerFolderOfPage(ReadAll(P("out/talk.html"))), "ruffle");
    QByteArray script = ReadAll(P("out/ruffle/ruffle.js"));
    script[3] = 'X';
    ASSERT_TRUE(Write(P("out/ruffle/ruffle.js"), script));
    WriteMoviePage(Request("other.swf"));
    EXPECT_EQ(PlayerFolderOfPage(ReadAll(P("out/other.html"))), OwnPlayerFolderName(P("program/ruffle")));
    EXPECT_EQ(ReadAll(P("out/ruffle/ruffle.js")), script);
}

// Where the other name is taken as well, the page is not written, and the
// cause names both folders.
TEST_F(PlayerFolderBesideMovies, BothFoldersTakenRefuseThePage) {
    const QString own = OwnPlayerFolderName(P("program/ruffle"));
    ASSERT_TRUE(QFile::link(P("program"), P("out/ruffle")));
    ASSERT_TRUE(QDir().mkpath(P("out/" + own)));
    ASSERT_TRUE(Write(P("out/" + own + "/ruffle.js"), "// planted"));
    try {
        WriteMoviePage(Request("talk.swf"));
        ADD_FAILURE() << "a page was written";
    } catch (const PlatformError& e) {
        const QString cause = e.description();
        EXPECT_TRUE(cause.contains(P("out/ruffle (it is a link)"))) << cause.toStdString();
        EXPECT_TRUE(cause.contains(P("out/" + own) + " (\"ruffle.js\" in it differs from the program's copy)"))
            << cause.toStdString();
        EXPECT_TRUE(cause.contains("--player-url")) << cause.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(P("out/talk.html")));
    EXPECT_EQ(ReadAll(P("out/" + own + "/ruffle.js")), "// planted");
    // Each user, and each version of the player, has a name of its own.
    ASSERT_TRUE(Write(P("program/ruffle/ruffle.js"), "// the next version"));
    EXPECT_NE(OwnPlayerFolderName(P("program/ruffle")), own);
}

// A stored player address that pages cannot load from is said, with the
// address and why; one that is used, or given for the run, or a run
// without pages, says nothing.
TEST(MoviePage, ARefusedPlayerAddressIsSaidWithItsCause) {
    const struct {
        const char* stored;
        const char* given;
        bool page;
        const char* cause;  // nullptr: nothing said
    } cases[] = {
        {"javascript:alert(1)", "", true, "and this is a javascript: address"},
        {"file:///srv/ruffle/", "", true, "and this is a file: address"},
        {"http:///ruffle.js", "", true, "it names no server"},
        {"//", "", true, "it names no server"},
        {"https://cdn.example/a b\x01/", "", true, "it holds a control character"},
        {"http://exa mple/", "", true, "it is not a valid address"},
        {"javascript:alert(1)", "", false, nullptr},
        {"javascript:alert(1)", "https://cdn.example/ruffle/", true, nullptr},
        {"https://cdn.example/ruffle/", "", true, nullptr},
        {"../player/", "", true, nullptr},
        {"", "", true, nullptr},
    };
    for (const auto& c : cases) {
        testing::MemorySettingsFile file;
        SettingsStore store(file);
        store.Save(setting::kPlayerUrl, QString::fromLatin1(c.stored));
        store.Save(setting::kWritePage, c.page ? "True" : "False");
        MovieChoices choices = StoredMovieChoices(store);
        if (*c.given) choices.playerUrl = c.given;
        const QString notice = RefusedPlayerUrlNotice(choices);
        if (!c.cause) {
            EXPECT_TRUE(notice.isEmpty()) << c.stored << ": " << notice.toStdString();
            continue;
        }
        EXPECT_TRUE(choices.playerUrl.isEmpty()) << c.stored;
        EXPECT_TRUE(notice.contains(c.cause)) << c.stored << ": " << notice.toStdString();
        EXPECT_TRUE(notice.contains("copied beside the movies")) << notice.toStdString();
        EXPECT_FALSE(notice.contains(QRegularExpression("[\\x00-\\x1f]"))) << "not one line: " << notice.toStdString();
        const QString shown = QString::fromLatin1(c.stored).replace("\x01", "\\x01");
        EXPECT_TRUE(notice.startsWith("The stored PlayerUrl \"" + shown + "\" is not used: ")) << notice.toStdString();
    }
}

TEST_F(MoviePageFiles, APlayerAddressCopiesNothingAndNoPlayerSaysWhatToDo) {
    PageRequest request = Request("talk.swf");
    request.playerUrl = "https://players.example/ruffle/";
    WriteMoviePage(request);
    EXPECT_TRUE(ReadAll(P("out/talk.html")).contains("<script src=\"https://players.example/ruffle/ruffle.js\">"));
    EXPECT_FALSE(QFileInfo::exists(P("out/ruffle")));

    // A program built without the player: the page cannot play, and is not
    // written; the cause names the way out.
    ASSERT_TRUE(QDir(P("program/ruffle")).removeRecursively());
    try {
        WriteMoviePage(Request("other.swf"));
        ADD_FAILURE() << "a page without a player was written";
    } catch (const PlatformError& e) {
        EXPECT_TRUE(e.description().contains("--player-url")) << e.description().toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(P("out/other.html")));

    // Nothing that is not a movie gets a page.
    ASSERT_TRUE(Write(P("out/fake.swf"), "not a movie at all"));
    EXPECT_THROW(WriteMoviePage(Request("fake.swf")), PlatformError);
    EXPECT_FALSE(QFileInfo::exists(P("out/fake.html")));
}

}  // namespace
}  // namespace orvellis
