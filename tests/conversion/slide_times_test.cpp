// Each slide's own time on screen and the transition into it, read from the
// presentation file without LibreOffice: LibreOffice's own files in every
// format it saves and packages written the way PowerPoint writes them
// (tests/fixtures/make-timed-decks, make-transition-decks), packages and
// documents written part by part here, and the files that hold no times or
// cannot be read.

#include "conversion/slide_times.h"
#include "conversion/slide_transition_printer.h"
#include "platform/filesystem.h"
#include "support/zip_edit.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <map>
#include <string>

namespace orvellis {
namespace {

const QString kFixtures = QStringLiteral(ORVELLIS_SOURCE_DIR "/tests/fixtures");

using Times = std::optional<std::vector<SlideTime>>;
using Transitions = std::optional<std::vector<SlideTransition>>;
using Parts = std::map<std::string, QByteArray>;

// A slide that waits for a click.
constexpr SlideTime kClick = std::nullopt;

Times List(std::initializer_list<SlideTime> times) { return std::vector<SlideTime>(times); }

using K = TransitionKind;
using D = TransitionDirection;
SlideTransition T(K kind, D direction, double seconds, const char* fileKind) {
    return {kind, direction, seconds, QString::fromUtf8(fileKind)};
}
SlideTransition T(K kind, double seconds, const char* fileKind) { return T(kind, D::None, seconds, fileKind); }
// A slide entered without a transition.
const SlideTransition kNone;
Transitions Into(std::initializer_list<SlideTransition> transitions) {
    return std::vector<SlideTransition>(transitions);
}
Transitions Cuts(size_t count) { return std::vector<SlideTransition>(count, kNone); }

QByteArray ReadFixture(const QString& name) {
    QFile file(kFixtures + QLatin1Char('/') + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class SlideTimesFiles : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folder_.isValid()); }

    QString Path(const char* name) { return folder_.filePath(QString::fromLatin1(name)); }
    QString NewPath() { return folder_.filePath(QStringLiteral("deck%1").arg(++count_)); }

    QString WriteBytes(const QByteArray& bytes) {
        const QString path = NewPath();
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        EXPECT_EQ(file.write(bytes), bytes.size());
        return path;
    }

    // A zip package holding `parts`.
    QString WriteZip(const Parts& parts) {
        const QString path = NewPath();
        int error = 0;
        zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        EXPECT_NE(archive, nullptr);
        if (archive == nullptr) return path;
        for (const auto& [name, data] : parts) {
            zip_source_t* source =
                zip_source_buffer(archive, data.constData(), static_cast<zip_uint64_t>(data.size()), 0);
            EXPECT_GE(zip_file_add(archive, name.c_str(), source, ZIP_FL_OVERWRITE), 0);
        }
        EXPECT_EQ(zip_close(archive), 0);
        return path;
    }

    SlideTimesReading ReadingOf(const QString& path, qint64 longestPart = kSlideTimesLongestPart) {
        const SlideTimesReading reading = ReadSlideTimes(path, longestPart);
        // A reading gives times or says why not, never both or neither, and
        // a transition for each shown slide with the times.
        EXPECT_NE(reading.shown.has_value(), !reading.problem.isEmpty()) << reading.problem.toStdString();
        EXPECT_EQ(reading.transitions.has_value(), reading.shown.has_value());
        if (reading.shown && reading.transitions) {
            EXPECT_EQ(reading.transitions->size(), reading.shown->size());
        }
        return reading;
    }
    Times TimesOf(const QString& path, qint64 longestPart = kSlideTimesLongestPart) {
        return ReadingOf(path, longestPart).shown;
    }
    Transitions TransitionsOf(const QString& path) { return ReadingOf(path).transitions; }
    std::string ProblemOf(const QString& path, qint64 longestPart = kSlideTimesLongestPart) {
        const SlideTimesReading reading = ReadingOf(path, longestPart);
        EXPECT_EQ(reading.shown, std::nullopt);
        return reading.problem.toStdString();
    }

