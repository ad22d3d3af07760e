#include "conversion/slide_times.h"

#include "conversion/compound_file.h"
#include "conversion/slide_times_ppt.h"
#include "platform/filesystem.h"

#include <QFile>
#include <QHash>
#include <QStringList>
#include <QXmlStreamReader>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cmath>
#include <memory>

namespace orvellis {
namespace {

// No part of a presentation this reads is anywhere near this large; a
// file that claims more is not read at all.
constexpr zip_uint64_t kLongestPart = 256u * 1024 * 1024;

constexpr auto kOdfOffice = "urn:oasis:names:tc:opendocument:xmlns:office:1.0";
constexpr auto kOdfStyle = "urn:oasis:names:tc:opendocument:xmlns:style:1.0";
constexpr auto kOdfDraw = "urn:oasis:names:tc:opendocument:xmlns:drawing:1.0";
constexpr auto kOdfPresentation = "urn:oasis:names:tc:opendocument:xmlns:presentation:1.0";
constexpr auto kOdfManifest = "urn:oasis:names:tc:opendocument:xmlns:manifest:1.0";
constexpr auto kOdfMimeType = "application/vnd.oasis.opendocument.presentation";

using Times = std::optional<std::vector<SlideTime>>;

SlideTimesReading Problem(const char* phrase) { return {std::nullopt, QString::fromLatin1(phrase)}; }

// A reading from what a format's reader found: nothing there means the
// parts did not hold together.
SlideTimesReading Reading(Times times) {
    if (!times) return Problem(kSlideTimesUnreadable);
    return {std::move(times), QString()};
}

struct ZipCloser {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
using Zip = std::unique_ptr<zip_t, ZipCloser>;

bool HasPart(zip_t* archive, const char* name) { return zip_name_locate(archive, name, 0) >= 0; }

// The whole of one part of the archive; nothing when it is not there or
// cannot be read whole.
std::optional<QByteArray> ReadPart(zip_t* archive, const QString& name) {
    const QByteArray native = name.toUtf8();
    zip_stat_t info;
    zip_stat_init(&info);
    if (zip_stat(archive, native.constData(), 0, &info) != 0 || !(info.valid & ZIP_STAT_SIZE) ||
        info.size > kLongestPart) {
        return std::nullopt;
    }
    zip_file_t* file = zip_fopen(archive, native.constData(), 0);
    if (file == nullptr) return std::nullopt;
    QByteArray data(static_cast<qsizetype>(info.size), Qt::Uninitialized);
    qsizetype done = 0;
    while (done < data.size()) {
        const zip_int64_t n = zip_fread(file, data.data() + done, static_cast<zip_uint64_t>(data.size() - done));
        if (n <= 0) break;
        done += static_cast<qsizetype>(n);
    }
    zip_fclose(file);
    if (done != data.size()) return std::nullopt;
    return data;
}

// --- Times as the formats write them -----------------------------------

bool IsDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// Digits, with at most one decimal point (or, as ISO 8601 prefers, comma)
// between them, as the nearest double; nothing for anything else.
std::optional<double> Decimal(QStringView text) {
    QString number;
    number.reserve(text.size());
    bool point = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (IsDigit(text[i])) {
            number += text[i];
        } else if ((text[i] == u'.' || text[i] == u',') && !point && i > 0 && i + 1 < text.size()) {
            point = true;
            number += u'.';
        } else {
            return std::nullopt;
        }
    }
    bool ok = false;
    const double value = number.toDouble(&ok);
    if (!ok || !std::isfinite(value)) return std::nullopt;
    return value;
}

// Milliseconds as Office Open XML writes them: a whole number.
SlideTime Milliseconds(QStringView text) {
    if (text.contains(u'.') || text.contains(u',')) return std::nullopt;
    const auto milliseconds = Decimal(text);
    if (!milliseconds) return std::nullopt;
    return *milliseconds / 1000;
}

// An ISO 8601 duration as OpenDocument writes a slide's: "PT3S",
// "PT2.500000000S", "PT00H01M05S", "PT1M", also with days or weeks before
// the T ("P1DT2H"). Years and months have no fixed length and are not
// taken; neither is a sign. A fraction only on the last number.
SlideTime IsoDurationSeconds(QStringView text) {
    if (!text.startsWith(u'P')) return std::nullopt;
    struct Unit {
        char16_t designator;
        bool inTime;
        double seconds;
    };
    // In the order they must come.
    static constexpr Unit kUnits[] = {
        {u'W', false, 7 * 86400.0}, {u'D', false, 86400.0}, {u'H', true, 3600.0}, {u'M', true, 60.0}, {u'S', true, 1.0},
    };
    double total = 0;
    size_t nextUnit = 0;
    bool inTime = false;
    bool fraction = false;
    int numbersInPart = 0;
    qsizetype at = 1;
    while (at < text.size()) {
        if (text[at] == u'T') {
            if (inTime) return std::nullopt;
            inTime = true;
            numbersInPart = 0;
            ++at;
            continue;
        }
        if (fraction) return std::nullopt;  // a number after a fraction
        const qsizetype begin = at;
        while (at < text.size() && (IsDigit(text[at]) || text[at] == u'.' || text[at] == u',')) ++at;
        const QStringView number = text.mid(begin, at - begin);
        const auto value = Decimal(number);
        if (!value || at == text.size()) return std::nullopt;
        fraction = number.contains(u'.') || number.contains(u',');
        const char16_t designator = text[at++].unicode();
        while (nextUnit < std::size(kUnits) &&
               (kUnits[nextUnit].designator != designator || kUnits[nextUnit].inTime != inTime)) {
            ++nextUnit;
        }
        if (nextUnit == std::size(kUnits)) return std::nullopt;
        total += *value * kUnits[nextUnit++].seconds;
        ++numbersInPart;
    }
    // "P" alone, or a T with nothing after it, says no length at all.
    if (numbersInPart == 0 || !std::isfinite(total)) return std::nullopt;
    return total;
}

// --- Office Open XML ---------------------------------------------------

// A part name from a relationship's target, relative to the folder of the
// part that names it ("" for the package itself).
QString ResolvePart(const QString& folder, const QString& target) {
    QStringList path =
        target.startsWith(QLatin1Char('/')) ? QStringList() : folder.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString& step : target.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (step == QLatin1String("..")) {
            if (!path.isEmpty()) path.removeLast();
        } else if (step != QLatin1String(".")) {
            path << step;
        }
    }
    return path.join(QLatin1Char('/'));
}

QString FolderOf(const QString& part) {
    const qsizetype slash = part.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : part.left(slash);
}

struct Relationship {
    QString target;  // a part name
    QString type;
};

// The relationships of `part` by their Id; nothing when the part has no
// readable relationships.
std::optional<QHash<QString, Relationship>> Relationships(zip_t* archive, const QString& part) {
    const QString folder = FolderOf(part);
    const QString name = part.mid(folder.isEmpty() ? 0 : folder.size() + 1);
    const QString relsPart = (folder.isEmpty() ? QString() : folder + QLatin1Char('/')) + QStringLiteral("_rels/") +
                             name + QStringLiteral(".rels");
    const auto data = ReadPart(archive, relsPart);
    if (!data) return std::nullopt;
    QHash<QString, Relationship> relationships;
    QXmlStreamReader xml(*data);
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement() || xml.name() != QLatin1String("Relationship")) continue;
        const auto attributes = xml.attributes();
        if (attributes.value(QLatin1String("TargetMode")) == QLatin1String("External")) continue;
        relationships.insert(attributes.value(QLatin1String("Id")).toString(),
                             {ResolvePart(folder, attributes.value(QLatin1String("Target")).toString()),
                              attributes.value(QLatin1String("Type")).toString()});
    }
    if (xml.hasError()) return std::nullopt;
    return relationships;
}

