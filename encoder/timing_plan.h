// How many frames the movie has, at which frame rate, and where each slide starts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace swfenc {

constexpr uint32_t kMaxFrames = 16000;        // old players stop past this many frames
constexpr uint32_t kBriskFrameRate88 = 1024;  // 4 fps: the blank first frame lasts at most 0.25 s
constexpr double kDurationTolerance = 0.005;  // the whole movie lasts N/RATE within 0.5 %
constexpr double kCloseTolerance = 0.0005;    // what a plan is held to first, where it can be
constexpr double kShortestSlide = 0.01;       // seconds a slide of its own time may last, at least
constexpr double kLongestSlide = 600;         // and at most

struct TimingPlan {
    uint16_t frameRate88 = 0;  // frames per second as 8.8 fixed point
    uint32_t frameCount = 0;
    uint32_t slideCount = 0;
    // Where each slide starts when slides have times of their own (slideCount + 1
    // entries, the last frameCount); empty when the frames are shared out evenly.
    std::vector<uint32_t> slideStarts;
    // First frame (0-based) of slide; FirstFrameOfSlide(slideCount) == frameCount.
    uint32_t FirstFrameOfSlide(uint32_t slide) const;
    double FramesPerSecond() const { return frameRate88 / 256.0; }
    double Seconds() const { return frameCount / FramesPerSecond(); }
};

// A slide whose own time the movie could not keep within kDurationTolerance.
struct MissedSlide {
    uint32_t slide = 0;  // 0-based
    double asked = 0;    // seconds
    double given = 0;    // seconds it lasts in the movie
};

struct TimingResult {
    bool ok = false;
    TimingPlan plan;
    std::string error;
    // Slides with times of their own that the plan could not keep, in slide
    // order; empty when every slide keeps its time.
    std::vector<MissedSlide> missed;
};

// Chooses the frame rate and the frames per slide for slideCount slides at
// slidesPerSecond. In order of importance:
//  1. the movie lasts slideCount / slidesPerSecond within kDurationTolerance,
//     every slide gets a frame, no more than kMaxFrames frames;
//  2. at least 4 fps when any plan allows it (the first frame interval is
//     blank in players, so it must be short); then, where equal slides at
//     4 fps or more can last their time within kCloseTolerance, the fewest
//     frames that do (a 60 s slide is 240 frames at 4 fps, not 239 frames
//     0.42 % short); else every slide the same number of frames if possible
//     (so every slide, not only the whole movie, lasts its time); then the
//     fewest frames;
//  3. when the frame ceiling forces a slower rate: as many frames as it allows,
//     every slide the same number of frames if possible.
TimingResult PlanTiming(uint32_t slideCount, double slidesPerSecond);

// Chooses the frame rate and every slide's frames when each slide has a time
// of its own (kShortestSlide..kLongestSlide seconds). Every slide, not only the
// movie, lasts its time within kDurationTolerance; then, as above, at least
// 4 fps where any rate allows it, kCloseTolerance where a rate of 4 fps or more
// reaches it, and the lowest such rate (the fewest frames).
//
// Where no rate keeps every slide within kDurationTolerance in kMaxFrames
// frames (a 0.01 s slide needs 100 fps, twenty 10 s slides at 100 fps need
// 20,000 frames), the movie is made all the same: every slide gets its nearest
// whole number of frames at the rate, at least one; the rate is the one that
// leaves the fewest slides outside the tolerance, then of those the one whose
// worst slide misses least (relatively), then the fastest. A slide too short
// for one frame so lasts one frame of the fastest rate that keeps the others,
// the shortest time that movie can keep. Such slides are in `missed`.
TimingResult PlanSlideTimes(const std::vector<double>& seconds);

// One line naming the missed slides and what they last instead, for the user.
std::string MissedSlidesText(const std::vector<MissedSlide>& missed);

// A movie whose slides wait for the viewer: one frame each, at 4 fps so that
// the first slide appears at once.
TimingPlan PlanWaitingSlides(uint32_t slideCount);

// --- Movies with transitions ----------------------------------------------

// Transitions play at this frame rate or faster, so that they move smoothly.
constexpr uint32_t kSmoothFrameRate88 = 24 * 256;
// What a held slide may last at most (the frames it holds are counted, not stored).
constexpr double kLongestHeldSlide = 1e6;

// A movie with transitions keeps a slide on the stage without frames of its
// own: each slide is its transition's frames, the last of which shows the
// slide alone. That frame stops the movie and sets how many frame intervals
// it is to stay; a sprite running beside counts them down and plays the
// movie on. So the frames do not grow with the slides' times, and a deck of
// hours plays at a frame rate smooth enough for its transitions.
struct TransitionPlan {
    // The movie's own frames: rate, count, each slide's first frame.
    TimingPlan timeline;
    // Per slide: its frames, from its first to the one that shows it alone
    // (1: a cut). A slide's transition takes that many frame intervals.
    std::vector<uint32_t> steps;
    // Per slide: the frame intervals its last frame stays; 0 when it waits
    // for the viewer. The slide lasts steps - 1 + holds intervals.
    std::vector<uint32_t> holds;
    uint32_t SlideIntervals(uint32_t slide) const { return steps[slide] - 1 + holds[slide]; }
    double SlideSeconds(uint32_t slide) const { return SlideIntervals(slide) / timeline.FramesPerSecond(); }
};

struct TransitionTimingResult {
    bool ok = false;
    TransitionPlan plan;
    std::string error;
    // Slides whose times no rate of 24 fps or more keeps within
    // kDurationTolerance, in slide order (see PlanTransitionTiming).
    std::vector<MissedSlide> missed;
    // More than 0 when the transitions had to be shortened to keep the movie
    // within kMaxFrames frames: the seconds the longest now lasts.
    double shortenedTo = 0;
};

// Chooses the frame rate and each slide's frames for a movie with
// transitions. slideSeconds holds each slide's time (its transition
// included), or nothing when every slide waits for the viewer;
// transitionSeconds each slide's transition (0: a cut; the first slide's is
// not used, as that slide comes in with the movie).
//
// The rate: the lowest 8.8 rate from kSmoothFrameRate88 up at which every
// slide lasts its time within kDurationTolerance (its nearest whole number of
// frame intervals, at least one); where a rate at most a quarter faster keeps
// them all within kCloseTolerance, the lowest such rate instead. Where no rate
// keeps them all, the one that leaves the fewest slides outside, then whose
// worst slide misses least, then the fastest; those slides are in `missed`.
// Slides that wait play at kSmoothFrameRate88.
//
// A transition takes its seconds' nearest whole number of frame intervals,
// at most the slide's own; where the transitions together would need more
// than kMaxFrames frames, the longest are shortened until they fit.
TransitionTimingResult PlanTransitionTiming(const std::vector<double>& slideSeconds,
                                            const std::vector<double>& transitionSeconds);

// One line telling that the transitions were shortened, for the user; empty when they were not.
std::string ShortenedTransitionsText(double shortenedTo);

}  // namespace swfenc
