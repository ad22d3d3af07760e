#pragma once

#include <QSize>
#include <QString>

namespace orvellis {

class EventPump;

// Renders every page of a PDF at SlidePixelSize and writes it as a baseline JPEG (quality 90, full-resolution colour,
// which keeps small coloured text sharp) named Slide1.jpg, Slide2.jpg, ... into `folder`, which must exist. Window
// events keep running meanwhile; the pages are rendered on worker threads. Returns the number of images. Throws
// PlatformError naming the PDF when it cannot be read or an image cannot be written. The pages' links go beside the
// images, into kSlideLinksFile (slide_links.h), when there are any.
int WriteSlideImages(const QString& pdfPath, const QString& folder, int slideWidth, EventPump& pump);

// Where the page (pageWidth x pageHeight pixels) ends before the middle of
// the image's last column or row, that pixel is mostly what lies beyond the
// page (paper, or LibreOffice's editing frame): a line along the edge of a
// dark slide. It takes the colour of the last whole one instead.
void FillPastThePage(unsigned char* pixels, int width, int height, int bytesPerRow, int bytesPerPixel, double pageWidth,
                     double pageHeight);

// The pixel size of a page of width x height points (1/72 inch): 96 dots
// per inch when slideWidth is 0, else slideWidth pixels wide with the
// height in the page's proportions. A fraction of a pixel counts as a
// pixel, as LibreOffice's own rendering counts it, so no row or column of
// the page is cut; less than a tenth of one is rounding in the page size.
QSize SlidePixelSize(double widthPoints, double heightPoints, int slideWidth);

}  // namespace orvellis