    QTemporaryDir folder_;
    int count_ = 0;
};

// --- Files saved by LibreOffice and PowerPoint ------------------------------

TEST_F(SlideTimesFiles, EachFormatGivesItsShownSlidesTimesInShowOrder) {
    // Slides of 3 s, 2.5 s, (7 s, hidden), click, 0.75 s and 1 min 5 s, as
    // each format holds them.
    const Times asWritten = List({3, 2.5, kClick, 0.75, 65});
    const struct {
        const char* fixture;
        Times expected;
    } cases[] = {
        {"timed-slides.fodp", asWritten},  // "PT2.5S", "PT00H01M05S"
        {"timed-slides.odp", asWritten},   // "PT2.500000000S", "PT65S"
        // LibreOffice 7.4 saves .pptx times in whole seconds (advTm="3000"
        // for 2.5 s, "1000" for 0.75 s) ...
        {"timed-slides.pptx", List({3, 3, kClick, 1, 65})},
        // ... and .ppt times as whole seconds times 1024, read by
        // PowerPoint and LibreOffice alike as milliseconds (3072 for 2.5 s).
        {"timed-slides.ppt", List({3.072, 3.072, kClick, 1.024, 66.56})},
        // Shown in the order slide3, slide1, slide5, (slide2 hidden),
        // slide4: 750 ms bare, 2500 ms and 12000 ms in mc:AlternateContent,
        // and a slide that advances neither by a click nor by itself.
        {"timed-powerpoint.pptx", List({0.75, 2.5, 12, kClick})},
        // The same as PowerPoint 2010 and later save it with sections: the
        // sections list the slide ids again, in another order, in an
        // extension that reuses the slide list's names.
        {"sections-powerpoint.pptx", List({0.75, 2.5, 12, kClick})},
        // A slide of no time and twenty of 10 s; a slide of no time and one
        // of 700 s, as LibreOffice saves them ("P0D", "PT700S"; in a .ppt
        // whole seconds times 1024).
        {"short-among-long.pptx",
         List({0, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10})},
        {"short-and-long.fodp", List({0, 700})},
        {"short-and-long.odp", List({0, 700})},
        {"short-and-long.ppt", List({0, 716.8})},
        // Four slides, the second hidden, none timed.
        {"hidden-slides.pptx", List({kClick, kClick, kClick})},
        {"hidden-slides.odp", List({kClick, kClick, kClick})},
        {"hidden-slides.fodp", List({kClick, kClick, kClick})},
        {"hidden-slides.ppt", List({kClick, kClick, kClick})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture);
        EXPECT_EQ(TimesOf(kFixtures + QLatin1Char('/') + QLatin1String(c.fixture)), c.expected);
    }
}

TEST_F(SlideTimesFiles, EachFormatGivesItsShownSlidesTransitionsWithTheirTimes) {
    // PowerPoint's: shown in order, slide 6 (a push) hidden.
    const Transitions powerPoint = Into({
        T(K::Fade, 0.75, "p:fade"),
        T(K::CrossFade, 1.25, "p14:vortex"),    // p14:dur, not the fallback's fade
        T(K::Push, D::Up, 2, "p:push"),         // in both branches, p14:dur from the newer
        T(K::Wipe, D::Left, 0.5, "p:wipe"),     // no way, no speed: left, fast
        T(K::Cover, D::Right, 1.6, "p:cover"),  // right and down
        T(K::Uncover, D::Down, 0.5, "p:pull"),
        T(K::Split, D::VerticalIn, 1, "p:split"),
        T(K::FadeThroughBlack, 0.5, "p:fade"),
        T(K::FadeThroughBlack, kCutThroughBlackSeconds, "p:cut"),
        T(K::CrossFade, 0.75, "p:dissolve"),
        T(K::CrossFade, 3.5, "p15:prstTrans curtains"),
        T(K::CrossFade, 2, "p159:morph"),
        kNone,
    });
    // LibreOffice's, written by hand and saved by LibreOffice: slide 6 (a
    // dissolve) hidden; 12 in its style alone, slow; 13 in ODF 1.1's style,
    // which LibreOffice saves as the SMIL type it plays.
    const auto libreOffice = [](const char* last) {
        return Into({
            T(K::Fade, 2, "fade crossfade"),
            T(K::FadeThroughBlack, 0.75, "fade fadeOverColor"),
            T(K::Push, D::Left, 0.5, "pushWipe fromRight"),
            T(K::Wipe, D::Up, 3, "barWipe topToBottom reverse"),
            T(K::Cover, D::Up, 2, "slideWipe fromBottom"),
            T(K::Uncover, D::Right, 2.5, "slideWipe fromLeft reverse"),
            T(K::Split, D::HorizontalIn, 2, "barnDoorWipe horizontal reverse"),
            T(K::CrossFade, 2, "dissolve"),
            T(K::CrossFade, 1.25, "miscShapeWipe vertical"),
            kNone,
            T(K::Wipe, D::Right, 3, "barWipe leftToRight"),
            T(K::CrossFade, 2, last),
        });
    };
    // LibreOffice's .ppt of the same keeps a speed for a length (1 s and
    // more slow, 0.75 s medium, 0.5 s fast) and drops what the format has no
    // effect for (slides 10 and 11).
    const Transitions libreOfficePpt = Into({
        T(K::Fade, 1, "ppt effect 23"),
        T(K::FadeThroughBlack, 0.75, "ppt effect 6"),
        T(K::Push, D::Left, 0.5, "ppt effect 20, direction 0"),
        T(K::Wipe, D::Up, 1, "ppt effect 10, direction 1"),
        T(K::Cover, D::Up, 1, "ppt effect 4, direction 1"),
        T(K::Uncover, D::Right, 1, "ppt effect 7, direction 2"),
        T(K::Split, D::HorizontalIn, 1, "ppt effect 13, direction 1"),
        T(K::CrossFade, 1, "ppt effect 5"),
        T(K::Cut, 0, "ppt effect 0, direction 2"),
        T(K::Cut, 0, "ppt effect 0, direction 2"),
        T(K::Wipe, D::Right, 1, "ppt effect 10, direction 2"),
        T(K::CrossFade, 1, "ppt effect 11, direction 0"),
    });
    // The slides of timed-powerpoint.pptx in show order: a fade, PowerPoint
    // 2010's prism and 2013's curtains, and a transition of no kind.
    const Transitions timedPowerPoint = Into({T(K::Fade, 0.75, "p:fade"), T(K::CrossFade, 2, "p14:prism"),
                                              T(K::CrossFade, 1.25, "p15:prstTrans curtains"), kNone});
    const auto lostCuts = [](size_t count) {
        return Transitions(std::vector<SlideTransition>(count, T(K::Cut, 0, "ppt effect 0, direction 2")));
    };
    const struct {
        const char* fixture;
        Transitions expected;
        Times times;
    } cases[] = {
        {"transitions-powerpoint.pptx", powerPoint,
         List({kClick, kClick, 5, kClick, kClick, 3, kClick, kClick, kClick, kClick, kClick, kClick, kClick})},
        {"transitions.fodp", libreOffice("fade-from-center"),
         List({kClick, kClick, kClick, kClick, kClick, 5, kClick, kClick, kClick, kClick, kClick, kClick})},
        {"transitions.odp", libreOffice("irisWipe rectangle"),
         List({kClick, kClick, kClick, kClick, kClick, 5, kClick, kClick, kClick, kClick, kClick, kClick})},
        {"transitions.ppt", libreOfficePpt,
         List({kClick, kClick, kClick, kClick, kClick, 5.12, kClick, kClick, kClick, kClick, kClick, kClick})},
        {"timed-powerpoint.pptx", timedPowerPoint, List({0.75, 2.5, 12, kClick})},
        {"sections-powerpoint.pptx", timedPowerPoint, List({0.75, 2.5, 12, kClick})},
        // Slides without transitions, as LibreOffice saves them: in a .pptx
        // a transition of no kind (for its time), in a .ppt no effect.
        {"timed-slides.pptx", Cuts(5), List({3, 3, kClick, 1, 65})},
        {"timed-slides.odp", Cuts(5), List({3, 2.5, kClick, 0.75, 65})},
        {"timed-slides.fodp", Cuts(5), List({3, 2.5, kClick, 0.75, 65})},
        {"timed-slides.ppt", lostCuts(5), List({3.072, 3.072, kClick, 1.024, 66.56})},
        {"hidden-slides.pptx", Cuts(3), List({kClick, kClick, kClick})},
        {"hidden-slides.odp", Cuts(3), List({kClick, kClick, kClick})},
        {"hidden-slides.ppt", lostCuts(3), List({kClick, kClick, kClick})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture);
        const SlideTimesReading reading = ReadingOf(kFixtures + QLatin1Char('/') + QLatin1String(c.fixture));
        EXPECT_EQ(reading.transitions, c.expected);
        EXPECT_EQ(reading.shown, c.times);
    }
}

TEST_F(SlideTimesFiles, TheFormatIsToldByTheContentNotTheName) {
    const QString named = Path("talk.pdf");
    ASSERT_TRUE(QFile::copy(kFixtures + QStringLiteral("/timed-powerpoint.pptx"), named));
    EXPECT_EQ(TimesOf(named), List({0.75, 2.5, 12, kClick}));
    const QString bare = Path("talk");
    ASSERT_TRUE(QFile::copy(kFixtures + QStringLiteral("/timed-slides.ppt"), bare));
    EXPECT_EQ(TimesOf(bare), List({3.072, 3.072, kClick, 1.024, 66.56}));
    // A name that is not UTF-8 (an old Latin-1 "café") is still its file's
    // name.
    const QByteArray latin1 = QFile::encodeName(folder_.path()) + "/caf\xe9.odp";
    const QByteArray odp = ReadFixture(QStringLiteral("timed-slides.odp"));
    const int fd = ::open(latin1.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, odp.constData(), static_cast<size_t>(odp.size())), odp.size());
    ::close(fd);
    EXPECT_EQ(TimesOf(PathFromNative(latin1)), List({3, 2.5, kClick, 0.75, 65}));
    // The temporary folder cannot remove a name it cannot decode.
    EXPECT_EQ(::unlink(latin1.constData()), 0);
}

TEST_F(SlideTimesFiles, FilesItCannotUseGiveNoTimesAndSayWhy) {
    const QByteArray pptx = ReadFixture(QStringLiteral("timed-slides.pptx"));
    const QByteArray ppt = ReadFixture(QStringLiteral("timed-slides.ppt"));
    ASSERT_FALSE(pptx.isEmpty());
    ASSERT_FALSE(ppt.isEmpty());
    ASSERT_EQ(::mkfifo(QFile::encodeName(Path("pipe")).constData(), 0600), 0);
    const struct {
        const char* what;
        QString path;
        const char* problem;
    } cases[] = {
        {"a PDF",
         WriteBytes("%PDF-1.7\n%\xE2\xE3\xCF\xD3\n1 0 obj<</Type/Catalog>>endobj\ntrailer<</Root 1 0 R>>\n%%EOF\n"),
         "this format keeps no slide times"},
        {"plain text", WriteBytes("Slide 1: hello\nSlide 2: bye\n"), "this format keeps no slide times"},
        {"XML of another kind", WriteBytes(R"(<?xml version="1.0"?><svg xmlns="http://www.w3.org/2000/svg"/>)"),
         "this format keeps no slide times"},
        {"an OpenDocument text, flat",
         WriteBytes(R"(<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" )"
                    R"(office:mimetype="application/vnd.oasis.opendocument.text"><office:body/></office:document>)"),
         "this format keeps no slide times"},
        {"a zip of something else", WriteZip({{"index.apxl", "<key/>"}}), "this format keeps no slide times"},
        {"an empty zip", WriteBytes(QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0')),
         "this format keeps no slide times"},
        {"an empty file", WriteBytes(""), "the file is empty"},
        {"a file that is not there", Path("absent.pptx"), "the file cannot be opened"},
        {"a folder", folder_.path(), "the file cannot be opened"},
        {"a pipe (not waited on)", Path("pipe"), "the file cannot be opened"},
        {"a .pptx cut in half", WriteBytes(pptx.left(pptx.size() / 2)), "the file is damaged"},
        {"a .ppt cut in half", WriteBytes(ppt.left(ppt.size() / 2)), "the file is damaged"},
        {"a compound file's first bytes alone", WriteBytes(ppt.left(600)), "the file is damaged"},
        {"an OpenDocument presentation saved with a password", kFixtures + QStringLiteral("/protected.odp"),
         "the presentation is encrypted"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ProblemOf(c.path), c.problem);
    }
}

// --- Office Open XML -----------------------------------------------------------

const QByteArray kPackageRels = R"(<?xml version="1.0" encoding="UTF-8"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties" Target="docProps/core.xml"/>
<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="ppt/presentation.xml"/>
</Relationships>)";

