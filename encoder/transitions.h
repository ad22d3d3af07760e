// How one slide comes in after the one before: the kinds of transition, how
// an entry of --transitions names one, and what the two slides (and the
// shapes that cut or darken them) look like at each moment of it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace swfenc {

enum class TransitionKind { Cut, Fade, FadeBlack, Push, Wipe, Cover, Uncover, Split };

// The way the motion goes (push, wipe, cover, uncover), or how a split opens:
// Horizontal* opens along a horizontal line (the new slide grows up and down
// from the middle: Out; or comes in from the top and bottom edges: In),
// Vertical* along a vertical one.
enum class TransitionDirection { None, Left, Right, Up, Down, HorizontalIn, HorizontalOut, VerticalIn, VerticalOut };

constexpr double kDefaultTransitionSeconds = 0.7;
constexpr double kLongestTransition = 60;  // seconds an entry may ask for

struct Transition {
    TransitionKind kind = TransitionKind::Cut;
    TransitionDirection direction = TransitionDirection::None;
    double seconds = 0;  // 0 for a cut
    bool operator==(const Transition&) const = default;
    // Something to show: not a cut, and it takes time.
    bool Moves() const { return kind != TransitionKind::Cut && seconds > 0; }
};

// One entry, KIND[-DIR][/SECONDS] (push-left/0.5, fade, split-vout/1.2); error
// says what is wrong with it.
bool ParseTransition(const std::string& text, Transition& transition, std::string& error);

// The kinds and directions an entry may name, for messages and --help.
std::string TransitionKindsText();

// What the transitions ask of a movie: one entry per slide, the first not
// used (that slide comes in as the movie starts). True when any later entry moves.
bool AnyTransitionMoves(const std::vector<Transition>& transitions);

// --- What is on the stage during a transition ---------------------------

// Depths in a movie with transitions. Between transitions the slide shown
// is at kHomeDepth alone. During one, the old slide stays there and the new
// one comes above or below it; a clip layer (a stage-sized rectangle whose
// ClipDepth cuts the depths above it up to that) shapes whichever is revealed.
constexpr uint16_t kStageClipDepth = 5;    // keeps moving slides inside the stage
constexpr uint16_t kBackdropDepth = 8;     // black over the background (fade through black)
constexpr uint16_t kLowerSlideDepth = 10;  // the new slide, under the old one
constexpr uint16_t kOldClipDepth = 15;     // cuts the old slide
constexpr uint16_t kHomeDepth = 20;        // the slide shown; the old slide during a transition
constexpr uint16_t kNewClipDepth = 25;     // cuts the new slide
constexpr uint16_t kUpperSlideDepth = 30;  // the new slide, over the old one
constexpr uint16_t kSteeringDepth = 40;    // the viewer's button
constexpr uint16_t kTimerDepth = 50;       // the sprite that counts the frames a slide holds

enum class LayerRole { OldSlide, NewSlide, Clip, Backdrop };

// One depth's look in one frame. Scales are 16.16 fixed point; colour and
// alpha are multiply terms in 8.8 (256 leaves them as they are, 0 makes the
// colour black or the layer invisible).
struct Layer {
    LayerRole role = LayerRole::OldSlide;
    uint16_t depth = 0;
    int32_t x = 0, y = 0;  // twips
    int32_t scaleX = 0x10000, scaleY = 0x10000;
    int16_t colour = 256, alpha = 256;
    uint16_t clipDepth = 0;  // for a clip layer: the deepest depth it cuts
    bool operator==(const Layer&) const = default;
    // Whether the layer's placement carries a colour transform.
    bool Tinted() const { return colour != 256 || alpha != 256; }
};

struct Rect {
    int32_t x = 0, y = 0, width = 0, height = 0;  // twips
};

// Where things are: the stage, and where each slide sits on it when shown.
struct TransitionGeometry {
    int32_t stageWidth = 0, stageHeight = 0;  // twips
    Rect oldSlide, newSlide;
};

// Every layer of the transition at `progress` (0 < progress < 1 of its way),
// by depth from the lowest. Fades change linearly; motions (push, cover,
// uncover) and the clip edges (wipe, split) ease in and out.
std::vector<Layer> TransitionLayers(const Transition& transition, double progress, const TransitionGeometry& geometry);

// The ease of motions: slow at both ends, 0 -> 0, 1/2 -> 1/2, 1 -> 1.
double EaseInOut(double progress);

}  // namespace swfenc
