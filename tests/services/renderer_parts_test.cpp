// What the resident renderer reads from a presentation file without
// LibreOffice (which slides the show leaves out), and how it takes
// LibreOffice's editing frame out of a drawn slide.

#include "renderer/page_edges.h"
#include "renderer/shown_slides.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <zip.h>

#include <map>
#include <string>
#include <vector>

namespace orvellis {
namespace {

// ORVELLIS_SOURCE_DIR must expand to a string literal, since it is joined to the subpath by
// literal concatenation.
const QString kFixtures = QStringLiteral(ORVELLIS_SOURCE_DIR "/tests/fixtures");

using Parts = std::map<std::string, QByteArray>;
using Shown = std::optional<std::vector<bool>>;

// Wraps a brace list as an engaged optional, the form ShownSlides returns, so expectations compare
// directly.
Shown List(std::initializer_list<bool> shown) { return std::vector<bool>(shown); }

// Writes a zip archive holding `parts` to `path`.
bool WriteZip(const QString& path, const Parts& parts) {
    int error = 0;
    // ZIP_TRUNCATE replaces any archive already at the path. On failure, error gets libzip's code,
    // but only the null result is checked.
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (archive == nullptr) return false;
    for (const auto& [name, data] : parts) {
        // With freep set to 0, libzip neither copies nor frees the buffer and reads it only at
        // zip_close. The QByteArrays in parts must therefore live until the return, which holding
        // parts by reference for the whole call ensures.
        zip_source_t* source = zip_source_buffer(archive, data.constData(), static_cast<zip_uint64_t>(data.size()), 0);
        // zip_file_add does not take ownership of the source when it fails, so the source is freed
        // here; zip_source_free accepts null. zip_discard then drops the archive without writing
        // anything.
        if (source == nullptr || zip_file_add(archive, name.c_str(), source, ZIP_FL_OVERWRITE) < 0) {
            zip_source_free(source);
            zip_discard(archive);
            return false;
        }
    }
    // libzip writes the archive only in zip_close, so its result is the write result.
    return zip_close(archive) == 0;
}

// --- PowerPoint's XML format -----------------------------------------------

const QByteArray kPackageRels = R"(<?xml version="1.0" encoding="UTF-8"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties" Target="docProps/core.xml"/>
<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="ppt/presentation.xml"/>
</Relationships>)";

// A presentation listing the slides with these relationship ids, in order.
QByteArray Presentation(const QList<QByteArray>& ids) {
    // Slide ids count up from 256. Only the order of the r:id values matters to the tests. The
    // master list refers to rId9, the slideMaster relationship, which is not one of the slides.
    QByteArray list;
    int n = 256;
    for (const QByteArray& id : ids) list += "<p:sldId id=\"" + QByteArray::number(n++) + "\" r:id=\"" + id + "\"/>";
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<p:presentation xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">
<p:sldMasterIdLst><p:sldMasterId id="2147483648" r:id="rId9"/></p:sldMasterIdLst>
<p:sldIdLst>)" + list + R"(</p:sldIdLst><p:sldSz cx="12192000" cy="6858000"/></p:presentation>)";
}

// rId3, rId4 and rId5 reach slide1, slide2 and slide3 through a relative target, a package-rooted
// absolute one, and one with . and .. steps. Each must resolve to the same ppt/slides/ part for
// the lists below to come out right.
const QByteArray kPresentationRels = R"(<?xml version="1.0" encoding="UTF-8"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
<Relationship Id="rId9" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/slideMaster" Target="slideMasters/slideMaster1.xml"/>
<Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/slide" Target="slides/slide1.xml"/>
<Relationship Id="rId4" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/slide" Target="/ppt/slides/slide2.xml"/>
<Relationship Id="rId5" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/slide" Target="./slides/../slides/slide3.xml"/>
</Relationships>)";

// rootAttributes go verbatim into the p:sld start tag, so each caller supplies its own leading
// space.
QByteArray Slide(const QByteArray& rootAttributes) {
    return R"(<?xml version="1.0" encoding="UTF-8"?><p:sld xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main")" +
           rootAttributes + "><p:cSld><p:spTree/></p:cSld></p:sld>";
}

// slide1 carries show="0" and slide3 carries show="false", so both are hidden. slide2 has no flag
// and is shown. For the order rId4, rId3, rId5 the answer is therefore true, false, false.
Parts PowerPointParts(const QList<QByteArray>& order) {
    return {{"_rels/.rels", kPackageRels},
            {"ppt/presentation.xml", Presentation(order)},
            {"ppt/_rels/presentation.xml.rels", kPresentationRels},
            {"ppt/slides/slide1.xml", Slide(R"( show="0")")},
            {"ppt/slides/slide2.xml", Slide("")},
            {"ppt/slides/slide3.xml", Slide(R"( show="false")")}};
}

