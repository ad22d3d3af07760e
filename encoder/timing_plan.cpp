#include "timing_plan.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>

namespace swfenc {

uint32_t TimingPlan::FirstFrameOfSlide(uint32_t slide) const {
    if (!slideStarts.empty()) return slideStarts[slide];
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
                                     double tolerance = kDurationTolerance) {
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

TimingPlan MakePlan(const Candidate& candidate, uint32_t slides) {
    TimingPlan plan;
    plan.frameRate88 = static_cast<uint16_t>(candidate.rate88);
    plan.frameCount = candidate.frames;
    plan.slideCount = slides;
    return plan;
}

}  // namespace

TimingResult PlanTiming(uint32_t slides, double slidesPerSecond) {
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

namespace {

// The frames every slide gets at rate88 (each time rounded to whole frames,
// at least one), or 0 if a slide would then miss its time by more than
// tolerance or the movie would need more than kMaxFrames frames.
uint32_t FramesAtRate(const std::vector<double>& seconds, uint32_t rate88, double tolerance) {
    const double fps = rate88 / 256.0;
    uint32_t total = 0;
    for (double time : seconds) {
        const double frames = std::max(1.0, std::round(time * fps));
        if (std::fabs(frames / fps / time - 1.0) > tolerance + kRoundingSlack) return 0;
        total += static_cast<uint32_t>(frames);
        if (total > kMaxFrames) return 0;
    }
    return total;
}

TimingPlan MakeSlideTimesPlan(const std::vector<double>& seconds, uint32_t rate88) {
    TimingPlan plan;
    plan.frameRate88 = static_cast<uint16_t>(rate88);
    plan.slideCount = static_cast<uint32_t>(seconds.size());
    plan.slideStarts.reserve(seconds.size() + 1);
    plan.slideStarts.push_back(0);
    const double fps = rate88 / 256.0;
    for (double time : seconds)
        plan.slideStarts.push_back(plan.slideStarts.back() +
                                   static_cast<uint32_t>(std::max(1.0, std::round(time * fps))));
    plan.frameCount = plan.slideStarts.back();
    return plan;
}

// The rate for times that no rate keeps all within tolerance (see
// PlanSlideTimes): the fewest slides outside it, then the smallest worst
// miss, then the fastest. Nothing only when even the slowest rate needs more
// than kMaxFrames frames.
std::optional<uint32_t> RateMissingFewest(const std::vector<double>& seconds, double total) {
    // Each time once, with how many slides have it, shortest first: the short
    // ones are those most often missed, so a rate worse than the best so far
    // is seen to be so early.
    std::map<double, uint32_t> counts;
    for (double time : seconds) ++counts[time];
    // Every slide gets at least its exact frames less half a frame: past this
    // rate the movie needs more than kMaxFrames frames.
    const uint32_t ceiling = static_cast<uint32_t>(
        std::min(static_cast<double>(kMaxRate88),
                 std::floor(256.0 * (kMaxFrames + 0.5 * static_cast<double>(seconds.size())) / total) + 1));
    struct Choice {
        uint32_t rate88;
        uint32_t missed;
        double worst;
    };
    std::optional<Choice> best;
    for (uint32_t rate88 = ceiling; rate88 >= 1; --rate88) {
        const double fps = rate88 / 256.0;
        uint64_t frames = 0;
        uint32_t missed = 0;
        double worst = 0;
        bool better = true;
        for (const auto& [time, count] : counts) {
            const double slideFrames = std::max(1.0, std::round(time * fps));
            frames += static_cast<uint64_t>(slideFrames) * count;
            const double miss = std::fabs(slideFrames / fps / time - 1.0);
            if (miss > kDurationTolerance + kRoundingSlack) {
                missed += count;
                worst = std::max(worst, miss);
            }
            if (frames > kMaxFrames ||
                (best && (missed > best->missed || (missed == best->missed && missed > 0 && worst >= best->worst)))) {
                better = false;
                break;
            }
        }
        if (!better) continue;
        best = Choice{rate88, missed, worst};
        if (missed == 0) break;  // nothing slower can do better
    }
    if (!best) return std::nullopt;
    return best->rate88;
}

}  // namespace

TimingResult PlanSlideTimes(const std::vector<double>& seconds) {
    TimingResult result;
    if (seconds.empty()) {
        result.error = "no images";
        return result;
    }
    if (seconds.size() > kMaxFrames) {
        result.error = "too many images: a movie holds at most " + std::to_string(kMaxFrames) + " frames";
        return result;
    }
    double total = 0;
    for (size_t slide = 0; slide < seconds.size(); ++slide) {
        const double time = seconds[slide];
        if (!(time >= kShortestSlide && time <= kLongestSlide)) {
            char text[64];
            std::snprintf(text, sizeof text, "%g", time);
            result.error = "slide " + std::to_string(slide + 1) + " would last " + text +
                           " seconds; a slide lasts from 0.01 to 600 seconds";
            return result;
        }
        total += time;
    }
    // Past this rate the movie needs more than kMaxFrames frames however the times round.
    const uint32_t ceiling = static_cast<uint32_t>(std::min(
        static_cast<double>(kMaxRate88), std::floor(256.0 * kMaxFrames * (1 + kDurationTolerance) / total) + 1));
    auto found = [&](uint32_t rate88) {
        result.ok = true;
        result.plan = MakeSlideTimesPlan(seconds, rate88);
        return result;
    };
    for (double tolerance : {kCloseTolerance, kDurationTolerance}) {
        for (uint32_t rate88 = kBriskFrameRate88; rate88 <= ceiling; ++rate88)
            if (FramesAtRate(seconds, rate88, tolerance)) return found(rate88);
    }
    // Only a slower rate fits: the fastest that does, for the shortest blank start.
    for (uint32_t rate88 = std::min(kBriskFrameRate88 - 1, ceiling); rate88 >= 1; --rate88)
        if (FramesAtRate(seconds, rate88, kDurationTolerance)) return found(rate88);
    // No rate keeps them all: the movie is made with the fewest slides missing
    // their time, and those slides are told.
    const auto rate88 = RateMissingFewest(seconds, total);
    if (!rate88) {
        result.error = "the slides' times cannot be timed together: the movie would need more than " +
                       std::to_string(kMaxFrames) + " frames even at 1/256 fps";
        return result;
    }
    found(*rate88);
    const double fps = result.plan.FramesPerSecond();
    for (uint32_t slide = 0; slide < result.plan.slideCount; ++slide) {
        const double given = (result.plan.slideStarts[slide + 1] - result.plan.slideStarts[slide]) / fps;
        if (std::fabs(given / seconds[slide] - 1.0) > kDurationTolerance + kRoundingSlack)
            result.missed.push_back({slide, seconds[slide], given});
    }
    return result;
}

namespace {

std::string SecondsText(const char* format, double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, format, seconds);
    return text;
}

}  // namespace

std::string MissedSlidesText(const std::vector<MissedSlide>& missed) {
    if (missed.empty()) return {};
    // Slides that asked the same time and were given the same are named
    // together ("slides 1, 4 last 0.0125 s, not 0.01 s"); a long list is cut
    // short, to keep it one line.
    constexpr size_t kMostGroups = 4, kMostSlides = 8;
    struct Group {
        std::string given, asked;
        std::vector<uint32_t> slides;
    };
    std::vector<Group> groups;
    for (const MissedSlide& slide : missed) {
        const std::string given = SecondsText("%.4g", slide.given), asked = SecondsText("%g", slide.asked);
        auto group = std::find_if(groups.begin(), groups.end(),
                                  [&](const Group& g) { return g.given == given && g.asked == asked; });
        if (group == groups.end()) group = groups.insert(groups.end(), Group{given, asked, {}});
        group->slides.push_back(slide.slide);
    }
    std::string text =
        "no frame rate keeps every slide's time within 0.5 % in " + std::to_string(kMaxFrames) + " frames: ";
    size_t left = missed.size();
    for (size_t g = 0; g < groups.size() && g < kMostGroups; ++g) {
        const Group& group = groups[g];
        const bool one = group.slides.size() == 1;
        if (g > 0) text += "; ";
        text += one ? "slide " : "slides ";
        for (size_t k = 0; k < group.slides.size() && k < kMostSlides; ++k)
            text += (k ? ", " : "") + std::to_string(group.slides[k] + 1);
        if (group.slides.size() > kMostSlides)
            text += " and " + std::to_string(group.slides.size() - kMostSlides) + " more";
        text += (one ? " lasts " : " last ") + group.given + " s, not " + group.asked + " s";
        left -= group.slides.size();
    }
    if (left > 0) text += "; " + std::to_string(left) + " more slide" + (left == 1 ? "" : "s") + " miss their time";
    return text;
}

TimingPlan PlanWaitingSlides(uint32_t slideCount) {
    TimingPlan plan;
    plan.frameRate88 = static_cast<uint16_t>(kBriskFrameRate88);
    plan.frameCount = slideCount;
    plan.slideCount = slideCount;
    return plan;
}

}  // namespace swfenc

