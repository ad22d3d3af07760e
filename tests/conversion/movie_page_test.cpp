#include "conversion/movie_page.h"

#include "platform/error.h"
#include "platform/filesystem.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <sys/stat.h>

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

    // Once: a copy already there is kept, not copied again.
    ASSERT_TRUE(Write(P("out/ruffle/ruffle.js"), "// kept"));
    WriteMoviePage(Request("other.swf"));
    EXPECT_EQ(ReadAll(P("out/ruffle/ruffle.js")), "// kept");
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
