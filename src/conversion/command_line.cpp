#include "conversion/command_line.h"

#include "conversion/paths.h"
#include "filelist/file_list.h"
#include "platform/error.h"

#include <cfenv>
#include <cmath>
#include <locale>
#include <sstream>

namespace orvellis {
namespace {

double ParseNumber(const QString& text) {
    const std::string s = text.trimmed().toStdString();
    std::istringstream in(s);
    in.imbue(std::locale::classic());
    double value = 0;
    in >> value;
    if (s.empty() || in.fail() || !in.eof() || !std::isfinite(value))
        throw PlatformError(kErrTypeMismatch, DescriptionOf(kErrTypeMismatch));
    return value;
}

}  // namespace

QString RateText(const QString& delayText) {
    const double delay = ParseNumber(delayText);
    if (delay == 0) throw PlatformError(kErrDivisionByZero, DescriptionOf(kErrDivisionByZero));
    const double rate = 1.0 / delay;
    // Ties go to the even neighbour: 1/8 = 0.125 becomes 0.12.
    const int saved = std::fegetround();
    std::fesetround(FE_TONEAREST);
    const double hundredths = std::nearbyint(rate * 100.0);
    std::fesetround(saved);
    QString text = QString::number(hundredths / 100.0, 'f', 2);
    while (text.endsWith('0')) text.chop(1);
    if (text.endsWith('.')) text.chop(1);
    if (text == "-0") text = "0";
    return text;
}

QString OutputStem(const QString& sourcePath) {
    const QStringList pieces = sourcePath.split('.');
    QString stem;
    for (qsizetype i = 0; i + 1 < pieces.size(); ++i) stem += pieces[i] + '.';
    return stem;
}

QString MoviePath(const QString& sourcePath, SaveMode mode, const QString& outputFolder) {
    const QString stem = OutputStem(sourcePath);
    const QString name = FileNameOfPath(stem + "swf");
    switch (mode) {
    case SaveMode::ToFolder: return CollapsePathSlashes(outputFolder + '/' + name);
    case SaveMode::BesideSource: return CollapsePathSlashes(FolderOfPath(sourcePath) + '/' + name);
    case SaveMode::BareStem: break;
    }
    return stem;
}

EncoderCommand BuildEncoderCommand(const QString& programFolder, const QString& rate,
                                   const QStringList& imagePaths, const QString& moviePath) {
    EncoderCommand command;
    command.program = programFolder + "/jpeg2swf";
    command.arguments << "-r" << rate;
    QString images;
    for (const QString& image : imagePaths) {
        images += '"' + image + "\" ";
        command.arguments << image;
    }
    command.arguments << "-o" << moviePath;
    command.text = '"' + command.program + "\" -r " + rate + ' ' + images + " -o \"" + moviePath + '"';
    return command;
}

}  // namespace orvellis
