#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace orvellis {

// Each slide's time in a movie that keeps the presentation's own timing.
struct SlideSecondsPlan {
    // One time per slide for the encoder, in seconds; empty when every slide
    // takes the delay (no slide sets a time, or the times could not be used).
    QStringList seconds;
    // What the user should be told about it, once; empty when nothing.
    QString notice;
};

// The times of the `slideCount` slides drawn from `source`, from the times
// its shown slides set (nothing for a slide that waits for a click), or
// `problem` when they could not be read. A slide without a time of its own
// takes `delay`; a time a movie cannot keep takes the nearest one it can.
// Times that do not match the slides drawn are not guessed at: every slide
// then takes the delay.
SlideSecondsPlan PlanSlideSeconds(const QString& source, const std::optional<std::vector<std::optional<double>>>& shown,
                                  const QString& problem, double delay, int slideCount);

// A time as the encoder reads it, for times a movie keeps: decimal point, no
// exponent, no trailing zeros ("2.5", "0.75", "600").
QString SecondsText(double seconds);

}  // namespace orvellis
