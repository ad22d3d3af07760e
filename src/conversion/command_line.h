#pragma once

#include <QString>
#include <QStringList>

#include "common/settings_catalogue.h"

namespace orvellis {

// The encoder's slide rate for a delay text: 1 / delay, rounded to two
// decimals with ties to even, written without exponent or trailing zeros
// ("0.2", "0.33", "0.12", "1", "2"). The text is read with a decimal point
// whatever the user's locale, so a settings file moves between machines.
// Throws PlatformError: 13 when the text is not a number, 11 for zero.
QString RateText(const QString& delayText);

// The source path cut after its last "." (extension dropped, dot kept);
// "" when the path holds no ".".
QString OutputStem(const QString& sourcePath);

// The movie's path: into `outputFolder` when saving to one folder, beside
// the source when saving there, and the bare stem when neither is chosen.
QString MoviePath(const QString& sourcePath, SaveMode mode, const QString& outputFolder);

// The encoder started for one entry: the program and its argument vector,
// and the same command as one line of text for display and the record.
struct EncoderCommand {
    QString program;
    QStringList arguments;
    QString text;
};
EncoderCommand BuildEncoderCommand(const QString& programFolder, const QString& rate,
                                   const QStringList& imagePaths, const QString& moviePath);

}  // namespace orvellis
