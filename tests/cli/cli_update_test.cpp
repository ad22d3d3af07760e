// --update: a movie is made again exactly when what it was made from, or
// how, has changed. The stand-in soffice draws the slides, so only the
// bookkeeping is under test here; the movies are the real encoder's.

#include "cli_fixture.h"
#include "support/damaged_movies.h"

#include <QCryptographicHash>
#include <QImage>

#include <functional>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

class CliUpdateTest : public CliTest {
protected:
    void SetUp() override {
        CliTest::SetUp();
        a_ = Make("in/a.pptx", "pages 2\n");
        b_ = Make("in/b.pptx", "pages 3\n");
    }
    CliRun Run(const QStringList& options) {
        return Convert(QStringList{"-o", R("out")} + options + QStringList{a_, b_}, 60000, true);
    }
    // Both movies made afresh with the plain options, and kept, with the
    // presentations as they were, for Restore.
    void Baseline() {
        QFile::remove(R("out/a.swf"));
        QFile::remove(R("out/b.swf"));
        const CliRun r = Run({"-d", "2"});
        ASSERT_EQ(r.status, 0) << r.err.toStdString();
        kept_.clear();
        for (const QString& path : {a_, b_, R("out/a.swf"), R("out/b.swf")}) {
            struct stat info {};
            ASSERT_EQ(::stat(path.toUtf8().constData(), &info), 0);
            kept_.append({path, Bytes(path), info.st_atim, info.st_mtim});
        }
    }
    // The presentations and movies as Baseline left them, times included:
    // as if converted afresh, without converting again.
    void Restore() {
        for (const Kept& k : kept_) {
            QFile f(k.path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(k.bytes);
            f.close();
            const struct timespec times[2] = {k.accessed, k.modified};
            ASSERT_EQ(::utimensat(AT_FDCWD, k.path.toUtf8().constData(), times, 0), 0);
        }
    }
    // The files a run converted, by their line; the others must say "up to date".
    static QStringList Converted(const CliRun& r) {
        QStringList converted;
        for (const QString& line : r.out.split('\n', Qt::SkipEmptyParts)) {
            if (line.contains(" ok ")) converted << QFileInfo(line.section(" -> ", 0, 0).section(' ', -1)).fileName();
        }
        return converted;
    }
    static QByteArray Bytes(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // The record's text inside a movie made by the program.
    static QByteArray RecordText(const QString& movie) {
        const QByteArray bytes = Bytes(movie);
        const qsizetype start = bytes.indexOf("<rdf:RDF");
        const qsizetype end = bytes.indexOf("</rdf:RDF>");
        return start < 0 || end < 0 ? QByteArray() : bytes.mid(start, end + 10 - start);
    }
    // A movie of one grey slide made by jpeg2swf itself, with `metadata`.
    void Forge(const QString& movie, const QByteArray& metadata) {
        QImage image(32, 18, QImage::Format_RGB32);
        image.fill(Qt::gray);
        ASSERT_TRUE(image.save(R("tmp/forged.jpg"), "JPEG"));
        QStringList args{"-r", "1", R("tmp/forged.jpg"), "-o", movie};
        if (!metadata.isEmpty()) args << "--metadata" << QString::fromUtf8(metadata);
        ASSERT_EQ(QProcess::execute(QStringLiteral(ORVELLIS_PROGRAM_DIR "/jpeg2swf"), args), 0);
    }
    struct Kept {
        QString path;
        QByteArray bytes;
        struct timespec accessed, modified;
    };
    QList<Kept> kept_;
    QString a_, b_;
};

TEST_F(CliUpdateTest, UnchangedMoviesAreLeftAloneAndTheSameChoicesMakeTheSameBytes) {
    Baseline();
    const QByteArray before = Bytes(R("out/a.swf"));
    const CliRun r = Run({"-d", "2", "--update"});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(Converted(r).isEmpty()) << r.out.toStdString();
    EXPECT_EQ(r.out.count("up to date  "), 2) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("2 files: 0 converted, 2 up to date, 0 failed")) << r.out.toStdString();
    // Converting again without --update gives the same movie, byte for byte.
    ASSERT_EQ(Run({"-d", "2"}).status, 0);
    EXPECT_EQ(Bytes(R("out/a.swf")), before);
    // The record names the presentation and the choices, nothing of when.
    const QByteArray record = RecordText(R("out/a.swf"));
    EXPECT_TRUE(record.contains("orvellis:source=\"a.pptx\"")) << record.toStdString();
    EXPECT_TRUE(record.contains("orvellis:rate=\"0.5\"")) << record.toStdString();
}

TEST_F(CliUpdateTest, AnyChangeToWhatShapesTheMovieConvertsAgain) {
    const struct {
        const char* what;
        std::function<void()> change;
        QStringList options;
        QStringList converted;
    } cases[] = {
        {"content changed, same size and time",
         [this] {
             struct stat before {};
             ASSERT_EQ(::stat(a_.toUtf8().constData(), &before), 0);
             Make("in/a.pptx", "pages 3\n");
             const struct timespec times[2] = {before.st_atim, before.st_mtim};
             ASSERT_EQ(::utimensat(AT_FDCWD, a_.toUtf8().constData(), times, 0), 0);
         },
         {"-d", "2"},
         {"a.pptx"}},
        {"touched, not changed", [this] { Make("in/b.pptx", "pages 3\n"); }, {"-d", "2"}, {}},
        {"another delay", {}, {"-d", "3"}, {"a.pptx", "b.pptx"}},
        {"the same delay written otherwise", {}, {"-d", "2.0"}, {}},
        {"another width", {}, {"-d", "2", "--width", "640"}, {"a.pptx", "b.pptx"}},
        {"manual", {}, {"-d", "2", "--manual"}, {"a.pptx", "b.pptx"}},
        {"own slide times", {}, {"-d", "2", "--timings"}, {"a.pptx", "b.pptx"}},
        {"another version",
         [this] {
             QByteArray record = RecordText(R("out/a.swf"));
             const qsizetype at = record.indexOf("orvellis:version=\"");
             ASSERT_GE(at, 0);
             record.insert(at + 18, "0.");
             Forge(R("out/a.swf"), record);
         },
         {"-d", "2"},
         {"a.pptx"}},
        {"a movie without a record", [this] { Forge(R("out/b.swf"), {}); }, {"-d", "2"}, {"b.pptx"}},
        {"a movie described by something else",
         [this] {
             Forge(R("out/a.swf"),
                   "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
                   "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/1.1/\" "
                   "dc:title=\"a.pptx\"/></rdf:RDF>");
         },
         {"-d", "2"},
         {"a.pptx"}},
        {"a record cut short",
         [this] { Forge(R("out/a.swf"), RecordText(R("out/a.swf")).chopped(10)); },
         {"-d", "2"},
         {"a.pptx"}},
        {"a record with more after it",
         [this] { Forge(R("out/b.swf"), RecordText(R("out/b.swf")) + "<orvellis:more/>"); },
         {"-d", "2"},
         {"b.pptx"}},
        {"not a movie at all", [this] { Make("out/b.swf", "not a movie"); }, {"-d", "2"}, {"b.pptx"}},
        {"no movie", [this] { QFile::remove(R("out/a.swf")); }, {"-d", "2"}, {"a.pptx"}},
    };
    Baseline();
    for (const auto& c : cases) {
        Restore();
        if (c.change) c.change();
        // --list --update names exactly what --update then converts.
        const CliRun listed = Run(c.options + QStringList{"--update", "--list"});
        QStringList names;
        for (const QString& line : listed.out.split('\n', Qt::SkipEmptyParts))
            names << QFileInfo(line.section(" -> ", 0, 0)).fileName();
        EXPECT_EQ(names, c.converted) << c.what << "\n" << listed.out.toStdString();
        const CliRun r = Run(c.options + QStringList{"--update"});
        EXPECT_EQ(r.status, 0) << c.what << r.err.toStdString();
        EXPECT_EQ(Converted(r), c.converted) << c.what << "\n" << r.out.toStdString();
        EXPECT_EQ(r.out.count("up to date  "), 2 - c.converted.size()) << c.what << "\n" << r.out.toStdString();
    }
}

// A movie is trusted only when it is whole, as the encoder wrote it:
// whatever its record says, one cut short, run on, or with a start the
// encoder never writes is made again, as it was.
TEST_F(CliUpdateTest, OnlyAWholeMovieAsTheEncoderWritesItIsTrusted) {
    Baseline();
    const QByteArray whole = Bytes(R("out/a.swf"));
    const auto cases = orvellis::testing::DamagedMovies(whole);
    ASSERT_FALSE(cases.isEmpty());
    for (const auto& c : cases) {
        Restore();
        Make("out/a.swf", c.movie);
        const CliRun listed = Run({"-d", "2", "--update", "--list"});
        EXPECT_TRUE(listed.out.contains("a.pptx")) << c.what << "\n" << listed.out.toStdString();
        EXPECT_FALSE(listed.out.contains("b.pptx")) << c.what << "\n" << listed.out.toStdString();
        const CliRun r = Run({"-d", "2", "--update"});
        EXPECT_EQ(r.status, 0) << c.what << r.err.toStdString();
        EXPECT_EQ(Converted(r), QStringList{"a.pptx"}) << c.what << "\n" << r.out.toStdString();
        EXPECT_TRUE(Bytes(R("out/a.swf")) == whole) << c.what << ": not made again as it was";
    }
}

// A deck saved again while it is being drawn: the movie shows the slides
// as they were when drawing began, and its record says so, so the next
// --update makes it again from the deck as saved.
TEST_F(CliUpdateTest, ADeckSavedWhileItIsConvertedIsConvertedAgainNextTime) {
    const QByteArray drawn = "pages 2 hold\n";
    Make("in/a.pptx", drawn);
    QProcess convert;
    convert.setProcessEnvironment(Environment(true));
    convert.setWorkingDirectory(R(""));
    convert.start(QStringLiteral(ORVELLIS_PROGRAM_DIR "/orvellis-convert"), {"-o", R("out"), "-d", "2", a_});
    // LibreOffice has read its copy of the deck: the user saves the deck
    // now, and then drawing goes on.
    QString held;
    ASSERT_TRUE(orvellis::testing::WaitUntil(
        [&] {
            for (const QFileInfo& scratch : QDir(R("tmp")).entryInfoList({"orvellis-*"}, QDir::Dirs)) {
                if (QFileInfo::exists(scratch.filePath() + "/source/held")) held = scratch.filePath() + "/source";
            }
            return !held.isEmpty();
        },
        60000));
    Make("in/a.pptx", "pages 3\n");
    QFile go(held + "/go");
    ASSERT_TRUE(go.open(QIODevice::WriteOnly));
    go.close();
    ASSERT_TRUE(convert.waitForFinished(60000));
    ASSERT_EQ(convert.exitCode(), 0) << convert.readAllStandardError().toStdString();
    EXPECT_TRUE(
        RecordText(R("out/a.swf")).contains(QCryptographicHash::hash(drawn, QCryptographicHash::Sha256).toHex()))
        << RecordText(R("out/a.swf")).toStdString();

    const auto update = [&] { return Convert({"-o", R("out"), "-d", "2", "--update", a_}, 60000, true); };
    const CliRun again = update();
    EXPECT_EQ(again.status, 0) << again.err.toStdString();
    EXPECT_EQ(Converted(again), QStringList{"a.pptx"}) << again.out.toStdString();
    // Now made from the deck as it is: left alone from here on.
    const CliRun after = update();
    EXPECT_EQ(Converted(after), QStringList()) << after.out.toStdString();
    EXPECT_TRUE(after.out.contains("up to date  ")) << after.out.toStdString();
}

}  // namespace