// A presentation listing the slides with these relationship ids, in order,
// and `after` after the list.
QByteArray Presentation(const QList<QByteArray>& ids, const QByteArray& after = {}) {
    QByteArray list;
    int n = 256;
    for (const QByteArray& id : ids) list += "<p:sldId id=\"" + QByteArray::number(n++) + "\" r:id=\"" + id + "\"/>";
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<p:presentation xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">
<p:sldMasterIdLst><p:sldMasterId id="2147483648" r:id="rId9"/></p:sldMasterIdLst>
<p:sldIdLst>)" +
           list + R"(</p:sldIdLst><p:sldSz cx="12192000" cy="6858000"/>)" + after + "</p:presentation>";
}

// Targets relative, absolute and with dots.
const QByteArray kPresentationRels = R"(<?xml version="1.0" encoding="UTF-8"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
<Relationship Id="rId9" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/slideMaster" Target="slideMasters/slideMaster1.xml"/>
<Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/slide" Target="slides/slide1.xml"/>
<Relationship Id="rId4" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/slide" Target="/ppt/slides/slide2.xml"/>
<Relationship Id="rId5" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/slide" Target="./slides/../slides/slide3.xml"/>
</Relationships>)";

// A slide with these attributes on its root and `after` after its shapes,
// where the transition goes.
QByteArray Slide(const QByteArray& rootAttributes, const QByteArray& after = {}) {
    return R"(<?xml version="1.0" encoding="UTF-8"?><p:sld xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main" xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main")" +
           rootAttributes + "><p:cSld><p:spTree/></p:cSld><p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr>" + after +
           "</p:sld>";
}

// Two transitions as PowerPoint writes them, the newer kind for programs
// that know it and a fallback.
QByteArray Alternate(const QByteArray& choice, const QByteArray& fallback) {
    return R"(<mc:AlternateContent xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006"><mc:Choice xmlns:p14="http://schemas.microsoft.com/office/powerpoint/2010/main" Requires="p14">)" +
           choice + "</mc:Choice><mc:Fallback>" + fallback + "</mc:Fallback></mc:AlternateContent>";
}

Parts PowerPointParts(const QList<QByteArray>& order, const QByteArray& slide1, const QByteArray& slide2,
                      const QByteArray& slide3) {
    return {{"_rels/.rels", kPackageRels},
            {"ppt/presentation.xml", Presentation(order)},
            {"ppt/_rels/presentation.xml.rels", kPresentationRels},
            {"ppt/slides/slide1.xml", slide1},
            {"ppt/slides/slide2.xml", slide2},
            {"ppt/slides/slide3.xml", slide3}};
}

