#pragma once

#include <QString>

namespace orvellis {

class EventPump;

// Renders every page of a PDF at 96 dots per inch of its page size and
// writes it as a baseline JPEG (quality 90, full-resolution colour, which
// keeps small coloured text sharp) named Slide1.jpg, Slide2.jpg, ... into
// `folder`, which must exist. Window events keep running meanwhile; the
// pages are rendered on worker threads. Returns the number of images.
// Throws PlatformError naming the PDF when it cannot be read or an image
// cannot be written.
int WriteSlideImages(const QString& pdfPath, const QString& folder, EventPump& pump);

// The pixel size a page of `points` (1/72 inch) gets at 96 dots per inch.
int PixelsForPoints(double points);

}  // namespace orvellis
