#include "cli/batch_report.h"

#include "conversion/paths.h"
#include "platform/filesystem.h"

#include <QMap>

#include <algorithm>
#include <cmath>

#include <unistd.h>

namespace orvellis {

QString HumanSize(qint64 bytes) {
    if (bytes < 1024) return QString::number(bytes) + " B";
    if (bytes < 1024 * 1024) return QString::number(bytes / 1024.0, 'f', 1) + " KB";
    return QString::number(bytes / (1024.0 * 1024.0), 'f', 1) + " MB";
}

QString TimeLeftText(double seconds) {
    const qint64 s = std::max<qint64>(1, std::llround(seconds));
    QString text;
    if (s < 60)
        text = QStringLiteral("%1 s").arg(s);
    else if (s < 3600)
        text =
            s % 60 == 0 ? QStringLiteral("%1 min").arg(s / 60) : QStringLiteral("%1 min %2 s").arg(s / 60).arg(s % 60);
    else
        text = s % 3600 / 60 == 0 ? QStringLiteral("%1 h").arg(s / 3600)
                                  : QStringLiteral("%1 h %2 min").arg(s / 3600).arg(s % 3600 / 60);
    return '~' + text + QStringLiteral(" left");
}

QString LeftOutByExtensionText(const QStringList& paths, const QString& extension) {
    if (paths.isEmpty()) return {};
    // Extensions differ in case from one tool to the next; ".ODP" is one
    // more ".odp".
    QMap<QString, int> counts;
    for (const QString& path : paths) {
        const qsizetype dot = ExtensionDot(path);
        ++counts[dot < 0 ? QString() : path.mid(dot).toLower()];
    }
    QList<std::pair<QString, int>> byCount(counts.keyValueBegin(), counts.keyValueEnd());
    // Files without an extension come after those of every extension as
    // common as they are.
    std::stable_sort(byCount.begin(), byCount.end(), [](const auto& a, const auto& b) {
        if (a.second != b.second) return a.second > b.second;
        return !a.first.isEmpty() && b.first.isEmpty();
    });
    QStringList kinds;
    for (const auto& [ext, count] : byCount)
        kinds << QStringLiteral("%1 %2").arg(count).arg(ext.isEmpty() ? QStringLiteral("without extension") : ext);
    return QStringLiteral("%1 file%2 left out by -e %3: %4 (-e '*' takes all)")
        .arg(paths.size())
        .arg(paths.size() == 1 ? "" : "s", extension, kinds.join(QStringLiteral(", ")));
}

BatchReport::BatchReport(int total, std::FILE* out, std::FILE* err)
    : total_(total), out_(out), err_(err), terminal_(isatty(fileno(err)) != 0) {
    timer_.start();
}

void BatchReport::ClearBar() {
    if (!barShown_) return;
    std::fprintf(err_, "\r\033[K");
    std::fflush(err_);
    barShown_ = false;
}

void BatchReport::Working(const QString& name, const QString& detail) {
    if (convertingSince_ < 0) convertingSince_ = timer_.elapsed();
    if (!terminal_) return;
    constexpr int width = 24;
    const int filled = total_ > 0 ? done_ * width / total_ : 0;
    QString bar = QString(filled, '#') + QString(width - filled, '-');
    QString line = QStringLiteral("[%1] %2/%3 ").arg(bar).arg(done_).arg(total_);
    // The time left, once a presentation has shown how long one takes:
    // each still to finish as long as those so far took on average (with
    // lanes, the batch's pace, not one lane's), less what the ones in hand
    // have had since the last finished. Before the name, which may be cut.
    if (finished_ > 0 && done_ < total_) {
        const double each = (lastFinished_ - convertingSince_) / 1000.0 / finished_;
        const double since = (timer_.elapsed() - lastFinished_) / 1000.0;
        line += TimeLeftText(each * (total_ - done_) - since) + "  ";
    }
    line += name;
    if (!detail.isEmpty()) line += "  " + detail;
    if (line.size() > 110) line = line.left(107) + "...";
    std::fprintf(err_, "\r\033[K%s", qPrintable(line));
    std::fflush(err_);
    barShown_ = true;
}

void BatchReport::Finished(const FileResult& r) {
    ClearBar();
    ++done_;
    ++finished_;
    lastFinished_ = timer_.elapsed();
    if (convertingSince_ < 0) convertingSince_ = 0;
    const QString counter = QStringLiteral("[%1/%2]").arg(done_).arg(total_);
    if (r.ok) {
        std::fprintf(out_, "%s ok    %s -> %s  (%d slide%s, %s, %.1f s)\n", qPrintable(counter),
                     Shown(r.source).constData(), Shown(r.moviePath).constData(), r.slideCount,
                     r.slideCount == 1 ? "" : "s", qPrintable(HumanSize(r.movieBytes)), r.seconds);
    } else {
        failed_ << r.source;
        std::fprintf(out_, "%s FAIL  %s  (%.1f s)\n", qPrintable(counter), Shown(r.source).constData(), r.seconds);
        // The first cause is the root one; what failed after it only
        // follows from it.
        if (!r.errors.isEmpty()) PrintCause(r.source, r.errors.first());
    }
    for (const QString& notice : r.notices) PrintCause(r.source, notice);
    std::fflush(out_);
}

void BatchReport::PrintCause(const QString& path, const QString& cause) {
    const QString line = QString(cause).replace('\n', ' ');
    // Most causes name the file themselves; it is not named twice.
    if (line.contains(path))
        std::fprintf(err_, "orvellis-convert: %s\n", Shown(line).constData());
    else
        std::fprintf(err_, "orvellis-convert: %s: %s\n", Shown(path).constData(), Shown(line).constData());
}

void BatchReport::NotFound(const QString& path, const QString& cause) {
    ClearBar();
    ++done_;
    failed_ << path;
    std::fprintf(out_, "[%d/%d] FAIL  %s\n", done_, total_, Shown(path).constData());
    PrintCause(path, cause);
    std::fflush(out_);
}

void BatchReport::Notice(const QString& text) {
    if (text.isEmpty()) return;
    ClearBar();
    std::fprintf(err_, "orvellis-convert: %s\n", Shown(QString(text).replace('\n', ' ')).constData());
    std::fflush(err_);
}

void BatchReport::Skipped(const QStringList& paths) { skipped_ += paths; }

void BatchReport::LeftOutByExtension(const QStringList& paths, const QString& extension) {
    leftOut_ = LeftOutByExtensionText(paths, extension);
}

void BatchReport::UpToDate(const QString& source, const QString& moviePath) {
    ClearBar();
    ++done_;
    ++upToDate_;
    std::fprintf(out_, "[%d/%d] up to date  %s -> %s\n", done_, total_, Shown(source).constData(),
                 Shown(moviePath).constData());
    std::fflush(out_);
}

int BatchReport::Summary() {
    ClearBar();
    const int converted = done_ - failures() - upToDate_;
    const int files = done_ + static_cast<int>(skipped_.size());
    const QString upToDate = upToDate_ == 0 ? QString() : QStringLiteral(", %1 up to date").arg(upToDate_);
    const QString skipped = skipped_.isEmpty() ? QString() : QStringLiteral(", %1 skipped").arg(skipped_.size());
    const QByteArray leftOut = leftOut_.isEmpty() ? QByteArray() : "; " + Shown(leftOut_);
    std::fprintf(out_, "%d file%s: %d converted%s, %d failed%s in %.1f s%s\n", files, files == 1 ? "" : "s", converted,
                 qPrintable(upToDate), failures(), qPrintable(skipped), timer_.elapsed() / 1000.0, leftOut.constData());
    if (!failed_.isEmpty()) {
        std::fprintf(err_, "Failed:\n");
        for (const QString& f : failed_) std::fprintf(err_, "  %s\n", Shown(f).constData());
    }
    if (!skipped_.isEmpty()) {
        std::fprintf(err_, "Skipped after the failure:\n");
        for (const QString& f : skipped_) std::fprintf(err_, "  %s\n", Shown(f).constData());
    }
    std::fflush(out_);
    return failed_.isEmpty() ? 0 : 1;
}

QByteArray Shown(const QString& text) { return NativeFromPath(text); }

}  // namespace orvellis
