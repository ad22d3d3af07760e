#include "conversion/slide_seconds.h"

#include "common/conversion_parameters.h"

#include <algorithm>
#include <cmath>

namespace orvellis {
namespace {

QString DelayText(double delay) { return SecondsText(delay) + QStringLiteral(" s"); }

}  // namespace

QString SecondsText(double seconds) {
    // Seven significant digits are far finer than the half per cent the
    // encoder keeps, and between 0.01 and 600 never take an exponent.
    return QString::number(seconds, 'g', 7);
}

SlideSecondsPlan PlanSlideSeconds(const QString& source, const std::optional<std::vector<std::optional<double>>>& shown,
                                  const QString& problem, double delay, int slideCount) {
    SlideSecondsPlan plan;
    if (!shown) {
        plan.notice =
            QStringLiteral("The slide times of %1 cannot be read (%2): every slide shows for the delay, %3.")
                .arg(source, problem.isEmpty() ? QStringLiteral("unknown format") : problem, DelayText(delay));
        return plan;
    }
    if (static_cast<qsizetype>(shown->size()) != slideCount) {
        plan.notice = QStringLiteral(
                          "The slide times of %1 are for %2 shown slides, but %3 were drawn: every slide "
                          "shows for the delay, %4.")
                          .arg(source, QString::number(shown->size()), QString::number(slideCount), DelayText(delay));
        return plan;
    }
    if (std::none_of(shown->begin(), shown->end(), [](const auto& time) { return time.has_value(); })) return plan;
    QStringList outside;
    for (qsizetype k = 0; k < slideCount; ++k) {
        double seconds = (*shown)[static_cast<size_t>(k)].value_or(delay);
        if (std::isnan(seconds)) {
            seconds = delay;
        } else if (seconds < SlideDelay::kShortest || seconds > SlideDelay::kLongest) {
            outside << QString::number(k + 1);
            seconds = std::clamp(seconds, SlideDelay::kShortest, SlideDelay::kLongest);
        }
        plan.seconds << SecondsText(seconds);
    }
    if (!outside.isEmpty()) {
        plan.notice =
            QStringLiteral(
                "%1 sets times outside the %2 to %3 seconds a movie keeps a slide (slide%4 %5 of "
                "the movie): %6 the nearest.")
                .arg(source, QString::number(SlideDelay::kShortest), QString::number(SlideDelay::kLongest),
                     outside.size() == 1 ? QString() : QStringLiteral("s"), outside.join(QStringLiteral(", ")),
                     outside.size() == 1 ? QStringLiteral("it takes") : QStringLiteral("they take"));
    }
    return plan;
}

}  // namespace orvellis
