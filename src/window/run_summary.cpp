#include "window/run_summary.h"

#include "conversion/movie_page.h"
#include "conversion/paths.h"
#include "platform/filesystem.h"

#include <QSet>

namespace orvellis {
namespace {

QString Movies(int count) { return count == 1 ? QStringLiteral("1 movie") : QStringLiteral("%1 movies").arg(count); }

// Where the movies went: one folder by name, several by their number.
QString WhereTheyAre(const QStringList& folders) {
    if (folders.size() == 1) return QStringLiteral("in %1").arg(folders.first());
    return QStringLiteral("in %1 folders, each beside its presentation").arg(folders.size());
}

}  // namespace

RunSummary SummarizeRun(const RunTally& tally) {
    RunSummary summary;
    QStringList folders;
    QStringList failures;
    int made = 0;
    for (const EntryOutcome& outcome : tally.outcomes) {
        if (outcome.movieWritten) {
            ++made;
            QString folder = FolderOfPath(outcome.moviePath);
            if (folder.size() > 1 && folder.endsWith(u'/')) folder.chop(1);
            if (!folders.contains(folder)) folders << folder;
            if (summary.folder.isEmpty()) {
                summary.folder = folder;
                const QString page = PagePath(outcome.moviePath);
                if (IsExistingFile(page)) summary.page = page;
            }
            continue;
        }
        const QString cause = outcome.errors.isEmpty() ? QStringLiteral("no movie was made")
                                                       : outcome.errors.first().section(u'\n', 0, 0).trimmed();
        failures << QStringLiteral("%1: %2").arg(FileNameOfPath(outcome.source), cause);
    }
    const int total = std::max<int>(tally.entries, static_cast<int>(tally.outcomes.size()));
    const int notStarted = total - static_cast<int>(tally.outcomes.size());
    summary.failed = !failures.isEmpty() || notStarted > 0;

    QStringList details;
    if (!summary.failed) {
        summary.text = QStringLiteral("Done.");
        details << QStringLiteral("%1 made %2.").arg(Movies(made), WhereTheyAre(folders));
    } else {
        summary.text = QStringLiteral("%1 of %2 made.").arg(made).arg(Movies(total));
        if (tally.stopped) summary.text = QStringLiteral("Stopped: ") + summary.text;
        if (!failures.isEmpty()) details << QStringLiteral("Not made:\n") + failures.join(u'\n');
        if (notStarted > 0) details << QStringLiteral("Not started, as the run was stopped: %1.").arg(notStarted);
        if (made > 0) details << QStringLiteral("The movies made are %1.").arg(WhereTheyAre(folders));
    }
    summary.details = details.join(QStringLiteral("\n\n"));
    return summary;
}

}  // namespace orvellis
