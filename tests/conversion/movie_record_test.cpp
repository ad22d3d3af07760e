// The record a movie keeps of what it was made from: written and read back,
// inside real movies of the encoder, plain and compressed.

#include "conversion/movie_record.h"

#include <gtest/gtest.h>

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
    for (const QByteArray& xml :
         {QByteArray(), QByteArray("not xml"), otherForm, missingField, badFlag,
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
    const std::function<void(MovieRecord&)> changes[] = {
        [](MovieRecord& r) { r.sourceName += 'x'; },     [](MovieRecord& r) { r.sourceSize += 1; },
        [](MovieRecord& r) { r.sourceSha256[0] = 'b'; }, [](MovieRecord& r) { r.rate = "0.5"; },
        [](MovieRecord& r) { r.slideTimings = false; },  [](MovieRecord& r) { r.manual = true; },
        [](MovieRecord& r) { r.slideWidth = 0; },        [](MovieRecord& r) { r.programVersion = "1.0.1"; },
    };
    for (const auto& change : changes) {
        MovieRecord changed = base;
        change(changed);
        EXPECT_FALSE(changed.Matches(base));
        EXPECT_FALSE(base.Matches(changed));
    }
}

}  // namespace
}  // namespace orvellis