TEST_F(SlideTimesFiles, APowerPointSlidesTimeIsOnItsOwnTransitionInMilliseconds) {
    const struct {
        const char* what;
        QByteArray slide;
        Times expected;
    } cases[] = {
        {"bare", Slide("", R"(<p:transition spd="fast" advTm="2500"><p:fade/></p:transition>)"), List({2.5})},
        {"in both branches",
         Slide("", Alternate(R"(<p:transition p14:dur="1200" advTm="750"><p14:prism/></p:transition>)",
                             R"(<p:transition advTm="750"><p:fade/></p:transition>)")),
         List({0.75})},
        {"the newer branch first",
         Slide("", Alternate(R"(<p:transition advTm="2000"/>)", R"(<p:transition advTm="9000"/>)")), List({2})},
        {"the fallback alone", Slide("", Alternate("<p14:nothing/>", R"(<p:transition advTm="4000"/>)")), List({4})},
        {"none and far more", Slide("", R"(<p:transition advTm="0"/>)"), List({0})},
        {"far more", Slide("", R"(<p:transition advTm="900000"/>)"), List({900})},
        {"a click", Slide("", R"(<p:transition spd="slow"><p:fade/></p:transition>)"), List({kClick})},
        {"neither a click nor a time", Slide("", R"(<p:transition advClick="0"/>)"), List({kClick})},
        {"no transition", Slide(""), List({kClick})},
        {"not a number", Slide("", R"(<p:transition advTm="2.5s"/>)"), List({kClick})},
        {"a sign", Slide("", R"(<p:transition advTm="-3000"/>)"), List({kClick})},
        {"a transition that is not the slide's",
         Slide("", R"(<p:extLst><p:ext uri="x"><p:transition advTm="5000"/></p:ext></p:extLst>)"), List({kClick})},
        {"hidden", Slide(R"( show="0")", R"(<p:transition advTm="3000"/>)"), List({})},
        {"hidden in words", Slide(R"( show="false")"), List({})},
        {"shown in words", Slide(R"( show="true")", R"(<p:transition advTm="3000"/>)"), List({3})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(TimesOf(WriteZip(PowerPointParts({"rId4"}, Slide(""), c.slide, Slide("")))), c.expected);
    }
}

// A transition of this kind, bare on the slide.
QByteArray Transition(const QByteArray& attributes, const QByteArray& kind) {
    return "<p:transition" + attributes + ">" + kind + "</p:transition>";
}

TEST_F(SlideTimesFiles, APowerPointSlidesTransitionIsTheKindItsTransitionNames) {
    const QByteArray p14 = R"( xmlns:p14="http://schemas.microsoft.com/office/powerpoint/2010/main")";
    const struct {
        const char* what;
        QByteArray transition;
        SlideTransition expected;
    } cases[] = {
        // The kinds the movie plays, their ways and the defaults.
        {"a cut", Transition("", "<p:cut/>"), T(K::Cut, 0, "p:cut")},
        {"a slow cut", Transition(R"( spd="slow")", "<p:cut/>"), T(K::Cut, 0, "p:cut")},
        {"a cut through black", Transition(R"( spd="slow")", R"(<p:cut thruBlk="true"/>)"),
         T(K::FadeThroughBlack, kCutThroughBlackSeconds, "p:cut")},
        {"a fade", Transition("", "<p:fade/>"), T(K::Fade, 0.5, "p:fade")},
        {"a fade not through black", Transition("", R"(<p:fade thruBlk="0"/>)"), T(K::Fade, 0.5, "p:fade")},
        {"a fade through black", Transition(R"( spd="med")", R"(<p:fade thruBlk="1"/>)"),
         T(K::FadeThroughBlack, 0.75, "p:fade")},
        {"a push", Transition("", "<p:push/>"), T(K::Push, D::Left, 0.5, "p:push")},
        {"a push right", Transition("", R"(<p:push dir="r"/>)"), T(K::Push, D::Right, 0.5, "p:push")},
        {"a push down", Transition("", R"(<p:push dir="d"/>)"), T(K::Push, D::Down, 0.5, "p:push")},
        {"a wipe up", Transition("", R"(<p:wipe dir="u"/>)"), T(K::Wipe, D::Up, 0.5, "p:wipe")},
        {"a cover", Transition("", "<p:cover/>"), T(K::Cover, D::Left, 0.5, "p:cover")},
        {"a cover left and up", Transition("", R"(<p:cover dir="lu"/>)"), T(K::Cover, D::Left, 0.5, "p:cover")},
        {"a cover right and up", Transition("", R"(<p:cover dir="ru"/>)"), T(K::Cover, D::Right, 0.5, "p:cover")},
        {"a cover down", Transition("", R"(<p:cover dir="d"/>)"), T(K::Cover, D::Down, 0.5, "p:cover")},
        {"an uncover", Transition("", R"(<p:pull dir="l"/>)"), T(K::Uncover, D::Left, 0.5, "p:pull")},
        {"an uncover left and down", Transition("", R"(<p:pull dir="ld"/>)"), T(K::Uncover, D::Left, 0.5, "p:pull")},
        {"a split", Transition("", "<p:split/>"), T(K::Split, D::HorizontalOut, 0.5, "p:split")},
        {"a split in", Transition("", R"(<p:split orient="horz" dir="in"/>)"),
         T(K::Split, D::HorizontalIn, 0.5, "p:split")},
        {"a vertical split", Transition("", R"(<p:split orient="vert"/>)"),
         T(K::Split, D::VerticalOut, 0.5, "p:split")},
        // Every other kind plays as a cross-fade of its own length.
        {"a dissolve", Transition(R"( spd="slow")", "<p:dissolve/>"), T(K::CrossFade, 1, "p:dissolve")},
        {"a wheel", Transition("", R"(<p:wheel spokes="3"/>)"), T(K::CrossFade, 0.5, "p:wheel")},
        {"a zoom", Transition(R"( spd="med")", R"(<p:zoom dir="in"/>)"), T(K::CrossFade, 0.75, "p:zoom")},
        {"a random bar", Transition("", R"(<p:randomBar dir="vert"/>)"), T(K::CrossFade, 0.5, "p:randomBar")},
        {"PowerPoint 2010's, bare", Transition(p14 + R"( p14:dur="1400")", R"(<p14:ripple dir="center"/>)"),
         T(K::CrossFade, 1.4, "p14:ripple")},
        {"written with another prefix",
         R"(<p:transition xmlns:q="http://schemas.microsoft.com/office/powerpoint/2010/main" q:dur="800">)"
         "<q:honeycomb/></p:transition>",
         T(K::CrossFade, 0.8, "p14:honeycomb")},
        {"a kind of no known name", Transition("", "<p:swirl/>"), T(K::CrossFade, 0.5, "p:swirl")},
        {"a kind of another namespace", Transition("", R"(<x:swirl xmlns:x="urn:example"/>)"),
         T(K::CrossFade, 0.5, "x:swirl")},
        // Variants of no known name: the way is not known.
        {"a push sideways", Transition("", R"(<p:push dir="sideways"/>)"), T(K::CrossFade, 0.5, "p:push")},
        {"a push diagonally", Transition("", R"(<p:push dir="lu"/>)"), T(K::CrossFade, 0.5, "p:push")},
        {"a split askew", Transition("", R"(<p:split orient="diag"/>)"), T(K::CrossFade, 0.5, "p:split")},
        {"a split neither in nor out", Transition("", R"(<p:split dir="up"/>)"), T(K::CrossFade, 0.5, "p:split")},
        // Lengths.
        {"fast", Transition(R"( spd="fast")", "<p:fade/>"), T(K::Fade, 0.5, "p:fade")},
        {"a speed of no known name", Transition(R"( spd="brisk")", "<p:fade/>"), T(K::Fade, 0.5, "p:fade")},
        {"milliseconds over the speed", Transition(p14 + R"( spd="slow" p14:dur="2250")", "<p:fade/>"),
         T(K::Fade, 2.25, "p:fade")},
        {"no milliseconds", Transition(p14 + R"( spd="slow" p14:dur="")", "<p:fade/>"), T(K::Fade, 1, "p:fade")},
        {"milliseconds that are not", Transition(p14 + R"( spd="slow" p14:dur="1.5s")", "<p:fade/>"),
         T(K::Fade, 1, "p:fade")},
        {"milliseconds below nothing", Transition(p14 + R"( spd="slow" p14:dur="-500")", "<p:fade/>"),
         T(K::Fade, 1, "p:fade")},
        {"milliseconds of another namespace",
         Transition(R"( xmlns:x="urn:example" spd="med" x:dur="4000")", "<p:fade/>"), T(K::Fade, 0.75, "p:fade")},
        {"an empty transition", Transition("", ""), kNone},
        // A transition of no kind.
        {"none at all", Transition(R"( spd="slow" advTm="1000")", ""), kNone},
        {"a sound alone", Transition("", R"(<p:sndAc><p:endSnd/></p:sndAc>)"), kNone},
        {"an extension alone", Transition("", R"(<p:extLst><p:ext uri="x"><p:fade/></p:ext></p:extLst>)"), kNone},
        {"no transition", "", kNone},
        {"a transition that is not the slide's",
         R"(<p:extLst><p:ext uri="x">)" + Transition("", "<p:push/>") + "</p:ext></p:extLst>", kNone},
        {"a transition of another namespace", R"(<x:transition xmlns:x="urn:example"><x:push/></x:transition>)", kNone},
        // Only the first transition counts.
        {"two", Transition("", "<p:wipe/>") + Transition("", "<p:push/>"), T(K::Wipe, D::Left, 0.5, "p:wipe")},
        {"a kind and a sound", Transition("", R"(<p:push dir="u"/><p:sndAc><p:endSnd/></p:sndAc>)"),
         T(K::Push, D::Up, 0.5, "p:push")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const SlideTimesReading reading =
            ReadingOf(WriteZip(PowerPointParts({"rId3", "rId4"}, Slide(""), Slide("", c.transition), Slide(""))));
        EXPECT_EQ(reading.transitions, Into({kNone, c.expected}));
    }
}

// PowerPoint 2010 and later write a transition of a newer kind, or of an
// older kind with a length of its own, twice: for the programs that know
// the newer namespaces, and a fallback for those that do not. This program
// knows PowerPoint's (2010's p14, 2013's p15, 2016's p159) and takes the
// first branch that asks for no other.
TEST_F(SlideTimesFiles, APowerPointTransitionIsTakenFromTheFirstBranchThatAsksForNoMore) {
    const QByteArray p15 = R"( xmlns:p15="http://schemas.microsoft.com/office/powerpoint/2012/main")";
    const QByteArray vortex = R"(<p:transition spd="slow" p14:dur="1250"><p14:vortex dir="r"/></p:transition>)";
    const QByteArray fade = R"(<p:transition spd="slow"><p:fade/></p:transition>)";
    const auto choice = [](const QByteArray& needs, const QByteArray& transition,
                           const QByteArray& names = QByteArray()) {
        return "<mc:Choice" + names + " Requires=\"" + needs + "\">" + transition + "</mc:Choice>";
    };
    const auto alternate = [](const QByteArray& branches) {
        return R"(<mc:AlternateContent xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006" xmlns:p14="http://schemas.microsoft.com/office/powerpoint/2010/main" xmlns:v="urn:schemas-microsoft-com:vml">)" +
               branches + "</mc:AlternateContent>";
    };
    const QByteArray fallback = "<mc:Fallback>" + fade + "</mc:Fallback>";
    const SlideTransition asVortex = T(K::CrossFade, 1.25, "p14:vortex");
    const SlideTransition asFade = T(K::Fade, 1, "p:fade");
    const struct {
        const char* what;
        QByteArray transition;
        SlideTransition expected;
    } cases[] = {
        {"PowerPoint 2010's", Alternate(vortex, fade), asVortex},
        {"its names declared on the choice", alternate(choice("p14", vortex) + fallback), asVortex},
        {"two namespaces it knows", alternate(choice("p14 p15", vortex, p15) + fallback), asVortex},
        {"PowerPoint 2016's",
         alternate(choice("p159", R"(<p:transition p14:dur="2000"><p159:morph option="byWord"/></p:transition>)",
                          R"( xmlns:p159="http://schemas.microsoft.com/office/powerpoint/2015/09/main")") +
                   fallback),
         T(K::CrossFade, 2, "p159:morph")},
        {"a namespace it does not know", alternate(choice("v", vortex) + fallback), asFade},
        {"one of two it does not know", alternate(choice("p14 v", vortex) + fallback), asFade},
        {"a prefix that names nothing", alternate(choice("p16", vortex) + fallback), asFade},
        {"no prefix at all", alternate(choice("", vortex) + fallback), asFade},
        {"the second choice", alternate(choice("v", fade) + choice("p14", vortex) + fallback), asVortex},
        {"no fallback", alternate(choice("v", vortex)), kNone},
        {"the fallback alone", alternate(fallback), asFade},
        {"an older kind, in both",
         Alternate(R"(<p:transition spd="slow" p14:dur="3000"><p:push dir="d"/></p:transition>)",
                   R"(<p:transition spd="slow"><p:push dir="d"/></p:transition>)"),
         T(K::Push, D::Down, 3, "p:push")},
        // The branch taken decides, as for any program that reads it.
        {"a branch taken without a transition", Alternate("<p14:nothing/>", fade), kNone},
        {"a fallback after a bare one", Transition("", "<p:wipe/>") + Alternate(vortex, fade),
         T(K::Wipe, D::Left, 0.5, "p:wipe")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(TransitionsOf(WriteZip(PowerPointParts({"rId4"}, Slide(""), Slide("", c.transition), Slide("")))),
                  Into({c.expected}));
    }
}

TEST_F(SlideTimesFiles, ATransitionItCannotPlayCostsNeitherTheTimesNorTheOtherSlides) {
    // Transitions in a PowerPoint package of its own slides, damaged or of
    // kinds it has never heard of, beside good ones: the times and the
    // other transitions stay.
    const QString deck = Path("deck.pptx");
    ASSERT_TRUE(QFile::copy(kFixtures + QStringLiteral("/timed-powerpoint.pptx"), deck));
    ASSERT_TRUE(QFile::setPermissions(deck, QFile::ReadOwner | QFile::WriteOwner));
    // slide3, shown first: a fade of 750 ms becomes a push sideways, said
    // twice.
    ASSERT_TRUE(testing::EditZipEntry(deck, "ppt/slides/slide3.xml", [](QByteArray xml) {
        return xml.replace(R"(<p:transition spd="med" advTm="750"><p:fade/></p:transition>)",
                           R"(<p:transition spd="med" advTm="750"><p:push dir="sideways"/><p:push dir="sideways"/>)"
                           R"(</p:transition>)");
    }));
    // slide5, shown third: PowerPoint 2013's curtains become a kind of a
    // namespace of the future, asked for by name, over a wipe.
    ASSERT_TRUE(testing::EditZipEntry(deck, "ppt/slides/slide5.xml", [](QByteArray xml) {
        return xml.replace(R"(Requires="p15")", R"(xmlns:p99="urn:example:p99" Requires="p99")")
            .replace("<p15:prstTrans prst=\"curtains\"/>", "<p99:dissolveIntoStars/>")
            .replace("<p:fade/></p:transition></mc:Fallback>", "<p:wipe dir=\"u\"/></p:transition></mc:Fallback>");
    }));
    const SlideTimesReading reading = ReadingOf(deck);
    EXPECT_EQ(reading.shown, List({0.75, 2.5, 12, kClick}));
    EXPECT_EQ(reading.transitions, Into({T(K::CrossFade, 0.75, "p:push"), T(K::CrossFade, 2, "p14:prism"),
                                         T(K::Wipe, D::Up, 1, "p:wipe"), kNone}));
}

TEST_F(SlideTimesFiles, PowerPointSlidesComeInTheListsOrderWithTheirOwnTimes) {
    const QByteArray one = Slide("", R"(<p:transition advTm="1000"/>)");
    const QByteArray two = Slide("", R"(<p:transition advTm="2000"/>)");
    const QByteArray three = Slide(R"( show="0")", R"(<p:transition advTm="3000"/>)");
    EXPECT_EQ(TimesOf(WriteZip(PowerPointParts({"rId4", "rId3", "rId5"}, one, two, three))), List({2, 1}));
    EXPECT_EQ(TimesOf(WriteZip(PowerPointParts({"rId5", "rId4", "rId3", "rId4"}, one, two, three))), List({2, 1, 2}));
    // No slide at all is an answer too: there is nothing to show.
    EXPECT_EQ(TimesOf(WriteZip(PowerPointParts({}, one, two, three))), List({}));
}

// The slide list and the transitions are PresentationML's own, found by
// their namespace where the show has them: extensions that reuse their names
// (PowerPoint's sections list slide ids too) change nothing.
TEST_F(SlideTimesFiles, OnlyPresentationMlsOwnListAndTransitionsCount) {
    const QByteArray one = Slide("", R"(<p:transition advTm="1000"/>)");
    const QByteArray two = Slide("", R"(<p:transition advTm="2000"/>)");
    const QByteArray three = Slide("", R"(<p:transition advTm="3000"/>)");
    const QByteArray sections =
        R"(<p:extLst><p:ext uri="{521415D9-36F7-43E2-AB2F-B90AF26B5E84}"><p14:sectionLst xmlns:p14="http://schemas.microsoft.com/office/powerpoint/2010/main">)"
        R"(<p14:section name="B" id="{1}"><p14:sldIdLst><p14:sldId id="258"/></p14:sldIdLst></p14:section>)"
        R"(<p14:section name="A" id="{2}"><p14:sldIdLst><p14:sldId id="257"/><p14:sldId id="256"/></p14:sldIdLst>)"
        R"(</p14:section></p14:sectionLst></p:ext></p:extLst>)";
    const QList<QByteArray> order{"rId4", "rId3", "rId5"};
    const Times inOrder = List({2, 1, 3});
    Parts withSections = PowerPointParts(order, one, two, three);
    withSections["ppt/presentation.xml"] = Presentation(order, sections);
    Parts otherList = PowerPointParts(order, one, two, three);
    otherList["ppt/presentation.xml"] =
        Presentation(order, R"(<x:sldIdLst xmlns:x="urn:example"><x:sldId r:id="rId5"/></x:sldIdLst>)");
    Parts listInExtension = PowerPointParts(order, one, two, three);
    listInExtension["ppt/presentation.xml"] =
        Presentation(order, R"(<p:extLst><p:ext uri="x"><p:sldIdLst><p:sldId id="300" r:id="rId5"/></p:sldIdLst>)"
                            R"(</p:ext></p:extLst>)");
    Parts entryExtension = PowerPointParts(order, one, two, three);
    entryExtension["ppt/presentation.xml"].replace(
        R"(r:id="rId3"/>)",
        R"(r:id="rId3"><p:extLst><p:ext uri="x"><p:sldId id="301" r:id="rId5"/></p:ext></p:extLst></p:sldId>)");
    Parts otherTransition = PowerPointParts(order, one, two, three);
    otherTransition["ppt/slides/slide2.xml"] =
        Slide("", R"(<x:transition xmlns:x="urn:example" advTm="9000"/><p:transition advTm="2000"/>)");
    Parts otherAlternate = PowerPointParts(order, one, two, three);
    otherAlternate["ppt/slides/slide2.xml"] =
        Slide("", R"(<x:AlternateContent xmlns:x="urn:example"><x:Choice><p:transition advTm="9000"/></x:Choice>)"
                  R"(</x:AlternateContent><p:transition advTm="2000"/>)");
    // Strict files name everything in namespaces of their own.
    const auto strict = [](QByteArray xml) {
        return xml
            .replace("http://schemas.openxmlformats.org/presentationml/2006/main",
                     "http://purl.oclc.org/ooxml/presentationml/main")
            .replace("http://schemas.openxmlformats.org/officeDocument/2006/relationships\"",
                     "http://purl.oclc.org/ooxml/officeDocument/relationships\"");
    };
    Parts strictParts = PowerPointParts(order, strict(one), strict(two), strict(three));
    strictParts["ppt/presentation.xml"] = strict(Presentation(order));
    Parts foreignSlide = PowerPointParts(order, one, two, three);
    foreignSlide["ppt/slides/slide2.xml"].replace("presentationml/2006/main", "presentationml/2099/main");
    const struct {
        const char* what;
        Parts parts;
        Times expected;
    } cases[] = {
        {"PowerPoint's sections, listing the ids again in another order", withSections, inOrder},
        {"a list of the same name in another namespace", otherList, inOrder},
        {"the show's list in an extension", listInExtension, inOrder},
        {"a slide id in an entry's extension", entryExtension, inOrder},
        {"a transition of the same name in another namespace", otherTransition, inOrder},
        {"alternate content in another namespace", otherAlternate, inOrder},
        {"a strict file", strictParts, inOrder},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(TimesOf(WriteZip(c.parts)), c.expected);
    }
    // A slide in a namespace that is not PresentationML's is no slide.
    EXPECT_EQ(ProblemOf(WriteZip(foreignSlide)), "its slide list cannot be read");
}

TEST_F(SlideTimesFiles, APowerPointPackageThatDoesNotHoldTogetherGivesNoTimes) {
    const QByteArray slide = Slide("", R"(<p:transition advTm="1000"/>)");
    const auto parts = [&](const QList<QByteArray>& order) { return PowerPointParts(order, slide, slide, slide); };
    Parts noSlidePart = parts({"rId3", "rId4"});
    noSlidePart.erase("ppt/slides/slide2.xml");
    Parts noRelationships = parts({"rId3"});
    noRelationships.erase("ppt/_rels/presentation.xml.rels");
    Parts brokenSlide = parts({"rId3", "rId4"});
    brokenSlide["ppt/slides/slide2.xml"] = Slide("", "<p:transition advTm=\"1000\">");
    Parts notASlide = parts({"rId3", "rId4"});
    notASlide["ppt/slides/slide2.xml"] = "<w:document xmlns:w=\"x\"/>";
    Parts brokenList = parts({"rId3"});
    brokenList["ppt/presentation.xml"].chop(30);
    Parts noMainPart = parts({"rId3"});
    noMainPart.erase("ppt/presentation.xml");
    Parts brokenPackageRelationships = parts({"rId3"});
    brokenPackageRelationships["_rels/.rels"].chop(20);
    const struct {
        const char* what;
        Parts parts;
    } cases[] = {
        {"a slide part that is not there", noSlidePart},
        {"an id that names no slide", parts({"rId3", "rId7"})},
        {"no relationships", noRelationships},
        {"broken slide XML", brokenSlide},
        {"a slide that is no slide", notASlide},
        {"broken list XML", brokenList},
        {"no main part", noMainPart},
        {"broken package relationships", brokenPackageRelationships},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ProblemOf(WriteZip(c.parts)), "its slide list cannot be read");
    }

    // Packages of other kinds.
    Parts noPackageRelationships = parts({"rId3"});
    noPackageRelationships.erase("_rels/.rels");
    Parts wordDocument = parts({"rId3"});
    wordDocument["ppt/presentation.xml"] = "<w:document xmlns:w=\"x\"/>";
    for (const Parts& other : {noPackageRelationships, wordDocument})
        EXPECT_EQ(ProblemOf(WriteZip(other)), "this format keeps no slide times");
}

// --- OpenDocument --------------------------------------------------------

const QByteArray kOdfNames =
    R"(xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" xmlns:presentation="urn:oasis:names:tc:opendocument:xmlns:presentation:1.0" xmlns:smil="urn:oasis:names:tc:opendocument:xmlns:smil-compatible:1.0" xmlns:anim="urn:oasis:names:tc:opendocument:xmlns:animation:1.0")";

// A drawing-page style with these presentation settings.
QByteArray PageStyle(const QByteArray& name, const QByteArray& settings, const QByteArray& parent = {}) {
    return "<style:style style:name=\"" + name + "\" style:family=\"drawing-page\"" +
           (parent.isEmpty() ? QByteArray() : " style:parent-style-name=\"" + parent + "\"") +
           "><style:drawing-page-properties " + settings + "/></style:style>";
}

QByteArray Automatic(const char* duration) {
    return QByteArray(R"(presentation:transition-type="automatic" presentation:duration=")") + duration + "\"";
}

QByteArray Pages(const QList<QByteArray>& styles) {
    QByteArray body;
    for (const QByteArray& style : styles)
        body += style.isEmpty() ? QByteArray("<draw:page/>") : "<draw:page draw:style-name=\"" + style + "\"/>";
    return body;
}

// content.xml with these automatic styles and slides (their style names;
// "" for none).
QByteArray Content(const QByteArray& styles, const QList<QByteArray>& pages) {
    return R"(<?xml version="1.0" encoding="UTF-8"?><office:document-content )" + kOdfNames +
           "><office:automatic-styles>" + styles + "</office:automatic-styles><office:body><office:presentation>" +
           Pages(pages) + "</office:presentation></office:body></office:document-content>";
}

// A flat document: named styles, automatic styles, a master page with a
// draw:page of its own (not a slide), the slides.
QByteArray Flat(const QByteArray& common, const QByteArray& automatic, const QList<QByteArray>& pages,
                const char* mimeType = "application/vnd.oasis.opendocument.presentation") {
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document )" +
           kOdfNames + " office:mimetype=\"" + mimeType + "\"><office:styles>" + common +
           "</office:styles><office:automatic-styles>" + automatic +
           "</office:automatic-styles><office:master-styles><style:master-page style:name=\"Default\">" +
           R"(<draw:page draw:style-name="dpMaster"/></style:master-page></office:master-styles>)" +
           "<office:body><office:presentation>" + Pages(pages) +
           "</office:presentation></office:body></office:document>";
}

