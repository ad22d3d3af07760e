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

#include <algorithm>
#include <cmath>
#include <memory>

namespace orvellis {
namespace {

constexpr auto kOdfOffice = "urn:oasis:names:tc:opendocument:xmlns:office:1.0";
constexpr auto kOdfStyle = "urn:oasis:names:tc:opendocument:xmlns:style:1.0";
constexpr auto kOdfDraw = "urn:oasis:names:tc:opendocument:xmlns:drawing:1.0";
constexpr auto kOdfPresentation = "urn:oasis:names:tc:opendocument:xmlns:presentation:1.0";
constexpr auto kOdfManifest = "urn:oasis:names:tc:opendocument:xmlns:manifest:1.0";
constexpr auto kOdfMimeType = "application/vnd.oasis.opendocument.presentation";

// Office Open XML's presentation and relationship namespaces, as most
// programs write them and as strict files have them; the package's own are
// the same in both.
constexpr auto kPresentationMl = "http://schemas.openxmlformats.org/presentationml/2006/main";
constexpr auto kStrictPresentationMl = "http://purl.oclc.org/ooxml/presentationml/main";
constexpr auto kOfficeRelationships = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr auto kStrictOfficeRelationships = "http://purl.oclc.org/ooxml/officeDocument/relationships";
constexpr auto kMarkupCompatibility = "http://schemas.openxmlformats.org/markup-compatibility/2006";
constexpr auto kPackageRelationships = "http://schemas.openxmlformats.org/package/2006/relationships";
// PowerPoint 2010's, 2013's and 2016's namespaces, which hold the newer
// kinds of transition and their lengths.
constexpr auto kPowerPoint2010 = "http://schemas.microsoft.com/office/powerpoint/2010/main";
constexpr auto kPowerPoint2013 = "http://schemas.microsoft.com/office/powerpoint/2012/main";
constexpr auto kPowerPoint2016 = "http://schemas.microsoft.com/office/powerpoint/2015/09/main";
// OpenDocument's SMIL attributes and animations, which hold a slide's
// transition.
constexpr auto kOdfSmil = "urn:oasis:names:tc:opendocument:xmlns:smil-compatible:1.0";
constexpr auto kOdfAnimation = "urn:oasis:names:tc:opendocument:xmlns:animation:1.0";

// The mimetype part names a format in a line; more is not one.
constexpr zip_uint64_t kLongestMimeType = 256;

// The shown slides' times and the transitions into them, one of each for
// every shown slide.
struct ShownSlides {
    std::vector<SlideTime> times;
    std::vector<SlideTransition> transitions;

    void Add(SlideTime time, SlideTransition transition) {
        times.push_back(time);
        transitions.push_back(std::move(transition));
    }
};
using Shown = std::optional<ShownSlides>;

SlideTimesReading Problem(const char* phrase) { return {std::nullopt, QString::fromLatin1(phrase), std::nullopt}; }
SlideTimesReading Found(ShownSlides shown) { return {std::move(shown.times), QString(), std::move(shown.transitions)}; }

// Whether the element the reader is at is `localName` in `ns`.
bool Is(const QXmlStreamReader& xml, const char* ns, QLatin1String localName) {
    return xml.namespaceUri() == QLatin1String(ns) && xml.name() == localName;
}

// Whether it is `localName` of PresentationML, as most programs write it or
// strict.
bool IsPresentationMl(const QXmlStreamReader& xml, QLatin1String localName) {
    return xml.name() == localName && (xml.namespaceUri() == QLatin1String(kPresentationMl) ||
                                       xml.namespaceUri() == QLatin1String(kStrictPresentationMl));
}

struct ZipCloser {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
using Zip = std::unique_ptr<zip_t, ZipCloser>;

// A zip package being read, and whether a part was left unread for its
// size (the reason then, rather than the parts not holding together).
struct Package {
    zip_t* archive = nullptr;
    qint64 longestPart = kSlideTimesLongestPart;
    bool partTooLong = false;

