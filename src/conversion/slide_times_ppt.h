#pragma once

#include "conversion/compound_file.h"
#include "conversion/slide_times.h"

namespace orvellis {

// The shown slides' times and transitions of a binary PowerPoint
// presentation (.ppt, .pps, .pot), in the order of the document's current
// slide list: each slide's slide show information, its time counting only
// where it advances by itself. Follows the chain of edits that incremental saves leave, the
// newest place of each record winning. No times for an encrypted
// presentation, one without the streams, or one whose records do not hold
// together.
SlideTimesReading ReadBinarySlideTimes(CompoundFile& file);

}  // namespace orvellis
