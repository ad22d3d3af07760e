#pragma once

#include "renderer/compound_file.h"

#include <optional>
#include <vector>

namespace orvellis {

// Which slides of a binary PowerPoint presentation (.ppt, .pps, .pot) its
// slide show shows, in order: the slide list of the document's current
// edit, each slide's own "hidden" flag. Follows the chain of edits that
// incremental saves leave, the newest place of each record winning.
// Nothing for an encrypted presentation, one without the streams, or one
// whose records do not hold together.
std::optional<std::vector<bool>> ShownBinarySlides(CompoundFile& file);

}  // namespace orvellis
