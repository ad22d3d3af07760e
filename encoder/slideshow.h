// Turns JPEG images into an SWF slideshow: one slide per image, in order.
#pragma once

#include <string>
#include <vector>

#include "links.h"
#include "transitions.h"

namespace swfenc {

// Largest bitmap players show: Flash Player 10's limits.
constexpr int kMaxStageSide = 8191;
constexpr long kMaxStagePixels = 16777215;

struct EncodeOptions {
    double slidesPerSecond = 0;
    // Each slide's own time in seconds, one per image; when given, slidesPerSecond is not used.
    std::vector<double> slideSeconds;
    int quality = 0;      // 1..100 re-encodes every image at that quality; 0 keeps baseline images as they are
    int stageWidth = 0;   // 0: as wide as the widest image
    int stageHeight = 0;  // 0: as high as the highest image
    bool compressed = false;
    bool loop = false;
    // Keys and a click take the viewer to the next, previous, first or last
    // slide; each slide's first frame is labelled "slideN" (N from 1).
    bool steer = false;
    // Every slide waits for the viewer (implies steer); no time is needed.
    bool manual = false;
    // XML describing the movie, carried in a Metadata tag; empty: none.
    std::string metadata;
    // How each slide comes in, one per image (the first is not used); empty,
    // or cuts only, make the movie without transitions.
    std::vector<Transition> transitions;
    // Clickable areas of the slides, each shown with its slide (from the
    // slide's first frame, its transition included); none: the movie as
    // it is without them.
    std::vector<SlideLink> links;
};

// The depths of a slide's links, one each from here up in the order given
// (a later link over an earlier one): above the slide and the viewer's
// button, in movies with and without transitions.
constexpr uint16_t kFirstLinkDepth = 60;
// The name of a slide's link (0-based, in the order given) on the stage, for ActionScript.
std::string LinkName(size_t link);

// The label of slide (0-based) in a steered movie.
std::string SlideLabel(size_t slide);

struct EncodeResult {
    bool ok = false;
    std::string error;  // names the file and the fault
    // For a movie made all the same: what the user should know of it, one
    // line (slides whose own times it could not keep); empty when nothing.
    std::string notice = {};
};

EncodeResult EncodeSlideshow(const EncodeOptions& options, const std::vector<std::string>& images,
                             const std::string& outputPath);

struct FittedSize {
    int width;
    int height;
};
// The size an image takes on a stage of at most boxWidth x boxHeight (and the
// players' pixel limit), aspect kept, never enlarged.
FittedSize FitImage(int width, int height, int boxWidth, int boxHeight);

}  // namespace swfenc
