#pragma once

// How the slide times tests show a transition when an expectation fails.

#include "conversion/slide_transition.h"

#include <ostream>

namespace orvellis {

inline const char* KindName(TransitionKind kind) {
    static constexpr const char* kNames[] = {"Cut",     "Fade",  "FadeThroughBlack", "Push", "Wipe", "Cover",
                                             "Uncover", "Split", "CrossFade"};
    return kNames[static_cast<int>(kind)];
}

inline const char* DirectionName(TransitionDirection direction) {
    static constexpr const char* kNames[] = {"None",         "Left",          "Right",      "Up",         "Down",
                                             "HorizontalIn", "HorizontalOut", "VerticalIn", "VerticalOut"};
    return kNames[static_cast<int>(direction)];
}

inline void PrintTo(const SlideTransition& transition, std::ostream* out) {
    *out << "{" << KindName(transition.kind) << " " << DirectionName(transition.direction) << " " << transition.seconds
         << " s \"" << transition.fileKind.toStdString() << "\"}";
}

}  // namespace orvellis
