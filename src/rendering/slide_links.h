#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace orvellis {

// A link on a slide as the slide show's PDF places it: the area a click
// follows it in, and where it goes.
struct SlideLink {
    enum class Kind { Address, Slide, NextSlide, PreviousSlide, FirstSlide, LastSlide };
    int slide = 0;  // 1-based, the slide it is on
    // The area, as parts of the slide's width and height from its top left
    // corner (0..1; a shape reaching past the slide is cut at its edge).
    double left = 0, top = 0, right = 0, bottom = 0;
    Kind kind = Kind::Address;
    QString address;      // Address: as the file gives it (any scheme, or relative)
    int targetSlide = 0;  // Slide: 1-based
    bool operator==(const SlideLink&) const = default;
};

// The name of the file the links of a drawing are kept in, beside its
// Slide1.jpg ...
inline constexpr char kSlideLinksFile[] = "links.txt";

// Every link annotation of the PDF at `pdfPath` that goes somewhere the
// movie can take the viewer: a web or other address, another page of it,
// or the next, previous, first or last. Nothing for a PDF that cannot be
// read; links of other kinds (a script, a file to launch) are left out.
std::vector<SlideLink> ReadSlideLinks(const QString& pdfPath);

// The links as the drawing keeps them beside its slides: a line each,
// fields separated by tabs, the address percent-encoded; and read back.
// Nothing from a text that is not such a list.
QByteArray SlideLinksText(const std::vector<SlideLink>& links);
std::optional<std::vector<SlideLink>> SlideLinksFromText(const QByteArray& text);

}  // namespace orvellis
