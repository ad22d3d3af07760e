#include "conversion/movie_record.h"

#include "conversion/convert_presentation.h"
#include "conversion/paths.h"
#include "platform/filesystem.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <zlib.h>

namespace orvellis {
namespace {

constexpr const char* kRdf = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";
// Our own vocabulary; its last part is the record's form, so a later form
// is told apart rather than misread.
constexpr const char* kRecord = "https://orvellis.example/ns/movie-record/1#";

// The tags of a movie start within this many bytes: header, FileAttributes,
// then the Metadata tag.
constexpr qsizetype kStartBytes = 64 * 1024;

QString YesNo(bool value) { return value ? QStringLiteral("yes") : QStringLiteral("no"); }

// The uncompressed body of a movie (everything after the 8-byte start),
// as far as `limit` bytes of it.
std::optional<QByteArray> MovieBody(const QByteArray& start) {
    if (start.size() < 8 || start.mid(1, 2) != "WS") return std::nullopt;
    if (start[0] == 'F') return start.mid(8);
    if (start[0] != 'C') return std::nullopt;
    QByteArray body(kStartBytes, Qt::Uninitialized);
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) return std::nullopt;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(start.constData() + 8));
    stream.avail_in = static_cast<uInt>(start.size() - 8);
    stream.next_out = reinterpret_cast<Bytef*>(body.data());
    stream.avail_out = static_cast<uInt>(body.size());
    const int result = inflate(&stream, Z_SYNC_FLUSH);
    const qsizetype produced = body.size() - stream.avail_out;
    inflateEnd(&stream);
    if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR) return std::nullopt;
    body.truncate(produced);
    return body;
}

// The text of the Metadata tag that follows FileAttributes, when
// FileAttributes announces one.
std::optional<QByteArray> MetadataText(const QByteArray& body) {
    if (body.isEmpty()) return std::nullopt;
    // The stage RECT: 5 bits of field size, then four fields of that size.
    const int bits = static_cast<unsigned char>(body[0]) >> 3;
    qsizetype at = (5 + 4 * bits + 7) / 8 + 4;  // and frame rate, frame count
    bool announced = false;
    for (int tag = 0; tag < 4; ++tag) {
        if (at + 2 > body.size()) return std::nullopt;
        const auto byte = [&](qsizetype k) { return static_cast<quint32>(static_cast<unsigned char>(body[k])); };
        const quint32 header = byte(at) | byte(at + 1) << 8;
        at += 2;
        const quint32 code = header >> 6;
        quint32 length = header & 0x3F;
        if (length == 0x3F) {
            if (at + 4 > body.size()) return std::nullopt;
            length = byte(at) | byte(at + 1) << 8 | byte(at + 2) << 16 | byte(at + 3) << 24;
            at += 4;
        }
        if (length > static_cast<quint32>(body.size() - at)) return std::nullopt;
        if (tag == 0) {
            // The first tag of a version 8 movie; bit 4 of its first byte
            // says a Metadata tag follows.
            if (code != 69 || length < 1) return std::nullopt;
            announced = (byte(at) & 0x10) != 0;
            if (!announced) return std::nullopt;
        } else if (code == 77) {
            QByteArray text = body.mid(at, length);
            if (text.endsWith('\0')) text.chop(1);
            return text;
        }
        at += length;
    }
    return std::nullopt;
}

}  // namespace

bool MovieRecord::Matches(const MovieRecord& wanted) const {
    return sourceName == wanted.sourceName && sourceSize == wanted.sourceSize && sourceSha256 == wanted.sourceSha256 &&
           rate == wanted.rate && slideTimings == wanted.slideTimings && manual == wanted.manual &&
           slideWidth == wanted.slideWidth && programVersion == wanted.programVersion;
}

std::optional<MovieRecord> RecordFor(const PresentationJob& job) {
    const std::optional<FileFingerprint> fingerprint = FingerprintOf(job.source);
    if (!fingerprint) return std::nullopt;
    MovieRecord record;
    record.sourceName = NativeFromPath(FileNameOfPath(job.source));
    record.sourceSize = fingerprint->size;
    record.sourceModifiedNs = fingerprint->modifiedNs;
    record.sourceSha256 = fingerprint->sha256.toHex();
    record.rate = job.delay.RateText();
    record.slideTimings = job.movie.useSlideTimings && !job.movie.manualAdvance;
    record.manual = job.movie.manualAdvance;
    record.slideWidth = job.slideWidth;
    record.programVersion = QStringLiteral(ORVELLIS_VERSION);
    return record;
}

