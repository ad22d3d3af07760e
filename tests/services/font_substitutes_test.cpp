// Fonts a presentation names and the machine lacks: the renderer's own
// fontconfig configuration gives each a free stand-in, never a font of
// symbols, and the real LibreOffice draws it so in both of the renderer's
// ways, LibreOfficeKit in orvellis-renderer and soffice shut in through it.

#include "rendering/font_substitutes.h"
#include "platform/error.h"
#include "platform/filesystem.h"
#include "platform/process.h"
#include "platform/stop_signals.h"
#include "rendering/presentation.h"
#include "rendering/resident_renderer.h"
#include "rendering/soffice_renderer.h"
#include "support/environment.h"
#include "support/pixels.h"
#include "support/test_services.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <array>
#include <cctype>
#include <memory>
#include <ostream>

namespace orvellis {
namespace {

struct Case {
    const char* family;
    const char* standIn;
    bool bold = false;
};

// What a deck's font is to be drawn in, written out here rather than taken
// from the program's table.
const Case kCases[] = {
    {"Impact", "Nimbus Sans Narrow", true},
    {"Comic Sans MS", "Comic Neue"},
    {"Tahoma", "DejaVu Sans Condensed"},
    {"Verdana", "DejaVu Sans"},
    {"Georgia", "PT Serif"},
    {"Trebuchet MS", "PT Sans"},
    {"Segoe UI", "Open Sans"},
    {"Calibri", "Carlito"},
    {"Cambria", "Caladea"},
    {"Helvetica", "Nimbus Sans"},
    {"Arial", "Liberation Sans"},
    {"Times New Roman", "Liberation Serif"},
    {"Courier New", "Liberation Mono"},
    {"Arial Black", "Liberation Sans", true},
    {"Century Gothic", "URW Gothic"},
    {"Garamond", "EB Garamond 12"},
    {"Book Antiqua", "P052"},
    {"Palatino Linotype", "P052"},
    {"Consolas", "Inconsolata"},
    {"Lucida Console", "DejaVu Sans Mono"},
    {"Lucida Sans Unicode", "DejaVu Sans"},
    {"Franklin Gothic Medium", "Liberation Sans"},
    // Nothing stands in: a plain sans, also for a family that fontconfig
    // files under "fantasy", whose own choice is a dingbat font.
    {"Orvellis No Such Font", "DejaVu Sans"},
    {"Cooper Std", "DejaVu Sans"},
};
constexpr qsizetype kCaseCount = qsizetype(std::size(kCases));

void PrintTo(const Case& c, std::ostream* out) { *out << c.family; }

// What fontconfig gives LibreOffice for a family asked for in English.
struct Match {
    QStringList families;  // the names the font goes by
    QString file;
    int weight = 0;
    bool latin = false;    // has every Latin letter and digit, and English among its languages
    bool letters = false;  // draws them as letters: no dingbat, no symbol font
};

// Whether the font `file` draws Latin letters as letters. A dingbat or
// symbol font may well claim them (URW's dingbats draw a star for "A"), but
// names what it draws by its own shapes; a font that names no glyph (a few
// TrueType fonts) is at least not classed as pictorial (PANOSE).
bool DrawsLettersAsLetters(const QString& file) {
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) return false;
    FT_Face face = nullptr;
    bool letters = FT_New_Face(library, NativeFromPath(file).constData(), 0, &face) == 0;
    if (letters && FT_HAS_GLYPH_NAMES(face)) {
        for (const char* range : {"AZ", "az"})
            for (char c = range[0]; letters && c <= range[1]; ++c) {
                char name[64] = {};
                const FT_UInt glyph = FT_Get_Char_Index(face, static_cast<FT_ULong>(c));
                letters =
                    glyph != 0 && FT_Get_Glyph_Name(face, glyph, name, sizeof name) == 0 && name == std::string(1, c);
            }
    } else if (letters) {
        constexpr int kPictorial = 5;
        const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
        letters = os2 != nullptr && os2->panose[0] != kPictorial;
    }
    if (face != nullptr) FT_Done_Face(face);
    FT_Done_FreeType(library);
    return letters;
}

class Fonts {
public:
    // The configuration in the file `path`, or the system's with an empty one.
    explicit Fonts(const QString& path) {
        config_ = path.isEmpty() ? FcInitLoadConfigAndFonts() : FcConfigCreate();
        if (!path.isEmpty()) {
            const QByteArray name = NativeFromPath(path);
            loaded_ = FcConfigParseAndLoad(config_, reinterpret_cast<const FcChar8*>(name.constData()), FcTrue) &&
                      FcConfigBuildFonts(config_);
        } else {
            loaded_ = config_ != nullptr;
        }
    }
    ~Fonts() { FcConfigDestroy(config_); }
    Fonts(const Fonts&) = delete;
    Fonts& operator=(const Fonts&) = delete;

