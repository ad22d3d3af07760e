#include "renderer/shown_slides.h"

#include "renderer/binary_slides.h"
#include "renderer/compound_file.h"

#include <QFile>

#include <fcntl.h>
#include <unistd.h>
#include <QHash>
#include <QSet>
#include <QStringList>
#include <QXmlStreamReader>

#include <zip.h>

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
constexpr auto kOdfMimeType = "application/vnd.oasis.opendocument.presentation";

using Shown = std::optional<std::vector<bool>>;

struct ZipCloser {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
using Zip = std::unique_ptr<zip_t, ZipCloser>;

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

// --- Office Open XML ---------------------------------------------------

// A part name from a relationship's target, relative to the folder of the
// part that names it ("" for the package itself).
QString ResolvePart(const QString& folder, const QString& target) {
    QStringList path = target.startsWith(QLatin1Char('/')) ? QStringList()
                                                           : folder.split(QLatin1Char('/'), Qt::SkipEmptyParts);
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

// Whether the slide in `part` is shown: PowerPoint marks a hidden slide
// with show="0" on the slide's root element.
std::optional<bool> OoxmlSlideShown(zip_t* archive, const QString& part) {
    const auto data = ReadPart(archive, part);
    if (!data) return std::nullopt;
    QXmlStreamReader xml(*data);
    if (!xml.readNextStartElement() || xml.name() != QLatin1String("sld")) return std::nullopt;
    const QStringView show = xml.attributes().value(QLatin1String("show"));
    return !(show == QLatin1String("0") || show == QLatin1String("false"));
}

Shown OoxmlShownSlides(zip_t* archive) {
    const auto package = Relationships(archive, QString());
    if (!package) return std::nullopt;
    QString presentation;
    for (const Relationship& relationship : *package) {
        if (relationship.type.endsWith(QLatin1String("/officeDocument"))) presentation = relationship.target;
    }
    if (presentation.isEmpty()) return std::nullopt;
    const auto data = ReadPart(archive, presentation);
    const auto targets = Relationships(archive, presentation);
    if (!data || !targets) return std::nullopt;

    QXmlStreamReader xml(*data);
    if (!xml.readNextStartElement() || xml.name() != QLatin1String("presentation")) return std::nullopt;
    std::vector<bool> shown;
    bool inList = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("sldIdLst")) inList = true;
        if (xml.isEndElement() && xml.name() == QLatin1String("sldIdLst")) inList = false;
        if (!inList || !xml.isStartElement() || xml.name() != QLatin1String("sldId")) continue;
        const QString id = NamespacedAttribute(xml.attributes(), QLatin1String("id")).toString();
        const QString slide = targets->value(id).target;
        if (slide.isEmpty()) return std::nullopt;
        const auto slideShown = OoxmlSlideShown(archive, slide);
        if (!slideShown) return std::nullopt;
        shown.push_back(*slideShown);
    }
    if (xml.hasError()) return std::nullopt;
    return shown;
}

// --- OpenDocument ------------------------------------------------------

// What the slide show needs of a drawing-page style.
struct PageStyle {
    QString parent;
    std::optional<bool> hidden;  // unset: as the parent style says
};

// Reads OpenDocument XML (content.xml, styles.xml or a whole flat file):
// the drawing-page styles into `styles`, the style name of every slide of
// the presentation body into `pages`. False when the XML does not read.
bool ReadOdfXml(QXmlStreamReader& xml, QHash<QString, PageStyle>& styles, std::optional<QStringList>& pages) {
    QString style;  // the drawing-page style being read
    int depth = 0;
    int presentationDepth = -1;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isEndElement()) {
            if (depth == presentationDepth) presentationDepth = -1;
            --depth;
            continue;
        }
        if (!xml.isStartElement()) continue;
        ++depth;
        const auto ns = xml.namespaceUri();
        const auto name = xml.name();
        const auto attributes = xml.attributes();
        if (ns == QLatin1String(kOdfStyle) && name == QLatin1String("style")) {
            style.clear();
            if (attributes.value(QLatin1String(kOdfStyle), QLatin1String("family")) == QLatin1String("drawing-page")) {
                style = attributes.value(QLatin1String(kOdfStyle), QLatin1String("name")).toString();
                styles[style].parent = attributes.value(QLatin1String(kOdfStyle), QLatin1String("parent-style-name")).toString();
            }
        } else if (ns == QLatin1String(kOdfStyle) && name == QLatin1String("drawing-page-properties") && !style.isEmpty()) {
            const auto visibility = attributes.value(QLatin1String(kOdfPresentation), QLatin1String("visibility"));
            if (!visibility.isEmpty()) styles[style].hidden = visibility == QLatin1String("hidden");
        } else if (ns == QLatin1String(kOdfOffice) && name == QLatin1String("presentation")) {
            presentationDepth = depth;
            if (!pages) pages = QStringList();
        } else if (ns == QLatin1String(kOdfDraw) && name == QLatin1String("page") && presentationDepth == depth - 1) {
            pages->append(attributes.value(QLatin1String(kOdfDraw), QLatin1String("style-name")).toString());
        }
    }
    return !xml.hasError();
}

