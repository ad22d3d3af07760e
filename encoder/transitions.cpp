#include "transitions.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace swfenc {

namespace {

struct KindName {
    const char* name;
    TransitionKind kind;
};
// crossfade is another name of fade: what a presentation's other
// transitions come as.
constexpr KindName kKinds[] = {
    {"cut", TransitionKind::Cut},         {"fade", TransitionKind::Fade},   {"fadeblack", TransitionKind::FadeBlack},
    {"push", TransitionKind::Push},       {"wipe", TransitionKind::Wipe},   {"cover", TransitionKind::Cover},
    {"uncover", TransitionKind::Uncover}, {"split", TransitionKind::Split}, {"crossfade", TransitionKind::Fade},
};

struct DirectionName {
    const char* name;
    TransitionDirection direction;
};
constexpr DirectionName kMotions[] = {{"left", TransitionDirection::Left},
                                      {"right", TransitionDirection::Right},
                                      {"up", TransitionDirection::Up},
                                      {"down", TransitionDirection::Down}};
constexpr DirectionName kSplits[] = {{"hin", TransitionDirection::HorizontalIn},
                                     {"hout", TransitionDirection::HorizontalOut},
                                     {"vin", TransitionDirection::VerticalIn},
                                     {"vout", TransitionDirection::VerticalOut}};

bool Moving(TransitionKind kind) {
    return kind == TransitionKind::Push || kind == TransitionKind::Wipe || kind == TransitionKind::Cover ||
           kind == TransitionKind::Uncover;
}

template <size_t N>
std::string Names(const DirectionName (&names)[N]) {
    std::string text;
    for (const auto& entry : names) text += std::string(text.empty() ? "" : ", ") + entry.name;
    return text;
}

int16_t Multiply(double factor) { return static_cast<int16_t>(std::lround(std::clamp(factor, 0.0, 1.0) * 256)); }

int32_t Twips(double value) { return static_cast<int32_t>(std::lround(value)); }

// A 16.16 scale for a share of the stage; never 0, which would fold the layer flat.
int32_t Scale(double share) { return std::max<int32_t>(1, Twips(std::clamp(share, 0.0, 1.0) * 65536)); }

bool Covers(const Rect& outer, const Rect& inner) {
    return outer.x <= inner.x && outer.y <= inner.y && outer.x + outer.width >= inner.x + inner.width &&
           outer.y + outer.height >= inner.y + inner.height;
}

}  // namespace

bool ParseTransition(const std::string& text, Transition& transition, std::string& error) {
    if (text.empty()) {
        error = "empty; give a kind (" + TransitionKindsText() + ")";
        return false;
    }
    const size_t slash = text.find('/');
    const std::string spec = text.substr(0, slash);
    const size_t dash = spec.find('-');
    const std::string kindName = spec.substr(0, dash);
    const KindName* kind = std::find_if(std::begin(kKinds), std::end(kKinds),
                                        [&](const KindName& entry) { return kindName == entry.name; });
    if (kind == std::end(kKinds)) {
        error = "unknown kind '" + kindName + "' (" + TransitionKindsText() + ")";
        return false;
    }
    Transition parsed;
    parsed.kind = kind->kind;
    if (Moving(parsed.kind) || parsed.kind == TransitionKind::Split) {
        const bool split = parsed.kind == TransitionKind::Split;
        parsed.direction = split ? TransitionDirection::HorizontalOut : TransitionDirection::Left;
        if (dash != std::string::npos) {
            const std::string name = spec.substr(dash + 1);
            const DirectionName* begin = split ? std::begin(kSplits) : std::begin(kMotions);
            const DirectionName* end = split ? std::end(kSplits) : std::end(kMotions);
            const DirectionName* found =
                std::find_if(begin, end, [&](const DirectionName& entry) { return name == entry.name; });
            if (found == end) {
                error = "unknown direction '" + name + "' of " + kindName + " (" +
                        (split ? Names(kSplits) : Names(kMotions)) + ")";
                return false;
            }
            parsed.direction = found->direction;
        }
    } else if (dash != std::string::npos) {
        error = kindName + " takes no direction";
        return false;
    }
    parsed.seconds = kDefaultTransitionSeconds;
    if (slash != std::string::npos) {
        const std::string time = text.substr(slash + 1);
        const char* end = time.data() + time.size();
        const auto [stop, fault] = std::from_chars(time.data(), end, parsed.seconds, std::chars_format::general);
        if (fault != std::errc() || stop != end || time.empty() || !std::isfinite(parsed.seconds)) {
            error = "'" + time + "' is not a number of seconds";
            return false;
        }
        if (parsed.seconds < 0 || parsed.seconds > kLongestTransition) {
            error = "'" + time + "' is outside 0 to 60 seconds";
            return false;
        }
    }
    // A cut takes no time, and no time is a cut.
    if (parsed.kind == TransitionKind::Cut || parsed.seconds == 0) parsed = Transition{};
    transition = parsed;
    return true;
}

std::string TransitionKindsText() { return "cut, fade, fadeblack, push, wipe, cover, uncover, split, crossfade"; }

bool AnyTransitionMoves(const std::vector<Transition>& transitions) {
    return std::any_of(transitions.begin() + std::min<size_t>(1, transitions.size()), transitions.end(),
                       [](const Transition& transition) { return transition.Moves(); });
}

