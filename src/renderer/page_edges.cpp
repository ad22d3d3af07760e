#include "renderer/page_edges.h"

#include "platform/slide_images.h"

#include <algorithm>
#include <cmath>

namespace orvellis {
namespace {

// The frame's colour (blue, green, red), a fixed one in LibreOffice.
constexpr int kFrame[3] = {0x99, 0x95, 0x94};
// How far a channel may stray from an exact blend and still be one: the
// frame is drawn smoothed, and smoothing rounds.
constexpr double kBlendTolerance = 4.0;

// Whether `edge` is `inner` with some of the frame's colour over it: a
// point on the line from the one colour to the other.
bool IsFrameOver(const unsigned char* edge, const unsigned char* inner) {
    double along = 0;
    double length = 0;
    for (int c = 0; c < 3; ++c) {
        along += double(edge[c] - inner[c]) * (kFrame[c] - inner[c]);
        length += double(kFrame[c] - inner[c]) * (kFrame[c] - inner[c]);
    }
    const double share = length > 0 ? std::clamp(along / length, 0.0, 1.0) : 0.0;
    for (int c = 0; c < 3; ++c) {
        if (std::abs(edge[c] - (inner[c] + share * (kFrame[c] - inner[c]))) > kBlendTolerance) return false;
    }
    return true;
}

void Copy(unsigned char* to, const unsigned char* from) { std::copy(from, from + 4, to); }

}  // namespace

void RemovePageFrame(unsigned char* pixels, int width, int height, int bytesPerRow, double pageWidth,
                     double pageHeight) {
    if (width < 2 || height < 2) return;
    const auto at = [&](int x, int y) { return pixels + static_cast<long>(y) * bytesPerRow + 4L * x; };
    for (int y = 0; y < height; ++y) {
        if (IsFrameOver(at(0, y), at(1, y))) Copy(at(0, y), at(1, y));
        if (IsFrameOver(at(width - 1, y), at(width - 2, y))) Copy(at(width - 1, y), at(width - 2, y));
    }
    for (int x = 0; x < width; ++x) {
        if (IsFrameOver(at(x, 0), at(x, 1))) Copy(at(x, 0), at(x, 1));
        if (IsFrameOver(at(x, height - 1), at(x, height - 2))) Copy(at(x, height - 1), at(x, height - 2));
    }
    // A page that ends before the middle of the last pixel has its frame
    // there, over what little of the page the pixel holds and what lies
    // beyond the page.
    FillPastThePage(pixels, width, height, bytesPerRow, 4, pageWidth, pageHeight);
}

}  // namespace orvellis