TEST_F(SlideTimesFiles, AnOpenDocumentSlidesTimeIsItsStylesDurationWhenItAdvancesByItself) {
    const struct {
        const char* settings;
        SlideTime expected;
    } cases[] = {
        {R"(presentation:transition-type="automatic" presentation:duration="PT2.5S")", 2.5},
        {R"(presentation:transition-type="automatic" presentation:duration="PT2.500000000S")", 2.5},
        {R"(presentation:transition-type="automatic" presentation:duration="PT00H01M05S")", 65},
        {R"(presentation:transition-type="automatic" presentation:duration="PT1M")", 60},
        {R"(presentation:transition-type="automatic" presentation:duration="PT1H0M0.25S")", 3600.25},
        {R"(presentation:transition-type="automatic" presentation:duration="PT1.5M")", 90},
        {R"(presentation:transition-type="automatic" presentation:duration="P1DT1S")", 86401},
        {R"(presentation:transition-type="automatic" presentation:duration="P1W")", 604800},
        {R"(presentation:transition-type="automatic" presentation:duration="PT0,75S")", 0.75},
        {R"(presentation:transition-type="automatic" presentation:duration="PT3.3S")", 3.3},
        {R"(presentation:transition-type="automatic" presentation:duration="PT0S")", 0},
        {R"(presentation:transition-type="automatic" presentation:duration="P0D")", 0},
        {R"(presentation:transition-type="automatic" presentation:duration="PT900S")", 900},
        // Not a duration, or none.
        {R"(presentation:transition-type="automatic")", kClick},
        {R"(presentation:transition-type="automatic" presentation:duration="")", kClick},
        {R"(presentation:transition-type="automatic" presentation:duration="P")", kClick},
        {R"(presentation:transition-type="automatic" presentation:duration="PT")", kClick},
        {R"(presentation:transition-type="automatic" presentation:duration="P1DT")", kClick},
        {R"(presentation:transition-type="automatic" presentation:duration="3S")", kClick},
        {R"(presentation:transition-type="automatic" presentation:duration="-PT3S")", kClick},
        {R"(presentation:transition-type="automatic" presentation:duration="PT-3S")", kClick},
        {R"(presentation:transition-type="automatic" presentation:duration="P1M")", kClick},  // a month
        {R"(presentation:transition-type="automatic" presentation:duration="P1Y")", kClick},
        {R"(presentation:transition-type="automatic" presentation:duration="PT5S1M")", kClick},
        {R"(presentation:transition-type="automatic" presentation:duration="PT1S1S")", kClick},
        {R"(presentation:transition-type="automatic" presentation:duration="PT1.5M3S")", kClick},
        {R"(presentation:transition-type="automatic" presentation:duration="PT.5S")", kClick},
        {R"(presentation:transition-type="automatic" presentation:duration="PT5.S")", kClick},
        {R"(presentation:transition-type="automatic" presentation:duration="PT1.2.3S")", kClick},
        {R"(presentation:transition-type="automatic" presentation:duration="PT1e3S")", kClick},
        {R"(presentation:transition-type="automatic" presentation:duration="PT3")", kClick},
        {R"(presentation:transition-type="automatic" presentation:duration="pt3s")", kClick},
        // Slides that wait for a click, whatever duration they have.
        {R"(presentation:transition-type="manual" presentation:duration="PT4S")", kClick},
        {R"(presentation:transition-type="semi-automatic" presentation:duration="PT4S")", kClick},
        {R"(presentation:duration="PT4S")", kClick},
        {"", kClick},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.settings);
        EXPECT_EQ(TimesOf(WriteBytes(Flat("", PageStyle("dp1", c.settings), {"dp1"}))), List({c.expected}));
    }
}