// --- OpenDocument --------------------------------------------------------

const QByteArray kOdfNames =
    R"(xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" xmlns:presentation="urn:oasis:names:tc:opendocument:xmlns:presentation:1.0")";

// Builds a drawing-page style. A non-empty parent adds style:parent-style-name, so a page can take
// its visibility from another style.
QByteArray PageStyle(const QByteArray& name, const QByteArray& inside, const QByteArray& parent = {}) {
    return "<style:style style:name=\"" + name + "\" style:family=\"drawing-page\"" +
           (parent.isEmpty() ? QByteArray() : " style:parent-style-name=\"" + parent + "\"") + ">" + inside +
           "</style:style>";
}

QByteArray Visibility(const char* value) {
    return QByteArray("<style:drawing-page-properties presentation:visibility=\"") + value + "\"/>";
}

// content.xml with these automatic styles and pages (their style names; ""
// for none).
QByteArray Content(const QByteArray& styles, const QList<QByteArray>& pages) {
    // A page given an empty style name gets no draw:style-name attribute at all, which tests a
    // page with no style.
    QByteArray body;
    for (const QByteArray& style : pages)
        body += style.isEmpty() ? QByteArray("<draw:page/>") : "<draw:page draw:style-name=\"" + style + "\"/>";
    return R"(<?xml version="1.0" encoding="UTF-8"?><office:document-content )" + kOdfNames +
           "><office:automatic-styles>" + styles + "</office:automatic-styles><office:body><office:presentation>" +
           body + "</office:presentation></office:body></office:document-content>";
}

// Builds styles.xml with shared styles and a master page holding its own draw:page. That page sits
// outside office:presentation.
QByteArray CommonStyles(const QByteArray& styles) {
    return R"(<?xml version="1.0" encoding="UTF-8"?><office:document-styles )" + kOdfNames + "><office:styles>" +
           styles + "</office:styles><office:master-styles><style:master-page style:name=\"Default\">"
           "<draw:page/></style:master-page></office:master-styles></office:document-styles>";
}

class ShownSlidesTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folder_.isValid()); }

    // Each call writes a new numbered file, so several archives in one test never overwrite each
    // other. QFile::encodeName hands ShownSlides the path as local 8-bit bytes.
    Shown OfZip(const Parts& parts) {
        const QString path = folder_.filePath(QStringLiteral("deck%1").arg(++count_));
        EXPECT_TRUE(WriteZip(path, parts));
        return ShownSlides(QFile::encodeName(path));
    }

    Shown OfBytes(const QByteArray& bytes) {
        const QString path = folder_.filePath(QStringLiteral("file%1").arg(++count_));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        return ShownSlides(QFile::encodeName(path));
    }

    QTemporaryDir folder_;
    int count_ = 0;
};

