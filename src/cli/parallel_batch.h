#pragma once

#include "cli/batch_options.h"
#include "cli/batch_report.h"

namespace orvellis {

// Converts the files with up to options.jobs copies of this program working
// at once, each with its own scratch folders and its own LibreOffice. Each
// copy is handed the next file as soon as it has finished one.
void RunParallelBatch(const BatchOptions& options, const QStringList& files, BatchReport& report);

}  // namespace orvellis
