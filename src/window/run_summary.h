#pragma once

#include "conversion/convert_presentation.h"
#include "platform/dialogs.h"

#include <QList>

namespace orvellis {

// What a run came to, entry by entry.
struct RunTally {
    QList<EntryOutcome> outcomes;  // the entries tried, in order
    int entries = 0;               // the entries the run was to convert
    bool stopped = false;          // the user stopped it before the end
};

// The box that ends a run. "Done." heads it only when every entry became
// its movie; otherwise it says how many of how many were made, and names
// each entry that failed with its first cause. Offers the folder of the
// first movie made and, when a page was written beside it, its page.
RunSummary SummarizeRun(const RunTally& tally);

}  // namespace orvellis
