#pragma once

#include <QString>

#include <cstdint>

namespace orvellis {

// What the movie can play of a slide's transition.
enum class TransitionKind { Cut, Fade, FadeThroughBlack, Push, Wipe, Cover, Uncover, Split, CrossFade };
// Which way it moves: for Push, Wipe, Cover, Uncover the way the motion goes (Left: toward the left edge, the new
// slide coming in from the right for Push/Cover, the old leaving to the left for Uncover; Wipe Left: the edge of the
// new slide sweeps leftward); for Split the axis and whether it opens from the middle (Out) or closes toward it (In);
// None otherwise.
enum class TransitionDirection { None, Left, Right, Up, Down, HorizontalIn, HorizontalOut, VerticalIn, VerticalOut };
struct SlideTransition {
    TransitionKind kind = TransitionKind::Cut;
    TransitionDirection direction = TransitionDirection::None;
    double seconds = 0;  // how long it runs; 0 for a cut
    QString fileKind;    // the file's own name for it ("p:fade", "p14:vortex", "dissolve", "fade-from-center", "ppt
                         // effect 5"...), for notices and the README's table
    bool operator==(const SlideTransition&) const = default;
};

// The kind the movie plays for the file's own kind (table), and the defaults of a format's speeds.
//
// A Split's axis is that of the line it opens from or closes to: Horizontal
// opens upward and downward from a horizontal line across the middle
// (PowerPoint's orient="horz", OpenDocument's barnDoorWipe "horizontal").
// A diagonal Cover or Uncover plays as the horizontal part of its way.

// The named speeds of a format.
enum class TransitionSpeed { Slow, Medium, Fast };
// PowerPoint's (spd="slow|med|fast" of .pptx, the speed byte of .ppt):
// 1 s, 0.75 s and 0.5 s, as PowerPoint documents them.
double PowerPointSpeedSeconds(TransitionSpeed speed);
// OpenDocument's presentation:transition-speed as LibreOffice plays it: 3 s,
// 2 s and 1 s. Without a speed or a duration, medium.
double OpenDocumentSpeedSeconds(TransitionSpeed speed);
// A cut through black shows black for this long (the formats give a cut no
// duration of its own).
inline constexpr double kCutThroughBlackSeconds = 0.2;

// One PresentationML transition as its slide gives it: the element that
// names its kind, with the prefix of its namespace ("p:" for
// PresentationML's own, "p14:", "p15:", "p159:" for PowerPoint 2010's, 2013's
// and 2016's; an element of another namespace as written), and the
// attributes that choose its variant, empty when not given.
struct OoxmlTransitionKind {
    QString name;     // "p:push"; empty when the transition names no kind
    QString dir;      // l, u, r, d, lu, ru, ld, rd; in, out; horz, vert
    QString orient;   // horz, vert (split)
    QString thruBlk;  // true, 1 (cut, fade)
    QString prst;     // p15:prstTrans's preset
};
// What the movie plays for it, `seconds` long (nothing of it for a cut).
SlideTransition OoxmlTransition(const OoxmlTransitionKind& kind, double seconds);

// One OpenDocument slide's transition: the SMIL type and its variants, from
// the page's own transition filter or its style, or else the style's
// transition-style of ODF 1.0 and 1.1; empty when not given.
struct OdfTransitionKind {
    QString type;       // smil:type: "pushWipe"
    QString subtype;    // smil:subtype: "fromLeft"
    QString direction;  // smil:direction: "forward", "reverse"
    QString fadeColor;  // smil:fadeColor: "#000000"
    QString style;      // presentation:transition-style, when there is no type: "fade-from-left"
};
SlideTransition OdfTransition(const OdfTransitionKind& kind, double seconds);

// A binary PowerPoint slide's transition from its slide show information:
// the effect, its variant and its speed byte (0 slow, 1 medium, 2 fast).
SlideTransition PptTransition(uint8_t effectType, uint8_t effectDirection, uint8_t speed);

}  // namespace orvellis
