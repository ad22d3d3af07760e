#pragma once

#include "cli/batch_options.h"
#include "cli/batch_report.h"

namespace orvellis {

class StopRequest;
class StopSignals;

// Converts the files with up to options.jobs copies of this program working
// at once, each with its own scratch folders and its own LibreOffice. Each
// copy is handed the next file as soon as it has finished one. A stop
// signal ends the batch: the copies are told to stop (and killed if they
// do not within a few seconds) before this returns with the stop recorded
// in `stop`. The copies also end by themselves when this process dies.
// `movies` holds the movie path of each file, as BatchMoviePaths gives it.
void RunParallelBatch(const BatchOptions& options, const QStringList& files, const QStringList& movies,
                      BatchReport& report,
                      StopSignals& stopSignals, StopRequest& stop);

}  // namespace orvellis
