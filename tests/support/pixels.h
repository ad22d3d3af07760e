#pragma once

class QImage;

namespace orvellis::testing {

// The pixels that differ clearly between two images of one size (the
// differences of red, green and blue add up to more than 96): JPEG's noise
// is no difference, another colour or a glyph is.
int DifferentPixels(const QImage& a, const QImage& b);

}  // namespace orvellis::testing