// The fixtures are real LibreOffice saves. Every format, the old binary .ppt included, must give
// the same four flags.
TEST_F(ShownSlidesTest, LibreOfficesOwnFilesInEveryFormatThatSaysIt) {
    // Four slides, the second hidden, saved by LibreOffice in each format
    // (tests/fixtures/make-hidden-decks).
    const std::vector<bool> expected{true, false, true, true};
    for (const char* name : {"hidden-slides.pptx", "hidden-slides.odp", "hidden-slides.fodp", "hidden-slides.ppt"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(ShownSlides(QFile::encodeName(kFixtures + "/" + name)), Shown(expected));
    }
}

TEST_F(ShownSlidesTest, PowerPointSlidesInTheListsOrderWithTheirOwnShowFlag) {
    // The list's order, not the parts' names; targets relative, absolute
    // and with dots all lead to their part.
    EXPECT_EQ(OfZip(PowerPointParts({"rId4", "rId3", "rId5"})), List({true, false, false}));
    // Only the listed slide counts: one id gives one flag, even though the package still holds
    // three slide parts.
    EXPECT_EQ(OfZip(PowerPointParts({"rId4"})), List({true}));
    // No slide at all is an answer too: there is nothing to show.
    EXPECT_EQ(OfZip(PowerPointParts({})), List({}));
}

// Each case breaks one link in the chain from package relationships to presentation, its
// relationships, and a slide part: a missing slide part, an id with no relationship (rId7),
// missing presentation relationships, a truncated slide, a part with another root element, missing
// package relationships, and a main part that is no presentation. Each must give nullopt, never a
// partial list.
TEST_F(ShownSlidesTest, APowerPointFileThatDoesNotHoldTogetherGivesNoAnswer) {
    Parts noSlidePart = PowerPointParts({"rId3", "rId4"});
    noSlidePart.erase("ppt/slides/slide2.xml");
    Parts unknownId = PowerPointParts({"rId3", "rId7"});
    Parts noRelationships = PowerPointParts({"rId3"});
    noRelationships.erase("ppt/_rels/presentation.xml.rels");
    Parts brokenSlide = PowerPointParts({"rId3", "rId4"});
    brokenSlide["ppt/slides/slide2.xml"] = "<p:sld";
    Parts notASlide = PowerPointParts({"rId3", "rId4"});
    notASlide["ppt/slides/slide2.xml"] = "<w:document xmlns:w=\"x\"/>";
    Parts noMainPart = PowerPointParts({"rId3"});
    noMainPart.erase("_rels/.rels");
    Parts wordDocument = {{"_rels/.rels", kPackageRels},
                          {"ppt/presentation.xml", "<w:document xmlns:w=\"x\"/>"},
                          {"ppt/_rels/presentation.xml.rels", kPresentationRels}};
    for (const Parts* parts : {&noSlidePart, &unknownId, &noRelationships, &brokenSlide, &notASlide, &noMainPart,
                               &wordDocument}) {
        EXPECT_EQ(OfZip(*parts), std::nullopt);
    }
}

TEST_F(ShownSlidesTest, OpenDocumentSlidesFollowTheirPageStyle) {
    // The visibility of each page below follows its style. dpHidden gives hidden and dpShown gives
    // visible. No style, or dpPlain without properties, counts as shown. dpChild has no value of
    // its own and inherits hidden from dpCommon in styles.xml, and dpCommon used directly is
    // hidden. So the answer is false, true, true, true, false, false.
    const QByteArray styles = PageStyle("dpHidden", Visibility("hidden")) +
                              PageStyle("dpShown", Visibility("visible")) + PageStyle("dpPlain", "") +
                              PageStyle("dpChild", "", "dpCommon");
    const Parts zipped = {
        {"mimetype", "application/vnd.oasis.opendocument.presentation"},
        {"content.xml", Content(styles, {"dpHidden", "dpShown", "", "dpPlain", "dpChild", "dpCommon"})},
        {"styles.xml", CommonStyles(PageStyle("dpCommon", Visibility("hidden")))}};
    EXPECT_EQ(OfZip(zipped), List({false, true, true, true, false, false}));

    // A template is a presentation too.
    Parts templateDeck = zipped;
    // Only the mimetype changes, and the answer stays the same.
    templateDeck["mimetype"] = "application/vnd.oasis.opendocument.presentation-template";
    EXPECT_EQ(OfZip(templateDeck), List({false, true, true, true, false, false}));

    // A master page's own draw:page is not a slide.
    const QByteArray flat = R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document )" + kOdfNames + R"( office:mimetype="application/vnd.oasis.opendocument.presentation">
<office:styles>)" + PageStyle("dpCommon", Visibility("hidden")) +
                            R"(</office:styles><office:automatic-styles>)" + styles +
                            R"(</office:automatic-styles>
<office:master-styles><style:master-page style:name="Default"><draw:page/></style:master-page></office:master-styles>
<office:body><office:presentation><draw:page draw:style-name="dpChild"/><draw:page/></office:presentation></office:body>
</office:document>)";
    // In the flat single-file form, the master page's draw:page is skipped. dpChild finds its
    // parent dpCommon in office:styles, and the page with no style is shown, giving false, true.
    EXPECT_EQ(OfBytes(flat), List({false, true}));
    // A UTF-8 byte-order mark before the XML declaration must not stop the file from being
    // recognised.
    EXPECT_EQ(OfBytes("\xEF\xBB\xBF" + flat), List({false, true}));
}