QByteArray RecordXml(const MovieRecord& record) {
    QByteArray xml;
    QXmlStreamWriter writer(&xml);
    writer.writeNamespace(QString::fromLatin1(kRdf), QStringLiteral("rdf"));
    writer.writeNamespace(QString::fromLatin1(kRecord), QStringLiteral("orvellis"));
    writer.writeStartElement(QString::fromLatin1(kRdf), QStringLiteral("RDF"));
    writer.writeStartElement(QString::fromLatin1(kRdf), QStringLiteral("Description"));
    writer.writeAttribute(QString::fromLatin1(kRdf), QStringLiteral("about"), QString());
    const auto field = [&](const char* name, const QString& value) {
        writer.writeAttribute(QString::fromLatin1(kRecord), QString::fromLatin1(name), value);
    };
    // The name as its bytes, percent-encoded: a name need not be UTF-8.
    field("source", QString::fromLatin1(record.sourceName.toPercentEncoding()));
    field("size", QString::number(record.sourceSize));
    field("modified", QString::number(record.sourceModifiedNs));
    field("sha256", QString::fromLatin1(record.sourceSha256));
    field("rate", record.rate);
    field("slideTimings", YesNo(record.slideTimings));
    field("manual", YesNo(record.manual));
    field("width", QString::number(record.slideWidth));
    field("version", record.programVersion);
    writer.writeEndElement();
    writer.writeEndElement();
    return xml;
}

std::optional<MovieRecord> RecordFromXml(const QByteArray& xml) {
    QXmlStreamReader reader(xml);
    while (reader.readNextStartElement()) {
        if (reader.namespaceUri() == QLatin1String(kRdf) && reader.name() == QLatin1String("RDF")) continue;
        if (reader.namespaceUri() != QLatin1String(kRdf) || reader.name() != QLatin1String("Description")) {
            reader.skipCurrentElement();
            continue;
        }
        const QXmlStreamAttributes attributes = reader.attributes();
        const auto field = [&](const char* name) -> std::optional<QString> {
            if (!attributes.hasAttribute(QString::fromLatin1(kRecord), QString::fromLatin1(name))) return std::nullopt;
            return attributes.value(QString::fromLatin1(kRecord), QString::fromLatin1(name)).toString();
        };
        const auto number = [](const std::optional<QString>& text) -> std::optional<qint64> {
            bool ok = false;
            const qint64 value = text ? text->toLongLong(&ok) : 0;
            return ok ? std::optional<qint64>(value) : std::nullopt;
        };
        const auto yesNo = [](const std::optional<QString>& text) -> std::optional<bool> {
            if (text == QStringLiteral("yes")) return true;
            if (text == QStringLiteral("no")) return false;
            return std::nullopt;
        };
        const auto source = field("source");
        const auto size = number(field("size"));
        const auto modified = number(field("modified"));
        const auto sha256 = field("sha256");
        const auto rate = field("rate");
        const auto timings = yesNo(field("slideTimings"));
        const auto manual = yesNo(field("manual"));
        const auto width = number(field("width"));
        const auto version = field("version");
        if (!source || !size || !modified || !sha256 || !rate || !timings || !manual || !width || !version)
            return std::nullopt;
        MovieRecord record;
        record.sourceName = QByteArray::fromPercentEncoding(source->toLatin1());
        record.sourceSize = *size;
        record.sourceModifiedNs = *modified;
        record.sourceSha256 = sha256->toLatin1();
        record.rate = *rate;
        record.slideTimings = *timings;
        record.manual = *manual;
        record.slideWidth = static_cast<int>(*width);
        record.programVersion = *version;
        return record;
    }
    return std::nullopt;
}

std::optional<MovieRecord> ReadMovieRecord(const QString& moviePath) {
    const std::optional<QByteArray> start = ReadFileStart(moviePath, kStartBytes);
    if (!start) return std::nullopt;
    const std::optional<QByteArray> body = MovieBody(*start);
    if (!body) return std::nullopt;
    const std::optional<QByteArray> text = MetadataText(*body);
    return text ? RecordFromXml(*text) : std::nullopt;
}

}  // namespace orvellis
