#include "conversion/movie_record.h"

#include "conversion/convert_presentation.h"
#include "conversion/paths.h"
#include "platform/filesystem.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <zlib.h>

#include <algorithm>

namespace orvellis {
namespace {

constexpr const char* kRdf = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";
// Our own vocabulary; its last part is the record's form, so a later form
// is told apart rather than misread.
constexpr const char* kRecord = "https://orvellis.example/ns/movie-record/1#";

// The record is within this many bytes of a movie's body: the stage,
// FileAttributes, then the Metadata tag.
constexpr qsizetype kStartBytes = 64 * 1024;

QString YesNo(bool value) { return value ? QStringLiteral("yes") : QStringLiteral("no"); }

// What the encoder writes first: "FWS", or "CWS" for a movie whose body
// (everything after these eight bytes) goes through zlib, then this
// version, then the length of the whole movie uncompressed.
constexpr char kSwfVersion = 8;
constexpr qsizetype kFileStart = 8;

quint32 LittleEndian(const unsigned char* bytes, int count) {
    quint32 value = 0;
    for (int k = count - 1; k >= 0; --k) value = value << 8 | bytes[k];
    return value;
}

// The tags of a movie's body, walked as its bytes pass, piece by piece:
// nothing is kept but where the walk is.
class TagWalk {
public:
    void Take(const unsigned char* data, qsizetype size) {
        while (size > 0 && !broken_) {
            if (ended_) {
                broken_ = true;  // anything after End
            } else if (skip_ < 0) {
                // The stage RECT: 5 bits of field size, then four fields of
                // that size; the frame rate and count follow it.
                const int bits = data[0] >> 3;
                skip_ = (5 + 4 * bits + 7) / 8 + 4;
            } else if (skip_ > 0) {
                const qint64 passed = std::min<qint64>(skip_, size);
                skip_ -= passed;
                data += passed;
                size -= passed;
            } else {
                header_[headerSize_++] = *data++;
                --size;
                TagHeader();
            }
        }
    }
    // The walk ended with the End tag, exactly where the bytes did.
    bool Ended() const { return ended_ && !broken_; }

private:
    // A tag's header once it is all there: two bytes of code and length, and
    // four more for a length that does not fit in six bits.
    void TagHeader() {
        if (headerSize_ < 2) return;
        const quint32 word = LittleEndian(header_, 2);
        const bool longForm = (word & 0x3F) == 0x3F;
        if (longForm && headerSize_ < 6) return;
        const quint32 length = longForm ? LittleEndian(header_ + 2, 4) : word & 0x3F;
        headerSize_ = 0;
        if (word >> 6 != 0) {
            skip_ = length;
        } else {
            // End, as the encoder writes it: nothing in it.
            ended_ = true;
            broken_ = length != 0;
        }
    }

    qint64 skip_ = -1;  // bytes to pass over; -1 before the stage RECT
    unsigned char header_[6] = {};
    int headerSize_ = 0;
    bool ended_ = false;
    bool broken_ = false;
};

// A movie read from its start to its end, piece by piece: its start checked,
// its body inflated where it is compressed and its tags walked, and the
// first kStartBytes of the body kept, where the record is.
class MovieWalk {
public:
    MovieWalk() = default;
    ~MovieWalk() {
        if (inflating_) inflateEnd(&zlib_);
    }
    MovieWalk(const MovieWalk&) = delete;
    MovieWalk& operator=(const MovieWalk&) = delete;