// The value of the attribute `localName` in any namespace but none.
QStringView NamespacedAttribute(const QXmlStreamAttributes& attributes, QLatin1String localName) {
    for (const QXmlStreamAttribute& attribute : attributes) {
        if (attribute.name() == localName && !attribute.namespaceUri().isEmpty()) return attribute.value();
    }
    return {};
}

// What the show does with one slide.
struct SlideInShow {
    bool hidden = false;
    SlideTime time;
};

// One slide part: PowerPoint marks a hidden slide with show="0" on the
// slide's root element, and gives the time to advance after on the slide's
// transition, in milliseconds (advTm; none when the slide waits for a
// click). The transition is a child of the slide or, as PowerPoint and
// LibreOffice write it, one in each branch of an mc:AlternateContent, the
// newer transition kinds for the programs that know them and a fallback for
// the others; the first one counts (both carry the same time).
std::optional<SlideInShow> OoxmlSlide(zip_t* archive, const QString& part) {
    const auto data = ReadPart(archive, part);
    if (!data) return std::nullopt;
    QXmlStreamReader xml(*data);
    if (!xml.readNextStartElement() || xml.name() != QLatin1String("sld")) return std::nullopt;
    SlideInShow slide;
    const QStringView show = xml.attributes().value(QLatin1String("show"));
    slide.hidden = show == QLatin1String("0") || show == QLatin1String("false");

    bool transitionRead = false;
    int depth = 0;  // below the slide element
    QString outer;  // the names of the elements open at depths 1 and 2
    QString inner;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isEndElement()) {
            if (depth == 0) break;  // the slide's own end
            --depth;
            continue;
        }
        if (!xml.isStartElement()) continue;
        ++depth;
        const QStringView name = xml.name();
        if (depth == 1) outer = name.toString();
        if (depth == 2) inner = name.toString();
        if (transitionRead || name != QLatin1String("transition")) continue;
        const bool own = depth == 1;
        const bool alternative = depth == 3 && outer == QLatin1String("AlternateContent") &&
                                 (inner == QLatin1String("Choice") || inner == QLatin1String("Fallback"));
        if (!own && !alternative) continue;
        transitionRead = true;
        slide.time = Milliseconds(xml.attributes().value(QLatin1String("advTm")));
    }
    if (xml.hasError()) return std::nullopt;
    return slide;
}

