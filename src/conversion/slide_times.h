#pragma once

#include <QString>

#include <optional>
#include <vector>

namespace orvellis {

// One slide's own time on screen in the slide show, in seconds; nothing when
// the slide waits for a click (or sets no time).
using SlideTime = std::optional<double>;

struct SlideTimesReading {
    // The shown slides' times, in show order: hidden slides are left out,
    // as the slide show's PDF leaves them out.
    std::optional<std::vector<SlideTime>> shown;
    // Why not, when `shown` is empty: a short lower-case phrase, one of the
    // kSlideTimes... below.
    QString problem;
};

// The phrases a reading gives for a file it cannot use.
inline constexpr char kSlideTimesNoFile[] = "the file cannot be opened";
inline constexpr char kSlideTimesEmptyFile[] = "the file is empty";
inline constexpr char kSlideTimesOtherFormat[] = "this format keeps no slide times";
inline constexpr char kSlideTimesDamaged[] = "the file is damaged";
inline constexpr char kSlideTimesEncrypted[] = "the presentation is encrypted";
inline constexpr char kSlideTimesUnreadable[] = "its slide list cannot be read";

// Reads each slide's advance time from the presentation at `path`, told by
// its content, not its name: the Office Open XML presentations (.pptx,
// .ppsx, .potx, .pptm, ...), OpenDocument presentations zipped (.odp, .otp)
// or flat (.fodp), and binary PowerPoint (.ppt, .pps, .pot). The times are
// as the file has them (0 s and hours included): the caller keeps them in
// its own range. Every other format, and a file whose parts do not hold
// together, gives no times and the reason; nothing in the file is trusted
// (sizes, counts and links are checked before use).
SlideTimesReading ReadSlideTimes(const QString& path);

}  // namespace orvellis