Shown OdfShownSlides(const QHash<QString, PageStyle>& styles, const std::optional<QStringList>& pages) {
    if (!pages) return std::nullopt;
    std::vector<bool> shown;
    for (const QString& first : *pages) {
        bool hidden = false;
        // A style without the setting takes its parent's; a chain that goes
        // nowhere or round in circles is not guessed at.
        QString name = first;
        for (int step = 0; !name.isEmpty(); ++step) {
            const auto style = styles.constFind(name);
            if (style == styles.cend() || step > 16) return std::nullopt;
            if (style->hidden) {
                hidden = *style->hidden;
                break;
            }
            name = style->parent;
        }
        shown.push_back(!hidden);
    }
    return shown;
}

Shown ZippedOdfShownSlides(zip_t* archive) {
    const auto content = ReadPart(archive, QStringLiteral("content.xml"));
    if (!content) return std::nullopt;
    QHash<QString, PageStyle> styles;
    std::optional<QStringList> pages;
    // Common styles live in styles.xml, the slides' own in content.xml.
    if (const auto common = ReadPart(archive, QStringLiteral("styles.xml"))) {
        QXmlStreamReader xml(*common);
        std::optional<QStringList> none;
        if (!ReadOdfXml(xml, styles, none)) return std::nullopt;
    }
    QXmlStreamReader xml(*content);
    if (!ReadOdfXml(xml, styles, pages)) return std::nullopt;
    return OdfShownSlides(styles, pages);
}

Shown FlatOdfShownSlides(QIODevice& file) {
    QXmlStreamReader xml(&file);
    if (!xml.readNextStartElement() || xml.namespaceUri() != QLatin1String(kOdfOffice) ||
        xml.name() != QLatin1String("document") ||
        !xml.attributes().value(QLatin1String(kOdfOffice), QLatin1String("mimetype")).startsWith(QLatin1String(kOdfMimeType))) {
        return std::nullopt;
    }
    QHash<QString, PageStyle> styles;
    std::optional<QStringList> pages;
    if (!ReadOdfXml(xml, styles, pages)) return std::nullopt;
    return OdfShownSlides(styles, pages);
}

}  // namespace

std::optional<std::vector<bool>> ShownSlidesByName(const QStringList& slideNames, const QStringList& shownNames) {
    if (shownNames.size() > slideNames.size()) return std::nullopt;
    std::vector<bool> shown(static_cast<size_t>(slideNames.size()), false);
    if (shownNames.size() == slideNames.size()) {
        if (shownNames != slideNames) return std::nullopt;
        shown.assign(shown.size(), true);
        return shown;
    }
    // With some left out, each name must be one slide's alone, or which
    // of two namesakes is hidden could not be told.
    if (QSet<QString>(slideNames.cbegin(), slideNames.cend()).size() != slideNames.size()) return std::nullopt;
    qsizetype next = 0;
    for (const QString& name : shownNames) {
        while (next < slideNames.size() && slideNames[next] != name) ++next;
        if (next == slideNames.size()) return std::nullopt;
        shown[static_cast<size_t>(next++)] = true;
    }
    return shown;
}

std::optional<std::vector<bool>> ShownSlides(const QByteArray& path, bool* binary) {
    int error = 0;
    Zip archive(zip_open(path.constData(), ZIP_RDONLY, &error));
    if (!archive) {
        // Not a zip: the binary PowerPoint format is a compound file ...
        // Opened by its bytes: a name that is not UTF-8 is still its name.
        const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return std::nullopt;
        QFile file;
        if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
            ::close(fd);
            return std::nullopt;
        }
        if (auto compound = CompoundFile::Open(file)) {
            if (binary != nullptr) *binary = true;
            return ShownBinarySlides(*compound);
        }
        // ... and a flat OpenDocument file is XML from its first byte on.
        if (!file.seek(0)) return std::nullopt;
        const QByteArray start = file.peek(64).trimmed();
        if (!start.startsWith('<') && !start.startsWith("\xEF\xBB\xBF<")) return std::nullopt;
        return FlatOdfShownSlides(file);
    }
    if (const auto mimeType = ReadPart(archive.get(), QStringLiteral("mimetype"))) {
        if (!mimeType->startsWith(kOdfMimeType)) return std::nullopt;
        return ZippedOdfShownSlides(archive.get());
    }
    return OoxmlShownSlides(archive.get());
}

}  // namespace orvellis
