#pragma once

#include <QString>

namespace orvellis {

// The presentation application is LibreOffice, run headless.

// Full path of the `soffice` program: PATH first, then LibreOffice's usual
// home. Empty when there is none.
QString FindSofficeProgram();

}  // namespace orvellis
