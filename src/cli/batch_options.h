#pragma once

#include "common/settings_catalogue.h"

#include <QString>
#include <QStringList>
#include <chrono>
#include <optional>

namespace orvellis {

class SettingsStore;

// What the command line asked for.
struct BatchOptions {
    // Seconds per slide; empty only when listing, which needs none.
    std::optional<SlideDelay> delay;
    SaveMode saveMode = SaveMode::ToFolder;
    QString outputFolder;                       // for SaveMode::ToFolder
    int slideWidth = 0;                         // pixels; 0 for 96 dots per inch of the page
    QString extension = QStringLiteral("ppt");  // for folders given as PATH
    int jobs = 1;
    // How long LibreOffice may take over one presentation.
    std::chrono::milliseconds timeLimit = std::chrono::minutes(10);
    // MB LibreOffice may take for one presentation.
    int maxMemoryMiB = kDefaultMemoryLimit;
    // Whether links in presentations are followed: to files in the
    // presentation's own folder and below, and (allowNetwork) to addresses.
    bool allowLinks = false;
    bool allowNetwork = false;
    // How the movies play, and whether a page is written beside each.
    MovieChoices movie;
    bool failFast = false;
    bool listOnly = false;  // show what would be converted, convert nothing
    bool update = false;    // leave movies that are up to date alone
    // Converts only part `shardIndex` (1-based) of `shardCount` parts of the
    // batch: every shardCount-th file, counted from the shardIndex-th. The
    // movies are named as one run over the whole batch names them.
    int shardIndex = 1;
    int shardCount = 1;
    bool InShard(qsizetype fileIndex) const { return fileIndex % shardCount == shardIndex - 1; }
    // How long LibreOffice stays warm for later calls after this one (the
    // renderer service); 0: it ends with this call.
    int keepWarmSeconds = 600;
    bool stopService = false;  // end the renderer service, convert nothing
    bool worker = false;       // internal: one of the parallel workers
    int parent = 0;            // internal: the process a worker works for, 0 for none
    bool help = false;
    bool version = false;
    QStringList paths;
};

// Reads the arguments (without the program name). Options not given take
// the window's last choices from the settings store, by the window's own
// rules. On a usage error, returns nothing and sets `error`.
std::optional<BatchOptions> ParseBatchArguments(const QStringList& arguments, const SettingsStore& settings,
                                                QString* error);

// The arguments that hand the same delay and save choice to a worker.
QStringList WorkerArguments(const BatchOptions& options);

QString BatchUsage();

}  // namespace orvellis