// A flat document of one slide whose own style has these settings, with
// `timing` in the page.
QByteArray OneSlide(const QByteArray& settings, const QByteArray& timing = {}) {
    QByteArray flat = Flat("", PageStyle("dp1", settings), {"dp1"});
    flat.replace(R"(<draw:page draw:style-name="dp1"/>)",
                 R"(<draw:page draw:style-name="dp1" xml:id="s1">)" + timing + "</draw:page>");
    return flat;
}

// The page's own timing as LibreOffice writes it: a transition filter that
// begins with the page, and after it (in `effects`) the shapes' effects.
QByteArray PageTiming(const QByteArray& filter, const QByteArray& effects = {}) {
    return R"(<anim:par presentation:node-type="timing-root"><anim:par smil:begin="s1.begin"><anim:transitionFilter )" +
           filter + "/></anim:par>" + effects + "</anim:par>";
}

TEST_F(SlideTimesFiles, AnOpenDocumentSlidesTransitionIsTheSmilTypeOfItsStyleOrTiming) {
    const QByteArray shapeEffect =
        R"(<anim:seq presentation:node-type="main-sequence"><anim:par smil:begin="indefinite"><anim:par smil:begin="0s">)"
        R"(<anim:par smil:begin="0s" presentation:node-type="on-click"><anim:transitionFilter smil:dur="9s" )"
        R"(smil:type="dissolve"/></anim:par></anim:par></anim:par></anim:seq>)";
    const struct {
        QByteArray settings;
        QByteArray timing;
        SlideTransition expected;
    } cases[] = {
        // The kinds the movie plays, their ways, and LibreOffice's medium
        // speed when none is given.
        {R"(smil:type="fade")", "", T(K::Fade, 2, "fade")},
        {R"(smil:type="fade" smil:subtype="crossfade" presentation:transition-speed="slow")", "",
         T(K::Fade, 3, "fade crossfade")},
        {R"(smil:type="fade" smil:subtype="fadeOverColor")", "", T(K::FadeThroughBlack, 2, "fade fadeOverColor")},
        {R"(smil:type="fade" smil:subtype="fadeOverColor" smil:fadeColor="#000000" presentation:transition-speed="fast")",
         "", T(K::FadeThroughBlack, 1, "fade fadeOverColor")},
        {R"(smil:type="barWipe")", "", T(K::Wipe, D::Right, 2, "barWipe")},
        {R"(smil:type="barWipe" smil:subtype="topToBottom")", "", T(K::Wipe, D::Down, 2, "barWipe topToBottom")},
        {R"(smil:type="barWipe" smil:subtype="leftToRight" smil:direction="reverse")", "",
         T(K::Wipe, D::Left, 2, "barWipe leftToRight reverse")},
        {R"(smil:type="barWipe" smil:subtype="leftToRight" smil:direction="forward")", "",
         T(K::Wipe, D::Right, 2, "barWipe leftToRight")},
        // LibreOffice's cut through black.
        {R"(smil:type="barWipe" smil:subtype="fadeOverColor")", "",
         T(K::FadeThroughBlack, kCutThroughBlackSeconds, "barWipe fadeOverColor")},
        {R"(smil:type="pushWipe")", "", T(K::Push, D::Right, 2, "pushWipe")},
        {R"(smil:type="pushWipe" smil:subtype="fromTop")", "", T(K::Push, D::Down, 2, "pushWipe fromTop")},
        {R"(smil:type="pushWipe" smil:subtype="fromBottom")", "", T(K::Push, D::Up, 2, "pushWipe fromBottom")},
        {R"(smil:type="pushWipe" smil:subtype="fromLeft" smil:direction="reverse")", "",
         T(K::Push, D::Left, 2, "pushWipe fromLeft reverse")},
        {R"(smil:type="slideWipe" smil:subtype="fromRight")", "", T(K::Cover, D::Left, 2, "slideWipe fromRight")},
        {R"(smil:type="slideWipe" smil:subtype="fromTopRight")", "", T(K::Cover, D::Left, 2, "slideWipe fromTopRight")},
        {R"(smil:type="slideWipe" smil:subtype="fromBottomLeft")", "",
         T(K::Cover, D::Right, 2, "slideWipe fromBottomLeft")},
        {R"(smil:type="slideWipe" smil:subtype="fromBottom" smil:direction="reverse")", "",
         T(K::Uncover, D::Up, 2, "slideWipe fromBottom reverse")},
        {R"(smil:type="slideWipe" smil:subtype="fromTopLeft" smil:direction="reverse")", "",
         T(K::Uncover, D::Right, 2, "slideWipe fromTopLeft reverse")},
        {R"(smil:type="barnDoorWipe")", "", T(K::Split, D::VerticalOut, 2, "barnDoorWipe")},
        {R"(smil:type="barnDoorWipe" smil:subtype="vertical" smil:direction="reverse")", "",
         T(K::Split, D::VerticalIn, 2, "barnDoorWipe vertical reverse")},
        {R"(smil:type="barnDoorWipe" smil:subtype="horizontal")", "",
         T(K::Split, D::HorizontalOut, 2, "barnDoorWipe horizontal")},
        // Every other kind, or variant, plays as a cross-fade.
        {R"(smil:type="dissolve")", "", T(K::CrossFade, 2, "dissolve")},
        {R"(smil:type="random")", "", T(K::CrossFade, 2, "random")},
        {R"(smil:type="zoom" smil:subtype="rotateIn")", "", T(K::CrossFade, 2, "zoom rotateIn")},
        {R"(smil:type="fade" smil:subtype="fadeOverColor" smil:fadeColor="#ffffff")", "",
         T(K::CrossFade, 2, "fade fadeOverColor")},
        {R"(smil:type="fade" smil:subtype="fadeFromColor")", "", T(K::CrossFade, 2, "fade fadeFromColor")},
        {R"(smil:type="barWipe" smil:subtype="diagonal")", "", T(K::CrossFade, 2, "barWipe diagonal")},
        {R"(smil:type="pushWipe" smil:subtype="combVertical")", "", T(K::CrossFade, 2, "pushWipe combVertical")},
        {R"(smil:type="pushWipe" smil:subtype="fromTopLeft")", "", T(K::CrossFade, 2, "pushWipe fromTopLeft")},
        {R"(smil:type="barnDoorWipe" smil:subtype="diagonalTopLeft")", "",
         T(K::CrossFade, 2, "barnDoorWipe diagonalTopLeft")},
        {R"(smil:type="warpWipe")", "", T(K::CrossFade, 2, "warpWipe")},
        // Speeds.
        {R"(smil:type="dissolve" presentation:transition-speed="medium")", "", T(K::CrossFade, 2, "dissolve")},
        {R"(smil:type="dissolve" presentation:transition-speed="fast")", "", T(K::CrossFade, 1, "dissolve")},
        {R"(smil:type="dissolve" presentation:transition-speed="quick")", "", T(K::CrossFade, 2, "dissolve")},
        // The page's own filter: its length over the style's speed, its
        // kind over the style's.
        {R"(smil:type="dissolve" presentation:transition-speed="slow")", PageTiming(R"(smil:dur="2.25s")"),
         T(K::CrossFade, 2.25, "dissolve")},
        {R"(smil:type="pushWipe" presentation:transition-speed="slow")",
         PageTiming(R"(smil:dur="1.5s" smil:type="barWipe" smil:subtype="topToBottom")"),
         T(K::Wipe, D::Down, 1.5, "barWipe topToBottom")},
        {"", PageTiming(R"(smil:dur="0.5s" smil:type="pushWipe" smil:subtype="fromRight")"),
         T(K::Push, D::Left, 0.5, "pushWipe fromRight")},
        {R"(smil:type="dissolve")", PageTiming(R"(smil:dur="1500ms")"), T(K::CrossFade, 1.5, "dissolve")},
        {R"(smil:type="dissolve")", PageTiming(R"(smil:dur="0.05min")"), T(K::CrossFade, 3, "dissolve")},
        {R"(smil:type="dissolve")", PageTiming(R"(smil:dur="4")"), T(K::CrossFade, 4, "dissolve")},
        {R"(smil:type="dissolve")", PageTiming(R"(smil:dur="00:02.5")"), T(K::CrossFade, 2.5, "dissolve")},
        {R"(smil:type="dissolve")", PageTiming(R"(smil:dur="00:01:02")"), T(K::CrossFade, 62, "dissolve")},
        // Lengths that are not: the style's speed.
        {R"(smil:type="dissolve" presentation:transition-speed="fast")", PageTiming(R"(smil:dur="-1s")"),
         T(K::CrossFade, 1, "dissolve")},
        {R"(smil:type="dissolve")", PageTiming(R"(smil:dur="indefinite")"), T(K::CrossFade, 2, "dissolve")},
        {R"(smil:type="dissolve")", PageTiming(R"(smil:dur="2.5 s")"), T(K::CrossFade, 2, "dissolve")},
        {R"(smil:type="dissolve")", PageTiming(R"(smil:dur="PT3S")"), T(K::CrossFade, 2, "dissolve")},
        {R"(smil:type="dissolve")", PageTiming(R"(smil:dur="1:75")"), T(K::CrossFade, 2, "dissolve")},
        // A shape's effect is not the slide's transition.
        {R"(smil:type="barWipe")", PageTiming(R"(smil:dur="1s")", shapeEffect), T(K::Wipe, D::Right, 1, "barWipe")},
        {R"(smil:type="barWipe")", R"(<anim:par presentation:node-type="timing-root">)" + shapeEffect + "</anim:par>",
         T(K::Wipe, D::Right, 2, "barWipe")},
        // ODF 1.1's transition styles, where there is no SMIL type.
        {R"(presentation:transition-style="move-from-left")", "", T(K::Cover, D::Right, 2, "move-from-left")},
        {R"(presentation:transition-style="uncover-to-upperleft" presentation:transition-speed="slow")", "",
         T(K::Uncover, D::Left, 3, "uncover-to-upperleft")},
        {R"(presentation:transition-style="roll-from-bottom")", "", T(K::Push, D::Up, 2, "roll-from-bottom")},
        {R"(presentation:transition-style="fade-from-top")", "", T(K::Wipe, D::Down, 2, "fade-from-top")},
        {R"(presentation:transition-style="open-horizontal")", "", T(K::Split, D::VerticalOut, 2, "open-horizontal")},
        {R"(presentation:transition-style="close-vertical")", "", T(K::Split, D::HorizontalIn, 2, "close-vertical")},
        {R"(presentation:transition-style="spiralin-left")", "", T(K::CrossFade, 2, "spiralin-left")},
        {R"(presentation:transition-style="none")", "", T(K::Cut, 0, "none")},
        {R"(presentation:transition-style="move-from-left" smil:type="dissolve")", "", T(K::CrossFade, 2, "dissolve")},
        // None.
        {"", "", kNone},
        {R"(presentation:transition-speed="slow")", "", kNone},
        {R"(presentation:transition-type="automatic" presentation:duration="PT4S")", "", kNone},
        {R"(smil:subtype="fromLeft")", "", kNone},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.settings.toStdString() + " " + c.timing.toStdString());
        EXPECT_EQ(TransitionsOf(WriteBytes(OneSlide(c.settings, c.timing))), Into({c.expected}));
    }
}