TEST_F(ShownSlidesTest, AnythingElseGivesNoAnswer) {
    const QByteArray content = Content(PageStyle("dpHidden", Visibility("hidden")), {"dpHidden"});
    // A style that is not there, or that goes round in circles.
    EXPECT_EQ(OfZip({{"mimetype", "application/vnd.oasis.opendocument.presentation"},
                     {"content.xml", Content("", {"dpElsewhere"})}}),
              std::nullopt);
    // Styles a and b name each other as parent. Resolving must detect the cycle and give no answer
    // rather than loop forever.
    EXPECT_EQ(OfZip({{"mimetype", "application/vnd.oasis.opendocument.presentation"},
                     {"content.xml", Content(PageStyle("a", "", "b") + PageStyle("b", "", "a"), {"a"})}}),
              std::nullopt);
    // Other OpenDocument kinds, and a presentation without its content.
    EXPECT_EQ(OfZip({{"mimetype", "application/vnd.oasis.opendocument.text"}, {"content.xml", content}}),
              std::nullopt);
    EXPECT_EQ(OfZip({{"mimetype", "application/vnd.oasis.opendocument.presentation"}}), std::nullopt);
    EXPECT_EQ(OfBytes(R"(<?xml version="1.0"?><office:document )" + kOdfNames +
                      R"( office:mimetype="application/vnd.oasis.opendocument.text"><office:body/></office:document>)"),
              std::nullopt);
    // A zip of something else; the old binary format's first bytes; text;
    // broken XML; nothing; no file.
    EXPECT_EQ(OfZip({{"readme.txt", "hello"}}), std::nullopt);
    // These eight signature bytes followed by zeros do not make a readable file of that format, so
    // the answer is nullopt rather than an empty list.
    EXPECT_EQ(OfBytes(QByteArray::fromHex("d0cf11e0a1b11ae1") + QByteArray(600, '\0')), std::nullopt);
    EXPECT_EQ(OfBytes("just some words"), std::nullopt);
    // The kind is right, but the XML breaks off inside a page, so no answer is given.
    EXPECT_EQ(OfBytes(R"(<office:document )" + kOdfNames +
                      R"( office:mimetype="application/vnd.oasis.opendocument.presentation"><office:body><office:presentation><draw:page>)"),
              std::nullopt);
    EXPECT_EQ(OfBytes(""), std::nullopt);
    EXPECT_EQ(ShownSlides(QFile::encodeName(folder_.filePath("absent.pptx"))), std::nullopt);
}

// The shown names must appear among the slide names as an ordered subsequence, and each slide gets
// true when its name is taken. With Slide, Slide, End against Slide, End, it cannot be told which
// Slide was left out, so the answer is nullopt. With equal counts, every slide is shown even when
// names repeat.
TEST(ShownSlidesByNameTest, TheShownNamesPickTheSlidesWhereTheyTellWhich) {
    const QStringList four{"Intro", "Plan", "Costs", "End"};
    const struct {
        QStringList slides;
        QStringList shown;
        Shown expected;
    } cases[] = {
        {four, four, List({true, true, true, true})},
        {four, {"Intro", "Costs", "End"}, List({true, false, true, true})},
        {four, {"End"}, List({false, false, false, true})},
        {four, {}, List({false, false, false, false})},
        // Namesakes are fine while nothing is left out...
        {{"Slide", "Slide"}, {"Slide", "Slide"}, List({true, true})},
        // ...but not when one of them is.
        {{"Slide", "Slide", "End"}, {"Slide", "End"}, std::nullopt},
        // Names that no slide has, out of order, or more than the slides.
        {four, {"Intro", "Extra"}, std::nullopt},
        {four, {"Costs", "Plan"}, std::nullopt},
        {four, {"Intro", "Plan", "Costs", "Ende"}, std::nullopt},
        {{"One"}, {"One", "One"}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE((c.slides.join('|') + " / " + c.shown.join('|')).toStdString());
        EXPECT_EQ(ShownSlidesByName(c.slides, c.shown), c.expected);
    }
}

// --- The editing frame ---------------------------------------------------

struct Colour {
    // Fields follow the byte order of a BGRA pixel, blue first, as Set and At read and write them.
    int b, g, r;
};

// A width x height BGRA image of one colour.
struct Image {
    // pixels holds width times height times 4 bytes. The size_t cast keeps the product out of int
    // arithmetic.
    Image(int w, int h, Colour fill) : width(w), height(h), pixels(static_cast<size_t>(w) * h * 4) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) Set(x, y, fill);
    }
    void Set(int x, int y, Colour c) {
        // Rows are packed with no padding: the stride is width times 4, which matches the 40 * 4
        // passed to RemovePageFrame.
        unsigned char* p = &pixels[(static_cast<size_t>(y) * width + x) * 4];
        p[0] = static_cast<unsigned char>(c.b);
        p[1] = static_cast<unsigned char>(c.g);
        p[2] = static_cast<unsigned char>(c.r);
        p[3] = 255;
    }
    Colour At(int x, int y) const {
        const unsigned char* p = &pixels[(static_cast<size_t>(y) * width + x) * 4];
        // Alpha is left out, so comparisons look only at colour.
        return {p[0], p[1], p[2]};
    }
    int width, height;
    std::vector<unsigned char> pixels;
};

