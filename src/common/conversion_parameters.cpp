#include "common/conversion_parameters.h"

#include "platform/error.h"

#include <QRegularExpression>

#include <algorithm>
#include <cfenv>
#include <charconv>
#include <cmath>

namespace orvellis {

bool SlideDelay::IsNumber(const QString& text) {
    // ASCII blanks and digits only: what is read below is exactly what
    // this accepts.
    static const QRegularExpression number(
        QStringLiteral(R"(^[ \t\r\n\f\v]*[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?[ \t\r\n\f\v]*$)"));
    return number.match(text).hasMatch();
}

QString SlideDelay::RangeText() {
    return QStringLiteral("The delay must be from %1 to %2 seconds.")
        .arg(QString::number(kShortest), QString::number(kLongest));
}

SlideDelay SlideDelay::Parse(const QString& text) {
    if (!IsNumber(text)) throw PlatformError(kErrTypeMismatch, DescriptionOf(kErrTypeMismatch));
    QByteArray digits = text.toLatin1().trimmed();
    const bool negative = digits.startsWith('-');
    if (digits.startsWith('+') || negative) digits.remove(0, 1);
    double value = 0;
    const auto [end, error] = std::from_chars(digits.constData(), digits.constData() + digits.size(), value);
    // A number written right that no double holds (1e999, 1e-999) is out
    // of range like any other, not something else than a number.
    if (error != std::errc() || end != digits.constData() + digits.size() || !std::isfinite(value))
        throw PlatformError(kErrInvalidArgument, RangeText());
    if (negative) value = -value;
    if (!(value >= kShortest && value <= kLongest)) throw PlatformError(kErrInvalidArgument, RangeText());
    return SlideDelay(value, text);
}

QString SlideDelay::RateText() const {
    const double rate = 1.0 / seconds_;
    // Two decimals, ties to the even neighbour, wherever that is the rate
    // itself (5 s -> 0.2, 0.5 s -> 2): the form the encoder has always seen.
    const int saved = std::fegetround();
    std::fesetround(FE_TONEAREST);
    const double hundredths = std::nearbyint(rate * 100.0);
    std::fesetround(saved);
    QString text;
    if (std::fabs(hundredths / 100.0 - rate) <= rate * 1e-12) {
        text = QString::number(hundredths / 100.0, 'f', 2);
    } else {
        // Otherwise seven significant digits: the rate is then within a
        // millionth of itself, and the encoder's own half per cent is all
        // the error a slide's time can have (3 s -> 0.3333333, 8 s -> 0.125).
        const int magnitude = static_cast<int>(std::floor(std::log10(rate)));
        text = QString::number(rate, 'f', std::max(0, 6 - magnitude));
    }
    while (text.contains('.') && text.endsWith('0')) text.chop(1);
    if (text.endsWith('.')) text.chop(1);
    return text;
}

std::optional<SlideWidth> SlideWidth::Parse(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return SlideWidth();
    bool ok = false;
    const int width = trimmed.toInt(&ok);
    if (!ok || (width != 0 && (width < kSmallest || width > kLargest))) return std::nullopt;
    return SlideWidth(width);
}

QString SlideWidth::RangeText() {
    return QStringLiteral("a number of pixels from %1 to %2").arg(kSmallest).arg(kLargest);
}

}  // namespace orvellis