TEST_F(SlideTimesFiles, OpenDocumentSlidesTakeOnlyTheirOwnAutomaticStyle) {
    // As LibreOffice shows them: a parent's or a named style's settings
    // count for nothing, and a slide whose style is not there is shown and
    // waits for a click.
    const QByteArray named = PageStyle("Timed", Automatic("PT4S") + R"( presentation:visibility="hidden")");
    const QByteArray automatic = PageStyle("dpA", Automatic("PT2S")) +
                                 PageStyle("dpHidden", Automatic("PT7S") + R"( presentation:visibility="hidden")") +
                                 PageStyle("dpChild", R"(presentation:duration="PT9S")", "Timed") +
                                 PageStyle("dpShown", R"(presentation:visibility="visible")");
    const QList<QByteArray> pages{"dpA", "dpHidden", "dpChild", "Timed", "dpShown", "dpElsewhere", ""};
    const Times expected = List({2, kClick, kClick, kClick, kClick, kClick});

    EXPECT_EQ(TimesOf(WriteBytes(Flat(named, automatic, pages))), expected);
    // With a byte order mark, and as a template.
    EXPECT_EQ(TimesOf(WriteBytes("\xEF\xBB\xBF" + Flat(named, automatic, pages))), expected);
    EXPECT_EQ(
        TimesOf(WriteBytes(Flat(named, automatic, pages, "application/vnd.oasis.opendocument.presentation-template"))),
        expected);

    // Zipped: styles.xml's named styles and the master pages' automatic
    // ones (here of the same name as a slide's) are not the slides'.
    const QByteArray styles = R"(<?xml version="1.0" encoding="UTF-8"?><office:document-styles )" + kOdfNames +
                              "><office:styles>" + named + "</office:styles><office:automatic-styles>" +
                              PageStyle("dpShown", Automatic("PT8S") + R"( presentation:visibility="hidden")") +
                              "</office:automatic-styles></office:document-styles>";
    const Parts zipped = {{"mimetype", "application/vnd.oasis.opendocument.presentation"},
                          {"content.xml", Content(automatic, pages)},
                          {"styles.xml", styles}};
    EXPECT_EQ(TimesOf(WriteZip(zipped)), expected);
    Parts templateDeck = zipped;
    templateDeck["mimetype"] = "application/vnd.oasis.opendocument.presentation-template";
    EXPECT_EQ(TimesOf(WriteZip(templateDeck)), expected);
}