bool operator==(Colour a, Colour b) { return a.b == b.b && a.g == b.g && a.r == b.r; }
// Google Test calls PrintTo to show a Colour in failure messages.
void PrintTo(Colour c, std::ostream* out) { *out << "(r " << c.r << ", g " << c.g << ", b " << c.b << ")"; }

constexpr Colour kFrame{0x99, 0x95, 0x94};
constexpr Colour kPage{40, 200, 30};
constexpr Colour kShape{20, 20, 220};

// `share` of the way from `from` to the frame's colour, rounded.
Colour Over(Colour from, double share) {
    // Linear blend, rounded half up by adding 0.5 before truncating. For example, blue with share
    // 0.12 from kPage gives 40 + 0.12 × (153 − 40) = 53.56, plus 0.5 gives 54.06, which truncates
    // to 54.
    const auto mix = [share](int a, int b) { return static_cast<int>(a + share * (b - a) + 0.5); };
    return {mix(from.b, kFrame.b), mix(from.g, kFrame.g), mix(from.r, kFrame.r)};
}

// Each edge gets a different strength of frame colour: 0.986 for the left column, 0.12 for the
// right, the full colour for the top row and 0.04 for the bottom row. All of them must come back
// as kPage.
TEST(PageFrameTest, TheFrameGoesAndShapesOverItStay) {
    Image image(40, 30, kPage);
    for (int y = 0; y < 30; ++y) {
        image.Set(0, y, Over(kPage, 0.986));
        image.Set(39, y, Over(kPage, 0.12));
    }
    for (int x = 0; x < 40; ++x) {
        image.Set(x, 0, kFrame);
        image.Set(x, 29, Over(kPage, 0.04));
    }
    // A shape drawn over the frame on every side, and one colour a shape
    // might have in the last column that is no blend of page and frame.
    for (int y = 10; y < 15; ++y) {
        image.Set(0, y, kShape);
        image.Set(39, y, kShape);
    }
    for (int x = 10; x < 15; ++x) {
        image.Set(x, 0, kShape);
        image.Set(x, 29, kShape);
    }
    // The colour at (39, 20) is no blend of page and frame, so it must stay as it is.
    image.Set(39, 20, {200, 100, 150});
    // The page size in pixels equals the image size, 40 by 30, so the frame lies wholly in the
    // outermost rows and columns.
    RemovePageFrame(image.pixels.data(), 40, 30, 40 * 4, 40.0, 30.0);

    for (int y = 0; y < 30; ++y) {
        SCOPED_TRACE(y);
        const bool shape = y >= 10 && y < 15;
        EXPECT_EQ(image.At(0, y), shape ? kShape : kPage);
        const Colour odd{200, 100, 150};
        EXPECT_EQ(image.At(39, y), shape ? kShape : y == 20 ? odd : kPage);
    }
    // Corners are left out here because the loop over rows above already checked columns 0 and 39
    // in rows 0 and 29.
    for (int x = 1; x < 39; ++x) {
        SCOPED_TRACE(x);
        const bool shape = x >= 10 && x < 15;
        EXPECT_EQ(image.At(x, 0), shape ? kShape : kPage);
        EXPECT_EQ(image.At(x, 29), shape ? kShape : kPage);
    }
}

TEST(PageFrameTest, APageEndingEarlyInTheLastPixelGivesThatPixelTheLastWholeOnes) {
    // The page is 39.27 x 29.4 pixels: the last column and row are mostly
    // beyond it, whatever they show.
    Image image(40, 30, kPage);
    // Column 39 alternates between kShape and grey, and row 29 is all grey. The results below show
    // that none of these values survive.
    for (int y = 0; y < 30; ++y) image.Set(39, y, y % 2 ? kShape : Colour{60, 60, 60});
    for (int x = 0; x < 40; ++x) image.Set(x, 29, {60, 60, 60});
    image.Set(20, 28, kShape);
    // A page 39.27 wide and 29.4 high covers only 0.27 of column 39 and 0.4 of row 29. Those
    // pixels take the values of the last whole column 38 and row 28, whatever they held before.
    RemovePageFrame(image.pixels.data(), 40, 30, 40 * 4, 39.27, 29.4);
    for (int y = 0; y < 29; ++y) EXPECT_EQ(image.At(39, y), kPage) << y;
    // (20, 29) becomes kShape because it copies the kShape placed at (20, 28). Everything else
    // copies kPage.
    for (int x = 0; x < 40; ++x) EXPECT_EQ(image.At(x, 29), x == 20 ? kShape : kPage) << x;
}

}  // namespace
}  // namespace orvellis