double EaseInOut(double progress) {
    const double p = std::clamp(progress, 0.0, 1.0);
    return p * p * (3 - 2 * p);
}

std::vector<Layer> TransitionLayers(const Transition& transition, double progress, const TransitionGeometry& geometry) {
    const double p = std::clamp(progress, 0.0, 1.0), eased = EaseInOut(p);
    const double width = geometry.stageWidth, height = geometry.stageHeight;
    auto slide = [](LayerRole role, uint16_t depth, const Rect& rect) {
        Layer layer;
        layer.role = role;
        layer.depth = depth;
        layer.x = rect.x;
        layer.y = rect.y;
        return layer;
    };
    auto clip = [](uint16_t depth, uint16_t clipDepth) {
        Layer layer;
        layer.role = LayerRole::Clip;
        layer.depth = depth;
        layer.clipDepth = clipDepth;
        return layer;
    };
    Layer old = slide(LayerRole::OldSlide, kHomeDepth, geometry.oldSlide);
    Layer upper = slide(LayerRole::NewSlide, kUpperSlideDepth, geometry.newSlide);
    Layer lower = slide(LayerRole::NewSlide, kLowerSlideDepth, geometry.newSlide);

    switch (transition.kind) {
        case TransitionKind::Cut:
            return {};
        case TransitionKind::Fade:
            // Over an old slide it covers, the new one alone fades in: half
            // way, half of each. Where it leaves some of the old slide bare,
            // the old one fades out too, so none of it is left at the end.
            upper.alpha = Multiply(p);
            if (!Covers(geometry.newSlide, geometry.oldSlide)) old.alpha = Multiply(1 - p);
            return {old, upper};
        case TransitionKind::FadeBlack: {
            // The whole stage, not only the slides, goes to black and back:
            // a black stage-sized backdrop comes over the white background.
            Layer backdrop = clip(kBackdropDepth, 0);
            backdrop.role = LayerRole::Backdrop;
            if (p <= 0.5) {
                backdrop.alpha = Multiply(2 * p);
                old.colour = Multiply(1 - 2 * p);
                upper.colour = 0;
                upper.alpha = 0;
            } else {
                backdrop.alpha = Multiply(2 - 2 * p);
                old.colour = 0;
                old.alpha = 0;
                upper.colour = Multiply(2 * p - 1);
            }
            return {backdrop, old, upper};
        }
        case TransitionKind::Push:
        case TransitionKind::Cover:
        case TransitionKind::Uncover: {
            // The way the motion goes, a stage's length.
            double dx = 0, dy = 0;
            switch (transition.direction) {
                case TransitionDirection::Right:
                    dx = width;
                    break;
                case TransitionDirection::Up:
                    dy = -height;
                    break;
                case TransitionDirection::Down:
                    dy = height;
                    break;
                default:
                    dx = -width;
                    break;
            }
            // The old slide leaves along it; the new one comes from a stage
            // back along it to its place.
            if (transition.kind != TransitionKind::Cover) {
                old.x += Twips(eased * dx);
                old.y += Twips(eased * dy);
            }
            if (transition.kind != TransitionKind::Uncover) {
                upper.x -= Twips((1 - eased) * dx);
                upper.y -= Twips((1 - eased) * dy);
            }
            // What leaves the stage is not drawn beside it in a player larger than the movie.
            const Layer stage = clip(kStageClipDepth, kUpperSlideDepth);
            if (transition.kind == TransitionKind::Uncover) return {stage, lower, old};
            return {stage, old, upper};
        }
        case TransitionKind::Wipe: {
            // A stage-sized window over the new slide, moved in from the
            // side the edge starts at.
            Layer window = clip(kNewClipDepth, kUpperSlideDepth);
            const double rest = 1 - eased;
            switch (transition.direction) {
                case TransitionDirection::Right:
                    window.x = -Twips(rest * width);
                    break;
                case TransitionDirection::Up:
                    window.y = Twips(rest * height);
                    break;
                case TransitionDirection::Down:
                    window.y = -Twips(rest * height);
                    break;
                default:
                    window.x = Twips(rest * width);
                    break;
            }
            return {old, window, upper};
        }
        case TransitionKind::Split: {
            const bool horizontal = transition.direction == TransitionDirection::HorizontalIn ||
                                    transition.direction == TransitionDirection::HorizontalOut;
            const bool out = transition.direction == TransitionDirection::HorizontalOut ||
                             transition.direction == TransitionDirection::VerticalOut;
            // Out: a band in the middle shows the new slide and grows. In: the
            // band shows what is left of the old one, over the new, and shrinks.
            const double band = out ? eased : 1 - eased;
            Layer window = clip(out ? kNewClipDepth : kOldClipDepth, out ? kUpperSlideDepth : kHomeDepth);
            if (horizontal) {
                window.scaleY = Scale(band);
                window.y = Twips((1 - band) * height / 2);
            } else {
                window.scaleX = Scale(band);
                window.x = Twips((1 - band) * width / 2);
            }
            if (out) return {old, window, upper};
            return {lower, window, old};
        }
    }
    return {};
}

}  // namespace swfenc