    // The reading when the parts did not give one.
    SlideTimesReading Unreadable() const {
        if (partTooLong) return {std::nullopt, SlideTimesPartTooLong(longestPart), std::nullopt};
        return Problem(kSlideTimesUnreadable);
    }
    SlideTimesReading Reading(Shown shown) const {
        if (!shown) return Unreadable();
        return Found(std::move(*shown));
    }
};

bool HasPart(zip_t* archive, const char* name) { return zip_name_locate(archive, name, 0) >= 0; }

// One part of a package, inflated as it is read: an XML reader takes it a
// block at a time, so a part is never held whole. It ends where the package
// says the part ends; one that ends early, or fails its check, has Failed().
class ZipPartDevice : public QIODevice {
public:
    ZipPartDevice(zip_file_t* file, zip_uint64_t size) : file_(file), left_(size) { open(QIODevice::ReadOnly); }
    ~ZipPartDevice() override {
        close();
        zip_fclose(file_);
    }
    ZipPartDevice(const ZipPartDevice&) = delete;
    ZipPartDevice& operator=(const ZipPartDevice&) = delete;
    bool isSequential() const override { return true; }
    bool Failed() const { return failed_; }

protected:
    qint64 readData(char* data, qint64 most) override {
        if (left_ == 0 || most <= 0) return -1;
        const zip_int64_t got = zip_fread(file_, data, std::min<zip_uint64_t>(left_, static_cast<zip_uint64_t>(most)));
        if (got <= 0) {
            failed_ = true;
            left_ = 0;
            return -1;
        }
        left_ -= static_cast<zip_uint64_t>(got);
        return got;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    zip_file_t* file_;
    zip_uint64_t left_;
    bool failed_ = false;
};

// The part `name` of the package, to be read as it inflates, when it is
// there and claims no more than the package's longest part (a longer one is
// noted on the package).
std::unique_ptr<ZipPartDevice> OpenPart(Package& package, const QString& name) {
    const QByteArray native = name.toUtf8();
    zip_stat_t info;
    zip_stat_init(&info);
    if (zip_stat(package.archive, native.constData(), 0, &info) != 0 || !(info.valid & ZIP_STAT_SIZE)) return nullptr;
    if (info.size > static_cast<zip_uint64_t>(package.longestPart)) {
        package.partTooLong = true;
        return nullptr;
    }
    zip_file_t* file = zip_fopen(package.archive, native.constData(), 0);
    if (file == nullptr) return nullptr;
    return std::make_unique<ZipPartDevice>(file, info.size);
}

// The first bytes of an OpenDocument package's mimetype part, which names
// its format; nothing when it cannot be read.
std::optional<QByteArray> MimeType(Package& package) {
    zip_file_t* file = zip_fopen(package.archive, "mimetype", 0);
    if (file == nullptr) return std::nullopt;
    QByteArray text(static_cast<qsizetype>(kLongestMimeType), Qt::Uninitialized);
    const zip_int64_t got = zip_fread(file, text.data(), kLongestMimeType);
    zip_fclose(file);
    if (got < 0) return std::nullopt;
    text.truncate(static_cast<qsizetype>(got));
    return text;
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
std::optional<QHash<QString, Relationship>> Relationships(Package& package, const QString& part) {
    const QString folder = FolderOf(part);
    const QString name = part.mid(folder.isEmpty() ? 0 : folder.size() + 1);
    const QString relsPart = (folder.isEmpty() ? QString() : folder + QLatin1Char('/')) + QStringLiteral("_rels/") +
                             name + QStringLiteral(".rels");
    const auto data = OpenPart(package, relsPart);
    if (!data) return std::nullopt;
    QHash<QString, Relationship> relationships;
    QXmlStreamReader xml(data.get());
    if (!xml.readNextStartElement() || !Is(xml, kPackageRelationships, QLatin1String("Relationships")))
        return std::nullopt;
    while (xml.readNextStartElement()) {
        if (Is(xml, kPackageRelationships, QLatin1String("Relationship"))) {
            const auto attributes = xml.attributes();
            const auto value = [&](const char* localName) {
                return attributes.value(QString(), QLatin1String(localName));
            };
            if (value("TargetMode") != QLatin1String("External")) {
                relationships.insert(value("Id").toString(),
                                     {ResolvePart(folder, value("Target").toString()), value("Type").toString()});
            }
        }
        xml.skipCurrentElement();
    }
    if (xml.hasError() || data->Failed()) return std::nullopt;
    return relationships;
}

// The relationship id an element names in r:id.
QStringView RelationshipId(const QXmlStreamAttributes& attributes) {
    for (const char* ns : {kOfficeRelationships, kStrictOfficeRelationships}) {
        if (attributes.hasAttribute(QLatin1String(ns), QLatin1String("id")))
            return attributes.value(QLatin1String(ns), QLatin1String("id"));
    }
    return {};
}

// What the show does with one slide.
struct SlideInShow {
    bool hidden = false;
    SlideTime time;
    SlideTransition transition;
};

// The namespaces this reading knows, for mc:AlternateContent's choices: a
// choice that asks for no other is the one PowerPoint 2010 and later play.
bool KnownNamespace(QStringView uri) {
    for (const char* known :
         {kPresentationMl, kStrictPresentationMl, kPowerPoint2010, kPowerPoint2013, kPowerPoint2016}) {
        if (uri == QLatin1String(known)) return true;
    }
    return false;
}

// An element's name as the file's own name for a transition: the prefix
// PowerPoint gives its namespace, whatever prefix the file gave it; an
// element of another namespace as written.
QString OoxmlKindName(const QXmlStreamReader& xml) {
    static constexpr struct {
        const char* uri;
        const char* prefix;
    } kPrefixes[] = {{kPresentationMl, "p:"},
                     {kStrictPresentationMl, "p:"},
                     {kPowerPoint2010, "p14:"},
                     {kPowerPoint2013, "p15:"},
                     {kPowerPoint2016, "p159:"}};
    for (const auto& known : kPrefixes) {
        if (xml.namespaceUri() == QLatin1String(known.uri))
            return QString::fromLatin1(known.prefix) + xml.name().toString();
    }
    return xml.qualifiedName().toString();
}

// The namespace declarations in scope as a slide is walked, each with the
// depth of the element that made it, so that the prefixes an
// mc:Choice asks for can be told.
class NamespaceScope {
public:
    void Enter(const QXmlStreamReader& xml, int depth) {
        for (const QXmlStreamNamespaceDeclaration& declaration : xml.namespaceDeclarations())
            declarations_.push_back({depth, declaration.prefix().toString(), declaration.namespaceUri().toString()});
    }
    void Leave(int depth) {
        while (!declarations_.empty() && declarations_.back().depth >= depth) declarations_.pop_back();
    }
    // Whether every prefix of `prefixes` (space-separated) names a
    // namespace this reading knows; not when there are none.
    bool AllKnown(QStringView prefixes) const {
        const auto names = prefixes.split(u' ', Qt::SkipEmptyParts);
        if (names.isEmpty()) return false;
        for (const QStringView prefix : names) {
            const auto found = std::find_if(declarations_.rbegin(), declarations_.rend(),
                                            [&](const Declaration& d) { return d.prefix == prefix; });
            if (found == declarations_.rend() || !KnownNamespace(found->uri)) return false;
        }
        return true;
    }

private:
    struct Declaration {
        int depth;
        QString prefix;
        QString uri;
    };
    std::vector<Declaration> declarations_;
};

// A PresentationML transition's length: PowerPoint 2010's p14:dur in
// milliseconds, else its speed.
double OoxmlTransitionSeconds(const QXmlStreamAttributes& attributes) {
    if (const auto milliseconds = Milliseconds(attributes.value(QLatin1String(kPowerPoint2010), QLatin1String("dur"))))
        return *milliseconds;
    const QStringView speed = attributes.value(QString(), QLatin1String("spd"));
    if (speed == QLatin1String("slow")) return PowerPointSpeedSeconds(TransitionSpeed::Slow);
    if (speed == QLatin1String("med")) return PowerPointSpeedSeconds(TransitionSpeed::Medium);
    return PowerPointSpeedSeconds(TransitionSpeed::Fast);  // the format's default
}

// One slide part: PowerPoint marks a hidden slide with show="0" on the
// slide's root element, and gives the time to advance after on the slide's
// transition, in milliseconds (advTm; none when the slide waits for a
// click). The transition is a child of the slide or, as PowerPoint and
// LibreOffice write it, one in each branch of an mc:AlternateContent, the
// newer transition kinds for the programs that know them and a fallback for
// the others. For the time the first one counts (both carry the same time);
// for the kind, the first choice that asks for no namespace this reading
// does not know, else the fallback, as markup compatibility has a reader
// take them. The kind is the transition's first child other than its sound
// and extensions; its length p14:dur (PowerPoint 2010 and later) or its
// speed.
std::optional<SlideInShow> OoxmlSlide(Package& package, const QString& part) {
    const auto data = OpenPart(package, part);
    if (!data) return std::nullopt;
    QXmlStreamReader xml(data.get());
    if (!xml.readNextStartElement() || !IsPresentationMl(xml, QLatin1String("sld"))) return std::nullopt;
    SlideInShow slide;
    const QStringView show = xml.attributes().value(QString(), QLatin1String("show"));
    slide.hidden = show == QLatin1String("0") || show == QLatin1String("false");
    NamespaceScope scope;
    scope.Enter(xml, 0);

    bool timeRead = false;
    int depth = 0;  // below the slide element
    // Whether the elements open at depths 1 and 2 are an mc:AlternateContent
    // and one of its branches, and whether that branch is the one taken.
    bool alternateOpen = false;
    bool branchOpen = false;
    bool branchTaken = false;
    bool takenBranchOpen = false;
    // The transition whose kind counts: whether one was found, the depth it
    // is at while it is open, and its length.
    bool transitionFound = false;
    int transitionDepth = 0;
    double transitionSeconds = 0;
    bool kindRead = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isEndElement()) {
            if (depth == 0) break;  // the slide's own end
            scope.Leave(depth);
            if (depth == transitionDepth) transitionDepth = 0;
            --depth;
            continue;
        }
        if (!xml.isStartElement()) continue;
        ++depth;
        scope.Enter(xml, depth);
        if (depth == 1) {
            alternateOpen = Is(xml, kMarkupCompatibility, QLatin1String("AlternateContent"));
            branchTaken = false;
        }
        if (depth == 2) {
            const bool choice = alternateOpen && Is(xml, kMarkupCompatibility, QLatin1String("Choice"));
            const bool fallback = alternateOpen && Is(xml, kMarkupCompatibility, QLatin1String("Fallback"));
            branchOpen = choice || fallback;
            takenBranchOpen =
                !branchTaken &&
                (fallback || (choice && scope.AllKnown(xml.attributes().value(QString(), QLatin1String("Requires")))));
            if (takenBranchOpen) branchTaken = true;
        }
        if (transitionDepth != 0 && depth == transitionDepth + 1 && !kindRead) {
            // The kind, unless this is the transition's sound or extensions.
            if (IsPresentationMl(xml, QLatin1String("sndAc")) || IsPresentationMl(xml, QLatin1String("extLst")))
                continue;
            kindRead = true;
            const auto attributes = xml.attributes();
            const auto value = [&](const char* localName) {
                return attributes.value(QString(), QLatin1String(localName)).toString();
            };
            slide.transition =
                OoxmlTransition({OoxmlKindName(xml), value("dir"), value("orient"), value("thruBlk"), value("prst")},
                                transitionSeconds);
            continue;
        }
        if (!IsPresentationMl(xml, QLatin1String("transition"))) continue;
        if (depth != 1 && !(depth == 3 && branchOpen)) continue;
        if (!timeRead) {
            timeRead = true;
            slide.time = Milliseconds(xml.attributes().value(QString(), QLatin1String("advTm")));
        }
        if (!transitionFound && (depth == 1 || takenBranchOpen)) {
            transitionFound = true;
            transitionDepth = depth;
            transitionSeconds = OoxmlTransitionSeconds(xml.attributes());
        }
    }
    if (xml.hasError() || data->Failed()) return std::nullopt;
    return slide;
}

SlideTimesReading OoxmlSlideTimes(Package& package) {
    // A zip without the package's relationships is no Office file at all.
    if (!HasPart(package.archive, "_rels/.rels")) return Problem(kSlideTimesOtherFormat);
    const auto packageRelationships = Relationships(package, QString());
    if (!packageRelationships) return package.Unreadable();
    QString presentation;
    for (const Relationship& relationship : *packageRelationships) {
        if (relationship.type.endsWith(QLatin1String("/officeDocument"))) presentation = relationship.target;
    }
    if (presentation.isEmpty()) return Problem(kSlideTimesOtherFormat);
    const auto data = OpenPart(package, presentation);
    if (!data) return package.Unreadable();
    QXmlStreamReader xml(data.get());
    if (!xml.readNextStartElement()) return package.Unreadable();
    // A word processor's or a spreadsheet's main part.
    if (!IsPresentationMl(xml, QLatin1String("presentation"))) return Problem(kSlideTimesOtherFormat);
    const auto targets = Relationships(package, presentation);
    if (!targets) return package.Unreadable();

    ShownSlides shown;
    // The presentation's own list, a child of its root, names the slides in
    // show order, which need not be their parts' names' order; a part named
    // twice is read once. Lists of the same name elsewhere (PowerPoint's
    // sections, in an extension) are not the show.
    QHash<QString, SlideInShow> slides;
    while (xml.readNextStartElement()) {
        if (!IsPresentationMl(xml, QLatin1String("sldIdLst"))) {
            xml.skipCurrentElement();
            continue;
        }
        while (xml.readNextStartElement()) {
            if (!IsPresentationMl(xml, QLatin1String("sldId"))) {
                xml.skipCurrentElement();
                continue;
            }
            const QString part = targets->value(RelationshipId(xml.attributes()).toString()).target;
            if (part.isEmpty()) return package.Unreadable();
            auto slide = slides.constFind(part);
            if (slide == slides.cend()) {
                const auto read = OoxmlSlide(package, part);
                if (!read) return package.Unreadable();
                slide = slides.insert(part, *read);
            }
            if (!slide->hidden) shown.Add(slide->time, slide->transition);
            xml.skipCurrentElement();
        }
    }
    if (xml.hasError() || data->Failed()) return package.Unreadable();
    return Found(std::move(shown));
}

// --- OpenDocument ------------------------------------------------------

// What the slide show takes from a slide's drawing-page style: whether it
// is shown, how it advances (presentation:transition-type, despite its
// name), its time, and the transition into it and the transition's speed.
struct PageStyle {
    bool hidden = false;
    QString transitionType;
    QString duration;
    OdfTransitionKind transition;
    QString speed;
};

// The SMIL type of a transition and its variants, from an element's
// attributes (a style's properties or a transition filter).
void ReadSmilType(const QXmlStreamAttributes& attributes, OdfTransitionKind& kind) {
    const auto smil = [&](const char* localName) {
        return attributes.value(QLatin1String(kOdfSmil), QLatin1String(localName)).toString();
    };
    kind.type = smil("type");
    kind.subtype = smil("subtype");
    kind.direction = smil("direction");
    kind.fadeColor = smil("fadeColor");
}

// The drawing-page styles among the automatic styles the reader is in.
void ReadPageStyles(QXmlStreamReader& xml, QHash<QString, PageStyle>& styles) {
    while (xml.readNextStartElement()) {
        if (!Is(xml, kOdfStyle, QLatin1String("style")) ||
            xml.attributes().value(QLatin1String(kOdfStyle), QLatin1String("family")) !=
                QLatin1String("drawing-page")) {
            xml.skipCurrentElement();
            continue;
        }
        const QString name = xml.attributes().value(QLatin1String(kOdfStyle), QLatin1String("name")).toString();
        PageStyle style;
        while (xml.readNextStartElement()) {
            if (Is(xml, kOdfStyle, QLatin1String("drawing-page-properties"))) {
                const auto attributes = xml.attributes();
                const auto setting = [&](const char* localName) {
                    return attributes.value(QLatin1String(kOdfPresentation), QLatin1String(localName));
                };
                style.hidden = setting("visibility") == QLatin1String("hidden");
                style.transitionType = setting("transition-type").toString();
                style.duration = setting("duration").toString();
                ReadSmilType(attributes, style.transition);
                style.transition.style = setting("transition-style").toString();
                style.speed = setting("transition-speed").toString();
            }
            xml.skipCurrentElement();
        }
        styles.insert(name, style);
    }
}

// The transition filter of a slide's own timing: the kind and the length
// of its transition as LibreOffice plays it.
struct TransitionFilter {
    OdfTransitionKind kind;
    QString duration;  // smil:dur
};

// One slide: its style's name and its own transition filter.
struct OdfPage {
    QString style;
    std::optional<TransitionFilter> filter;
};
using OdfPages = std::vector<OdfPage>;

// The transition filter of the draw:page the reader is at, reading to the
// page's end: LibreOffice puts a slide's transition in the page's timing
// root, in a group of its own that begins with the page. Shapes' effects,
// filters among them, are in sequences beside it and do not count.
std::optional<TransitionFilter> ReadPageTiming(QXmlStreamReader& xml) {
    std::optional<TransitionFilter> filter;
    int depth = 0;  // below the page
    bool timingRootOpen = false;
    bool groupOpen = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isEndElement()) {
            if (depth == 0) break;  // the page's own end
            --depth;
            continue;
        }
        if (!xml.isStartElement()) continue;
        ++depth;
        if (depth == 1)
            timingRootOpen = Is(xml, kOdfAnimation, QLatin1String("par")) &&
                             xml.attributes().value(QLatin1String(kOdfPresentation), QLatin1String("node-type")) ==
                                 QLatin1String("timing-root");
        if (depth == 2) groupOpen = timingRootOpen && Is(xml, kOdfAnimation, QLatin1String("par"));
        if (depth == 3 && groupOpen && !filter && Is(xml, kOdfAnimation, QLatin1String("transitionFilter"))) {
            filter.emplace();
            ReadSmilType(xml.attributes(), filter->kind);
            filter->duration = xml.attributes().value(QLatin1String(kOdfSmil), QLatin1String("dur")).toString();
        }
    }
    return filter;
}

// The slides of the body the reader is in; nothing when it is not a
// presentation's.
std::optional<OdfPages> ReadPresentationBody(QXmlStreamReader& xml) {
    std::optional<OdfPages> pages;
    while (xml.readNextStartElement()) {
        if (pages || !Is(xml, kOdfOffice, QLatin1String("presentation"))) {
            xml.skipCurrentElement();
            continue;
        }
        pages.emplace();
        while (xml.readNextStartElement()) {
            if (!Is(xml, kOdfDraw, QLatin1String("page"))) {
                xml.skipCurrentElement();
                continue;
            }
            OdfPage page;
            page.style = xml.attributes().value(QLatin1String(kOdfDraw), QLatin1String("style-name")).toString();
            page.filter = ReadPageTiming(xml);
            pages->push_back(std::move(page));
        }
    }
    return pages;
}

// Reads OpenDocument XML (content.xml or a whole flat file), the reader just
// past its root's start: the drawing-page styles among the document's own
// automatic styles into `styles`, and the style name and transition filter
// of every slide of its presentation body into `pages`. False when the XML
// does not read. Only
// those places count: a document embedded in a slide (an object of a flat
// file) has styles and pages of its own.
//
// Only a slide's own automatic style counts, and only what it says itself:
// LibreOffice (7.4), which draws the slides, takes neither a parent style's
// settings nor those of a named style in styles.xml, and a slide it shows
// must not be left out here.
bool ReadOdfXml(QXmlStreamReader& xml, QHash<QString, PageStyle>& styles, std::optional<OdfPages>& pages) {
    while (xml.readNextStartElement()) {
        if (Is(xml, kOdfOffice, QLatin1String("automatic-styles"))) {
            ReadPageStyles(xml, styles);
        } else if (Is(xml, kOdfOffice, QLatin1String("body")) && !pages) {
            pages = ReadPresentationBody(xml);
        } else {
            xml.skipCurrentElement();
        }
    }
    return !xml.hasError();
}

// A SMIL clock value in seconds, as a transition filter's smil:dur has it:
// a count with or without its metric ("2.25s", "1500ms", "0.05min", "1h",
// "4") or a clock ("00:02.5", "0:01:02"). Nothing for anything else
// ("indefinite", a sign, an ISO duration).
std::optional<double> SmilClockSeconds(QStringView text) {
    // Digits, with a fraction when `fraction` allows one.
    const auto number = [](QStringView digits, bool fraction) -> std::optional<double> {
        const qsizetype point = digits.indexOf(u'.');
        if (point >= 0 && !fraction) return std::nullopt;
        for (qsizetype i = 0; i < digits.size(); ++i) {
            if (i != point && !IsDigit(digits[i])) return std::nullopt;
        }
        return Decimal(digits);
    };
    if (text.contains(u':')) {
        const auto parts = text.split(u':');
        if (parts.size() > 3) return std::nullopt;
        // Minutes and seconds of two digits each, below 60; hours of any.
        const QStringView secondsPart = parts.back();
        const QStringView minutesPart = parts[parts.size() - 2];
        if (minutesPart.size() != 2 || secondsPart.size() < 2 || !IsDigit(secondsPart[0]) || !IsDigit(secondsPart[1]) ||
            (secondsPart.size() > 2 && secondsPart[2] != u'.'))
            return std::nullopt;
        const auto minutes = number(minutesPart, false);
        const auto seconds = number(secondsPart, true);
        const auto hours = parts.size() == 3 ? number(parts[0], false) : std::optional<double>(0);
        if (!minutes || !seconds || !hours || *minutes >= 60 || *seconds >= 60) return std::nullopt;
        return *hours * 3600 + *minutes * 60 + *seconds;
    }
    static constexpr struct {
        const char* metric;
        double seconds;
    } kMetrics[] = {{"ms", 0.001}, {"min", 60}, {"h", 3600}, {"s", 1}};
    double unit = 1;
    for (const auto& metric : kMetrics) {
        if (text.endsWith(QLatin1String(metric.metric))) {
            text.chop(qsizetype(qstrlen(metric.metric)));
            unit = metric.seconds;
            break;
        }
    }
    const auto count = number(text, true);
    if (!count) return std::nullopt;
    return *count * unit;
}

// A slide's transition: the kind of its own transition filter when it names
// one, else its style's; the length of its filter when it gives one, else
// its style's speed (medium when it gives none), as LibreOffice plays them.
SlideTransition OdfSlideTransition(const PageStyle& style, const std::optional<TransitionFilter>& filter) {
    const bool filterKind = filter && !filter->kind.type.isEmpty();
    std::optional<double> seconds;
    if (filter) seconds = SmilClockSeconds(filter->duration);
    if (!seconds) {
        const TransitionSpeed speed = style.speed == QLatin1String("slow")   ? TransitionSpeed::Slow
                                      : style.speed == QLatin1String("fast") ? TransitionSpeed::Fast
                                                                             : TransitionSpeed::Medium;
        seconds = OpenDocumentSpeedSeconds(speed);
    }
    return OdfTransition(filterKind ? filter->kind : style.transition, *seconds);
}

// A slide's time from its style: only a slide that advances by itself
// ("automatic") has one; "manual" and "semi-automatic" ones wait for a
// click, and so does a slide whose style is not there (LibreOffice shows it
// as if it had none).
Shown OdfSlideTimes(const QHash<QString, PageStyle>& styles, const std::optional<OdfPages>& pages) {
    if (!pages) return std::nullopt;
    ShownSlides shown;
    for (const OdfPage& page : *pages) {
        const PageStyle style = styles.value(page.style);
        if (style.hidden) continue;
        const SlideTime time =
            style.transitionType == QLatin1String("automatic") ? IsoDurationSeconds(style.duration) : std::nullopt;
        shown.Add(time, OdfSlideTransition(style, page.filter));
    }
    return shown;
}

// Whether the package's manifest says its content is encrypted (a
// presentation saved with a password).
bool OdfContentEncrypted(Package& package) {
    const auto manifest = OpenPart(package, QStringLiteral("META-INF/manifest.xml"));
    if (!manifest) return false;
    QXmlStreamReader xml(manifest.get());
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

SlideTimesReading ZippedOdfSlideTimes(Package& package) {
    if (OdfContentEncrypted(package)) return Problem(kSlideTimesEncrypted);
    if (package.partTooLong) return package.Unreadable();
    const auto content = OpenPart(package, QStringLiteral("content.xml"));
    if (!content) return package.Unreadable();
    QHash<QString, PageStyle> styles;
    std::optional<OdfPages> pages;
    QXmlStreamReader xml(content.get());
    if (!xml.readNextStartElement() || !Is(xml, kOdfOffice, QLatin1String("document-content")) ||
        !ReadOdfXml(xml, styles, pages) || content->Failed())
        return package.Unreadable();
    return package.Reading(OdfSlideTimes(styles, pages));
}

SlideTimesReading FlatOdfSlideTimes(QIODevice& file) {
    QXmlStreamReader xml(&file);
    if (!xml.readNextStartElement() || !Is(xml, kOdfOffice, QLatin1String("document")) ||
        !xml.attributes()
             .value(QLatin1String(kOdfOffice), QLatin1String("mimetype"))
             .startsWith(QLatin1String(kOdfMimeType))) {
        return Problem(kSlideTimesOtherFormat);
    }
    QHash<QString, PageStyle> styles;
    std::optional<OdfPages> pages;
    if (!ReadOdfXml(xml, styles, pages) || !pages) return Problem(kSlideTimesUnreadable);
    return Found(*OdfSlideTimes(styles, pages));
}

// --- The file ----------------------------------------------------------

// A zip package: OpenDocument says what it is in its first part, Office
// Open XML in its relationships. Takes `fd`.
SlideTimesReading ZipSlideTimes(int fd, qint64 longestPart) {
    int error = 0;
    Zip archive(zip_fdopen(fd, 0, &error));
    if (!archive) {
        ::close(fd);
        return Problem(kSlideTimesDamaged);
    }
    Package package{archive.get(), longestPart};
    if (HasPart(archive.get(), "mimetype")) {
        const auto mimeType = MimeType(package);
        if (!mimeType) return Problem(kSlideTimesUnreadable);
        if (!mimeType->startsWith(kOdfMimeType)) return Problem(kSlideTimesOtherFormat);
        return ZippedOdfSlideTimes(package);
    }
    return OoxmlSlideTimes(package);
}

SlideTimesReading CompoundSlideTimes(QIODevice& file, qint64 longestPart) {
    const auto compound = CompoundFile::Open(file, static_cast<uint64_t>(longestPart));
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

QString SlideTimesPartTooLong(qint64 longestPart) {
    constexpr qint64 kKiB = 1024, kMiB = 1024 * kKiB;
    const QString size = longestPart % kMiB == 0   ? QStringLiteral("%1 MiB").arg(longestPart / kMiB)
                         : longestPart % kKiB == 0 ? QStringLiteral("%1 KiB").arg(longestPart / kKiB)
                                                   : QStringLiteral("%1 bytes").arg(longestPart);
    return QStringLiteral("a part of it is larger than %1").arg(size);
}

SlideTimesReading ReadSlideTimes(const QString& path, qint64 longestPart) {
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
    if (start.startsWith("PK\x03\x04") || start.startsWith("PK\x05\x06")) return ZipSlideTimes(fd, longestPart);
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return Problem(kSlideTimesNoFile);
    }
    // ... the compound file of the binary formats ...
    if (CompoundFile::HasSignature(start)) return CompoundSlideTimes(file, longestPart);
    // ... or XML from the first byte on, as a flat OpenDocument file is.
    const QByteArray head = file.peek(64).trimmed();
    if (!head.startsWith('<') && !head.startsWith("\xEF\xBB\xBF<")) return Problem(kSlideTimesOtherFormat);
    return FlatOdfSlideTimes(file);
}

}  // namespace orvellis
