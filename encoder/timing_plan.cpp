#include "timing_plan.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>

namespace swfenc {

uint32_t TimingPlan::FirstFrameOfSlide(uint32_t slide) const
{
    // Rounded share of the frames: no drift, and since frameCount >= slideCount
    // every slide keeps at least one frame.
    uint64_t scaled = 2ull * slide * frameCount + slideCount;
    return static_cast<uint32_t>(scaled / (2ull * slideCount));
}

namespace {

constexpr uint32_t kMaxRate88 = 0xFFFF;
// A plan exactly 0.5 % off is within tolerance, though floating point may say 0.50000001 %.
constexpr double kRoundingSlack = 1e-9;

struct Candidate {
    uint32_t rate88;
    uint32_t frames;
    double error;  // relative duration error
};

// The 8.8 value nearest to the exact frame rate for this many frames, if the
// movie then lasts its time within tolerance.
std::optional<Candidate> BestRateFor(uint32_t frames, double seconds, uint32_t minRate88,
                                     double tolerance = kDurationTolerance)
{
    const double exact = 256.0 * frames / seconds;
    std::optional<Candidate> best;
    // The nearest values on either side, moved into the allowed range: at the
    // edge of the range a value a little off may still be within tolerance.
    for (double rounded : {std::floor(exact), std::ceil(exact)}) {
        rounded = std::clamp(rounded, static_cast<double>(minRate88), static_cast<double>(kMaxRate88));
        const double error = std::fabs(frames * 256.0 / rounded / seconds - 1.0);
        if (error <= tolerance + kRoundingSlack && (!best || error < best->error))
            best = Candidate{static_cast<uint32_t>(rounded), frames, error};
    }
    return best;
}

TimingPlan MakePlan(const Candidate& candidate, uint32_t slides)
{
    TimingPlan plan;
    plan.frameRate88 = static_cast<uint16_t>(candidate.rate88);
    plan.frameCount = candidate.frames;
    plan.slideCount = slides;
    return plan;
}

}  // namespace

TimingResult PlanTiming(uint32_t slides, double slidesPerSecond)
{
    TimingResult result;
    if (!(slidesPerSecond > 0) || !std::isfinite(slidesPerSecond)) {
        result.error = "RATE must be a positive number";
        return result;
    }
    if (slides == 0) {
        result.error = "no images";
        return result;
    }
    if (slides > kMaxFrames) {
        result.error = "too many images: a movie holds at most " + std::to_string(kMaxFrames) + " frames";
        return result;
    }
    const double seconds = slides / slidesPerSecond;
    const uint32_t maxPerSlide = kMaxFrames / slides;

    // Equal slides at 4 fps or more, close to the time asked, fewest frames first.
    for (uint32_t perSlide = 1; perSlide <= maxPerSlide; ++perSlide) {
        if (auto found = BestRateFor(perSlide * slides, seconds, kBriskFrameRate88, kCloseTolerance)) {
            result.ok = true;
            result.plan = MakePlan(*found, slides);
            return result;
        }
    }
    // Equal slides at 4 fps or more, fewest frames first.
    for (uint32_t perSlide = 1; perSlide <= maxPerSlide; ++perSlide) {
        if (auto found = BestRateFor(perSlide * slides, seconds, kBriskFrameRate88)) {
            result.ok = true;
            result.plan = MakePlan(*found, slides);
            return result;
        }
    }
    // Unequal slides (one frame apart) at 4 fps or more, fewest frames first.
    for (uint32_t frames = slides; frames <= kMaxFrames; ++frames) {
        if (auto found = BestRateFor(frames, seconds, kBriskFrameRate88)) {
            result.ok = true;
            result.plan = MakePlan(*found, slides);
            return result;
        }
    }
    // The frame ceiling forces a slower rate: as many frames as it allows,
    // equal slides if they fit within tolerance.
    std::optional<Candidate> equal;
    for (uint32_t perSlide = maxPerSlide; perSlide >= 1 && !equal; --perSlide)
        equal = BestRateFor(perSlide * slides, seconds, 1);
    std::optional<Candidate> unequal;
    for (uint32_t frames = kMaxFrames; frames >= slides && !equal && !unequal; --frames)
        unequal = BestRateFor(frames, seconds, 1);
    if (equal) {
        result.ok = true;
        result.plan = MakePlan(*equal, slides);
    } else if (unequal) {
        result.ok = true;
        result.plan = MakePlan(*unequal, slides);
    } else {
        char rate[64];
        std::snprintf(rate, sizeof rate, "%g", slidesPerSecond);
        result.error = "RATE " + std::string(rate) + " cannot be timed for " + std::to_string(slides) +
            " slides: the movie would need more than " + std::to_string(kMaxFrames) +
            " frames or a frame rate outside 1/256..255 fps";
    }
    return result;
}

}  // namespace swfenc
