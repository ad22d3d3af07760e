#include "conversion/slide_transition.h"

#include <optional>

namespace orvellis {
namespace {

using Kind = TransitionKind;
using Way = TransitionDirection;

bool IsTrue(const QString& value) { return value == QLatin1String("1") || value == QLatin1String("true"); }

SlideTransition Played(Kind kind, Way way, double seconds, QString fileKind) {
    if (kind == Kind::Cut) seconds = 0;
    return {kind, way, seconds, std::move(fileKind)};
}

// --- PresentationML -----------------------------------------------------

// How a kind's variant is read.
enum class OoxmlVariant {
    None,         // the kind alone
    Side,         // dir: l, u, r, d (default l)
    EightSides,   // dir: the four sides and lu, ru, ld, rd (default l); a diagonal by its horizontal part
    Split,        // orient: horz, vert (default horz); dir: in, out (default out)
    ThroughBlack  // thruBlk: to the kind of the row's `throughBlack`
};

struct OoxmlRow {
    const char* name;
    Kind kind;
    OoxmlVariant variant;
    Kind throughBlack = Kind::Cut;
};

// The kinds the movie plays as themselves; every other one, of
// PresentationML (blinds, checker, circle, comb, diamond, dissolve,
// newsflash, plus, random, randomBar, strips, wedge, wheel, zoom) or of
// PowerPoint 2010 and later (p14:vortex, p14:ripple, p15:prstTrans, p159:morph
// ...), is a cross-fade of its own length.
constexpr OoxmlRow kOoxmlKinds[] = {
    {"p:cut", Kind::Cut, OoxmlVariant::ThroughBlack, Kind::FadeThroughBlack},
    {"p:fade", Kind::Fade, OoxmlVariant::ThroughBlack, Kind::FadeThroughBlack},
    {"p:push", Kind::Push, OoxmlVariant::Side},
    {"p:wipe", Kind::Wipe, OoxmlVariant::Side},
    {"p:cover", Kind::Cover, OoxmlVariant::EightSides},
    {"p:pull", Kind::Uncover, OoxmlVariant::EightSides},
    {"p:split", Kind::Split, OoxmlVariant::Split},
};

// The way of l, u, r, d and, with `diagonals`, of lu, ru, ld, rd (the
// horizontal part); nothing for any other word. Absent is l.
std::optional<Way> OoxmlSide(const QString& dir, bool diagonals) {
    static constexpr struct {
        const char* dir;
        Way way;
        bool diagonal;
    } kSides[] = {
        {"", Way::Left, false},   {"l", Way::Left, false}, {"u", Way::Up, false},
        {"r", Way::Right, false}, {"d", Way::Down, false}, {"lu", Way::Left, true},
        {"ru", Way::Right, true}, {"ld", Way::Left, true}, {"rd", Way::Right, true},
    };
    for (const auto& side : kSides) {
        if (dir == QLatin1String(side.dir) && (diagonals || !side.diagonal)) return side.way;
    }
    return std::nullopt;
}

std::optional<Way> OoxmlSplit(const QString& orient, const QString& dir) {
    const bool horizontal = orient.isEmpty() || orient == QLatin1String("horz");
    if (!horizontal && orient != QLatin1String("vert")) return std::nullopt;
    const bool out = dir.isEmpty() || dir == QLatin1String("out");
    if (!out && dir != QLatin1String("in")) return std::nullopt;
    if (horizontal) return out ? Way::HorizontalOut : Way::HorizontalIn;
    return out ? Way::VerticalOut : Way::VerticalIn;
}

// --- OpenDocument -------------------------------------------------------

// How a SMIL type's subtype is read.
enum class OdfVariant {
    Fade,     // crossfade (default); fadeOverColor through black
    Bar,      // leftToRight (default), topToBottom; reverse runs the other way
    Push,     // from a side, fromLeft by default: it moves away from it; reverse runs the other way
    Slide,    // from a side or a corner, fromLeft by default: it moves away from it; reverse uncovers
    BarnDoor  // vertical (default), horizontal; reverse closes
};

struct OdfRow {
    const char* type;
    Kind kind;
    OdfVariant variant;
};

// The SMIL types the movie plays as themselves (as LibreOffice writes them:
// its Push, Wipe, Cover, Uncover, Split and fades). Every other one
// (dissolve, random, irisWipe, blindsWipe, checkerBoardWipe, randomBarWipe,
// pinWheelWipe, ellipseWipe, fourBoxWipe, fanWipe, zoom, miscShapeWipe for
// LibreOffice's 3D ones ...) is a cross-fade of its own length.
constexpr OdfRow kOdfTypes[] = {
    {"fade", Kind::Fade, OdfVariant::Fade},
    {"barWipe", Kind::Wipe, OdfVariant::Bar},
    {"pushWipe", Kind::Push, OdfVariant::Push},
    {"slideWipe", Kind::Cover, OdfVariant::Slide},
    {"barnDoorWipe", Kind::Split, OdfVariant::BarnDoor},
};

Way Opposite(Way way) {
    switch (way) {
        case Way::Left:
            return Way::Right;
        case Way::Right:
            return Way::Left;
        case Way::Up:
            return Way::Down;
        case Way::Down:
            return Way::Up;
        default:
            return way;
    }
}

// The way something moves that comes from `subtype`'s side or corner
// (fromLeft: rightward), a corner by its horizontal part.
std::optional<Way> FromSide(const QString& subtype, bool corners) {
    static constexpr struct {
        const char* subtype;
        Way way;
        bool corner;
    } kSides[] = {
        {"", Way::Right, false},
        {"fromLeft", Way::Right, false},
        {"fromRight", Way::Left, false},
        {"fromTop", Way::Down, false},
        {"fromBottom", Way::Up, false},
        {"fromTopLeft", Way::Right, true},
        {"fromBottomLeft", Way::Right, true},
        {"fromTopRight", Way::Left, true},
        {"fromBottomRight", Way::Left, true},
    };
    for (const auto& side : kSides) {
        if (subtype == QLatin1String(side.subtype) && (corners || !side.corner)) return side.way;
    }
    return std::nullopt;
}

// OpenDocument's colours are #rrggbb; none is SMIL's and LibreOffice's
// black.
bool IsBlack(const QString& colour) { return colour.isEmpty() || colour == QLatin1String("#000000"); }

SlideTransition FromSmil(const OdfTransitionKind& kind, double seconds) {
    if (kind.type.isEmpty()) return {};
    const bool reverse = kind.direction == QLatin1String("reverse");
    QString fileKind = kind.type;
    if (!kind.subtype.isEmpty()) fileKind += QLatin1Char(' ') + kind.subtype;
    if (reverse) fileKind += QLatin1String(" reverse");
    const auto crossFade = [&] { return Played(Kind::CrossFade, Way::None, seconds, fileKind); };
    for (const OdfRow& row : kOdfTypes) {
        if (kind.type != QLatin1String(row.type)) continue;
        const QString& subtype = kind.subtype;
        switch (row.variant) {
            case OdfVariant::Fade:
                if (subtype.isEmpty() || subtype == QLatin1String("crossfade"))
                    return Played(Kind::Fade, Way::None, seconds, fileKind);
                if (subtype == QLatin1String("fadeOverColor") && IsBlack(kind.fadeColor))
                    return Played(Kind::FadeThroughBlack, Way::None, seconds, fileKind);
                return crossFade();  // through another colour, to or from one
            case OdfVariant::Bar: {
                Way way;
                if (subtype.isEmpty() || subtype == QLatin1String("leftToRight")) {
                    way = Way::Right;
                } else if (subtype == QLatin1String("topToBottom")) {
                    way = Way::Down;
                } else if (subtype == QLatin1String("fadeOverColor")) {
                    // What LibreOffice makes of a PowerPoint cut through
                    // black.
                    return Played(Kind::FadeThroughBlack, Way::None, kCutThroughBlackSeconds, fileKind);
                } else {
                    return crossFade();
                }
                return Played(Kind::Wipe, reverse ? Opposite(way) : way, seconds, fileKind);
            }
            case OdfVariant::Push: {
                const auto way = FromSide(subtype, false);
                if (!way) return crossFade();  // LibreOffice's comb is a push of its own
                return Played(Kind::Push, reverse ? Opposite(*way) : *way, seconds, fileKind);
            }
            case OdfVariant::Slide: {
                // Reversed, the old slide leaves the same way as the new
                // one would come: LibreOffice's Uncover.
                const auto way = FromSide(subtype, true);
                if (!way) return crossFade();
                return Played(reverse ? Kind::Uncover : Kind::Cover, *way, seconds, fileKind);
            }
            case OdfVariant::BarnDoor:
                if (subtype.isEmpty() || subtype == QLatin1String("vertical"))
                    return Played(Kind::Split, reverse ? Way::VerticalIn : Way::VerticalOut, seconds, fileKind);
                if (subtype == QLatin1String("horizontal"))
                    return Played(Kind::Split, reverse ? Way::HorizontalIn : Way::HorizontalOut, seconds, fileKind);
                return crossFade();  // the diagonal ones
        }
    }
    return crossFade();
}

// ODF 1.0's and 1.1's transition styles, as LibreOffice still reads them;
// every other one (the diagonal fades, stripes, checkerboards, spirals,
// fade-from-center ...) is a cross-fade.
constexpr struct {
    const char* style;
    Kind kind;
    Way way;
} kOdfStyles[] = {
    {"none", Kind::Cut, Way::None},
    {"fade-from-left", Kind::Wipe, Way::Right},
    {"fade-from-right", Kind::Wipe, Way::Left},
    {"fade-from-top", Kind::Wipe, Way::Down},
    {"fade-from-bottom", Kind::Wipe, Way::Up},
    {"move-from-left", Kind::Cover, Way::Right},
    {"move-from-right", Kind::Cover, Way::Left},
    {"move-from-top", Kind::Cover, Way::Down},
    {"move-from-bottom", Kind::Cover, Way::Up},
    {"move-from-upperleft", Kind::Cover, Way::Right},
    {"move-from-lowerleft", Kind::Cover, Way::Right},
    {"move-from-upperright", Kind::Cover, Way::Left},
    {"move-from-lowerright", Kind::Cover, Way::Left},
    {"uncover-to-left", Kind::Uncover, Way::Left},
    {"uncover-to-right", Kind::Uncover, Way::Right},
    {"uncover-to-top", Kind::Uncover, Way::Up},
    {"uncover-to-bottom", Kind::Uncover, Way::Down},
    {"uncover-to-upperleft", Kind::Uncover, Way::Left},
    {"uncover-to-lowerleft", Kind::Uncover, Way::Left},
    {"uncover-to-upperright", Kind::Uncover, Way::Right},
    {"uncover-to-lowerright", Kind::Uncover, Way::Right},
    {"roll-from-left", Kind::Push, Way::Right},
    {"roll-from-right", Kind::Push, Way::Left},
    {"roll-from-top", Kind::Push, Way::Down},
    {"roll-from-bottom", Kind::Push, Way::Up},
    {"open-vertical", Kind::Split, Way::HorizontalOut},
    {"close-vertical", Kind::Split, Way::HorizontalIn},
    {"open-horizontal", Kind::Split, Way::VerticalOut},
    {"close-horizontal", Kind::Split, Way::VerticalIn},
};

// --- Binary PowerPoint ----------------------------------------------------

// How an effect's variant byte is read.
enum class PptVariant {
    None,          // the effect alone
    ThroughBlack,  // 1: through black
    EightSides,    // 0 left, 1 up, 2 right, 3 down, 4 left-up, 5 right-up, 6 left-down, 7 right-down
    Side,          // 0 left, 1 up, 2 right, 3 down
    Split          // 0 horizontal out, 1 horizontal in, 2 vertical out, 3 vertical in
};

struct PptRow {
    uint8_t effect;
    Kind kind;
    PptVariant variant;
};

// The effects the movie plays as themselves. Every other one (1 random,
// 2 blinds, 3 checkerboard, 5 dissolve, 8 random bars, 9 strips, 11 box
// in/out, 17 diamond, 18 plus, 19 wedge, 21 comb, 22 newsflash, 26 wheel,
// 27 circle, and any value not listed, which PowerPoint 2010 and later may
// write for their own kinds) is a cross-fade of its speed's length. 6 is
// PowerPoint's older fade, through black; 23 the smooth one.
constexpr PptRow kPptEffects[] = {
    {0, Kind::Cut, PptVariant::ThroughBlack},
    {4, Kind::Cover, PptVariant::EightSides},
    {6, Kind::FadeThroughBlack, PptVariant::None},
    {7, Kind::Uncover, PptVariant::EightSides},
    {10, Kind::Wipe, PptVariant::Side},
    {13, Kind::Split, PptVariant::Split},
    {20, Kind::Push, PptVariant::Side},
    {23, Kind::Fade, PptVariant::None},
};

// Whether the effect's variant byte means anything, so that the file's
// name for it says it.
bool PptHasVariant(uint8_t effect) {
    static constexpr uint8_t kWithVariant[] = {0, 2, 3, 4, 7, 8, 9, 10, 11, 13, 20, 21, 26};
    for (const uint8_t e : kWithVariant)
        if (e == effect) return true;
    return false;
}

}  // namespace

double PowerPointSpeedSeconds(TransitionSpeed speed) {
    switch (speed) {
        case TransitionSpeed::Slow:
            return 1.0;
        case TransitionSpeed::Medium:
            return 0.75;
        case TransitionSpeed::Fast:
            return 0.5;
    }
    return 0.5;
}

double OpenDocumentSpeedSeconds(TransitionSpeed speed) {
    switch (speed) {
        case TransitionSpeed::Slow:
            return 3.0;
        case TransitionSpeed::Medium:
            return 2.0;
        case TransitionSpeed::Fast:
            return 1.0;
    }
    return 2.0;
}

SlideTransition OoxmlTransition(const OoxmlTransitionKind& kind, double seconds) {
    if (kind.name.isEmpty()) return {};
    for (const OoxmlRow& row : kOoxmlKinds) {
        if (kind.name != QLatin1String(row.name)) continue;
        switch (row.variant) {
            case OoxmlVariant::None:
                return Played(row.kind, Way::None, seconds, kind.name);
            case OoxmlVariant::ThroughBlack:
                if (!IsTrue(kind.thruBlk)) return Played(row.kind, Way::None, seconds, kind.name);
                // A cut has no length of its own.
                return Played(row.throughBlack, Way::None, row.kind == Kind::Cut ? kCutThroughBlackSeconds : seconds,
                              kind.name);
            case OoxmlVariant::Side:
            case OoxmlVariant::EightSides: {
                const auto way = OoxmlSide(kind.dir, row.variant == OoxmlVariant::EightSides);
                if (!way) break;  // a way of no known name
                return Played(row.kind, *way, seconds, kind.name);
            }
            case OoxmlVariant::Split: {
                const auto way = OoxmlSplit(kind.orient, kind.dir);
                if (!way) break;
                return Played(row.kind, *way, seconds, kind.name);
            }
        }
        break;
    }
    QString fileKind = kind.name;
    if (!kind.prst.isEmpty()) fileKind += QLatin1Char(' ') + kind.prst;
    return Played(Kind::CrossFade, Way::None, seconds, fileKind);
}

SlideTransition OdfTransition(const OdfTransitionKind& kind, double seconds) {
    if (!kind.type.isEmpty() || kind.style.isEmpty()) return FromSmil(kind, seconds);
    for (const auto& row : kOdfStyles) {
        if (kind.style == QLatin1String(row.style)) return Played(row.kind, row.way, seconds, kind.style);
    }
    return Played(Kind::CrossFade, Way::None, seconds, kind.style);
}

SlideTransition PptTransition(uint8_t effectType, uint8_t effectDirection, uint8_t speed) {
    const double seconds = PowerPointSpeedSeconds(speed == 0   ? TransitionSpeed::Slow
                                                  : speed == 1 ? TransitionSpeed::Medium
                                                               : TransitionSpeed::Fast);
    QString fileKind = QStringLiteral("ppt effect %1").arg(effectType);
    if (PptHasVariant(effectType)) fileKind += QStringLiteral(", direction %1").arg(effectDirection);
    for (const PptRow& row : kPptEffects) {
        if (row.effect != effectType) continue;
        switch (row.variant) {
            case PptVariant::None:
                return Played(row.kind, Way::None, seconds, fileKind);
            case PptVariant::ThroughBlack:
                if (effectDirection == 1)
                    return Played(Kind::FadeThroughBlack, Way::None, kCutThroughBlackSeconds, fileKind);
                return Played(row.kind, Way::None, seconds, fileKind);
            case PptVariant::EightSides:
            case PptVariant::Side: {
                static constexpr Way kWays[] = {Way::Left, Way::Up,    Way::Right, Way::Down,
                                                Way::Left, Way::Right, Way::Left,  Way::Right};
                const uint8_t most = row.variant == PptVariant::Side ? 4 : 8;
                if (effectDirection >= most) break;
                return Played(row.kind, kWays[effectDirection], seconds, fileKind);
            }
            case PptVariant::Split: {
                static constexpr Way kWays[] = {Way::HorizontalOut, Way::HorizontalIn, Way::VerticalOut,
                                                Way::VerticalIn};
                if (effectDirection >= 4) break;
                return Played(row.kind, kWays[effectDirection], seconds, fileKind);
            }
        }
        break;
    }
    return Played(Kind::CrossFade, Way::None, seconds, fileKind);
}

}  // namespace orvellis