    bool loaded() const { return loaded_; }

    Match Find(const QString& family) const {
        FcPattern* pattern = FcPatternCreate();
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.toUtf8().constData()));
        FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>("en"));
        FcConfigSubstitute(config_, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        FcPattern* font = FcFontMatch(config_, pattern, &result);
        FcPatternDestroy(pattern);
        Match match;
        if (font == nullptr) return match;
        FcChar8* text = nullptr;
        for (int i = 0; FcPatternGetString(font, FC_FAMILY, i, &text) == FcResultMatch; ++i)
            match.families << QString::fromUtf8(reinterpret_cast<const char*>(text));
        if (FcPatternGetString(font, FC_FILE, 0, &text) == FcResultMatch)
            match.file = QString::fromUtf8(reinterpret_cast<const char*>(text));
        FcPatternGetInteger(font, FC_WEIGHT, 0, &match.weight);
        FcCharSet* characters = nullptr;
        FcLangSet* languages = nullptr;
        if (FcPatternGetCharSet(font, FC_CHARSET, 0, &characters) == FcResultMatch &&
            FcPatternGetLangSet(font, FC_LANG, 0, &languages) == FcResultMatch) {
            match.latin = FcLangSetHasLang(languages, reinterpret_cast<const FcChar8*>("en")) != FcLangDifferentLang;
            for (const char* range : {"AZ", "az", "09"})
                for (FcChar32 c = static_cast<FcChar32>(range[0]); c <= static_cast<FcChar32>(range[1]); ++c)
                    match.latin = match.latin && FcCharSetHasChar(characters, c);
        }
        FcPatternDestroy(font);
        match.letters = DrawsLettersAsLetters(match.file);
        return match;
    }

private:
    FcConfig* config_ = nullptr;
    bool loaded_ = false;
};

// The renderer's configuration as it writes it, over the system's.
class OwnConfiguration {
public:
    OwnConfiguration() {
        const QByteArray text = FontSubstitutesConfiguration(QStringLiteral("/etc/fonts/fonts.conf"));
        QFile file(folder_.path() + "/fonts.conf");
        if (file.open(QIODevice::WriteOnly)) file.write(text);
    }
    QString path() const { return folder_.path() + "/fonts.conf"; }

private:
    QTemporaryDir folder_;
};

class FontStandInTest : public ::testing::TestWithParam<Case> {};

// The family is given its stand-in, of the weight asked for, and that
// stand-in is a font for text.
TEST_P(FontStandInTest, TheRenderersConfigurationGivesTheStandIn) {
    const Case& c = GetParam();
    OwnConfiguration own;
    Fonts fonts(own.path());
    ASSERT_TRUE(fonts.loaded());
    const Match match = fonts.Find(QString::fromUtf8(c.family));
    EXPECT_TRUE(match.families.contains(QString::fromUtf8(c.standIn))) << match.file.toStdString();
    EXPECT_TRUE(match.latin) << match.file.toStdString();
    EXPECT_TRUE(match.letters) << match.file.toStdString();
    if (c.bold) {
        EXPECT_GE(match.weight, FC_WEIGHT_BOLD);
    } else {
        EXPECT_LT(match.weight, FC_WEIGHT_DEMIBOLD);
    }
}

std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
    std::string name;
    for (const char* c = info.param.family; *c != '\0'; ++c)
        if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
    return name;
}

INSTANTIATE_TEST_SUITE_P(Families, FontStandInTest, ::testing::ValuesIn(kCases), CaseName);

// Every name of the program's table reaches its stand-in: no rule of the
// system's puts another family first. The check for a font of text tells a
// dingbat and a symbol font apart; fonts of symbols asked for by name are
// found as the system finds them (LibreOffice draws Symbol and Wingdings
// text in its own OpenSymbol).
TEST(FontStandIns, EveryStandInHoldsAndFontsOfSymbolsStayTheSystems) {
    OwnConfiguration own;
    Fonts fonts(own.path());
    Fonts system(QString{});
    ASSERT_TRUE(fonts.loaded());
    ASSERT_TRUE(system.loaded());
    for (const FontStandIn& entry : FontStandIns()) {
        SCOPED_TRACE(entry.family.toStdString());
        const Match match = fonts.Find(entry.family);
        EXPECT_TRUE(match.families.contains(entry.standIn)) << match.file.toStdString();
        EXPECT_TRUE(match.latin);
        EXPECT_TRUE(match.letters);
    }
    for (const char* symbols : {"Symbol", "Wingdings", "Webdings", "OpenSymbol", "D050000L", "Zapf Dingbats"}) {
        SCOPED_TRACE(symbols);
        EXPECT_EQ(fonts.Find(QString::fromUtf8(symbols)).file, system.Find(QString::fromUtf8(symbols)).file);
    }
    // The check tells fonts of symbols: URW's dingbats and symbols claim the
    // Latin letters, OpenSymbol does not even that.
    for (const char* symbols : {"D050000L", "Standard Symbols PS", "OpenSymbol"}) {
        SCOPED_TRACE(symbols);
        const Match match = fonts.Find(QString::fromUtf8(symbols));
        EXPECT_TRUE(match.families.contains(QString::fromUtf8(symbols)));
        EXPECT_FALSE(match.latin && match.letters);
    }
}

