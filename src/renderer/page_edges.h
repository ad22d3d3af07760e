#pragma once

namespace orvellis {

// LibreOfficeKit draws a slide as its editor shows it: with a grey frame
// line around the page, under the slide's own shapes. It covers the first
// column and row of an image of the page drawn at (0, 0), and the last ones
// in part (wholly where the page ends a fraction of a pixel before the
// image does). A slide show has no such frame, so this takes it out: where
// the frame shows, the pixel becomes the one just inside it; pixels of
// shapes that cover the frame are kept.
//
// `pixels` are width x height BGRA pixels, `bytesPerRow` apart; the page
// is pageWidth x pageHeight pixels of them, at most a pixel less each way.
void RemovePageFrame(unsigned char* pixels, int width, int height, int bytesPerRow, double pageWidth,
                     double pageHeight);

}  // namespace orvellis
