#pragma once

#include <QByteArray>
#include <QStringList>

#include <optional>
#include <vector>

namespace orvellis {

// Which slides of a presentation its slide show shows, read from the file
// itself, in the order of the presentation: true for a slide that is shown,
// false for one hidden from the show. LibreOfficeKit draws any slide asked
// for but cannot say which ones are hidden, so this is how the renderer
// knows which to leave out.
//
// Reads the Office Open XML formats (.pptx, .ppsx, .potx, .pptm, ...),
// OpenDocument presentations, zipped (.odp, .otp) or flat (.fodp), and the
// binary PowerPoint format (.ppt, .pps, .pot); the format is told by the
// content, not the name. Answers nothing for every
// other format, and for a file whose parts cannot all be read or make no
// sense (a style it does not find, a slide it cannot open): the caller then
// has to find the hidden slides another way. `binary`, when given, is set
// to whether the file is in the binary format.
std::optional<std::vector<bool>> ShownSlides(const QByteArray& path, bool* binary = nullptr);

// Which slides are shown, from the names of all slides in order and the
// names of the shown ones in order (as a PDF of the slide show lists
// them). Nothing when that does not tell: a shown name that no slide has,
// or two slides of one name where one of them is left out.
std::optional<std::vector<bool>> ShownSlidesByName(const QStringList& slideNames, const QStringList& shownNames);

}  // namespace orvellis