// Slides of three lines each: the family a deck names, the stand-in named
// outright, and the dingbat font every machine of ours has (URW's, as
// Ghostscript brings), one below the other, a whole number of
// JPEG blocks apart at 96 dots per inch, so equal text gives equal pixels.
constexpr int kRowTop = 48;
constexpr int kRowStep = 144;
constexpr int kRowHeight = 96;
const QByteArray kText = "Hamburgefonstiv Quick 0123";

QByteArray Line(int row, const QByteArray& style, const QByteArray& text = kText) {
    return "<draw:frame draw:style-name=\"gr\" svg:x=\"0.5in\" svg:y=\"" +
           QByteArray::number(double(kRowTop + row * kRowStep) / 96.0) +
           "in\" svg:width=\"9in\" svg:height=\"1in\"><draw:text-box><text:p><text:span text:style-name=\"" + style +
           "\">" + text + "</text:span></text:p></draw:text-box></draw:frame>";
}

// Text in a font of symbols as PowerPoint's files carry it, in the
// font's own code points (and so flagged as symbols), and the characters
// those are; LibreOffice draws them in its OpenSymbol.
struct SymbolCase {
    const char* font;
    QByteArray encoded;
    QByteArray characters;
};
const SymbolCase kSymbolCases[] = {
    {"Symbol", "&#xF061;&#xF062;&#xF0A5;&#xF070;", "&#x3B1;&#x3B2;&#x221E;&#x3C0;"},
    {"Wingdings", "&#xF04A;&#xF04C;&#xF04A;", "&#x263A;&#x2639;&#x263A;"},
};

QByteArray TextStyle(const QByteArray& name, const char* family, bool bold) {
    return "<style:style style:name=\"" + name + "\" style:family=\"text\"><style:text-properties fo:font-family=\"'" +
           QString::fromUtf8(family).toHtmlEscaped().toUtf8() + "'\" fo:font-size=\"28pt\"" +
           (bold ? " fo:font-weight=\"bold\"" : "") + "/></style:style>\n";
}

QByteArray Deck() {
    QByteArray styles = TextStyle("D", "D050000L", false), pages;
    for (qsizetype k = 0; k < kCaseCount; ++k) {
        const Case& c = kCases[k];
        const QByteArray asked = "A" + QByteArray::number(k), standIn = "S" + QByteArray::number(k);
        styles += TextStyle(asked, c.family, false) + TextStyle(standIn, c.standIn, c.bold);
        pages += "<draw:page>" + Line(0, asked) + Line(1, standIn) + Line(2, "D") + "</draw:page>\n";
    }
    QByteArray faces = "<style:font-face style:name=\"OpenSymbol\" svg:font-family=\"OpenSymbol\"/>\n";
    styles +=
        "<style:style style:name=\"O\" style:family=\"text\"><style:text-properties style:font-name=\"OpenSymbol\" "
        "fo:font-size=\"28pt\"/></style:style>\n" +
        TextStyle("P", "DejaVu Sans", false);
    for (const SymbolCase& c : kSymbolCases) {
        faces += "<style:font-face style:name=\"" + QByteArray(c.font) + "\" svg:font-family=\"" + c.font +
                 "\" style:font-charset=\"x-symbol\"/>\n";
        styles += "<style:style style:name=\"" + QByteArray(c.font) +
                  "\" style:family=\"text\"><style:text-properties "
                  "style:font-name=\"" +
                  c.font + "\" fo:font-size=\"28pt\"/></style:style>\n";
        pages += "<draw:page>" + Line(0, c.font, c.encoded) + Line(1, "O", c.characters) + Line(2, "P", c.characters) +
                 "</draw:page>\n";
    }
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0" office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.presentation">
<office:font-face-decls>
)" + faces +
           R"(</office:font-face-decls>
<office:automatic-styles>
<style:style style:name="gr" style:family="graphic"><style:graphic-properties draw:fill="none" draw:stroke="none" fo:padding="0in"/></style:style>
)" + styles +
           R"(</office:automatic-styles>
<office:body><office:presentation>
)" + pages +
           "</office:presentation></office:body></office:document>\n";
}

using testing::DifferentPixels;

