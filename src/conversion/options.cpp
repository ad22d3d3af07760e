#include "conversion/options.h"

#include <QRegularExpression>

namespace orvellis {

bool IsNumericText(const QString& text) {
    static const QRegularExpression number(
        QStringLiteral(R"(^\s*[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?\s*$)"));
    return number.match(text).hasMatch();
}

}  // namespace orvellis
