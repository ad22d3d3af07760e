// The timing rule, checked over many rates and slide counts against a
// brute-force search over every 8.8 frame rate.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <optional>

#include "jpeg_fixtures.h"
#include "swf_reader.h"
#include "test_support.h"
#include "timing_plan.h"

namespace {

using swfenc::PlanTiming;
using swfenc::TimingPlan;

constexpr double kTolerance = 0.005;
constexpr uint32_t kCeiling = 16000;
constexpr double kSlack = 1e-9;  // exactly 0.5 % off counts as within

bool WithinTolerance(double frames, double rate88, double seconds, double tolerance = kTolerance) {
    return std::fabs(frames * 256.0 / rate88 / seconds - 1.0) <= tolerance + kSlack;
}

// Searches from the other side: for each 8.8 rate, the frame counts that fit,
// and for a frame count, the slowest rates that could fit it.
struct Oracle {
    uint32_t slides;
    double seconds;

    // Some 8.8 rate of at least minRate88 times these frames right.
    bool Feasible(uint32_t frames, uint32_t minRate88, double tolerance = kTolerance) const {
        const double lowest = 256.0 * frames / (seconds * (1 + tolerance));
        const double start = std::max<double>(minRate88, std::floor(lowest) - 1);
        for (double rate88 = start; rate88 <= 0xFFFF && rate88 <= start + 3; ++rate88)
            if (rate88 >= 1 && WithinTolerance(frames, rate88, seconds, tolerance)) return true;
        return false;
    }
    // The fewest frames per slide that time equal slides at 4 fps or more
    // within the close tolerance; 0 when none do.
    uint32_t CloseEqualFrames() const {
        for (uint32_t perSlide = 1; perSlide * slides <= kCeiling; ++perSlide)
            if (Feasible(perSlide * slides, swfenc::kBriskFrameRate88, swfenc::kCloseTolerance)) return perSlide;
        return 0;
    }
    // Some plan at rate88 or faster exists.
    bool AnyAtOrAbove(uint32_t minRate88) const {
        for (uint32_t rate88 = minRate88; rate88 <= 0xFFFF; ++rate88) {
            const double exact = seconds * rate88 / 256.0;
            const double low = std::max<double>(slides, std::ceil(exact * (1 - kTolerance) - 1e-9));
            const double high = std::min<double>(kCeiling, std::floor(exact * (1 + kTolerance) + 1e-9));
            for (double frames = low; frames <= high; ++frames)
                if (WithinTolerance(frames, rate88, seconds)) return true;
        }
        return false;
    }
};

std::vector<uint32_t> FramesPerSlide(const TimingPlan& plan) {
    std::vector<uint32_t> frames;
    for (uint32_t slide = 0; slide < plan.slideCount; ++slide)
        frames.push_back(plan.FirstFrameOfSlide(slide + 1) - plan.FirstFrameOfSlide(slide));
    return frames;
}

// The rule for one rate and slide count; a failed assertion ends this row only.
void CheckTimingRule(double rate, uint32_t slides) {
    const double seconds = slides / rate;
    const auto result = PlanTiming(slides, rate);
    const Oracle oracle{slides, seconds};
    if (!result.ok) {
        // Only when no plan at all exists (one frame per slide at a rate 8.8 cannot express).
        EXPECT_FALSE(oracle.AnyAtOrAbove(1)) << result.error;
        EXPECT_NE(result.error.find("cannot be timed"), std::string::npos) << result.error;
        return;
    }
    const TimingPlan& plan = result.plan;

    // The whole movie lasts N / RATE within 0.5 %, within the frame ceiling.
    EXPECT_LE(plan.frameCount, kCeiling);
    EXPECT_GE(plan.frameCount, slides);
    EXPECT_NEAR(plan.Seconds(), seconds, seconds * (kTolerance + kSlack));

    // Slides follow each other without gaps, each at least one frame, at most one frame apart.
    const auto frames = FramesPerSlide(plan);
    EXPECT_EQ(plan.FirstFrameOfSlide(0), 0u);
    EXPECT_EQ(plan.FirstFrameOfSlide(slides), plan.frameCount);
    const auto [fewest, most] = std::minmax_element(frames.begin(), frames.end());
    EXPECT_GE(*fewest, 1u);
    EXPECT_LE(*most - *fewest, 1u);
    // No drift: slide i starts within one frame of i / RATE.
    for (uint32_t slide = 0; slide <= slides; slide += std::max<uint32_t>(1, slides / 50))
        EXPECT_NEAR(plan.FirstFrameOfSlide(slide) / plan.FramesPerSecond(), slide / rate,
                    1.0 / plan.FramesPerSecond() + slide / rate * kTolerance);

    const bool equal = *fewest == *most;
    if (const uint32_t close = oracle.CloseEqualFrames()) {
        // Equal slides close to the time asked were possible: the fewest
        // frames that give them.
        EXPECT_TRUE(equal);
        EXPECT_GE(plan.frameRate88, swfenc::kBriskFrameRate88);
        EXPECT_EQ(*most, close);
        EXPECT_NEAR(plan.Seconds(), seconds, seconds * (swfenc::kCloseTolerance + kSlack));
    } else if (oracle.AnyAtOrAbove(swfenc::kBriskFrameRate88)) {
        EXPECT_GE(plan.frameRate88, swfenc::kBriskFrameRate88) << "4 fps was possible";
        if (equal) {
            for (uint32_t fewer = 1; fewer < *most; ++fewer)
                EXPECT_FALSE(oracle.Feasible(fewer * slides, swfenc::kBriskFrameRate88))
                    << fewer << " frames per slide would do";
        } else {
            for (uint32_t perSlide = 1; perSlide * slides <= kCeiling; ++perSlide)
                EXPECT_FALSE(oracle.Feasible(perSlide * slides, swfenc::kBriskFrameRate88))
                    << "equal slides of " << perSlide << " frames were possible";
            for (uint32_t fewer = slides; fewer < plan.frameCount; ++fewer)
                ASSERT_FALSE(oracle.Feasible(fewer, swfenc::kBriskFrameRate88)) << fewer << " frames would do";
        }
    } else {
        // The ceiling forces a slower rate: as many frames as it allows.
        EXPECT_LT(plan.frameRate88, swfenc::kBriskFrameRate88);
        if (equal) {
            for (uint32_t more = *most + 1; more * slides <= kCeiling; ++more)
                EXPECT_FALSE(oracle.Feasible(more * slides, 1)) << more << " frames per slide would fit";
        } else {
            for (uint32_t perSlide = 1; perSlide * slides <= kCeiling; ++perSlide)
                EXPECT_FALSE(oracle.Feasible(perSlide * slides, 1)) << "equal slides were possible";
            for (uint32_t more = plan.frameCount + 1; more <= kCeiling; ++more)
                ASSERT_FALSE(oracle.Feasible(more, 1)) << more << " frames would fit";
        }
    }
    if (equal) {
        // Then every slide, not only the whole movie, lasts 1 / RATE.
        EXPECT_NEAR(*most / plan.FramesPerSecond(), 1 / rate, (kTolerance + kSlack) / rate);
    }
}

// Every rate with every slide count, in one process: the table is checked
// in well under a second.
TEST(TimingRule, HoldsForEveryRateAndSlideCount) {
    for (const double rate : {0.01, 0.0117, 0.03, 0.1, 0.12, 0.2, 0.25, 0.33, 0.5,  0.7,   1.0,  1.5,
                              2.0,  3.0,    3.99, 4.0, 4.3,  7.0, 12.5, 24.0, 30.0, 59.94, 99.9, 100.0})
        for (const uint32_t slides : {1u, 2u, 3u, 7u, 12u, 100u, 999u, 3000u, 16000u}) {
            SCOPED_TRACE(std::to_string(slides) + " slides at " + std::to_string(rate) + " slides per second");
            CheckTimingRule(rate, slides);
        }
}

// Plans worked out by hand from the rule.
TEST(TimingPlan, MatchesHandWorkedExamples) {
    struct Case {
        uint32_t slides;
        double rate;
        uint16_t rate88;
        uint32_t frames;
    };
    const Case cases[] = {
        {3, 1.0, 1024, 12},          // 4 frames of 1/4 s per slide
        {1, 0.2, 1024, 20},          // 5 s at 4 fps
        {10, 100.0, 25600, 10},      // fast enough for one frame per slide
        {1, 0.05, 1024, 80},         // 20 s at 4 fps; 79 frames would be 1.25 % short
        {3, 1.0 / 60, 1024, 720},    // 60 s a slide at 4 fps; 239 frames would be 0.42 % short
        {1, 1.0 / 600, 1024, 2399},  // 599.75 s at 4 fps (0.04 % short), not 2388 frames 0.5 % short
        {5, 0.33, 1098, 65},         // 12 frames per slide would be 1 % short at 4 fps; 13 at 1098/256 fps
        {1000, 0.2, 819, 16000},     // the ceiling: 16 frames per slide at 3.2 fps
    };
    for (const Case& c : cases) {
        const auto result = PlanTiming(c.slides, c.rate);
        ASSERT_TRUE(result.ok) << result.error;
        EXPECT_EQ(result.plan.frameRate88, c.rate88) << c.slides << " slides at " << c.rate;
        EXPECT_EQ(result.plan.frameCount, c.frames) << c.slides << " slides at " << c.rate;
    }
}

TEST(TimingPlan, RefusesWhatCannotBeTimed) {
    struct Case {
        uint32_t slides;
        double rate;
    };
    const Case cases[] = {
        {0, 1.0},           // no slides
        {16001, 100.0},     // more slides than frames allowed
        {3, 0.0},           // no rate
        {3, -1.0},          // negative rate
        {3, std::nan("")},  // not a number
        {3, 1000.0},        // faster than 255.99 fps
        {16000, 1e-6},      // longer than 16,000 frames at 1/256 fps
    };
    for (const Case& c : cases) {
        const auto result = PlanTiming(c.slides, c.rate);
        EXPECT_FALSE(result.ok) << c.slides << " slides at " << c.rate;
        EXPECT_FALSE(result.error.empty());
    }
}

// Slides with times of their own: each slide, not only the movie, within
// 0.5 %, at 4 fps or more where any rate gives that, and no slower rate of
// 4 fps or more that would do as well.
// Frames at rate88 that time every slide within tolerance (any count, not only
// the nearest), within the ceiling.
bool AnyFramesFit(const std::vector<double>& times, uint32_t rate88, double tolerance) {
    uint32_t total = 0;
    for (double time : times) {
        const double exact = time * rate88 / 256.0;
        bool fits = false;
        for (double frames = std::max(1.0, std::floor(exact) - 1); frames <= std::ceil(exact) + 1 && !fits; ++frames)
            if (WithinTolerance(frames, rate88, time, tolerance)) {
                fits = true;
                total += static_cast<uint32_t>(frames);
            }
        if (!fits || total > kCeiling) return false;
    }
    return true;
}

// What every plan keeps: one frame range per slide, one after the other
// from the first frame to the last, within the frame ceiling.
void CheckPlanShape(const TimingPlan& plan, size_t slides) {
    ASSERT_EQ(plan.slideCount, slides);
    EXPECT_EQ(plan.FirstFrameOfSlide(0), 0u);
    EXPECT_EQ(plan.FirstFrameOfSlide(plan.slideCount), plan.frameCount);
    EXPECT_LE(plan.frameCount, kCeiling);
}

// The rule for one list of times; a failed assertion ends this row only.
void CheckSlideTimesRule(const std::vector<double>& times) {
    const auto result = swfenc::PlanSlideTimes(times);
    ASSERT_TRUE(result.ok) << result.error;
    const TimingPlan& plan = result.plan;
    CheckPlanShape(plan, times.size());
    if (::testing::Test::HasFatalFailure()) return;
    const auto frames = FramesPerSlide(plan);
    bool close = true;
    for (size_t slide = 0; slide < times.size(); ++slide) {
        SCOPED_TRACE("slide " + std::to_string(slide + 1));
        EXPECT_GE(frames[slide], 1u);
        EXPECT_TRUE(WithinTolerance(frames[slide], plan.frameRate88, times[slide]))
            << frames[slide] << " frames at " << plan.frameRate88 << "/256 fps for " << times[slide] << " s";
        close = close && WithinTolerance(frames[slide], plan.frameRate88, times[slide], swfenc::kCloseTolerance);
    }
    bool briskPossible = false;
    for (uint32_t rate88 = swfenc::kBriskFrameRate88; rate88 <= 0xFFFF && !briskPossible; ++rate88)
        briskPossible = AnyFramesFit(times, rate88, kTolerance);
    if (!briskPossible) {
        EXPECT_LT(plan.frameRate88, swfenc::kBriskFrameRate88);
        return;
    }
    EXPECT_GE(plan.frameRate88, swfenc::kBriskFrameRate88) << "4 fps or more was possible";
    // The slowest rate that reaches the tolerance the plan reached.
    for (uint32_t slower = swfenc::kBriskFrameRate88; slower < plan.frameRate88; ++slower)
        ASSERT_FALSE(AnyFramesFit(times, slower, close ? swfenc::kCloseTolerance : kTolerance))
            << slower << "/256 fps would do";
}

TEST(SlideTimesRule, HoldsForEveryListOfTimes) {
    const std::vector<double> lists[] = {{2, 5, 3.5},
                                         {0.01},
                                         {600},
                                         {1.23, 4.56, 7.89},
                                         {0.33, 0.5, 12, 30},
                                         {0.01, 0.02, 0.05},
                                         {600, 600, 600, 1},
                                         std::vector<double>(300, 5.0),
                                         {59.94, 1.001, 2.5, 0.7}};
    for (const std::vector<double>& times : lists) {
        std::string name;
        for (size_t k = 0; k < times.size() && k < 4; ++k) name += (k ? ", " : "") + std::to_string(times[k]);
        SCOPED_TRACE("times " + name + (times.size() > 4 ? ", ... (" + std::to_string(times.size()) + ")" : ""));
        CheckSlideTimesRule(times);
    }
}

TEST(SlideTimes, WorkedOutByHand) {
    // Whole quarter seconds at 4 fps.
    auto plan = swfenc::PlanSlideTimes({2, 5, 3.5});
    ASSERT_TRUE(plan.ok) << plan.error;
    EXPECT_EQ(plan.plan.frameRate88, 1024);
    EXPECT_EQ(FramesPerSlide(plan.plan), (std::vector<uint32_t>{8, 20, 14}));
    // 0.01 s needs about 100 fps for its one frame: the slowest rate within
    // 0.05 % is 25588/256 fps (a frame of 0.010005 s).
    plan = swfenc::PlanSlideTimes({0.01});
    ASSERT_TRUE(plan.ok) << plan.error;
    EXPECT_EQ(plan.plan.frameRate88, 25588);
    EXPECT_EQ(plan.plan.frameCount, 1u);
}

TEST(SlideTimes, RefusesWhatCannotBeTimed) {
    const std::vector<double> cases[] = {
        {},                               // no slides
        {2, 0.009},                       // shorter than 0.01 s
        {600.5},                          // longer than 600 s
        {1, std::nan("")},                // not a number
        std::vector<double>(16001, 1.0),  // more slides than frames allowed
    };
    for (const auto& times : cases) {
        const auto result = swfenc::PlanSlideTimes(times);
        EXPECT_FALSE(result.ok) << times.size() << " slides";
        EXPECT_FALSE(result.error.empty());
    }
}

// --- Times no frame rate keeps together ----------------------------------

// A plan's verdict at one rate: every slide its nearest whole number of
// frames, at least one.
struct AtRate {
    uint64_t frames = 0;
    uint32_t missed = 0;  // slides more than 0.5 % off
    double worst = 0;     // the largest relative miss
};

AtRate PlanAtRate(const std::map<double, uint32_t>& counts, uint32_t rate88) {
    AtRate at;
    const double fps = rate88 / 256.0;
    for (const auto& [time, count] : counts) {
        const double frames = std::max(1.0, std::round(time * fps));
        at.frames += static_cast<uint64_t>(frames) * count;
        if (at.frames > kCeiling) return at;  // no plan at this rate
        const double miss = std::fabs(frames / fps / time - 1.0);
        if (miss > kTolerance + kSlack) {
            at.missed += count;
            at.worst = std::max(at.worst, miss);
        }
    }
    return at;
}

// Whether some rate keeps every slide within 0.5 % in 16,000 frames.
bool SomeRateKeepsAll(const std::map<double, uint32_t>& counts) {
    for (uint32_t rate88 = 1; rate88 <= 0xFFFF; ++rate88) {
        const AtRate at = PlanAtRate(counts, rate88);
        if (at.missed == 0 && at.frames <= kCeiling) return true;
    }
    return false;
}

// The rule where no rate keeps every slide: each slide its nearest frames at
// the rate; the rate that misses the fewest slides, then misses least, then
// the fastest; the missed slides listed with what they got. Checked against
// every 8.8 rate.
void CheckMissedRule(const std::vector<double>& times, const std::map<double, uint32_t>& counts) {
    const auto result = swfenc::PlanSlideTimes(times);
    ASSERT_TRUE(result.ok) << result.error;
    const TimingPlan& plan = result.plan;
    CheckPlanShape(plan, times.size());
    if (::testing::Test::HasFatalFailure()) return;
    const auto frames = FramesPerSlide(plan);
    const double fps = plan.FramesPerSecond();
    std::vector<swfenc::MissedSlide> missed;
    for (uint32_t slide = 0; slide < plan.slideCount; ++slide) {
        ASSERT_EQ(frames[slide], std::max(1.0, std::round(times[slide] * fps))) << "slide " << slide + 1;
        if (!WithinTolerance(frames[slide], plan.frameRate88, times[slide]))
            missed.push_back({slide, times[slide], frames[slide] / fps});
    }
    ASSERT_EQ(result.missed.size(), missed.size());
    ASSERT_FALSE(missed.empty()) << "no rate keeps every slide, so some slide misses";
    for (size_t k = 0; k < missed.size(); ++k) {
        EXPECT_EQ(result.missed[k].slide, missed[k].slide);
        EXPECT_EQ(result.missed[k].asked, missed[k].asked);
        EXPECT_DOUBLE_EQ(result.missed[k].given, missed[k].given);
    }
    const AtRate chosen = PlanAtRate(counts, plan.frameRate88);
    for (uint32_t rate88 = 1; rate88 <= 0xFFFF; ++rate88) {
        const AtRate at = PlanAtRate(counts, rate88);
        if (at.frames > kCeiling || rate88 == plan.frameRate88) continue;
        ASSERT_GE(at.missed, chosen.missed) << rate88 << "/256 fps misses fewer slides";
        if (at.missed > chosen.missed) continue;
        ASSERT_GE(at.worst, chosen.worst) << rate88 << "/256 fps misses by less";
        if (at.worst == chosen.worst) {
            ASSERT_LT(rate88, plan.frameRate88) << rate88 << "/256 fps is as good and faster";
        }
    }
}

std::vector<double> Times(std::initializer_list<std::pair<uint32_t, double>> runs) {
    std::vector<double> times;
    for (const auto& [count, seconds] : runs) times.insert(times.end(), count, seconds);
    return times;
}

// Every mix of times makes a movie: as before where one rate keeps every
// slide within 0.5 %, and by the rule above where none does.
TEST(SlideTimesRule, EveryMixOfTimesMakesAMovie) {
    // 1000 slides of times spread over the whole range, from a fixed seed.
    std::vector<double> spread;
    uint32_t seed = 12345;
    for (int slide = 0; slide < 1000; ++slide) {
        seed = seed * 1103515245u + 12345u;
        spread.push_back(std::max(0.01, std::round((seed >> 8) % 60000 + 1) / 100.0));
    }
    const struct {
        const char* what;
        std::vector<double> times;
        bool keepsAll;  // some rate keeps every slide within 0.5 %
    } cases[] = {
        {"a 0.01 s slide among twenty of 10 s", Times({{1, 0.01}, {20, 10}}), false},
        {"0.01 s and 600 s", {0.01, 600}, false},
        {"0.01 s last, after 600 s", {600, 0.01}, false},
        {"one slide of 0.01 s", {0.01}, true},
        {"one slide of 600 s", {600}, true},
        {"300 slides of 60 s", Times({{300, 60}}), true},
        {"1000 slides of 600 s", Times({{1000, 600}}), true},
        {"1000 slides of 600 s and one of 0.01 s", Times({{1000, 600}, {1, 0.01}}), false},
        {"a slide of 100 s among 999 of 600 s", Times({{999, 600}, {1, 100}}), false},
        {"short slides among 600 s ones", {0.01, 0.02, 0.05, 600, 600, 0.013}, false},
        {"two short slides no rate keeps together", {0.013, 0.017}, false},
        {"100 slides of 0.01 s and 100 of 60 s", Times({{100, 0.01}, {100, 60}}), false},
        {"4000 slides of 600 s", Times({{4000, 600}}), false},
        {"1000 slides of times spread from 0.01 to 600 s", spread, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::map<double, uint32_t> counts;
        for (double time : c.times) ++counts[time];
        ASSERT_EQ(SomeRateKeepsAll(counts), c.keepsAll);
        if (c.keepsAll) {
            CheckSlideTimesRule(c.times);
            EXPECT_TRUE(swfenc::PlanSlideTimes(c.times).missed.empty());
        } else {
            CheckMissedRule(c.times, counts);
        }
    }
}

TEST(SlideTimes, AShortSlideTakesOneFrameOfTheFastestRateTheOthersAllow) {
    // Twenty 10 s slides fit 16,000 frames up to 20467/256 fps (799 frames
    // each; one more 8.8 step and they round to 800, 16,001 frames with the
    // short slide's one): the 0.01 s slide lasts one frame of that, 0.01251 s.
    const auto result = swfenc::PlanSlideTimes(Times({{1, 0.01}, {20, 10}}));
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.plan.frameRate88, 20467);
    std::vector<uint32_t> frames(21, 799);
    frames[0] = 1;
    EXPECT_EQ(FramesPerSlide(result.plan), frames);
    ASSERT_EQ(result.missed.size(), 1u);
    EXPECT_EQ(result.missed[0].slide, 0u);
    EXPECT_DOUBLE_EQ(result.missed[0].given, 256.0 / 20467);
    EXPECT_EQ(swfenc::MissedSlidesText(result.missed),
              "no frame rate keeps every slide's time within 0.5 % in 16000 frames: slide 1 lasts 0.01251 s, "
              "not 0.01 s");
    // Beside 600 s: 15,998 frames at 6826/256 fps, the short slide 0.0375 s.
    const auto longer = swfenc::PlanSlideTimes({0.01, 600});
    ASSERT_TRUE(longer.ok) << longer.error;
    EXPECT_EQ(longer.plan.frameRate88, 6826);
    EXPECT_EQ(FramesPerSlide(longer.plan), (std::vector<uint32_t>{1, 15998}));
    EXPECT_EQ(
        swfenc::MissedSlidesText(longer.missed),
        "no frame rate keeps every slide's time within 0.5 % in 16000 frames: slide 1 lasts 0.0375 s, not 0.01 s");
}

TEST(SlideTimes, MissedSlidesAreNamedInOneLine) {
    using swfenc::MissedSlide;
    const std::string start = "no frame rate keeps every slide's time within 0.5 % in 16000 frames: ";
    std::vector<MissedSlide> many;
    for (uint32_t slide = 0; slide < 12; ++slide) many.push_back({slide * 2, 0.01, 0.0375});
    std::vector<MissedSlide> groups;
    for (uint32_t slide = 0; slide < 6; ++slide) groups.push_back({slide, 1.0 + slide, 1.5 + slide});
    const struct {
        std::vector<MissedSlide> missed;
        std::string text;
    } cases[] = {
        {{}, ""},
        {{{4, 100, 85.33333}}, start + "slide 5 lasts 85.33 s, not 100 s"},
        {{{0, 0.01, 0.0375}, {3, 0.02, 0.0375}, {6, 0.01, 0.0375}},
         start + "slides 1, 7 last 0.0375 s, not 0.01 s; slide 4 lasts 0.0375 s, not 0.02 s"},
        {many, start + "slides 1, 3, 5, 7, 9, 11, 13, 15 and 4 more last 0.0375 s, not 0.01 s"},
        {groups, start + "slide 1 lasts 1.5 s, not 1 s; slide 2 lasts 2.5 s, not 2 s; slide 3 lasts 3.5 s, not 3 s; "
                         "slide 4 lasts 4.5 s, not 4 s; 2 more slides miss their time"},
    };
    for (const auto& c : cases) {
        const std::string text = swfenc::MissedSlidesText(c.missed);
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(text.find('\n'), std::string::npos);
    }
}

// Through the program: a movie is made, the short slide lasts one frame of
// the rate the others allow and is named, every other slide keeps its time.
TEST(SlideTimesMovie, AShortSlideAmongLongOnesIsMadeAndNamed) {
    const struct {
        std::vector<double> times;
        double shortest;  // what the first slide lasts
        std::string named;
    } cases[] = {
        {Times({{1, 0.01}, {20, 10}}), 256.0 / 20467, "slide 1 lasts 0.01251 s, not 0.01 s"},
        {{0.01, 600}, 256.0 / 6826, "slide 1 lasts 0.0375 s, not 0.01 s"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.named);
        enctest::TempDir dir;
        const auto jpeg = enctest::MakeJpeg(enctest::JpegKind::Baseline420, 16, 16, {200, 40, 40});
        std::string durations;
        std::vector<std::string> arguments{"--steer"};
        for (size_t slide = 0; slide < c.times.size(); ++slide) {
            const std::string path = dir / ("slide" + std::to_string(slide) + ".jpg");
            enctest::WriteBytes(path, jpeg);
            arguments.push_back(path);
            char time[32];
            std::snprintf(time, sizeof time, "%g", c.times[slide]);
            durations += (slide ? "," : "") + std::string(time);
        }
        arguments.insert(arguments.end(), {"--durations", durations, "-o", dir / "movie.swf"});
        const auto run = enctest::Run(enctest::Jpeg2Swf(), arguments);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        if (run.exitCode != 0) continue;
        EXPECT_EQ(run.err,
                  "jpeg2swf: no frame rate keeps every slide's time within 0.5 % in 16000 frames: " + c.named + "\n");
        const enctest::SwfMovie movie = enctest::ReadSwf(enctest::ReadBytes(dir / "movie.swf"));
        // Each slide's first frame is labelled: from there, what each lasts.
        std::vector<int> starts;
        for (const auto& [frame, label] : movie.frameLabels) starts.push_back(frame);
        ASSERT_EQ(starts.size(), c.times.size());
        starts.push_back(static_cast<int>(movie.frameShapes.size()));
        EXPECT_LE(movie.frameShapes.size(), kCeiling);
        for (size_t slide = 0; slide < c.times.size(); ++slide) {
            const double lasts = (starts[slide + 1] - starts[slide]) / movie.FramesPerSecond();
            if (slide == 0) {
                EXPECT_EQ(starts[1] - starts[0], 1);
                EXPECT_DOUBLE_EQ(lasts, c.shortest);
            } else {
                EXPECT_NEAR(lasts, c.times[slide], c.times[slide] * (kTolerance + kSlack)) << "slide " << slide + 1;
            }
        }
    }
}

// --- Movies with transitions ---------------------------------------------

namespace transitions {

constexpr uint32_t kSmooth = 24 * 256;  // 24 fps

// A slide's nearest whole number of frame intervals at rate88, at least one.
uint32_t Intervals(double seconds, uint32_t rate88) {
    return static_cast<uint32_t>(std::max(1.0, std::round(seconds * rate88 / 256.0)));
}

bool KeepsAll(const std::vector<double>& times, uint32_t rate88, double tolerance) {
    for (double time : times)
        if (!WithinTolerance(Intervals(time, rate88), rate88, time, tolerance)) return false;
    return true;
}

// The rule, from every 8.8 rate: the lowest from 24 fps keeping every slide
// within 0.5 %, or one at most a quarter faster keeping them within 0.05 %.
std::optional<uint32_t> ExpectedRate(const std::vector<double>& times) {
    for (uint32_t rate88 = kSmooth; rate88 <= 0xFFFF; ++rate88) {
        if (!KeepsAll(times, rate88, kTolerance)) continue;
        for (uint32_t close = rate88; close <= std::min<uint32_t>(0xFFFF, rate88 + rate88 / 4); ++close)
            if (KeepsAll(times, close, swfenc::kCloseTolerance)) return close;
        return rate88;
    }
    return std::nullopt;
}

struct Case {
    const char* what;
    std::vector<double> times;        // empty: every slide waits
    std::vector<double> transitions;  // one per slide
    bool keepsAll = true;             // some rate of 24 fps or more keeps every slide
    bool shortened = false;           // the transitions must be cut to fit 16,000 frames
};

void CheckTransitionRule(const Case& c) {
    const auto result = swfenc::PlanTransitionTiming(c.times, c.transitions);
    ASSERT_TRUE(result.ok) << result.error;
    const auto& plan = result.plan;
    const uint32_t slides = static_cast<uint32_t>(c.transitions.size());
    const bool waiting = c.times.empty();
    CheckPlanShape(plan.timeline, slides);
    ASSERT_EQ(plan.steps.size(), slides);
    ASSERT_EQ(plan.holds.size(), slides);
    // Smooth: 24 fps or more, always.
    EXPECT_GE(plan.timeline.frameRate88, kSmooth);
    const uint32_t rate88 = plan.timeline.frameRate88;
    if (waiting) {
        EXPECT_EQ(rate88, kSmooth);
    } else if (c.keepsAll) {
        EXPECT_EQ(rate88, ExpectedRate(c.times).value_or(0));
        EXPECT_TRUE(result.missed.empty());
    } else {
        EXPECT_FALSE(ExpectedRate(c.times)) << "some rate keeps every slide";
        EXPECT_FALSE(result.missed.empty());
        // The fewest slides missed, then the least worst miss, then the fastest rate.
        auto verdict = [&](uint32_t rate) {
            uint32_t missed = 0;
            double worst = 0;
            for (double time : c.times) {
                const double miss = std::fabs(Intervals(time, rate) * 256.0 / rate / time - 1.0);
                if (miss > kTolerance + kSlack) {
                    ++missed;
                    worst = std::max(worst, miss);
                }
            }
            return std::make_pair(missed, worst);
        };
        const auto chosen = verdict(rate88);
        for (uint32_t other = kSmooth; other <= 0xFFFF; ++other) {
            const auto at = verdict(other);
            ASSERT_GE(at.first, chosen.first) << other << "/256 fps misses fewer slides";
            if (at.first == chosen.first) {
                ASSERT_GE(at.second, chosen.second) << other << "/256 fps misses by less";
                if (at.second == chosen.second) {
                    ASSERT_LE(other, rate88) << other << "/256 fps is as good and faster";
                }
            }
        }
    }
    EXPECT_EQ(result.shortenedTo > 0, c.shortened);

    // The movie's own frames: each slide its steps, one after the other.
    uint32_t frames = 0, longest = 0;
    for (uint32_t slide = 0; slide < slides; ++slide) {
        SCOPED_TRACE("slide " + std::to_string(slide + 1));
        EXPECT_EQ(plan.timeline.FirstFrameOfSlide(slide), frames);
        frames += plan.steps[slide];
        longest = std::max(longest, plan.steps[slide]);
        EXPECT_GE(plan.steps[slide], 1u);
        const uint32_t asked = slide == 0 ? 1 : Intervals(c.transitions[slide], rate88);
        if (waiting) {
            EXPECT_EQ(plan.holds[slide], 0u) << "it waits for the viewer";
        } else {
            // A slide's time includes its transition; it keeps it where a rate allows.
            const uint32_t intervals = Intervals(c.times[slide], rate88);
            EXPECT_EQ(plan.SlideIntervals(slide), intervals);
            EXPECT_GE(plan.holds[slide], 1u);
            const bool missed = std::any_of(result.missed.begin(), result.missed.end(),
                                            [&](const swfenc::MissedSlide& m) { return m.slide == slide; });
            EXPECT_EQ(missed, !WithinTolerance(intervals, rate88, c.times[slide]));
            if (!c.shortened) {
                EXPECT_EQ(plan.steps[slide], std::min(asked, intervals));
            }
        }
        if (waiting && !c.shortened) {
            EXPECT_EQ(plan.steps[slide], asked);
        }
        if (c.transitions[slide] == 0 || slide == 0) {
            EXPECT_EQ(plan.steps[slide], 1u) << "a cut has no frames of its own";
        }
    }
    EXPECT_EQ(plan.timeline.frameCount, frames);
    EXPECT_LE(frames, kCeiling);
    if (c.shortened) {
        // As long as 16,000 frames allow: one step longer would not fit.
        uint32_t wider = 0;
        for (uint32_t slide = 0; slide < slides; ++slide) {
            const uint32_t asked = slide == 0 ? 1 : Intervals(c.transitions[slide], rate88);
            wider += std::min(asked, longest + 1);
        }
        EXPECT_GT(wider, kCeiling);
        EXPECT_DOUBLE_EQ(result.shortenedTo, longest / plan.timeline.FramesPerSecond());
    }
}

TEST(TransitionTimingRule, HoldsForEveryDeck) {
    auto same = [](uint32_t count, double value) { return std::vector<double>(count, value); };
    auto withFirst = [](std::vector<double> list) {
        list.at(0) = 0;
        return list;
    };
    std::vector<double> spread, spreadTransitions;
    uint32_t seed = 4242;
    for (int slide = 0; slide < 200; ++slide) {
        seed = seed * 1103515245u + 12345u;
        spread.push_back(std::max(0.5, std::round((seed >> 8) % 12000 + 1) / 100.0));
        spreadTransitions.push_back(((seed >> 4) % 30) / 10.0);
    }
    const Case cases[] = {
        {"three 1 s slides with fades", same(3, 1), {0, 0.7, 0.7}},
        {"-r 0.33 with pushes", same(12, 1 / 0.33), withFirst(same(12, 0.7))},
        {"own times, a fade longer than its slide", {2, 5, 3.5}, {0, 1, 10}},
        {"short slides want a faster rate", {0.05, 0.1, 0.05}, {0, 0.05, 0.02}},
        {"a 0.01 s slide", {1, 0.01, 1}, {0, 0.7, 0.7}},
        {"300 slides of 60 s: five hours", same(300, 60), withFirst(same(300, 0.7))},
        {"1000 slides of 600 s", same(1000, 600), withFirst(same(1000, 0.5))},
        {"one slide held for a day", {86400}, {0.7}},
        {"times spread over two minutes", spread, withFirst(spreadTransitions)},
        {"two short slides no rate keeps together", {0.013, 0.017}, {0, 0.01}, false},
        {"waiting slides", {}, {0, 1, 0.5, 0, 60}},
        {"1000 waiting slides of 60 s transitions", {}, withFirst(same(1000, 60)), true, true},
        {"600 timed slides of 60 s with 60 s transitions", same(600, 60), withFirst(same(600, 60)), true, true},
        {"16000 cut slides", same(16000, 1), same(16000, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CheckTransitionRule(c);
    }
}

// Plans worked out by hand.
TEST(TransitionTiming, MatchesHandWorkedExamples) {
    struct Example {
        std::vector<double> times, transitions;
        uint32_t rate88;
        std::vector<uint32_t> steps, holds;
    };
    const Example examples[] = {
        // 24 intervals a second; a 0.7 s transition is 16.8, so 17 of them.
        {{1, 1, 1}, {0, 0.7, 0.7}, 6144, {1, 17, 17}, {24, 8, 8}},
        // A fade longer than its slide takes the whole slide: its last frame stays one interval.
        {{2, 5, 3.5}, {0, 1, 10}, 6144, {1, 24, 84}, {48, 97, 1}},
        // 0.05 s is 1.2 intervals at 24 fps: about 40 fps makes it 2, and
        // 10235/256 fps is the first within 0.05 % (10190/256 within 0.5 %).
        {{0.05, 0.1}, {0, 0.05}, 10235, {1, 2}, {2, 3}},
        // Waiting slides hold no count.
        {{}, {0.7, 1, 0}, 6144, {1, 24, 1}, {0, 0, 0}},
        // Five hours: 300 slides of 1440 intervals, 5084 frames in all.
        {std::vector<double>(300, 60), std::vector<double>(300, 0.7), 6144, {}, {}},
    };
    for (const Example& e : examples) {
        const auto result = swfenc::PlanTransitionTiming(e.times, e.transitions);
        ASSERT_TRUE(result.ok) << result.error;
        EXPECT_EQ(result.plan.timeline.frameRate88, e.rate88);
        if (!e.steps.empty()) {
            EXPECT_EQ(result.plan.steps, e.steps);
            EXPECT_EQ(result.plan.holds, e.holds);
        } else {
            EXPECT_EQ(result.plan.timeline.frameCount, 5084u);
            EXPECT_EQ(result.plan.holds.back(), 1440u - 16u);
            double seconds = 0;
            for (uint32_t slide = 0; slide < 300; ++slide) seconds += result.plan.SlideSeconds(slide);
            EXPECT_DOUBLE_EQ(seconds, 5 * 3600.0);
        }
    }
    // 1000 waiting slides with 60 s transitions fit 16,000 frames at 16 steps each.
    const auto shortened = swfenc::PlanTransitionTiming({}, std::vector<double>(1000, 60));
    ASSERT_TRUE(shortened.ok) << shortened.error;
    EXPECT_EQ(shortened.plan.timeline.frameCount, 1u + 999u * 16u);
    EXPECT_DOUBLE_EQ(shortened.shortenedTo, 16 / 24.0);
    EXPECT_EQ(swfenc::ShortenedTransitionsText(shortened.shortenedTo),
              "transitions shortened to at most 0.6667 s to keep the movie within 16000 frames");
    EXPECT_EQ(swfenc::ShortenedTransitionsText(0), "");
}

TEST(TransitionTiming, RefusesWhatCannotBeTimed) {
    const struct {
        std::vector<double> times, transitions;
        const char* words;
    } cases[] = {
        {{}, {}, "no images"},
        {{1, 2}, {0, 1, 1}, "2 slide times for 3"},
        {{1, 0.005}, {0, 1}, "slide 2"},
        {{1, std::nan("")}, {0, 1}, "slide 2"},
        {{1, 2e6}, {0, 1}, "slide 2"},
        {{1, 1}, {0, -1}, "transition 2"},
        {{}, std::vector<double>(16001, 0), "too many images"},
    };
    for (const auto& c : cases) {
        const auto result = swfenc::PlanTransitionTiming(c.times, c.transitions);
        EXPECT_FALSE(result.ok) << c.words;
        EXPECT_NE(result.error.find(c.words), std::string::npos) << result.error;
    }
}

}  // namespace transitions

}  // namespace