TEST_F(SlideTimesFiles, ADocumentEmbeddedInASlideKeepsItsStylesAndPagesToItself) {
    // A flat file holds an object on a slide as a document of its own, with
    // automatic styles and pages that may have the slides' style names.
    const QByteArray embedded =
        R"(<draw:frame><draw:object><office:document office:mimetype="application/vnd.oasis.opendocument.presentation">)"
        "<office:automatic-styles>" +
        PageStyle("dp1", Automatic("PT9S") + R"( presentation:visibility="hidden")") +
        PageStyle("dp2", Automatic("PT8S")) +
        R"(</office:automatic-styles><office:body><office:presentation><draw:page draw:style-name="dp2"/>)"
        "</office:presentation></office:body></office:document></draw:object></draw:frame>";
    QByteArray flat =
        Flat("", PageStyle("dp1", Automatic("PT2S")) + PageStyle("dp2", Automatic("PT3S")), {"dp1", "dp2"});
    flat.replace(R"(<draw:page draw:style-name="dp1"/>)",
                 R"(<draw:page draw:style-name="dp1">)" + embedded + "</draw:page>");
    ASSERT_TRUE(flat.contains(embedded));
    EXPECT_EQ(TimesOf(WriteBytes(flat)), List({2, 3}));
}

// No part is read past the longest one allowed: a part that claims more
// leaves the file's times unread, and that is the reason given.
TEST_F(SlideTimesFiles, APartLongerThanTheLongestAllowedIsNotRead) {
    constexpr qint64 kLongest = 1024 * 1024;
    const std::string tooLong = "a part of it is larger than 1 MiB";
    // `xml` made exactly `size` bytes long with spaces before its last element's end.
    const auto padded = [](QByteArray xml, qint64 size) {
        const qsizetype end = xml.lastIndexOf("</");
        return xml.insert(end, QByteArray(static_cast<qsizetype>(size) - xml.size(), ' '));
    };
    const QByteArray slide = Slide("", R"(<p:transition advTm="1000"/>)");
    const auto withPart = [&](const std::string& name, qint64 size) {
        Parts parts = PowerPointParts({"rId3", "rId4"}, slide, slide, slide);
        parts[name] = padded(parts[name], size);
        return parts;
    };
    const QByteArray content = Content(PageStyle("dp1", Automatic("PT2S")), {"dp1"});
    const QByteArray manifest =
        R"(<manifest:manifest xmlns:manifest="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0"><manifest:file-entry manifest:full-path="content.xml" manifest:media-type="text/xml"/></manifest:manifest>)";
    const auto odp = [&](qint64 contentSize, qint64 manifestSize) {
        return Parts{{"mimetype", "application/vnd.oasis.opendocument.presentation"},
                     {"content.xml", padded(content, contentSize)},
                     {"META-INF/manifest.xml", padded(manifest, manifestSize)}};
    };
    const struct {
        const char* what;
        Parts parts;
        Times expected;  // nothing: too long
    } cases[] = {
        {"a slide at the longest", withPart("ppt/slides/slide2.xml", kLongest), List({1, 1})},
        {"a slide over it", withPart("ppt/slides/slide2.xml", kLongest + 1), std::nullopt},
        {"the slide list over it", withPart("ppt/presentation.xml", kLongest + 1), std::nullopt},
        {"the list's relationships over it", withPart("ppt/_rels/presentation.xml.rels", kLongest + 1), std::nullopt},
        {"the package's relationships over it", withPart("_rels/.rels", kLongest + 1), std::nullopt},
        {"content at the longest", odp(kLongest, 1000), List({2})},
        {"content over it", odp(kLongest + 1, 1000), std::nullopt},
        {"the manifest over it", odp(1000, kLongest + 1), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = WriteZip(c.parts);
        if (c.expected)
            EXPECT_EQ(TimesOf(path, kLongest), c.expected);
        else
            EXPECT_EQ(ProblemOf(path, kLongest), tooLong);
    }
    // Unless told otherwise, 64 MiB: a slide of 64 MiB and a byte of spaces,
    // which deflate to next to nothing.
    const QString deck = WriteZip(withPart("ppt/slides/slide1.xml", 64 * kLongest + 1));
    EXPECT_LT(QFileInfo(deck).size(), 1024 * 1024);
    EXPECT_EQ(ProblemOf(deck), "a part of it is larger than 64 MiB");
}

TEST_F(SlideTimesFiles, AnOpenDocumentThatDoesNotReadGivesNoTimes) {
    const QByteArray content = Content(PageStyle("dp1", Automatic("PT2S")), {"dp1"});
    const std::string unreadable = "its slide list cannot be read";
    const std::string other = "this format keeps no slide times";
    const struct {
        const char* what;
        Parts parts;
        std::string problem;
    } cases[] = {
        {"no content", {{"mimetype", "application/vnd.oasis.opendocument.presentation"}}, unreadable},
        {"broken content",
         {{"mimetype", "application/vnd.oasis.opendocument.presentation"}, {"content.xml", content.left(150)}},
         unreadable},
        {"no presentation body",
         {{"mimetype", "application/vnd.oasis.opendocument.presentation"},
          {"content.xml", R"(<office:document-content )" + kOdfNames + "><office:body/></office:document-content>"}},
         unreadable},
        {"a text document", {{"mimetype", "application/vnd.oasis.opendocument.text"}, {"content.xml", content}}, other},
        {"a drawing", {{"mimetype", "application/vnd.oasis.opendocument.graphics"}, {"content.xml", content}}, other},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ProblemOf(WriteZip(c.parts)), c.problem);
    }
    const QByteArray flat = Flat("", PageStyle("dp1", Automatic("PT2S")), {"dp1"});
    EXPECT_EQ(ProblemOf(WriteBytes(flat.left(flat.size() - 40))), unreadable);
}

}  // namespace
}  // namespace orvellis