SlideTimesReading OoxmlSlideTimes(zip_t* archive) {
    // A zip without the package's relationships is no Office file at all.
    if (!HasPart(archive, "_rels/.rels")) return Problem(kSlideTimesOtherFormat);
    const auto package = Relationships(archive, QString());
    if (!package) return Problem(kSlideTimesUnreadable);
    QString presentation;
    for (const Relationship& relationship : *package) {
        if (relationship.type.endsWith(QLatin1String("/officeDocument"))) presentation = relationship.target;
    }
    if (presentation.isEmpty()) return Problem(kSlideTimesOtherFormat);
    const auto data = ReadPart(archive, presentation);
    if (!data) return Problem(kSlideTimesUnreadable);
    QXmlStreamReader xml(*data);
    if (!xml.readNextStartElement()) return Problem(kSlideTimesUnreadable);
    // A word processor's or a spreadsheet's main part.
    if (xml.name() != QLatin1String("presentation")) return Problem(kSlideTimesOtherFormat);
    const auto targets = Relationships(archive, presentation);
    if (!targets) return Problem(kSlideTimesUnreadable);

    std::vector<SlideTime> shown;
    // The list names the slides in show order, which need not be their
    // parts' names' order; a part named twice is read once.
    QHash<QString, SlideInShow> slides;
    bool inList = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("sldIdLst")) inList = true;
        if (xml.isEndElement() && xml.name() == QLatin1String("sldIdLst")) inList = false;
        if (!inList || !xml.isStartElement() || xml.name() != QLatin1String("sldId")) continue;
        const QString id = NamespacedAttribute(xml.attributes(), QLatin1String("id")).toString();
        const QString part = targets->value(id).target;
        if (part.isEmpty()) return Problem(kSlideTimesUnreadable);
        auto slide = slides.constFind(part);
        if (slide == slides.cend()) {
            const auto read = OoxmlSlide(archive, part);
            if (!read) return Problem(kSlideTimesUnreadable);
            slide = slides.insert(part, *read);
        }
        if (!slide->hidden) shown.push_back(slide->time);
    }
    if (xml.hasError()) return Problem(kSlideTimesUnreadable);
    return {std::move(shown), QString()};
}

// --- OpenDocument ------------------------------------------------------

// What the slide show takes from a slide's drawing-page style.
struct PageStyle {
    bool hidden = false;
    QString transitionType;
    QString duration;
};