    // False once the bytes so far are no movie of ours, whatever follows.
    bool Take(QByteArrayView piece) {
        if (broken_) return false;
        if (start_.size() < kFileStart) {
            const qsizetype wanted = std::min(kFileStart - start_.size(), piece.size());
            start_.append(piece.first(wanted));
            piece = piece.sliced(wanted);
            if (start_.size() == kFileStart && !Start()) return false;
        }
        if (piece.isEmpty()) return true;
        if (!compressed_) return Body(reinterpret_cast<const unsigned char*>(piece.data()), piece.size());
        return Inflate(piece);
    }
    // Whether the movie was whole: as long as its start says, the body's
    // stream (if compressed) and its tags ending where the file does.
    bool Whole() const {
        return !broken_ && start_.size() == kFileStart && (!compressed_ || streamEnded_) &&
               kFileStart + bodyLength_ == declaredLength_ && tags_.Ended();
    }
    const QByteArray& BodyStart() const { return bodyStart_; }

private:
    bool Start() {
        const bool plain = start_.startsWith("FWS");
        compressed_ = start_.startsWith("CWS");
        declaredLength_ = LittleEndian(reinterpret_cast<const unsigned char*>(start_.constData() + 4), 4);
        if ((!plain && !compressed_) || start_[3] != kSwfVersion) return Broken();
        if (compressed_) {
            inflating_ = inflateInit(&zlib_) == Z_OK;
            if (!inflating_) return Broken();
        }
        return true;
    }
    bool Broken() {
        broken_ = true;
        return false;
    }
    bool Inflate(QByteArrayView piece) {
        // Nothing may follow the end of the compressed stream.
        if (streamEnded_) return Broken();
        unsigned char out[1 << 14];
        zlib_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(piece.data()));
        zlib_.avail_in = static_cast<uInt>(piece.size());
        do {
            zlib_.next_out = out;
            zlib_.avail_out = sizeof out;
            const int result = inflate(&zlib_, Z_NO_FLUSH);
            if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR) return Broken();
            if (!Body(out, static_cast<qsizetype>(sizeof out - zlib_.avail_out))) return false;
            if (result == Z_STREAM_END) {
                streamEnded_ = true;
                if (zlib_.avail_in > 0) return Broken();
            }
            if (result == Z_BUF_ERROR) break;  // wants more than this piece
        } while (!streamEnded_ && (zlib_.avail_in > 0 || zlib_.avail_out == 0));
        return true;
    }
    bool Body(const unsigned char* data, qsizetype size) {
        bodyLength_ += size;
        // Longer than its start says: no need to read on.
        if (kFileStart + bodyLength_ > declaredLength_) return Broken();
        if (bodyStart_.size() < kStartBytes)
            bodyStart_.append(reinterpret_cast<const char*>(data), std::min(kStartBytes - bodyStart_.size(), size));
        tags_.Take(data, size);
        return true;
    }

    QByteArray start_;
    bool compressed_ = false;
    bool inflating_ = false;
    bool streamEnded_ = false;
    z_stream zlib_{};
    qint64 declaredLength_ = 0;
    qint64 bodyLength_ = 0;
    QByteArray bodyStart_;
    TagWalk tags_;
    bool broken_ = false;
};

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
    if (sourceSha256.isEmpty() || wanted.sourceSha256.isEmpty()) return false;
    return sourceName == wanted.sourceName && sourceSize == wanted.sourceSize && sourceSha256 == wanted.sourceSha256 &&
           rate == wanted.rate && slideTimings == wanted.slideTimings && manual == wanted.manual &&
           slideWidth == wanted.slideWidth && transitions == wanted.transitions &&
           programVersion == wanted.programVersion;
}

std::optional<MovieRecord> RecordFor(const PresentationJob& job) {
    const std::optional<FileFingerprint> fingerprint = FingerprintOf(job.source);
    if (!fingerprint) return std::nullopt;
    return RecordOfDrawing(job, fingerprint);
}

MovieRecord RecordOfDrawing(const PresentationJob& job, const std::optional<FileFingerprint>& drawn) {
    MovieRecord record;
    record.sourceName = NativeFromPath(FileNameOfPath(job.source));
    // Size, time and hash all of the same bytes, or none of them.
    if (drawn) {
        record.sourceSize = drawn->size;
        record.sourceModifiedNs = drawn->modifiedNs;
        record.sourceSha256 = drawn->sha256.toHex();
    }
    record.rate = job.delay.RateText();
    record.slideTimings = job.movie.useSlideTimings && !job.movie.manualAdvance;
    record.manual = job.movie.manualAdvance;
    record.slideWidth = job.slideWidth;
    record.transitions = job.movie.playTransitions;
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
    if (!record.transitions) field("transitions", YesNo(false));
    field("version", record.programVersion);
    writer.writeEndElement();
    writer.writeEndElement();
    return xml;
}

std::optional<MovieRecord> RecordFromXml(const QByteArray& xml) {
    QXmlStreamReader reader(xml);
    std::optional<MovieRecord> found;
    while (!found && reader.readNextStartElement()) {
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
        const auto transitionsField = field("transitions");
        const auto transitions = transitionsField ? yesNo(transitionsField) : std::optional<bool>(true);
        if (!transitions) return std::nullopt;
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
        record.transitions = *transitions;
        record.programVersion = *version;
        found = record;
    }
    // A record counts only in a text that is XML to its end: one cut short
    // or run on is not the record as it was written.
    while (!reader.atEnd()) reader.readNext();
    if (reader.hasError()) return std::nullopt;
    return found;
}

std::optional<MovieRecord> ReadMovieRecord(const QString& moviePath) {
    MovieWalk walk;
    if (!ReadFileInPieces(moviePath, [&](QByteArrayView piece) { return walk.Take(piece); }) || !walk.Whole())
        return std::nullopt;
    const std::optional<QByteArray> text = MetadataText(walk.BodyStart());
    return text ? RecordFromXml(*text) : std::nullopt;
}

}  // namespace orvellis
