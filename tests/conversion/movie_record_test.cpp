// The record a movie keeps of what it was made from: written and read back,
// inside real movies of the encoder, plain and compressed; trusted only in a
// whole movie; and of the bytes the renderer drew, not of the file after.

#include "conversion/movie_record.h"

#include "conversion/convert_presentation.h"
#include "platform/stop_signals.h"
#include "rendering/resident_renderer.h"
#include "support/damaged_movies.h"
#include "support/environment.h"
#include "support/test_services.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

namespace orvellis {
namespace {

MovieRecord Sample() {
    MovieRecord r;
    r.sourceName = QByteArray("caf\xe9 <&> \"q\" %20.pptx");  // not UTF-8, and XML's and URLs' own characters
    r.sourceSize = 123456789012;
    r.sourceModifiedNs = 1797203229181199360;
    r.sourceSha256 = QByteArray(64, 'a');
    r.rate = QStringLiteral("0.3333333");
    r.slideTimings = true;
    r.manual = false;
    r.slideWidth = 1920;
    r.programVersion = QStringLiteral("1.0.0");
    return r;
}

bool Same(const MovieRecord& a, const MovieRecord& b) {
    return a.Matches(b) && a.sourceModifiedNs == b.sourceModifiedNs;
}

TEST(MovieRecord, ReadsBackWhatItWroteInPlainAndCompressedMovies) {
    const MovieRecord record = Sample();
    const auto back = RecordFromXml(RecordXml(record));
    ASSERT_TRUE(back);
    EXPECT_TRUE(Same(*back, record));
    EXPECT_EQ(back->sourceName, record.sourceName);
    // Played transitions are said by saying nothing (a record from before
    // they were played reads the same); cuts are said.
    EXPECT_TRUE(back->transitions);
    EXPECT_FALSE(RecordXml(record).contains("transitions"));
    MovieRecord cuts = record;
    cuts.transitions = false;
    ASSERT_TRUE(RecordFromXml(RecordXml(cuts)));
    EXPECT_FALSE(RecordFromXml(RecordXml(cuts))->transitions);

    QTemporaryDir dir;
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(dir.path() + "/s.jpg", "JPEG"));
    for (const bool compressed : {false, true}) {
        const QString movie = dir.path() + (compressed ? "/z.swf" : "/m.swf");
        QStringList args{
            "-r", "1", dir.path() + "/s.jpg", "-o", movie, "--metadata", QString::fromUtf8(RecordXml(record))};
        if (compressed) args << "-z";
        ASSERT_EQ(QProcess::execute(QStringLiteral(ORVELLIS_PROGRAM_DIR "/jpeg2swf"), args), 0);
        const auto read = ReadMovieRecord(movie);
        ASSERT_TRUE(read) << compressed;
        EXPECT_TRUE(Same(*read, record)) << compressed;
    }
}

TEST(MovieRecord, WhatIsNotARecordOfOursReadsAsNone) {
    const QByteArray ours = RecordXml(Sample());
    QByteArray otherForm = ours;
    otherForm.replace("movie-record/1#", "movie-record/2#");
    QByteArray missingField = ours;
    missingField.replace("orvellis:sha256=", "orvellis:sha1=");
    QByteArray badFlag = ours;
    badFlag.replace("orvellis:manual=\"no\"", "orvellis:manual=\"maybe\"");
    QByteArray badTransitions = ours;
    badTransitions.replace("orvellis:version=", "orvellis:transitions=\"sometimes\" orvellis:version=");
    // Not XML as a whole, though all of the record's fields come first.
    const QByteArray cutShort = ours.chopped(10);
    const QByteArray runOn = ours + "<orvellis:more/>";
    for (const QByteArray& xml :
         {QByteArray(), QByteArray("not xml"), otherForm, missingField, badFlag, badTransitions, cutShort, runOn,
          QByteArray("<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description "
                     "rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/1.1/\" dc:title=\"talk\"/></rdf:RDF>")})
        EXPECT_FALSE(RecordFromXml(xml)) << xml.toStdString();

    QTemporaryDir dir;
    const QString path = dir.path() + "/x.swf";
    for (const QByteArray& bytes : {QByteArray(), QByteArray("FWS"), QByteArray("CWS\x08\0\0\0\0garbage", 15),
                                    QByteArray("FWS\x08\x20\0\0\0\x78\0\0\0\0\0\0\0\x01\0\x44\x11\x10\0\0\0", 24)}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        f.close();
        EXPECT_FALSE(ReadMovieRecord(path)) << bytes.toHex().toStdString();
    }
    EXPECT_FALSE(ReadMovieRecord(dir.path() + "/none.swf"));
}

// A presentation touched but not changed keeps its movie; any change to
// its bytes, its name or a choice does not.
TEST(MovieRecord, MatchesOnWhatShapesTheMovie) {
    const MovieRecord base = Sample();
    MovieRecord touched = base;
    touched.sourceModifiedNs += 1;
    EXPECT_TRUE(touched.Matches(base));
    // A movie whose presentation's bytes are not known is never up to date,
    // not even against a record like its own.
    MovieRecord unknown = base;
    unknown.sourceSha256.clear();
    EXPECT_FALSE(unknown.Matches(unknown));
    EXPECT_FALSE(unknown.Matches(base));
    EXPECT_FALSE(base.Matches(unknown));
    const std::function<void(MovieRecord&)> changes[] = {
        [](MovieRecord& r) { r.sourceName += 'x'; },     [](MovieRecord& r) { r.sourceSize += 1; },
        [](MovieRecord& r) { r.sourceSha256[0] = 'b'; }, [](MovieRecord& r) { r.rate = "0.5"; },
        [](MovieRecord& r) { r.slideTimings = false; },  [](MovieRecord& r) { r.manual = true; },
        [](MovieRecord& r) { r.slideWidth = 0; },        [](MovieRecord& r) { r.programVersion = "1.0.1"; },
        [](MovieRecord& r) { r.transitions = false; },
    };
    for (const auto& change : changes) {
        MovieRecord changed = base;
        change(changed);
        EXPECT_FALSE(changed.Matches(base));
        EXPECT_FALSE(base.Matches(changed));
    }
}

// A movie of one picture made by the encoder with `record`, plain.
QByteArray EncodedMovie(const QString& folder, const MovieRecord& record) {
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    EXPECT_TRUE(image.save(folder + "/s.jpg", "JPEG"));
    const QString movie = folder + "/whole.swf";
    EXPECT_EQ(QProcess::execute(
                  QStringLiteral(ORVELLIS_PROGRAM_DIR "/jpeg2swf"),
                  {"-r", "1", folder + "/s.jpg", "-o", movie, "--metadata", QString::fromUtf8(RecordXml(record))}),
              0);
    QFile f(movie);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The same movie compressed as the encoder's -z does it: the first eight
// bytes as they are but for the C of CWS, the rest through zlib.
QByteArray Compressed(const QByteArray& plain) {
    QByteArray start = plain.left(8);
    if (start.startsWith('F')) start[0] = 'C';
    // qCompress puts the length in front of zlib's own stream.
    return plain.size() > 8 ? start + qCompress(plain.mid(8)).mid(4) : start;
}

// A movie cut short, run on, or with a start the encoder never writes gives
// no record, whatever record it holds: converting again cannot rely on it.
TEST(MovieRecord, OnlyAWholeMovieAsTheEncoderWritesItGivesItsRecord) {
    QTemporaryDir dir;
    const MovieRecord record = Sample();
    const QByteArray whole = EncodedMovie(dir.path(), record);
    ASSERT_TRUE(whole.startsWith("FWS\x08"));
    const QString path = dir.path() + "/m.swf";
    const auto read = [&](const QByteArray& bytes) {
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        f.close();
        return ReadMovieRecord(path);
    };
    // What the damaged ones are told apart from.
    for (const QByteArray& movie : {whole, Compressed(whole)}) {
        const auto back = read(movie);
        ASSERT_TRUE(back) << movie.left(3).toStdString();
        EXPECT_TRUE(Same(*back, record));
    }

    const auto cases = testing::DamagedMovies(whole);
    ASSERT_FALSE(cases.isEmpty());
    for (const auto& c : cases) {
        EXPECT_FALSE(read(c.movie)) << c.what;
        EXPECT_FALSE(read(Compressed(c.movie))) << c.what << ", compressed";
    }
    // Compressed, the stream itself may be cut short or run on.
    const QByteArray compressed = Compressed(whole);
    EXPECT_FALSE(read(compressed.chopped(4))) << "the compressed stream cut short";
    EXPECT_FALSE(read(compressed + "garbage")) << "bytes after the compressed stream";
}

// A front end's observer that keeps what failed.
class FailedSteps : public PresentationObserver {
public:
    void StepFailed(const QString& description, const QString&, int label) override {
        failed << QStringLiteral("%1 %2").arg(label).arg(description);
    }
    QStringList failed;
};

// The record a conversion writes is of the bytes the renderer drew: a deck
// saved again while it is drawn does not pass for the deck of the movie.
// Where the renderer reads the deck itself (its links are followed) and it
// changes meanwhile, what was drawn is not known, and the record says so.
TEST(MovieRecord, AConversionRecordsTheBytesTheRendererDrew) {
    const struct {
        const char* what;
        bool followLinks;
        bool savedWhileDrawn;
        bool known;
    } cases[] = {
        {"a copy, the deck left alone", false, false, true},
        {"a copy, the deck saved while drawn", false, true, true},
        {"the deck itself, left alone", true, false, true},
        {"the deck itself, saved while drawn", true, true, false},
    };
    for (const auto& c : cases) {
        QTemporaryDir dir;
        QDir(dir.path()).mkpath("tmp");
        QDir(dir.path()).mkpath("in");
        testing::ScopedEnv temp("TEMP", dir.path() + "/tmp");
        const QString deck = dir.path() + "/in/talk.odp";
        const QByteArray drawn = c.savedWhileDrawn ? "pages 2 rewrite " + QFile::encodeName(deck) + '\n' : "pages 2\n";
        ASSERT_TRUE(testing::WriteFileBytes(QFile::encodeName(deck), drawn));

        ResidentRenderer renderer({.rendererProgram = QStringLiteral(ORVELLIS_TEST_DIR "/stand-in-renderer"),
                                   .warmUp = false,
                                   .followLocalLinks = c.followLinks});
        StopRequest stop;
        testing::TestPump pump(stop);
        FailedSteps observer;
        const PresentationJob job{deck, dir.path() + "/talk.swf", SlideDelay::Parse("2"), 0, {}, {}};
        const EntryOutcome outcome =
            ConvertPresentation(job, {renderer, pump, QStringLiteral(ORVELLIS_PROGRAM_DIR)}, observer);
        ASSERT_TRUE(outcome.movieWritten) << c.what << ": " << observer.failed.join('\n').toStdString();
        EXPECT_EQ(outcome.slideCount, 2) << c.what;

        const auto made = ReadMovieRecord(job.moviePath);
        ASSERT_TRUE(made) << c.what;
        if (c.known) {
            EXPECT_EQ(made->sourceSha256.toStdString(),
                      QCryptographicHash::hash(drawn, QCryptographicHash::Sha256).toHex().toStdString())
                << c.what;
            EXPECT_EQ(made->sourceSize, drawn.size()) << c.what;
        } else {
            EXPECT_EQ(made->sourceSha256.toStdString(), "") << c.what;
        }
        // Up to date exactly when the deck is still what was drawn.
        const auto now = RecordFor(job);
        ASSERT_TRUE(now) << c.what;
        EXPECT_EQ(made->Matches(*now), !c.savedWhileDrawn) << c.what;
    }
}

}  // namespace
}  // namespace orvellis