// The three lines of a slide.
std::array<QImage, 3> Rows(const QImage& slide) {
    const auto row = [&](int i) { return slide.copy(0, kRowTop + i * kRowStep, slide.width(), kRowHeight); };
    return {row(0), row(1), row(2)};
}

int DarkPixels(const QImage& image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) count += qGray(image.pixel(x, y)) < 128 ? 1 : 0;
    return count;
}

enum class Route { Resident, ConfinedSoffice };

void PrintTo(Route route, std::ostream* out) {
    *out << (route == Route::Resident ? "LibreOfficeKit in orvellis-renderer"
                                      : "soffice through orvellis-renderer --confined");
}

class FontsDrawnTest : public ::testing::TestWithParam<Route> {
protected:
    void TearDown() override {
        // Nothing of LibreOffice is left running.
        EXPECT_EQ(testing::ChildCount(), 0);
        EXPECT_EQ(testing::ProcessesMentioning(home_.path()), QStringList());
    }

    QTemporaryDir home_;
    testing::ScopedEnv cache_{"XDG_CACHE_HOME", home_.path() + "/cache"};
    testing::ScopedEnv temp_{"TEMP", home_.path()};
    StopRequest stop_;
    testing::TestPump pump_{stop_};
};

// One deck, one conversion: each family's line is drawn as its stand-in
// named outright, pixel for pixel, and nothing like the dingbat font.
TEST_P(FontsDrawnTest, EachFamilyIsDrawnInItsStandIn) {
    const QString deck = home_.path() + "/fonts.fodp";
    {
        QFile file(deck);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(Deck());
    }
    std::unique_ptr<SlideRenderer> renderer;
    ResidentRenderer* resident = nullptr;
    if (GetParam() == Route::Resident) {
        ResidentRenderer::Settings settings;
        settings.rendererProgram = QStringLiteral(ORVELLIS_PROGRAM_DIR "/orvellis-renderer");
        settings.warmUp = false;
        renderer = std::make_unique<ResidentRenderer>(settings);
        resident = static_cast<ResidentRenderer*>(renderer.get());
    } else {
        renderer = std::make_unique<SofficeRenderer>(SofficeRenderer::Settings{
            std::chrono::minutes(2), QStringLiteral(ORVELLIS_PROGRAM_DIR "/orvellis-renderer"), 0});
    }
    ScratchFolder scratch;
    QList<QImage> slides;
    {
        auto application = renderer->Open(deck, scratch.path(), 0, pump_);
        application->ActivePresentation()->SaveAs(scratch.path() + "/temp.jpg", kSaveAsJpegImages, 0);
        for (qsizetype k = 1; k <= kCaseCount + qsizetype(std::size(kSymbolCases)); ++k)
            slides << QImage(scratch.path() + QStringLiteral("/temp/Slide%1.jpg").arg(k));
        application->Quit();
    }
    // Drawn by LibreOfficeKit itself, not by its fallback.
    if (resident != nullptr) {
        EXPECT_FALSE(resident->UsingFallback());
    }
    renderer.reset();
    for (qsizetype k = 0; k < kCaseCount; ++k) {
        const Case& c = kCases[k];
        SCOPED_TRACE(c.family);
        const QImage& slide = slides[k];
        ASSERT_EQ(slide.size(), QSize(1059, 596));  // LibreOffice's page at 96 dots per inch
        const auto [asked, standIn, dingbats] = Rows(slide);
        const int ink = DarkPixels(asked);
        EXPECT_GT(ink, 1500);
        EXPECT_LE(DifferentPixels(asked, standIn), ink / 100);
        EXPECT_GT(DifferentPixels(asked, dingbats), ink / 2);
    }
    // Fonts of symbols named outright are drawn as LibreOffice draws them:
    // in its OpenSymbol, not in a plain font.
    for (qsizetype k = 0; k < qsizetype(std::size(kSymbolCases)); ++k) {
        SCOPED_TRACE(kSymbolCases[k].font);
        const QImage& slide = slides[kCaseCount + k];
        ASSERT_EQ(slide.size(), QSize(1059, 596));
        const auto [symbols, openSymbol, plain] = Rows(slide);
        const int ink = DarkPixels(symbols);
        EXPECT_GT(ink, 300);
        EXPECT_LE(DifferentPixels(symbols, openSymbol), ink / 100);
        EXPECT_GT(DifferentPixels(symbols, plain), ink / 4);
    }
}

INSTANTIATE_TEST_SUITE_P(Routes, FontsDrawnTest, ::testing::Values(Route::Resident, Route::ConfinedSoffice),
                         [](const ::testing::TestParamInfo<Route>& info) {
                             return std::string(info.param == Route::Resident ? "LibreOfficeKit" : "ConfinedSoffice");
                         });

}  // namespace
}  // namespace orvellis
