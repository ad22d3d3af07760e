#pragma once

#include "cli/batch_host.h"

#include <QElapsedTimer>
#include <cstdio>

namespace orvellis {

// What the batch tells the person running it: a line per file on stdout,
// causes of failures on stderr, a bar on a terminal, a summary at the end.
class BatchReport {
public:
    BatchReport(int total, std::FILE* out = stdout, std::FILE* err = stderr);

    void Working(const QString& name, const QString& detail);  // redraws the bar on a terminal
    void Finished(const FileResult& result);
    void NotFound(const QString& path, const QString& cause);
    // A file whose movie was left alone (--update).
    void UpToDate(const QString& source, const QString& moviePath);
    // Something the person running the batch should know about all of it,
    // on stderr; nothing for an empty text.
    void Notice(const QString& text);
    // Files left out after a failure (--fail-fast): named in the summary.
    void Skipped(const QStringList& paths);
    // Files of the folders given that the extension (-e) left out: counted
    // at the end of the summary.
    void LeftOutByExtension(const QStringList& paths, const QString& extension);
    // Prints the summary; returns the exit status.
    int Summary();

    int failures() const { return static_cast<int>(failed_.size()); }

private:
    void ClearBar();
    // The cause of a failure on stderr, naming the file once.
    void PrintCause(const QString& path, const QString& cause);

    int total_;
    int done_ = 0;
    QStringList failed_;
    QStringList skipped_;
    int upToDate_ = 0;
    QString leftOut_;
    std::FILE* out_;
    std::FILE* err_;
    bool terminal_;
    bool barShown_ = false;
    QElapsedTimer timer_;
    // For the time left: when the first presentation was started, how many
    // have finished since and when the last did (ms of timer_).
    qint64 convertingSince_ = -1;
    int finished_ = 0;
    qint64 lastFinished_ = 0;
};

QString HumanSize(qint64 bytes);

// About how long is left, for the bar: "~45 s left", "~1 min 20 s left",
// "~2 h 5 min left"; never less than a second.
QString TimeLeftText(double seconds);

// What the extension `extension` (as -e takes it) left out of the folders
// given, counted by extension, the most common first and then by name:
// "3 files left out by -e ppt: 2 .odp, 1 .txt (-e '*' takes all)". Empty
// when nothing was.
QString LeftOutByExtensionText(const QStringList& paths, const QString& extension);

// Text for the terminal with every path in it as the bytes of its name.
QByteArray Shown(const QString& text);

}  // namespace orvellis
