#include "conversion/command_line.h"

#include "conversion/paths.h"
#include "conversion/slide_transition.h"
#include "filelist/file_list.h"
#include "platform/error.h"
#include "platform/filesystem.h"

#include <algorithm>
#include <iterator>

namespace orvellis {

QString OutputStem(const QString& sourcePath) {
    const qsizetype dot = ExtensionDot(sourcePath);
    return dot < 0 ? sourcePath + '.' : sourcePath.left(dot + 1);
}

QString MovieNames::Claim(const QString& wanted) {
    QString path = wanted;
    qsizetype dot = ExtensionDot(wanted);
    if (dot < 0) dot = wanted.size();
    for (int k = 2; taken_.contains(path); ++k)
        path = wanted.left(dot) + QStringLiteral(" (%1)").arg(k) + wanted.mid(dot);
    taken_.insert(path);
    return path;
}

namespace {
// The longest name a Linux file system holds, in bytes.
constexpr qsizetype kLongestFileName = 255;
}  // namespace

RunPresentations::RunPresentations(const QStringList& sources) {
    for (const QString& source : sources) {
        if (const auto identity = IdentityOf(source)) byIdentity_.insert(*identity, source);
    }
}

QString RunPresentations::ReplacedBy(const QString& moviePath) const {
    const auto identity = IdentityOf(moviePath);
    return identity ? byIdentity_.value(*identity) : QString();
}

QString MoviePathProblem(const QString& moviePath, const RunPresentations& presentations) {
    const QString replaced = presentations.ReplacedBy(moviePath);
    if (!replaced.isEmpty()) return QStringLiteral("the movie would replace the presentation %1").arg(replaced);
    // The encoder writes beside the movie under a name a few bytes longer
    // and renames it; it shortens that name itself where it must, but the
    // movie's own name has to fit.
    const qsizetype nameBytes = NativeFromPath(FileNameOfPath(moviePath)).size();
    if (nameBytes > kLongestFileName) {
        return QStringLiteral("the movie's name \"%1\" is %2 bytes long, longer than a folder allows (%3)")
            .arg(FileNameOfPath(moviePath))
            .arg(nameBytes)
            .arg(kLongestFileName);
    }
    return {};
}

QString MoviePath(const QString& sourcePath, SaveMode mode, const QString& outputFolder) {
    const QString stem = OutputStem(sourcePath);
    const QString name = FileNameOfPath(stem + "swf");
    switch (mode) {
        case SaveMode::ToFolder:
            return CollapsePathSlashes(outputFolder + '/' + name);
        case SaveMode::BesideSource:
            return CollapsePathSlashes(FolderOfPath(sourcePath) + '/' + name);
        case SaveMode::BareStem:
            break;
    }
    return stem;
}

QString EncoderTransition(const SlideTransition& transition) {
    constexpr double kLongestTransition = 60;
    // The encoder's names, in the order of TransitionKind and of
    // TransitionDirection.
    static constexpr const char* kKinds[] = {"cut",   "fade",    "fadeblack", "push",     "wipe",
                                             "cover", "uncover", "split",     "crossfade"};
    static constexpr const char* kWays[] = {"", "left", "right", "up", "down", "hin", "hout", "vin", "vout"};
    static_assert(std::size(kKinds) == static_cast<size_t>(TransitionKind::CrossFade) + 1);
    static_assert(std::size(kWays) == static_cast<size_t>(TransitionDirection::VerticalOut) + 1);
    const double seconds = std::clamp(transition.seconds, 0.0, kLongestTransition);
    if (transition.kind == TransitionKind::Cut || seconds <= 0) return QStringLiteral("cut");
    QString entry = QString::fromLatin1(kKinds[static_cast<size_t>(transition.kind)]);
    if (transition.direction != TransitionDirection::None)
        entry += u'-' + QString::fromLatin1(kWays[static_cast<size_t>(transition.direction)]);
    return entry + u'/' + QString::number(seconds, 'g', 6);
}

EncoderCommand BuildEncoderCommand(const QString& programFolder, const SlideTiming& timing,
                                   const QStringList& imagePaths, const QString& moviePath, const QString& record,
                                   const QString& linksFile) {
    EncoderCommand command;
    command.program = programFolder + "/jpeg2swf";
    if (timing.manual) {
        command.arguments << "--manual";
    } else if (!timing.slideSeconds.isEmpty()) {
        command.arguments << "--steer"
                          << "--durations" << timing.slideSeconds.join(',');
    } else {
        command.arguments << "-r" << timing.rate << "--steer";
    }
    if (!timing.transitions.isEmpty()) command.arguments << "--transitions" << timing.transitions.join(',');
    if (!linksFile.isEmpty()) command.arguments << "--links" << linksFile;
    const QString options = command.arguments.join(' ');
    QString images;
    for (const QString& image : imagePaths) {
        images += '"' + image + "\" ";
        command.arguments << image;
    }
    command.arguments << "-o" << moviePath;
    command.text = '"' + command.program + "\" " + options + ' ' + images + " -o \"" + moviePath + '"';
    if (!record.isEmpty()) {
        command.arguments << "--metadata" << record;
        command.text += " --metadata '" + record + '\'';
    }
    return command;
}

}  // namespace orvellis
