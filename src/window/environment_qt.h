#pragma once

#include <QCursor>
#include <QString>

class QWidget;

namespace orvellis {

// Without the skin file x/o.cjs beside the program nothing changes. With
// it, the window and its option buttons, check boxes, frames and labels
// take the system's button-face colour as background, and the file is
// loaded as the window's style sheet. Throws PlatformError when the file is
// there but cannot be read.
void ApplySkin(QWidget* window, const QString& programFolder);

// Opens the home page on one start in a hundred, when an address is
// configured.
void MaybeOpenHomePage();

// A pointer picture from a .CUR or .ICO file (a cursor file's own hot
// spot is kept; an icon's hot spot is its centre) or from any picture
// format Qt reads. Throws PlatformError when the file cannot be read as a
// picture.
QCursor LoadPointerPicture(const QString& path);

}  // namespace orvellis
