#pragma once

#include <QString>

namespace orvellis {

// True when the text reads as a number: optional blanks around an optional
// sign, digits with at most one decimal point, and an optional exponent.
// A decimal point is used whatever the locale, as in the delay's rate.
bool IsNumericText(const QString& text);

}  // namespace orvellis