namespace swfenc {

namespace {

// A slide's nearest whole number of frame intervals at fps, at least one.
uint32_t IntervalsOf(double seconds, double fps) {
    return static_cast<uint32_t>(std::max(1.0, std::round(seconds * fps)));
}

double MissOf(double seconds, double fps) { return std::fabs(IntervalsOf(seconds, fps) / fps / seconds - 1.0); }

// Whether every slide (each time once, as a key) lasts its time within tolerance at rate88.
bool KeepsEvery(const std::map<double, uint32_t>& counts, uint32_t rate88, double tolerance) {
    const double fps = rate88 / 256.0;
    for (const auto& entry : counts)
        if (MissOf(entry.first, fps) > tolerance + kRoundingSlack) return false;
    return true;
}

// The rate for times no rate from kSmoothFrameRate88 up keeps: the fewest
// slides outside the tolerance, then the smallest worst miss, then the fastest.
uint32_t RateMissingFewestSmoothly(const std::map<double, uint32_t>& counts) {
    struct Choice {
        uint32_t rate88;
        uint32_t missed;
        double worst;
    };
    std::optional<Choice> best;
    for (uint32_t rate88 = kMaxRate88; rate88 >= kSmoothFrameRate88; --rate88) {
        const double fps = rate88 / 256.0;
        uint32_t missed = 0;
        double worst = 0;
        bool better = true;
        for (const auto& [time, count] : counts) {
            const double miss = MissOf(time, fps);
            if (miss > kDurationTolerance + kRoundingSlack) {
                missed += count;
                worst = std::max(worst, miss);
            }
            // Going down from the fastest, a rate only as good as the best so far is slower: not taken.
            if (best && (missed > best->missed || (missed == best->missed && worst >= best->worst))) {
                better = false;
                break;
            }
        }
        if (better) best = Choice{rate88, missed, worst};
    }
    return best->rate88;
}

}  // namespace

TransitionTimingResult PlanTransitionTiming(const std::vector<double>& slideSeconds,
                                            const std::vector<double>& transitionSeconds) {
    TransitionTimingResult result;
    const size_t slides = transitionSeconds.size();
    const bool waiting = slideSeconds.empty();
    if (slides == 0) {
        result.error = "no images";
        return result;
    }
    if (!waiting && slideSeconds.size() != slides) {
        result.error = std::to_string(slideSeconds.size()) + " slide times for " + std::to_string(slides) +
                       " transitions; give one of each per image";
        return result;
    }
    if (slides > kMaxFrames) {
        result.error = "too many images: a movie holds at most " + std::to_string(kMaxFrames) + " frames";
        return result;
    }
    for (size_t slide = 0; slide < slides; ++slide) {
        char text[64];
        if (!(transitionSeconds[slide] >= 0) || !std::isfinite(transitionSeconds[slide])) {
            std::snprintf(text, sizeof text, "%g", transitionSeconds[slide]);
            result.error = "transition " + std::to_string(slide + 1) + " would last " + text + " seconds";
            return result;
        }
        if (!waiting && !(slideSeconds[slide] >= kShortestSlide && slideSeconds[slide] <= kLongestHeldSlide)) {
            std::snprintf(text, sizeof text, "%g", slideSeconds[slide]);
            result.error = "slide " + std::to_string(slide + 1) + " would last " + text +
                           " seconds; a slide lasts from 0.01 to 1000000 seconds";
            return result;
        }
    }

    uint32_t rate88 = kSmoothFrameRate88;
    if (!waiting) {
        std::map<double, uint32_t> counts;
        for (double time : slideSeconds) ++counts[time];
        std::optional<uint32_t> found;
        for (uint32_t rate = kSmoothFrameRate88; rate <= kMaxRate88 && !found; ++rate)
            if (KeepsEvery(counts, rate, kDurationTolerance)) found = rate;
        if (found) {
            // Closer where that costs at most a quarter more frames.
            rate88 = *found;
            const uint32_t limit = std::min<uint32_t>(kMaxRate88, *found + *found / 4);
            for (uint32_t rate = *found; rate <= limit; ++rate) {
                if (KeepsEvery(counts, rate, kCloseTolerance)) {
                    rate88 = rate;
                    break;
                }
            }
        } else {
            rate88 = RateMissingFewestSmoothly(counts);
        }
    }

    const double fps = rate88 / 256.0;
    TransitionPlan& plan = result.plan;
    std::vector<uint32_t> intervals(slides, 0);
    uint64_t frames = 0;
    for (size_t slide = 0; slide < slides; ++slide) {
        // The first slide comes in with the movie: its transition is not played.
        uint32_t steps = slide == 0 ? 1 : IntervalsOf(transitionSeconds[slide], fps);
        if (!waiting) {
            intervals[slide] = IntervalsOf(slideSeconds[slide], fps);
            steps = std::min(steps, intervals[slide]);
        }
        plan.steps.push_back(steps);
        frames += steps;
    }
    if (frames > kMaxFrames) {
        // The most steps any transition may keep: the largest that fits.
        uint32_t low = 1, high = *std::max_element(plan.steps.begin(), plan.steps.end());
        auto fits = [&](uint32_t most) {
            uint64_t total = 0;
            for (uint32_t steps : plan.steps) total += std::min(steps, most);
            return total <= kMaxFrames;
        };
        while (low < high) {
            const uint32_t middle = low + (high - low + 1) / 2;
            if (fits(middle))
                low = middle;
            else
                high = middle - 1;
        }
        for (uint32_t& steps : plan.steps) steps = std::min(steps, low);
        result.shortenedTo = low / fps;
    }
    plan.timeline.frameRate88 = static_cast<uint16_t>(rate88);
    plan.timeline.slideCount = static_cast<uint32_t>(slides);
    plan.timeline.slideStarts.push_back(0);
    for (size_t slide = 0; slide < slides; ++slide) {
        plan.timeline.slideStarts.push_back(plan.timeline.slideStarts.back() + plan.steps[slide]);
        plan.holds.push_back(waiting ? 0 : intervals[slide] - (plan.steps[slide] - 1));
        if (!waiting && MissOf(slideSeconds[slide], fps) > kDurationTolerance + kRoundingSlack)
            result.missed.push_back({static_cast<uint32_t>(slide), slideSeconds[slide], intervals[slide] / fps});
    }
    plan.timeline.frameCount = plan.timeline.slideStarts.back();
    result.ok = true;
    return result;
}

std::string ShortenedTransitionsText(double shortenedTo) {
    if (!(shortenedTo > 0)) return {};
    return "transitions shortened to at most " + SecondsText("%.4g", shortenedTo) + " s to keep the movie within " +
           std::to_string(kMaxFrames) + " frames";
}

}  // namespace swfenc
