#pragma once

#include "conversion/slide_transition.h"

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
    // kSlideTimes... below or SlideTimesPartTooLong's.
    QString problem;
    // The shown slides' transitions into them, one for each of `shown`, in
    // the same order; there whenever `shown` is. A slide the show enters
    // without a transition, or whose transition is not one the file's
    // format knows, has a cut or a cross-fade: a transition never costs the
    // times.
    std::optional<std::vector<SlideTransition>> transitions;
};

// The most a reading takes of one part of a presentation (an XML part of a
// zip package, inflated, or a stream of a compound file). The parts that hold
// slide lists and slide times are far smaller; a part that claims more is not
// read, nor are that file's times, rather than holding it in memory.
inline constexpr qint64 kSlideTimesLongestPart = 64 * 1024 * 1024;

// The phrases a reading gives for a file it cannot use.
inline constexpr char kSlideTimesNoFile[] = "the file cannot be opened";
inline constexpr char kSlideTimesEmptyFile[] = "the file is empty";
inline constexpr char kSlideTimesOtherFormat[] = "this format keeps no slide times";
inline constexpr char kSlideTimesDamaged[] = "the file is damaged";
inline constexpr char kSlideTimesEncrypted[] = "the presentation is encrypted";
inline constexpr char kSlideTimesUnreadable[] = "its slide list cannot be read";
// The phrase for a part over `longestPart` bytes: "a part of it is larger
// than 64 MiB".
QString SlideTimesPartTooLong(qint64 longestPart);

// Reads each slide's advance time, and the transition into it, from the
// presentation at `path` in one reading, told by
// its content, not its name: the Office Open XML presentations (.pptx,
// .ppsx, .potx, .pptm, ...), OpenDocument presentations zipped (.odp, .otp)
// or flat (.fodp), and binary PowerPoint (.ppt, .pps, .pot). The times are
// as the file has them (0 s and hours included), and so are the
// transitions' lengths: the caller keeps them in its own range. Every other
// format, and a file whose parts do not hold
// together, gives no times and the reason; nothing in the file is trusted
// (sizes, counts and links are checked before use), and no part is read past
// `longestPart` bytes. Elements are matched by their namespace, so that
// extensions that reuse a name (PowerPoint's sections list slide ids too)
// change nothing.
SlideTimesReading ReadSlideTimes(const QString& path, qint64 longestPart = kSlideTimesLongestPart);

}  // namespace orvellis
