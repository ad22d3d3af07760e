#pragma once

#include <QByteArray>

#include <optional>
#include <vector>

namespace orvellis {

// Which slides of a presentation its slide show shows, read from the file
// itself, in the order of the presentation: true for a slide that is shown,
// false for one hidden from the show. LibreOfficeKit draws any slide asked
// for but cannot say which ones are hidden, so this is how the renderer
// knows which to leave out.
//
// Reads the Office Open XML formats (.pptx, .ppsx, .potx, .pptm, ...) and
// OpenDocument presentations, zipped (.odp, .otp) or flat (.fodp); the
// format is told by the content, not the name. Answers nothing for every
// other format, and for a file whose parts cannot all be read or make no
// sense (a style it does not find, a slide it cannot open): the caller then
// has to find the hidden slides another way.
std::optional<std::vector<bool>> ShownSlides(const QByteArray& path);

}  // namespace orvellis
