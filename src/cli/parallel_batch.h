#pragma once

#include "cli/batch_options.h"
#include "cli/batch_report.h"

namespace orvellis {

class StopRequest;
class StopSignals;

// Converts the files with up to options.jobs copies of this program working
// at once, each with its own scratch folders and its own LibreOffice. Each
// copy is handed the next file as soon as it has finished one. A stop
// signal ends the batch: the copies are told to stop, all at once, and
// killed if they have not within ChildProcess's stop grace, before this
// returns with the stop recorded in `stop`. The copies also end by
// themselves when this process dies. What passes between this process
// and the copies is written down in lane_messages.md.
// `movies` holds the movie path of each file, as BatchMoviePaths gives it.
void RunParallelBatch(const BatchOptions& options, const QStringList& files, const QStringList& movies,
                      BatchReport& report, StopSignals& stopSignals, StopRequest& stop);

}  // namespace orvellis