// Reads OpenDocument XML (content.xml or a whole flat file): the
// drawing-page styles among its automatic styles into `styles`, and the
// style name of every slide of the presentation body into `pages`. False
// when the XML does not read.
//
// Only a slide's own automatic style counts, and only what it says itself:
// LibreOffice (7.4), which draws the slides, takes neither a parent style's
// settings nor those of a named style in styles.xml, and a slide it shows
// must not be left out here.
bool ReadOdfXml(QXmlStreamReader& xml, QHash<QString, PageStyle>& styles, std::optional<QStringList>& pages) {
    int automaticDepth = -1;
    int styleDepth = -1;  // of the drawing-page style being read
    QString styleName;
    int presentationDepth = -1;
    int depth = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isEndElement()) {
            if (depth == styleDepth) styleDepth = -1;
            if (depth == automaticDepth) automaticDepth = -1;
            if (depth == presentationDepth) presentationDepth = -1;
            --depth;
            continue;
        }
        if (!xml.isStartElement()) continue;
        ++depth;
        const auto ns = xml.namespaceUri();
        const auto name = xml.name();
        const auto attributes = xml.attributes();
        if (ns == QLatin1String(kOdfOffice) && name == QLatin1String("automatic-styles") && automaticDepth < 0) {
            automaticDepth = depth;
        } else if (ns == QLatin1String(kOdfStyle) && name == QLatin1String("style") && depth == automaticDepth + 1 &&
                   attributes.value(QLatin1String(kOdfStyle), QLatin1String("family")) ==
                       QLatin1String("drawing-page")) {
            styleName = attributes.value(QLatin1String(kOdfStyle), QLatin1String("name")).toString();
            styles.insert(styleName, PageStyle());
            styleDepth = depth;
        } else if (ns == QLatin1String(kOdfStyle) && name == QLatin1String("drawing-page-properties") &&
                   styleDepth >= 0 && depth == styleDepth + 1) {
            const auto setting = [&](const char* localName) {
                return attributes.value(QLatin1String(kOdfPresentation), QLatin1String(localName));
            };
            PageStyle& style = styles[styleName];
            style.hidden = setting("visibility") == QLatin1String("hidden");
            style.transitionType = setting("transition-type").toString();
            style.duration = setting("duration").toString();
        } else if (ns == QLatin1String(kOdfOffice) && name == QLatin1String("presentation") && presentationDepth < 0) {
            presentationDepth = depth;
            if (!pages) pages = QStringList();
        } else if (ns == QLatin1String(kOdfDraw) && name == QLatin1String("page") && presentationDepth == depth - 1) {
            pages->append(attributes.value(QLatin1String(kOdfDraw), QLatin1String("style-name")).toString());
        }
    }
    return !xml.hasError();
}

// A slide's time from its style: only a slide that advances by itself
// ("automatic") has one; "manual" and "semi-automatic" ones wait for a
// click, and so does a slide whose style is not there (LibreOffice shows it
// as if it had none).
Times OdfSlideTimes(const QHash<QString, PageStyle>& styles, const std::optional<QStringList>& pages) {
    if (!pages) return std::nullopt;
    std::vector<SlideTime> shown;
    for (const QString& name : *pages) {
        const PageStyle style = styles.value(name);
        if (style.hidden) continue;
        if (style.transitionType == QLatin1String("automatic")) {
            shown.push_back(IsoDurationSeconds(style.duration));
        } else {
            shown.push_back(std::nullopt);
        }
    }
    return shown;
}

// Whether the package's manifest says its content is encrypted (a
// presentation saved with a password).
bool OdfContentEncrypted(zip_t* archive) {
    const auto manifest = ReadPart(archive, QStringLiteral("META-INF/manifest.xml"));
    if (!manifest) return false;
    QXmlStreamReader xml(*manifest);
    bool inContentEntry = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement() || xml.namespaceUri() != QLatin1String(kOdfManifest)) continue;
        if (xml.name() == QLatin1String("file-entry")) {
            inContentEntry = xml.attributes().value(QLatin1String(kOdfManifest), QLatin1String("full-path")) ==
                             QLatin1String("content.xml");
        } else if (xml.name() == QLatin1String("encryption-data") && inContentEntry) {
            return true;
        }
    }
    return false;
}

SlideTimesReading ZippedOdfSlideTimes(zip_t* archive) {
    if (OdfContentEncrypted(archive)) return Problem(kSlideTimesEncrypted);
    const auto content = ReadPart(archive, QStringLiteral("content.xml"));
    if (!content) return Problem(kSlideTimesUnreadable);
    QHash<QString, PageStyle> styles;
    std::optional<QStringList> pages;
    QXmlStreamReader xml(*content);
    if (!ReadOdfXml(xml, styles, pages)) return Problem(kSlideTimesUnreadable);
    return Reading(OdfSlideTimes(styles, pages));
}

SlideTimesReading FlatOdfSlideTimes(QIODevice& file) {
    QXmlStreamReader xml(&file);
    if (!xml.readNextStartElement() || xml.namespaceUri() != QLatin1String(kOdfOffice) ||
        xml.name() != QLatin1String("document") ||
        !xml.attributes()
             .value(QLatin1String(kOdfOffice), QLatin1String("mimetype"))
             .startsWith(QLatin1String(kOdfMimeType))) {
        return Problem(kSlideTimesOtherFormat);
    }
    QHash<QString, PageStyle> styles;
    std::optional<QStringList> pages;
    if (!ReadOdfXml(xml, styles, pages)) return Problem(kSlideTimesUnreadable);
    return Reading(OdfSlideTimes(styles, pages));
}

// --- The file ----------------------------------------------------------

// A zip package: OpenDocument says what it is in its first part, Office
// Open XML in its relationships. Takes `fd`.
SlideTimesReading ZipSlideTimes(int fd) {
    int error = 0;
    Zip archive(zip_fdopen(fd, 0, &error));
    if (!archive) {
        ::close(fd);
        return Problem(kSlideTimesDamaged);
    }
    if (HasPart(archive.get(), "mimetype")) {
        const auto mimeType = ReadPart(archive.get(), QStringLiteral("mimetype"));
        if (!mimeType) return Problem(kSlideTimesUnreadable);
        if (!mimeType->startsWith(kOdfMimeType)) return Problem(kSlideTimesOtherFormat);
        return ZippedOdfSlideTimes(archive.get());
    }
    return OoxmlSlideTimes(archive.get());
}

SlideTimesReading CompoundSlideTimes(QIODevice& file) {
    const auto compound = CompoundFile::Open(file);
    if (!compound) return Problem(kSlideTimesDamaged);
    // An Office Open XML file saved with a password is a compound file
    // holding the encrypted package.
    if (compound->HasStream(QStringLiteral("EncryptionInfo")) ||
        compound->HasStream(QStringLiteral("EncryptedPackage")))
        return Problem(kSlideTimesEncrypted);
    // A .doc, an .xls, a mail message ...
    if (!compound->HasStream(QStringLiteral("PowerPoint Document"))) return Problem(kSlideTimesOtherFormat);
    return ReadBinarySlideTimes(*compound);
}

}  // namespace

SlideTimesReading ReadSlideTimes(const QString& path) {
    if (path.isEmpty() || path.contains(QChar(u'\0'))) return Problem(kSlideTimesNoFile);
    // Opened by its bytes: a name that is not UTF-8 is still its name. Not
    // waiting on a pipe or a device someone named instead of a file.
    const int fd = ::open(NativeFromPath(path).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return Problem(kSlideTimesNoFile);
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return Problem(kSlideTimesNoFile);
    }
    char first[8] = {};
    const ssize_t got = ::pread(fd, first, sizeof first, 0);
    if (got <= 0) {
        ::close(fd);
        return Problem(got == 0 ? kSlideTimesEmptyFile : kSlideTimesNoFile);
    }
    const QByteArray start(first, static_cast<qsizetype>(got));
    // The first bytes tell the format: a zip package (an empty one too) ...
    if (start.startsWith("PK\x03\x04") || start.startsWith("PK\x05\x06")) return ZipSlideTimes(fd);
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return Problem(kSlideTimesNoFile);
    }
    // ... the compound file of the binary formats ...
    if (CompoundFile::HasSignature(start)) return CompoundSlideTimes(file);
    // ... or XML from the first byte on, as a flat OpenDocument file is.
    const QByteArray head = file.peek(64).trimmed();
    if (!head.startsWith('<') && !head.startsWith("\xEF\xBB\xBF<")) return Problem(kSlideTimesOtherFormat);
    return FlatOdfSlideTimes(file);
}

}  // namespace orvellis
